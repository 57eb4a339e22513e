// The stand-in layer: ini files, code page, number and date texts, ports table, folders.
#include "Clock.h"
#include "Cp1252.h"
#include "DateTime.h"
#include "EndRequests.h"
#include "Folders.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "MonotonicClock.h"
#include "Ports.h"
#include "Prompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <QThread>

#include <cmath>
#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void aHoldIsNoWait_data();
    void aHoldIsNoWait();
    void aStoppedProcessWaitsOn_data() { aHoldIsNoWait_data(); }
    void aStoppedProcessWaitsOn();
    // The system clock's reading lies between two readings of the local time taken around it, on
    // many readings in a row (most of them from the offset it kept).
    void systemClockReadsLocalTime()
    {
        const SystemClock clock;
        for (int i = 0; i < 2000; ++i) {
            const TDateTime before = fromQDateTime(QDateTime::currentDateTime());
            const TDateTime now = clock.now();
            const TDateTime after = fromQDateTime(QDateTime::currentDateTime());
            QVERIFY2(before <= now && now <= after, qPrintable(QStringLiteral("%1 %2 %3").arg(before, 0, 'f', 12)
                                                                  .arg(now, 0, 'f', 12).arg(after, 0, 'f', 12)));
        }
    }
    // Another zone named in TZ is followed at once, not at the next minute.
    void systemClockFollowsTheZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("east") << QByteArray("XST-9");
        QTest::newRow("west, half hours") << QByteArray("YST+3:30");
        QTest::newRow("summer time all year") << QByteArray("ZST-2ZDT,J1/0,J365/25");
    }
    void systemClockFollowsTheZone()
    {
        QFETCH(QByteArray, zone);
        const bool had = qEnvironmentVariableIsSet("TZ");
        const QByteArray old = qgetenv("TZ");
        const SystemClock clock;
        clock.now();  // the offset of the zone before
        qputenv("TZ", zone);
        const TDateTime before = fromQDateTime(QDateTime::currentDateTime());
        const TDateTime now = clock.now();
        const TDateTime after = fromQDateTime(QDateTime::currentDateTime());
        if (had)
            qputenv("TZ", old);
        else
            qunsetenv("TZ");
        QVERIFY2(before <= now && now <= after, qPrintable(QStringLiteral("%1 %2 %3").arg(before, 0, 'f', 12)
                                                              .arg(now, 0, 'f', 12).arg(after, 0, 'f', 12)));
    }
    void cp1252RoundTripsEveryByte()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QCOMPARE(toCp1252(fromCp1252(all)), all);
        QCOMPARE(fromCp1252(QByteArray("\x80\x9f\xe4", 3)), QString::fromUtf8("€Ÿä"));
        QCOMPARE(toCp1252(QString::fromUtf8("a€\u4e2d")), QByteArray("a\x80?"));
    }

    void iniKeepsOrderAndForeignLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("; comment\r\n[Other]\r\nz=1\r\na=2\r\n\r\n[Communication Parameters]\r\nPort=COM3\r\n");
        f.close();
        IniFile ini(path);
        QCOMPARE(ini.readString("communication parameters", "PORT", "x"), QString("COM3"));
        QVERIFY(ini.writeString("Communication Parameters", "Baud", "9600"));
        QVERIFY(ini.writeString("Other", "a", "3"));
        QVERIFY(ini.writeInteger("New", "n", -5));
        IniFile again(path);
        QCOMPARE(again.readSection("Other"), QStringList({"z", "a"}));
        QCOMPARE(again.readString("Other", "a", ""), QString("3"));
        QCOMPARE(again.readInteger("New", "n", 0), -5);
        QCOMPARE(again.readInteger("Communication Parameters", "Port", 7), 7);
        QCOMPARE(again.readSections(), QStringList({"Other", "Communication Parameters", "New"}));
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll().startsWith("; comment\r\n[Other]\r\nz=1\r\na=3\r\n"));
    }

    void floatToStr_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << 20.0 << "20";
        QTest::newRow("fraction") << 20.5 << "20,5";
        QTest::newRow("negative") << -0.25 << "-0,25";
        QTest::newRow("small fixed") << 0.0001 << "0,0001";
        QTest::newRow("small exp") << 0.00001 << "1E-5";
        QTest::newRow("big fixed") << 1e14 << "100000000000000";
        QTest::newRow("big exp") << 1.5e20 << "1,5E20";
        QTest::newRow("15 digits") << 0.1 + 0.2 << "0,3";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("nan") << std::nan("") << "NAN";
    }
    void floatToStr()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(platform::floatToStr(value), text);
    }

    void strToFloat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "20,5" << true << 20.5;
        QTest::newRow("blanks") << " -3 " << true << -3.0;
        QTest::newRow("exp") << "1E-5" << true << 1e-5;
        QTest::newRow("group sep") << "20.500" << false << 0.0;
        QTest::newRow("two seps") << "1,2,3" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("letters") << "12a" << false << 0.0;
        QTest::newRow("bare exp") << "1E" << false << 0.0;
    }
    void strToFloat()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double v = 0;
        QCOMPARE(tryStrToFloat(text, v), ok);
        if (ok)
            QCOMPARE(v, value);
    }

    void dateTimeRoundTrip()
    {
        TDateTime v = 0;
        QVERIFY(tryEncodeDateTime({2026, 3, 29, 2, 30, 0, 0}, v));  // a local clock-change hour stays as written
        QCOMPARE(formatDateTime("dd.mm.yyyy hh:nn:ss", v), QString("29.03.2026 02:30:00"));
        TDateTime parsed = 0;
        QVERIFY(tryStrToDateTime("29.03.2026 02:30:00", parsed));
        QCOMPARE(parsed, v);
        QCOMPARE(encodeDate(1899, 12, 30), 0.0);
        QCOMPARE(encodeDate(1900, 1, 1), 2.0);
        QVERIFY(!tryStrToDateTime("31.02.2026 10:00:00", parsed));
        QVERIFY(!tryStrToDateTime("01.01.2026 24:00:00", parsed));
        QCOMPARE(formatDateTime("hh:mm", encodeTime(13, 7, 0, 0)), QString("13:07"));
    }

    void portsTable()
    {
        QTemporaryDir dir;
        const QString table = dir.filePath("ports.ini");
        IniFile(table).writeString("Ports", "COM3", "/dev/pts/77");
        qputenv("CALDIMOREX_PORTS", table.toUtf8());
        QCOMPARE(serialDevicePath(3), QString("/dev/pts/77"));
        QCOMPARE(serialDevicePath(4), QString("/dev/ttyS3"));
        QCOMPARE(serialDevicePath(0), QString());
        QVERIFY(!probeSerialPort(3));
        qunsetenv("CALDIMOREX_PORTS");
    }

    // A ports table named as a pipe or an endless device (a slip in the environment) gives the
    // default ports at once: every port probe waited on the pipe, or read /dev/zero without end.
    void portsTableThatIsNoFile_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("pipe") << true;
        QTest::newRow("endless device") << false;
    }
    void portsTableThatIsNoFile()
    {
        QFETCH(bool, pipe);
        QTemporaryDir dir;
        QString table = QStringLiteral("/dev/zero");
        if (pipe) {
            table = dir.filePath("ports.ini");
            QCOMPARE(::mkfifo(QFile::encodeName(table).constData(), 0600), 0);
        }
        qputenv("CALDIMOREX_PORTS", QFile::encodeName(table));
        QCOMPARE(serialDevicePath(3), QString("/dev/ttyS2"));
        qunsetenv("CALDIMOREX_PORTS");
    }

    // A ports table that is there but cannot be read is named, so a start on a COM port can say so;
    // a missing table is no fault (every port then has its default device).
    void unreadablePortsTableIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("named");
        QTest::newRow("read") << "file" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("folder") << "folder" << true;
        QTest::newRow("over 1 MiB") << "large" << true;
        QTest::newRow("pipe") << "pipe" << true;
    }
    void unreadablePortsTableIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(bool, named);
        QTemporaryDir dir;
        const QString table = dir.filePath("ports.ini");
        if (kind == "file")
            QVERIFY(IniFile(table).writeString("Ports", "COM3", "/dev/pts/77"));
        if (kind == "folder")
            QVERIFY(QDir().mkpath(table));
        if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(table).constData(), 0600), 0);
        if (kind == "large") {
            QFile f(table);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray head = "[Ports]\r\nCOM3=/dev/pts/77\r\n";
            QCOMPARE(f.write(head + QByteArray(IniFile::maxFileBytes, ';')), head.size() + IniFile::maxFileBytes);
        }
        qputenv("CALDIMOREX_PORTS", QFile::encodeName(table));
        QCOMPARE(portsTablePath(), table);
        QCOMPARE(unreadablePortsTable(), named ? table : QString());
        qunsetenv("CALDIMOREX_PORTS");
        QCOMPARE(portsTablePath(), QDir::homePath() + "/.config/caldimorex/ports.ini");
    }

    void tempFolderIsPrivate()
    {
        const QString folder = userTempFolder();
        QVERIFY(!folder.isEmpty());
        QVERIFY(folder.endsWith('/'));
        QCOMPARE(QFile::permissions(folder) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), QFile::Permissions());
    }

    // A TMPDIR naming no folder leaves no usable temporary folder: nothing goes to the root instead.
    void noTempFolderWithoutAnExistingTmpdir()
    {
        const QByteArray saved = qgetenv("TMPDIR");
        QTemporaryDir dir;
        const QString atRoot = QStringLiteral("/caldimorex-%1").arg(getuid());
        const bool rootHadIt = QFileInfo::exists(atRoot);
        qputenv("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("no/such/folder"))));
        const QString folder = userTempFolder();
        if (saved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
        QCOMPARE(folder, QString());
        if (!rootHadIt)
            QVERIFY(!QFileInfo::exists(atRoot));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
    }

    void scriptedPrompterAnswers()
    {
        ScriptedPrompter script;
        script.yesNoAnswers = {true};
        setPrompter(&script);
        QVERIFY(prompter().askYesNo(nullptr, "c", "q?", "Ja", "Nein"));
        QVERIFY(!prompter().askYesNo(nullptr, "c", "again?", "Ja", "Nein"));
        prompter().message(nullptr, "Fehler", "boom", MessageIcon::Error);
        QCOMPARE(script.messages(), QStringList({"boom"}));
        setPrompter(nullptr);
    }

    // A shutdown, a logout or Ctrl+C: the signal becomes one call on this thread, from its event
    // loop, instead of the end of the process; signals that come before the loop runs are one call.
    void endSignalsBecomeOneCall_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void endSignalsBecomeOneCall()
    {
        QFETCH(int, signal);
        struct sigaction before {};
        QCOMPARE(::sigaction(signal, nullptr, &before), 0);
        {
            int calls = 0;
            bool onThisThread = false;
            EndRequests requests([&] {
                ++calls;
                onThisThread = QThread::currentThread() == thread();
            });
            QVERIFY(requests.active());
            // A second object while the first serves the requests stays out of the way.
            EndRequests second([] { QFAIL("the second object was called"); });
            QVERIFY(!second.active());
            QCOMPARE(::raise(signal), 0);
            QCOMPARE(::raise(signal), 0);
            QCOMPARE(calls, 0);
            QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
            QVERIFY(onThisThread);
            QCoreApplication::processEvents();
            QCOMPARE(calls, 1);
            QCOMPARE(::raise(signal), 0);
            QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 60000);
        }
        // The signal's handling before the object comes back.
        struct sigaction after {};
        QCOMPARE(::sigaction(signal, nullptr, &after), 0);
        QCOMPARE(reinterpret_cast<void*>(after.sa_handler), reinterpret_cast<void*>(before.sa_handler));
    }

    // Started under nohup: the hang-up stays ignored, the program goes on.
    void ignoredHangUpStaysIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction before {};
        QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
        int calls = 0;
        {
            EndRequests requests([&] { ++calls; });
            QVERIFY(requests.active());
            struct sigaction now {};
            QCOMPARE(::sigaction(SIGHUP, nullptr, &now), 0);
            QVERIFY(now.sa_handler == SIG_IGN);
            QCOMPARE(::raise(SIGHUP), 0);
            QCoreApplication::processEvents();
            QCOMPARE(calls, 0);
            // The others are still taken.
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
        }
        struct sigaction after {};
        QCOMPARE(::sigaction(SIGHUP, &before, &after), 0);
        QVERIFY(after.sa_handler == SIG_IGN);
    }
};

