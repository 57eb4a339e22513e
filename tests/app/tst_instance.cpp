// The real program, started from a copy in a temporary folder (no libraries beside it) with its own
// temporary folder: one instance per user, the second ends at once with its one message.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int startTimeoutMs = 60000;

const QStringList missingLibraryMessages{
    "[Error] 'libQuellmira.so' could not be loaded!",
    "[Error] 'libTessaprun.so' could not be loaded!",
    "[Error] 'libFernolith.so' could not be loaded!",
    "[Error] 'libMorvadel.so' could not be loaded!",
};

// What the file-system root holds: a start must add nothing there.
QStringList rootEntries()
{
    return QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
}

// A display number no X server listens on here.
QString unreachableDisplay()
{
    int n = 99;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        ++n;
    return QStringLiteral(":%1").arg(n);
}

// The lines the headless prompter printed, in order.
QStringList promptLines(const QByteArray& stderrText)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(stderrText).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char('[')))
            lines << line.trimmed();
    return lines;
}

} // namespace

class TestAppInstance : public QObject {
    Q_OBJECT

    QTemporaryDir programDir;
    QTemporaryDir userTemp;
    QString program;

    QProcessEnvironment environment(const QString& locale) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LANGUAGE", "LC_MESSAGES", "LC_NUMERIC"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LC_ALL"), locale);
        // Without a session's runtime folder, as from a plain terminal or a service.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), userTemp.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CALDIMOREX_NO_DIALOGS"), QStringLiteral("1"));
        return env;
    }

    // The program's own Qt boxes: the first missing library's message waits for a person.
    QProcessEnvironment environmentWithBoxes() const
    {
        QProcessEnvironment env = environment(QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("CALDIMOREX_NO_DIALOGS"));
        return env;
    }

    // Starts a first instance and waits until it has taken the lock and reported its libraries.
    bool startFirst(QProcess& first, QByteArray& output)
    {
        first.setProcessEnvironment(environment(QStringLiteral("C.UTF-8")));
        first.setWorkingDirectory(programDir.path());
        first.setReadChannel(QProcess::StandardError);
        first.start(program, {});
        if (!first.waitForStarted(startTimeoutMs))
            return false;
        while (promptLines(output).size() < missingLibraryMessages.size()) {
            if (!first.waitForReadyRead(startTimeoutMs))
                return false;
            output += first.readAllStandardError();
        }
        return true;
    }

    static void stop(QProcess& p)
    {
        p.kill();
        p.waitForFinished(startTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(programDir.isValid() && userTemp.isValid());
        program = programDir.filePath(QStringLiteral("Caldimorex"));
        QVERIFY(QFile::copy(QStringLiteral(CALDIMOREX_EXE), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void missingLibrariesAreNamedAndTheProgramRuns()
    {
        QProcess first;
        QByteArray output;
        QVERIFY(startFirst(first, output));
        QCOMPARE(promptLines(output), missingLibraryMessages);
        // Qt is given a runtime folder: it neither complains nor makes one of its own.
        QVERIFY2(!output.contains("QStandardPaths"), output.constData());
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    // A shutdown or logout (SIGTERM): the program closes itself as the user would and ends normally,
    // instead of being ended on the spot with whatever its recordings had not saved.
    void systemEndClosesTheProgram()
    {
        QProcess first;
        QByteArray output;
        QVERIFY(startFirst(first, output));
        first.terminate();
        QVERIFY(first.waitForFinished(startTimeoutMs));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }

    // The same while a box is open (the first missing library's, shown while the forms are made): the
    // box ends as if escaped, no further one is shown, and the program ends normally.
    void systemEndWhileABoxIsOpen()
    {
        QProcess first;
        first.setProcessEnvironment(environmentWithBoxes());
        first.setWorkingDirectory(programDir.path());
        first.setReadChannel(QProcess::StandardError);
        first.start(program, {});
        QVERIFY(first.waitForStarted(startTimeoutMs));
        // The loader's own word comes just before the box.
        QByteArray output;
        while (!output.contains("libQuellmira.so")) {
            if (!first.waitForReadyRead(startTimeoutMs)) {
                stop(first);
                QFAIL(output.constData());
            }
            output += first.readAllStandardError();
        }
        first.terminate();
        const bool ended = first.waitForFinished(startTimeoutMs);
        if (!ended)
            stop(first);
        QVERIFY2(ended, "the box kept the program from ending");
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }

    void secondInstanceEndsWithItsMessage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("message");
        QTest::newRow("English system") << "en_US.UTF-8" << "[Attention] Program is already running!";
        QTest::newRow("German system (Switzerland)") << "de_CH.UTF-8" << "[Hinweis] Anwendung wurde bereits gestartet!";
        QTest::newRow("French system") << "fr_FR.UTF-8" << "[Attention] Program is already running!";
    }

    void secondInstanceEndsWithItsMessage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, message);
        QProcess first;
        QByteArray firstOutput;
        QVERIFY(startFirst(first, firstOutput));

        QProcess second;
        second.setProcessEnvironment(environment(locale));
        second.setWorkingDirectory(programDir.path());
        second.start(program, {});
        QVERIFY(second.waitForFinished(startTimeoutMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Its one message and nothing else: no forms, no library loading.
        QCOMPARE(promptLines(second.readAllStandardError()), QStringList{message});

        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    // Without a display the program says that it needs a desktop session instead of Qt's abort.
    void withoutADisplayItSaysSo()
    {
        QProcessEnvironment env = environment(QStringLiteral("C.UTF-8"));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(programDir.path());
        p.start(program, {});
        QVERIFY(p.waitForFinished(startTimeoutMs));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString error = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(error.startsWith(QStringLiteral("Caldimorex needs a desktop session")), qPrintable(error));
    }

    // A display that cannot be reached: the program's own words and a plain non-zero exit, not
    // Qt's abort, and nothing made at the file-system root.
    void unreachableDisplayIsSaid_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::newRow("X11") << "DISPLAY" << unreachableDisplay();
        QTest::newRow("Wayland") << "WAYLAND_DISPLAY" << "wayland-caldimorex-test";
    }

    void unreachableDisplayIsSaid()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        const QStringList rootBefore = rootEntries();
        QProcessEnvironment env = environment(QStringLiteral("C.UTF-8"));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(variable, value);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(programDir.path());
        p.start(program, {});
        QVERIFY(p.waitForFinished(startTimeoutMs));
        const QString error = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(error, QStringLiteral("Caldimorex needs a desktop session: the display '%1' (%2) cannot be reached.\n"
                                       "Start it from a graphical desktop (X11 or Wayland).\n")
                            .arg(value, variable));
        QCOMPARE(rootEntries(), rootBefore);
    }

    // A TMPDIR naming no folder: the program says once that it has no usable temporary folder,
    // makes nothing outside the folders it was given (Qt's runtime folder included) and runs on.
    void withoutATemporaryFolderItSaysSoOnce_data()
    {
        QTest::addColumn<QString>("runtimeFolder");
        QTest::newRow("no runtime folder named") << QString();
        QTest::newRow("runtime folder not private") << "/proc";
    }

    void withoutATemporaryFolderItSaysSoOnce()
    {
        QFETCH(QString, runtimeFolder);
        const QStringList rootBefore = rootEntries();
        QProcessEnvironment env = environment(QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("TMPDIR"), userTemp.filePath(QStringLiteral("no/such/folder")));
        if (!runtimeFolder.isEmpty())
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(programDir.path());
        p.setReadChannel(QProcess::StandardError);
        p.start(program, {});
        QVERIFY(p.waitForStarted(startTimeoutMs));
        QByteArray output;
        while (promptLines(output).size() < missingLibraryMessages.size() + 1) {
            QVERIFY(p.waitForReadyRead(startTimeoutMs));
            output += p.readAllStandardError();
        }
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
        output += p.readAllStandardError();
        const QStringList lines = promptLines(output);
        QCOMPARE(lines.first(), QStringLiteral("[Notice] No usable temporary folder (check TMPDIR): settings, the lock "
                                               "file and recordings without a chosen name are not written."));
        QCOMPARE(lines.mid(1), missingLibraryMessages);
        QVERIFY2(!output.contains("QStandardPaths"), output.constData());
        QCOMPARE(rootEntries(), rootBefore);
        QVERIFY(!QFileInfo::exists(userTemp.filePath(QStringLiteral("no"))));
    }

    // A first instance that was killed leaves its lock file behind; the next start is first again.
    void lockOfAKilledInstanceIsStale()
    {
        QProcess killed;
        QByteArray output;
        QVERIFY(startFirst(killed, output));
        stop(killed);
        QVERIFY(QFile::exists(userTemp.filePath(QStringLiteral("caldimorex-%1/Caldimorex.lock").arg(getuid()))));

        QProcess next;
        QByteArray nextOutput;
        QVERIFY(startFirst(next, nextOutput));
        QCOMPARE(promptLines(nextOutput), missingLibraryMessages);
        stop(next);
    }
};

QTEST_GUILESS_MAIN(TestAppInstance)
#include "tst_instance.moc"