namespace {

constexpr qint64 waitMs = 1100; // a request's wait: eleven checks of 100 ms
constexpr qint64 checkMs = 100;

} // namespace

void TestPlatform::aHoldIsNoWait_data()
{
    QTest::addColumn<qint64>("holdAtMs");
    for (const qint64 at : {50, 300, 700})
        QTest::addRow("hold at +%lld ms", static_cast<long long>(at)) << at;
}

void TestPlatform::aHoldIsNoWait()
{
    // A thread waits 1100 ms on the run clock, looking every runLookMs; 2 s of hold begin holdAtMs into it.
    QFETCH(qint64, holdAtMs);
    platform::RunClock clock;
    qint64 now = 1000000;
    const qint64 end = clock.read(now) + waitMs;
    while (now < 1000000 + holdAtMs) {
        now = std::min(now + platform::runLookMs, 1000000 + holdAtMs);
        QVERIFY(clock.read(now) < end);
    }
    now += 2000;
    const qint64 resumed = now;
    while (clock.read(now) < end)
        now += 1;
    // The rest after the resume is the rest before the hold, within one check.
    const qint64 rest = now - resumed;
    QVERIFY2(rest <= waitMs - holdAtMs && rest >= waitMs - holdAtMs - checkMs, qPrintable(QString::number(rest)));
}

void TestPlatform::aStoppedProcessWaitsOn()
{
    // A child process waits 1100 ms on the run clock and is stopped holdAtMs into it for 1.5 s. However late the
    // load lets it run, it never ends its wait sooner than the rest it had when it was stopped, less one check.
    QFETCH(qint64, holdAtMs);
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        const qint64 started = platform::monotonicMs();
        const qint64 end = platform::runMs() + waitMs;
        if (::write(pipeFds[1], &started, sizeof started) != sizeof started)
            ::_exit(2);
        while (platform::runMs() < end)
            ::usleep(useconds_t(platform::runLookMs * 1000));
        const qint64 ended = platform::monotonicMs();
        const bool written = ::write(pipeFds[1], &ended, sizeof ended) == sizeof ended;
        ::_exit(written ? 0 : 2);
    }
    ::close(pipeFds[1]);
    qint64 started = 0;
    QCOMPARE(::read(pipeFds[0], &started, sizeof started), ssize_t(sizeof started));
    while (platform::monotonicMs() < started + holdAtMs)
        QThread::msleep(1);
    QCOMPARE(::kill(child, SIGSTOP), 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, WUNTRACED), child);
    QVERIFY(WIFSTOPPED(status));
    const qint64 stoppedAt = platform::monotonicMs();
    QThread::msleep(1500);
    const qint64 resumedAt = platform::monotonicMs();
    QCOMPARE(::kill(child, SIGCONT), 0);
    qint64 ended = 0;
    QCOMPARE(::read(pipeFds[0], &ended, sizeof ended), ssize_t(sizeof ended));
    ::close(pipeFds[0]);
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const qint64 restBefore = waitMs - (stoppedAt - started);
    QVERIFY2(ended - resumedAt >= restBefore - checkMs,
             qPrintable(QStringLiteral("%1 ms left when stopped, the wait ended %2 ms after the resume")
                            .arg(restBefore).arg(ended - resumedAt)));
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
