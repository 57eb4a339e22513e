#include <QtTest>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "Classlanguage.h"
#include "Clock.h"
#include "RecordContent.h"
#include "RecordFileNames.h"
#include "RecordSchedule.h"

using namespace operation;
using platform::TDateTime;

namespace {

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// A schedule started on clock, whose wall time steps by stepDays 10 min later: nothing is due
// until an hour has passed on the elapsed clock, then the save, which begins.
void toFirstSaveAfterStep(platform::SettableClock& clock, RecordSchedule& schedule, double stepDays)
{
    schedule.start(platform::clockNow());
    clock.advanceSeconds(600);
    clock.set(platform::clockNow() + stepDays);
    QCOMPARE(schedule.due(), RecordAction::None);
    clock.advanceSeconds(RecordSchedule::saveInterval - 601);
    QCOMPARE(schedule.due(), RecordAction::None);
    clock.advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::Save);
    QVERIFY(schedule.beginSave());
}

// A USB stick's FAT or exFAT as its file system answers: a name holding a character such media refuse fails
// with error; any other name is made in the real folder. Every path tried goes to tried.
FileProbe mediumRefusing(int error, QList<QByteArray>* tried)
{
    return [error, tried](const QByteArray& path) {
        tried->append(path);
        const QString name = QFileInfo(QFile::decodeName(path)).fileName();
        for (const QChar c : name) {
            if (c.unicode() < 0x20 || QStringLiteral("\"*:<>?\\|").contains(c))
                return error;
        }
        return probeNewFile(path);
    };
}

} // namespace

class TestRecordFiles : public QObject {
    Q_OBJECT

private slots:
    void numberedNames_data();
    void numberedNames();
    void codedCopy_data();
    void codedCopy();
    void proposal_data();
    void proposal();
    void namesFromChoice_data();
    void namesFromChoice();
    void cancelledDialogTakesAFreeName();
    void cancelledDialogWithoutSafeFolder();
    void folderProblemFromAProbe();
    void recordNameLimits_data();
    void recordNameLimits();
    void recordNameWithinStatedLimits_data();
    void recordNameWithinStatedLimits();
    void recordNameTriedWhereItIsWritten_data();
    void recordNameTriedWhereItIsWritten();
    void probeMakesNoFileOverAnother();
    void rotationSkipsExistingFiles_data();
    void rotationSkipsExistingFiles();
    void sizeIndexes();
    void scheduleBoundaries_data();
    void scheduleBoundaries();
    void dayOfRecordingOnTheTestClock_data();
    void dayOfRecordingOnTheTestClock();
    void failedSaveKeepsTheFileAndRetries();
    void toldFailureIsTriedAgainAtTheNextTick();
    void spanChangedDuringRecording();
    void noSaveNestedInASave();
    void clockGoingBackSavesNothing();
    void clockSetBackDelaysNoSave_data();
    void clockSetBackDelaysNoSave();
    void clockSetForwardBringsNothingEarly_data();
    void clockSetForwardBringsNothingEarly();
    void chartTimeBaseByAxis();
    void folderNamedDataCsvOnDisk();
    void memoEntries_data();
    void memoEntries();
    void headerAndFileViewProposal();
    void overlongLineNamed_data();
    void overlongLineNamed();
};

void TestRecordFiles::numberedNames_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("channel 3, counter 12") << "/rec/815_3" << 3 << 12 << "/rec/815_3_312.csv";
    QTest::newRow("channel 10, counter 1") << "/rec/815" << 10 << 1 << "/rec/815_101.csv";
    QTest::newRow("channel 1, counter 11") << "/rec/815" << 1 << 11 << "/rec/815_111.csv";
    QTest::newRow("folder named data.csv") << "/home/u/data.csv/run7" << 3 << 2 << "/home/u/data.csv/run7_32.csv";
    QTest::newRow("base with .csv inside") << "/r/a.csv.b" << 2 << 1 << "/r/a.csv.b_21.csv";
}

void TestRecordFiles::numberedNames()
{
    QFETCH(QString, base);
    QFETCH(int, channel);
    QFETCH(int, counter);
    QFETCH(QString, expected);
    QCOMPARE(recordFileName(base, channel, counter), expected);
}

void TestRecordFiles::codedCopy_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/rec/815_31.csv" << "/rec/815_31.zyk";
    QTest::newRow("folder data.csv") << "/x/data.csv/run_31.csv" << "/x/data.csv/run_31.zyk";
    QTest::newRow(".csv twice in the name") << "/x/a.csv_31.csv" << "/x/a.csv_31.zyk";
    QTest::newRow("no extension") << "/x/data.csv/run" << "/x/data.csv/run.zyk";
    QTest::newRow("other extension") << "/x/run.txt" << "/x/run.zyk";
    QTest::newRow("hidden file") << "/x/.csv" << "/x/.csv.zyk";
}

void TestRecordFiles::codedCopy()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(codedCopyName(file), expected);
}

void TestRecordFiles::proposal_data()
{
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("expected");
    QTest::newRow("serial 517 channel 3") << 517 << 3 << "517_31";
    QTest::newRow("channel 10") << 517 << 10 << "517_101";
    QTest::newRow("no serial number") << 0 << 3 << "default";
}

void TestRecordFiles::proposal()
{
    QFETCH(int, serial);
    QFETCH(int, channel);
    QFETCH(QString, expected);
    QCOMPARE(recordNameProposal(serial, channel), expected);
}

void TestRecordFiles::namesFromChoice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("proposal");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("first");

    QTest::newRow("serial proposal accepted") << "/rec/517_31.csv" << "517_31" << 3 << "/rec/517" << "517" << "/rec/517_31.csv";
    QTest::newRow("channel 10 proposal") << "/rec/517_101.csv" << "517_101" << 10 << "/rec/517" << "517" << "/rec/517_101.csv";
    QTest::newRow("run7.csv typed") << "/rec/run7.csv" << "517_31" << 3 << "/rec/run7" << "run7" << "/rec/run7_31.csv";
    QTest::newRow("run7 typed") << "/rec/run7" << "517_31" << 3 << "/rec/run7" << "run7" << "/rec/run7_31.csv";
    QTest::newRow("default accepted") << "/rec/default.csv" << "default" << 3 << "/rec/default" << "default" << "/rec/default_31.csv";
    QTest::newRow("folder data.csv") << "/h/data.csv/run7" << "517_31" << 3 << "/h/data.csv/run7" << "run7" << "/h/data.csv/run7_31.csv";
    QTest::newRow("upper-case .CSV stays") << "/rec/run.CSV" << "default" << 3 << "/rec/run.CSV" << "run.CSV" << "/rec/run.CSV_31.csv";
}

void TestRecordFiles::namesFromChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QString, proposal);
    QFETCH(int, channel);
    QFETCH(QString, base);
    QFETCH(QString, baseName);
    QFETCH(QString, first);
    const RecordNames names = recordNamesFromChoice(chosen, proposal, channel);
    QCOMPARE(names.basePath, base);
    QCOMPARE(names.baseName, baseName);
    QCOMPARE(names.firstPath, first);
    QCOMPARE(recordFileName(names.basePath, channel, 1), names.firstPath);
}

void TestRecordFiles::cancelledDialogTakesAFreeName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');

    // An earlier cancelled recording of channel 3 and a coded copy of a second one.
    QVERIFY(touch(folder + QStringLiteral("default_31.csv")));
    QVERIFY(touch(folder + QStringLiteral("default-2_34.zyk")));
    // Another channel's file does not block channel 3.
    QVERIFY(touch(folder + QStringLiteral("default-3_21.csv")));

    const auto names = freeRecordNamesIn(folder, QStringLiteral("default"), 3);
    QVERIFY(names.has_value());
    QCOMPARE(names->basePath, QDir(folder).filePath(QStringLiteral("default-3")));
    QCOMPARE(names->baseName, QStringLiteral("default-3"));
    QCOMPARE(names->firstPath, QDir(folder).filePath(QStringLiteral("default-3_31.csv")));
    QVERIFY(!QFile::exists(names->firstPath));

    // Wildcard characters in a base name are taken literally.
    QVERIFY(touch(folder + QStringLiteral("run[1]_31.csv")));
    QVERIFY(recordBaseInUse(folder + QStringLiteral("run[1]"), 3));
    QVERIFY(!recordBaseInUse(folder + QStringLiteral("run1"), 3));
    QVERIFY(!recordBaseInUse(folder + QStringLiteral("run[1]"), 4));

    const auto serial = freeRecordNamesIn(folder, QStringLiteral("517_31"), 3);
    QVERIFY(serial.has_value());
    QCOMPARE(serial->firstPath, QDir(folder).filePath(QStringLiteral("517_31.csv")));
}

void TestRecordFiles::cancelledDialogWithoutSafeFolder()
{
    QVERIFY(!freeRecordNamesIn(QString(), QStringLiteral("default"), 3).has_value());
    QTemporaryDir dir;
    QVERIFY(!freeRecordNamesIn(dir.path() + QStringLiteral("/missing/"), QStringLiteral("default"), 3).has_value());
}

// The probe of a chosen folder makes a file there as a save would, and leaves nothing behind.
void TestRecordFiles::folderProblemFromAProbe()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(recordFolderProblem(dir.path(), false), QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // A folder that is not there, and one that no one may write in (root included).
    QVERIFY(!recordFolderProblem(dir.filePath(QStringLiteral("missing")), false).isEmpty());
    QVERIFY(!recordFolderProblem(QStringLiteral("/proc"), false).isEmpty());
    // The reason says what it means for the user, the system's text beside it: /proc is there, yet the
    // system answers "No such file or directory" for a file made in it.
    QCOMPARE(recordFolderProblem(dir.filePath(QStringLiteral("missing")), false),
             QStringLiteral("The folder does not exist (system: No such file or directory)"));
    QCOMPARE(recordFolderProblem(dir.filePath(QStringLiteral("missing")), true),
             QStringLiteral("Der Ordner existiert nicht (System: No such file or directory)"));
    const QString proc = recordFolderProblem(QStringLiteral("/proc"), false);
    if (getuid() == 0)
        QCOMPARE(proc, QStringLiteral("No file at all can be made in this folder (system: No such file or directory)"));
    else
        QVERIFY2(proc.startsWith(QStringLiteral("You may not make files in this folder (system: ")), qPrintable(proc));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(recordFolderProblem(plain.fileName(), false).startsWith(QStringLiteral("This is not a folder (system: ")));
}

// A name is refused when the longest file its recording makes (the highest number, and the temporary
// file a save writes first) cannot exist in the folder; what the check allows, the file system takes.
void TestRecordFiles::recordNameLimits_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("deep");        // a folder path near the system's path limit
    QTest::addColumn<int>("extraBytes");   // the name's length: the longest allowed plus this
    QTest::addColumn<bool>("umlauts");     // the name made of "ä" (two bytes each)
    QTest::newRow("short name") << 1 << false << -200 << false;
    QTest::newRow("longest allowed") << 1 << false << 0 << false;
    QTest::newRow("one byte more") << 1 << false << 1 << false;
    QTest::newRow("channel 10, one byte more") << 10 << false << 1 << false;
    QTest::newRow("umlauts count two bytes") << 1 << false << 2 << true;
    QTest::newRow("deep folder, longest allowed") << 1 << true << 0 << false;
    QTest::newRow("deep folder, one byte more") << 1 << true << 1 << false;
}

void TestRecordFiles::recordNameLimits()
{
    QFETCH(int, channel);
    QFETCH(bool, deep);
    QFETCH(int, extraBytes);
    QFETCH(bool, umlauts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.path();
    if (deep) {
        // Folders of 200 bytes each until the path is within 250 bytes of the system's limit: the path, not the
        // name, then sets the bound.
        const long pathMax = ::pathconf(QFile::encodeName(folder).constData(), _PC_PATH_MAX);
        while (QFile::encodeName(folder).size() < pathMax - 250)
            folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
        QVERIFY(QDir().mkpath(folder));
    }
    const QByteArray encoded = QFile::encodeName(folder);
    const qsizetype added = 1 + QByteArray::number(channel).size() + QByteArray::number(INT_MAX).size() + 4 + 7;
    const qsizetype allowed = std::min<qsizetype>(std::min<long>(::pathconf(encoded.constData(), _PC_NAME_MAX), 255) - added,
                                                  ::pathconf(encoded.constData(), _PC_PATH_MAX) - 1
                                                      - (encoded.size() + 1) - added);
    const qsizetype bytes = allowed + extraBytes;
    const QString name = umlauts ? QString(bytes / 2, QChar(0x00E4)) : QString(bytes, QLatin1Char('r'));
    const QString base = folder + QLatin1Char('/') + name;
    const bool fits = extraBytes <= 0;
    if (fits)
        QCOMPARE(recordNameProblem(base, channel, false), QString());
    else
        QCOMPARE(recordNameProblem(base, channel, false),
                 CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textRecordNameTooLong)
                     .arg(allowed)
                     .arg(added));
    QVERIFY(recordNameProblem(base, channel, true).startsWith(QStringLiteral("Der Name ist f\u00FCr diesen Ordner zu lang")) != fits);
    // The file system agrees: the longest file of the recording (as the temporary file of a save) can be
    // made exactly when the name is allowed.
    QFile longest(recordFileName(base, channel, INT_MAX) + QStringLiteral(".XXXXXX"));
    QCOMPARE(longest.open(QIODevice::WriteOnly), fits);
}

// The limits a file system states are not all true: vfat and exFAT state 1530 bytes for a name but take 255
// UTF-16 units, so a record file's name never gets more than 255 bytes; a smaller stated limit stands.
void TestRecordFiles::recordNameWithinStatedLimits_data()
{
    QTest::addColumn<long>("nameMax");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("allowed");   // -1: the name is allowed
    // Channel 1 adds "_1" + "2147483647" + ".csv" + ".XXXXXX": 23 bytes.
    const QString longest(255 - 23, QLatin1Char('r'));
    QTest::newRow("USB stick, 250 characters") << 1530L << QString(250, QLatin1Char('r')) << 232;
    QTest::newRow("USB stick, longest allowed") << 1530L << longest << -1;
    QTest::newRow("USB stick, one byte more") << 1530L << longest + QLatin1Char('r') << 232;
    QTest::newRow("USB stick, umlauts count two bytes") << 1530L << QString(117, QChar(0x00E4)) << 232;
    QTest::newRow("ext4, one byte more") << 255L << longest + QLatin1Char('r') << 232;
    QTest::newRow("smaller stated limit stands") << 143L << QString(121, QLatin1Char('r')) << 120;
    QTest::newRow("smaller stated limit, longest allowed") << 143L << QString(120, QLatin1Char('r')) << -1;
}

void TestRecordFiles::recordNameWithinStatedLimits()
{
    QFETCH(long, nameMax);
    QFETCH(QString, name);
    QFETCH(int, allowed);
    const QString base = QStringLiteral("/media/stick/") + name;
    const QString problem = recordNameProblem(base, 1, false, nameMax, 4096);
    if (allowed < 0)
        QCOMPARE(problem, QString());
    else
        QCOMPARE(problem, CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textRecordNameTooLong)
                              .arg(allowed)
                              .arg(23));
}

// A name the folder's file system refuses is refused when it is chosen, naming the characters such media
// refuse: the temporary file of the first save is made where it will be written, and removed again. A name
// the folder takes is never refused, and a folder that is not there is the folder check's to tell.
void TestRecordFiles::recordNameTriedWhereItIsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("medium");     // the stand-in's error for a refused character; 0: the folder as it is
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<QString>("refused");  // the characters told; empty: the name is taken
    QTest::newRow("plain name on a stick") << QStringLiteral("Probe 7") << EINVAL << true << QString();
    QTest::newRow("umlauts, brackets and signs on a stick")
        << QStringLiteral("Pr\u00FCfung (neu) #3 + \u00E9; 50%") << EINVAL << true << QString();
    QTest::newRow("colon on a stick") << QStringLiteral("a:b") << EINVAL << true << QStringLiteral(":");
    QTest::newRow("colon, the error of a missing folder") << QStringLiteral("a:b") << ENOENT << true << QStringLiteral(":");
    QTest::newRow("each character once, in order")
        << QStringLiteral("run?1:2?\"x\"") << EINVAL << true << QStringLiteral("? : \"");
    QTest::newRow("backslash, bar, star and angle brackets")
        << QStringLiteral("a\\b|c*d<e>f") << EINVAL << true << QStringLiteral("\\ | * < >");
    QTest::newRow("control characters") << QStringLiteral("a\tb\u0001") << EINVAL << true << QStringLiteral("U+0009 U+0001");
    QTest::newRow("colon in a folder that takes it") << QStringLiteral("a:b") << 0 << true << QString();
    QTest::newRow("every such character in a folder that takes it")
        << QStringLiteral("a\t\"*:<>?\\|b") << 0 << true << QString();
    QTest::newRow("colon, folder not there") << QStringLiteral("a:b") << EINVAL << false << QString();
}

void TestRecordFiles::recordNameTriedWhereItIsWritten()
{
    QFETCH(QString, name);
    QFETCH(int, medium);
    QFETCH(bool, folderThere);
    QFETCH(QString, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = folderThere ? dir.path() : dir.filePath(QStringLiteral("missing"));
    const QString base = folder + QLatin1Char('/') + name;
    QList<QByteArray> tried;
    std::optional<ScopedFileProbe> stick;
    if (medium != 0)
        stick.emplace(mediumRefusing(medium, &tried));

    const QString english = recordNameProblem(base, 3, false);
    const QString german = recordNameProblem(base, 3, true);
    if (refused.isEmpty()) {
        QCOMPARE(english, QString());
        QCOMPARE(german, QString());
    } else {
        const QString system = QString::fromLocal8Bit(std::strerror(medium));
        QCOMPARE(english, QStringLiteral("This folder does not take the name: its file system refuses the characters %1 in "
                                         "file names, as FAT and exFAT on USB sticks and memory cards do (system: %2)")
                              .arg(refused, system));
        QCOMPARE(german, QStringLiteral("Dieser Ordner nimmt den Namen nicht an: sein Dateisystem lehnt die Zeichen %1 in "
                                        "Dateinamen ab, wie FAT und exFAT auf USB-Sticks und Speicherkarten (System: %2)")
                             .arg(refused, system));
    }
    // The name tried is the temporary file the first save writes, in the folder the files go to.
    if (medium != 0) {
        QCOMPARE(tried.size(), 2);
        const QRegularExpression temporary(
            QStringLiteral("^%1_31\\.csv\\.[A-Za-z]{6}$").arg(QRegularExpression::escape(base)));
        for (const QByteArray& path : tried)
            QVERIFY2(temporary.match(QFile::decodeName(path)).hasMatch(), path.constData());
    }
    // Nothing of the probe stays behind; a name taken is one the folder really takes.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    if (folderThere && refused.isEmpty())
        QVERIFY(touch(recordFileName(base, 3, 1)));
}

// The probe makes its file only where none is: a file of that name stays as it was.
void TestRecordFiles::probeMakesNoFileOverAnother()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray there = QFile::encodeName(dir.filePath(QStringLiteral("rec_11.csv.AbCdEf")));
    QVERIFY(touch(QFile::decodeName(there)));
    QCOMPARE(probeNewFile(there), EEXIST);
    QFile kept(QFile::decodeName(there));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("x"));
    const QByteArray fresh = QFile::encodeName(dir.filePath(QStringLiteral("rec_11.csv.GhIjKl")));
    QCOMPARE(probeNewFile(fresh), 0);
    QVERIFY(!QFile::exists(QFile::decodeName(fresh)));
    QCOMPARE(probeNewFile(QFile::encodeName(dir.filePath(QStringLiteral("missing/rec_11.csv.AbCdEf")))), ENOENT);
}

void TestRecordFiles::rotationSkipsExistingFiles_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("coded");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");

    QTest::newRow("nothing there") << QStringList{} << false << 1 << 2;
    QTest::newRow("2 and 3 exist") << QStringList{"rec_32.csv", "rec_33.csv"} << false << 1 << 4;
    QTest::newRow("only a coded copy, plain recording") << QStringList{"rec_32.zyk"} << false << 1 << 2;
    QTest::newRow("only a coded copy, service recording") << QStringList{"rec_32.zyk"} << true << 1 << 3;
    QTest::newRow("a folder of that name") << QStringList{"rec_35.csv/"} << false << 4 << 6;
    QTest::newRow("other channel") << QStringList{"rec_22.csv"} << false << 1 << 2;
}

void TestRecordFiles::rotationSkipsExistingFiles()
{
    QFETCH(QStringList, existing);
    QFETCH(bool, coded);
    QFETCH(int, current);
    QFETCH(int, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name : existing) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
        else
            QVERIFY(touch(dir.filePath(name)));
    }
    const auto next = nextFreeRecordCounter(dir.filePath(QStringLiteral("rec")), 3, current, coded);
    QVERIFY(next.has_value());
    QCOMPARE(*next, expected);
}

void TestRecordFiles::sizeIndexes()
{
    QCOMPARE(maxRecordSpanForSizeIndex(0), std::optional<int>(43200));
    QCOMPARE(maxRecordSpanForSizeIndex(1), std::optional<int>(86400));
    QVERIFY(!maxRecordSpanForSizeIndex(-1).has_value());
    QVERIFY(!maxRecordSpanForSizeIndex(2).has_value());
}

void TestRecordFiles::scheduleBoundaries_data()
{
    QTest::addColumn<int>("maxSpan");
    QTest::addColumn<qint64>("secondsSinceStart");
    QTest::addColumn<int>("expected");  // RecordAction

    QTest::newRow("3599 s: nothing") << 43200 << qint64(3599) << int(RecordAction::None);
    QTest::newRow("3600 s: save") << 43200 << qint64(3600) << int(RecordAction::Save);
    QTest::newRow("12 h less a second") << 43200 << qint64(43199) << int(RecordAction::Save);
    QTest::newRow("exactly 12 h rotates") << 43200 << qint64(43200) << int(RecordAction::Rotate);
    QTest::newRow("12 h with a 24 h span") << 86400 << qint64(43200) << int(RecordAction::Save);
    QTest::newRow("exactly 24 h rotates") << 86400 << qint64(86400) << int(RecordAction::Rotate);
}

void TestRecordFiles::scheduleBoundaries()
{
    QFETCH(int, maxSpan);
    QFETCH(qint64, secondsSinceStart);
    QFETCH(int, expected);

    // A start at an odd time of day: the day fractions must still give whole seconds exactly.
    const TDateTime start = platform::encodeDate(2026, 12, 12) + platform::encodeTime(15, 20, 7, 0);
    auto clock = std::make_shared<platform::SettableClock>(start);
    platform::ScopedClock scoped(clock);
    RecordSchedule schedule;
    schedule.setMaxRecordSpan(maxSpan);
    schedule.start(start);
    // The time passes on both clocks: the schedule counts on the elapsed one.
    clock->advanceSeconds(double(secondsSinceStart));
    const TDateTime now = start + double(secondsSinceStart) / 86400.0;
    QCOMPARE(wholeSecondsBetween(start, now), secondsSinceStart);
    QCOMPARE(int(schedule.due()), expected);
}

void TestRecordFiles::dayOfRecordingOnTheTestClock_data()
{
    QTest::addColumn<int>("maxSpan");
    QTest::addColumn<int>("tickSeconds");
    QTest::addColumn<int>("expectedSaves");
    QTest::addColumn<int>("expectedRotations");

    // 24 h ticked: a save per hour and a rotation at each span's end (which saves too).
    QTest::newRow("12 h files, 1 s ticks") << 43200 << 1 << 22 << 2;
    QTest::newRow("24 h files, 5 s ticks") << 86400 << 5 << 23 << 1;
    QTest::newRow("12 h files, 30 s ticks") << 43200 << 30 << 22 << 2;
}

void TestRecordFiles::dayOfRecordingOnTheTestClock()
{
    QFETCH(int, maxSpan);
    QFETCH(int, tickSeconds);
    QFETCH(int, expectedSaves);
    QFETCH(int, expectedRotations);

    auto clock = std::make_shared<platform::SettableClock>(platform::encodeDate(2026, 12, 12) + platform::encodeTime(8, 0, 0, 0));
    platform::ScopedClock scoped(clock);

    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("815"));
    RecordSchedule schedule;
    schedule.setMaxRecordSpan(maxSpan);
    schedule.start(platform::clockNow());
    int saves = 0;
    int rotations = 0;
    const int ticks = 86400 / tickSeconds;
    for (int t = 0; t < ticks; ++t) {
        clock->advanceSeconds(tickSeconds);
        const RecordAction action = schedule.due();
        if (action == RecordAction::None)
            continue;
        QVERIFY(schedule.beginSave());
        QVERIFY(touch(recordFileName(base, 3, schedule.counter())));
        QVERIFY(!schedule.endSave(true, platform::clockNow(), action == RecordAction::Save));
        if (action == RecordAction::Save) {
            ++saves;
        } else {
            ++rotations;
            const auto next = nextFreeRecordCounter(base, 3, schedule.counter(), false);
            QVERIFY(next.has_value());
            schedule.startNextFile(platform::clockNow(), *next);
        }
    }
    QCOMPARE(saves, expectedSaves);
    QCOMPARE(rotations, expectedRotations);
    QCOMPARE(schedule.counter(), 1 + expectedRotations);
    for (int k = 1; k <= expectedRotations; ++k)
        QVERIFY2(QFile::exists(recordFileName(base, 3, k)), qPrintable(recordFileName(base, 3, k)));
}

void TestRecordFiles::failedSaveKeepsTheFileAndRetries()
{
    auto clock = std::make_shared<platform::SettableClock>(46000.5);
    platform::ScopedClock scoped(clock);
    RecordSchedule schedule;
    schedule.start(platform::clockNow());

    clock->advanceHours(12);
    QCOMPARE(schedule.due(), RecordAction::Rotate);
    QVERIFY(schedule.beginSave());
    QVERIFY(schedule.endSave(false, platform::clockNow(), false));  // reported once
    // No next file: the window keeps the chart and the counter, and tries again a minute later.
    QCOMPARE(schedule.counter(), 1);
    clock->advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::None);
    clock->advanceSeconds(RecordSchedule::retryDelay - 1);
    QCOMPARE(schedule.due(), RecordAction::Rotate);
    QVERIFY(schedule.beginSave());
    QVERIFY(!schedule.endSave(false, platform::clockNow(), false));  // not reported again
    QVERIFY(schedule.lastSaveFailed());
    clock->advanceSeconds(RecordSchedule::retryDelay);
    QCOMPARE(schedule.due(), RecordAction::Rotate);
    QVERIFY(schedule.beginSave());
    QVERIFY(!schedule.endSave(true, platform::clockNow(), false));
    schedule.startNextFile(platform::clockNow(), 2);
    QCOMPARE(schedule.counter(), 2);
    QCOMPARE(schedule.due(), RecordAction::None);

    // A failed hourly save is tried again too, and the next failure after a success is reported.
    RecordSchedule hourly;
    hourly.start(platform::clockNow());
    clock->advanceHours(1);
    QCOMPARE(hourly.due(), RecordAction::Save);
    QVERIFY(hourly.beginSave());
    QVERIFY(hourly.endSave(false, platform::clockNow()));
    clock->advanceSeconds(RecordSchedule::retryDelay);
    QCOMPARE(hourly.due(), RecordAction::Save);
    QVERIFY(hourly.beginSave());
    QVERIFY(!hourly.endSave(true, platform::clockNow()));
    QVERIFY(!hourly.lastSaveFailed());
    clock->advanceSeconds(1);
    QCOMPARE(hourly.due(), RecordAction::None);
    clock->advanceHours(1);
    QVERIFY(hourly.beginSave());
    QVERIFY(hourly.endSave(false, platform::clockNow()));
}

// The failure has been told and its message closed: the next tick tries again; when that fails too
// (not told again), the next try waits the retry delay.
void TestRecordFiles::toldFailureIsTriedAgainAtTheNextTick()
{
    auto clock = std::make_shared<platform::SettableClock>(46000.5);
    platform::ScopedClock scoped(clock);
    RecordSchedule schedule;
    schedule.start(platform::clockNow());
    clock->advanceHours(12);
    QVERIFY(schedule.beginSave());
    QVERIFY(schedule.endSave(false, platform::clockNow(), false));
    schedule.retryAtNextTick();
    clock->advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::Rotate);
    QVERIFY(schedule.beginSave());
    QVERIFY(!schedule.endSave(false, platform::clockNow(), false));
    clock->advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::None);
    clock->advanceSeconds(RecordSchedule::retryDelay - 1);
    QCOMPARE(schedule.due(), RecordAction::Rotate);
    // After a successful save there is no failure to try again.
    QVERIFY(schedule.beginSave());
    QVERIFY(!schedule.endSave(true, platform::clockNow(), false));
    schedule.retryAtNextTick();
    schedule.startNextFile(platform::clockNow(), 2);
    clock->advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::None);
}

void TestRecordFiles::spanChangedDuringRecording()
{
    auto clock = std::make_shared<platform::SettableClock>(1000.0);
    platform::ScopedClock scoped(clock);
    RecordSchedule schedule;
    schedule.setMaxRecordSpan(86400);
    schedule.start(1000.0);
    clock->advanceHours(13);
    QCOMPARE(schedule.due(), RecordAction::Save);
    schedule.setMaxRecordSpan(*maxRecordSpanForSizeIndex(0));
    QCOMPARE(schedule.due(), RecordAction::Rotate);
}

void TestRecordFiles::noSaveNestedInASave()
{
    auto clock = std::make_shared<platform::SettableClock>(1000.0);
    platform::ScopedClock scoped(clock);
    RecordSchedule schedule;
    schedule.start(1000.0);
    clock->advanceHours(2);
    const TDateTime later = 1000.0 + 2.0 / 24.0;
    QCOMPARE(schedule.due(), RecordAction::Save);
    QVERIFY(schedule.beginSave());
    // A tick while the save's message box is open.
    QCOMPARE(schedule.due(), RecordAction::None);
    QVERIFY(!schedule.beginSave());
    QVERIFY(!schedule.endSave(true, later));
    QCOMPARE(schedule.due(), RecordAction::None);
}

void TestRecordFiles::clockGoingBackSavesNothing()
{
    auto clock = std::make_shared<platform::SettableClock>(1000.0);
    platform::ScopedClock scoped(clock);
    RecordSchedule schedule;
    schedule.start(platform::clockNow());
    clock->set(1000.0 - 1.0);
    QCOMPARE(schedule.due(), RecordAction::None);
    QCOMPARE(wholeSecondsBetween(1000.0, 1000.0 - 1.5 / 86400.0), qint64(-1));

    // A failed save, then the wall clock goes back an hour (end of summer time): the retry waits
    // for its delay as before instead of running the failing save on every tick.
    clock->set(46000.5);
    RecordSchedule failing;
    failing.start(platform::clockNow());
    clock->advanceHours(1);
    QCOMPARE(failing.due(), RecordAction::Save);
    QVERIFY(failing.beginSave());
    QVERIFY(failing.endSave(false, platform::clockNow()));
    clock->set(platform::clockNow() - 1.0 / 24.0);
    for (int tick = 0; tick < 3; ++tick) {
        clock->advanceSeconds(1);
        QCOMPARE(failing.due(), RecordAction::None);
    }
    clock->advanceHours(1);
    clock->advanceSeconds(RecordSchedule::retryDelay);
    QCOMPARE(failing.due(), RecordAction::Save);
}

void TestRecordFiles::clockSetForwardBringsNothingEarly_data()
{
    QTest::addColumn<double>("forwardHours");
    QTest::newRow("an hour (summer time begins)") << 1.0;
    QTest::newRow("110 min") << 110.0 / 60.0;
    QTest::newRow("13 h") << 13.0;
}

// The wall clock set forward during a recording: the hourly save and the rotation still come when
// their time has passed, not at once.
void TestRecordFiles::clockSetForwardBringsNothingEarly()
{
    QFETCH(double, forwardHours);
    auto clock = std::make_shared<platform::SettableClock>(46000.5, 5000);
    platform::ScopedClock scoped(clock);
    RecordSchedule schedule;
    toFirstSaveAfterStep(*clock, schedule, forwardHours / 24.0);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!schedule.endSave(true, platform::clockNow()));
    clock->advanceSeconds(RecordSchedule::defaultMaxRecordSpan - RecordSchedule::saveInterval - 1);
    QCOMPARE(schedule.due(), RecordAction::Save);
    QVERIFY(schedule.beginSave());
    QVERIFY(!schedule.endSave(true, platform::clockNow()));
    clock->advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::Rotate);
}

void TestRecordFiles::clockSetBackDelaysNoSave_data()
{
    QTest::addColumn<double>("backDays");
    QTest::newRow("an hour (end of summer time)") << 1.0 / 24.0;
    QTest::newRow("a year (a wrong date corrected)") << 365.0;
}

// The wall clock set back during a recording: the hourly save, its retry and the rotation still
// come after their time has passed, not only once the wall clock has caught up again.
void TestRecordFiles::clockSetBackDelaysNoSave()
{
    QFETCH(double, backDays);
    auto clock = std::make_shared<platform::SettableClock>(46000.5, 5000);
    platform::ScopedClock scoped(clock);
    RecordSchedule schedule;
    schedule.setMaxRecordSpan(7200);
    toFirstSaveAfterStep(*clock, schedule, -backDays);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(schedule.endSave(false, platform::clockNow()));
    clock->advanceSeconds(RecordSchedule::retryDelay - 1);
    QCOMPARE(schedule.due(), RecordAction::None);
    clock->advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::Save);
    QVERIFY(schedule.beginSave());
    QVERIFY(!schedule.endSave(true, platform::clockNow()));
    QCOMPARE(schedule.due(), RecordAction::None);
    // Two hours after the file's start, whatever the wall clock says.
    clock->advanceSeconds(7200 - RecordSchedule::saveInterval - RecordSchedule::retryDelay - 1);
    QCOMPARE(schedule.due(), RecordAction::None);
    clock->advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::Rotate);
    QVERIFY(schedule.beginSave());
    QVERIFY(!schedule.endSave(true, platform::clockNow(), false));
    schedule.startNextFile(platform::clockNow(), 2);
    clock->advanceSeconds(RecordSchedule::saveInterval - 1);
    QCOMPARE(schedule.due(), RecordAction::None);
    clock->advanceSeconds(1);
    QCOMPARE(schedule.due(), RecordAction::Save);
}

void TestRecordFiles::chartTimeBaseByAxis()
{
    const TDateTime now = platform::encodeDate(2026, 12, 12) + platform::encodeTime(18, 0, 0, 0);
    QCOMPARE(chartTimeBase(now, true), 0.0);
    const TDateTime base = chartTimeBase(now, false);
    QVERIFY2(std::fabs(base - 0.75) < 1e-9, qPrintable(QString::number(base, 'g', 17)));
    // The first chart time of the file is 00:00:00 of the day.
    QVERIFY(std::fabs((now - base) - std::floor(now)) < 1e-9);
}

void TestRecordFiles::folderNamedDataCsvOnDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data.csv")));
    const QString chosen = dir.filePath(QStringLiteral("data.csv/run7"));
    const RecordNames names = recordNamesFromChoice(chosen, QStringLiteral("517_31"), 3);
    QCOMPARE(names.basePath, chosen);
    for (int counter = 1; counter <= 2; ++counter) {
        const QString file = recordFileName(names.basePath, 3, counter);
        QVERIFY2(touch(file), qPrintable(file));
        QVERIFY2(touch(codedCopyName(file)), qPrintable(codedCopyName(file)));
    }
    QCOMPARE(QDir(dir.filePath(QStringLiteral("data.csv"))).entryList(QDir::Files),
             (QStringList{"run7_31.csv", "run7_31.zyk", "run7_32.csv", "run7_32.zyk"}));
    QCOMPARE(nextFreeRecordCounter(names.basePath, 3, 1, true), std::optional<int>(3));
}

void TestRecordFiles::memoEntries_data()
{
    QTest::addColumn<bool>("programmer");
    QTest::addColumn<bool>("segmentData");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("template untouched") << false << false << false << "Notes" << QStringList{};
    QTest::newRow("changed then emptied") << false << false << true << "" << QStringList{};
    QTest::newRow("blanks and line breaks only") << false << false << true << " \r\n " << QStringList{""};
    QTest::newRow("memo trimmed") << false << false << true << "  note\r\n" << QStringList{"note"};
    QTest::newRow("programmer, segments, memo") << true << true << true << "note"
                                                << QStringList{"run 1", "\r\n\r\n", "note"};
    QTest::newRow("programmer, segments, memo unchanged") << true << true << false << "note" << QStringList{"run 1"};
    QTest::newRow("programmer without segments") << true << false << true << "note" << QStringList{"note"};
    QTest::newRow("segment box outside a programmer") << false << true << true << "note" << QStringList{"note"};
}

void TestRecordFiles::memoEntries()
{
    QFETCH(bool, programmer);
    QFETCH(bool, segmentData);
    QFETCH(bool, changed);
    QFETCH(QString, memo);
    QFETCH(QStringList, expected);
    QCOMPARE(recordMemoEntries(programmer && segmentData, QStringLiteral("\r\n  run 1\r\n\t"), changed, memo), expected);
}

void TestRecordFiles::headerAndFileViewProposal()
{
    QCOMPARE(recordHeaderDevice(QStringLiteral("Unistat 705"), QStringLiteral("TCP/IP 127.0.0.1:8101")),
             QStringLiteral("Unistat 705 / TCP/IP 127.0.0.1:8101"));
    const TDateTime start = platform::encodeDate(2026, 3, 4) + platform::encodeTime(5, 6, 7, 0);
    QCOMPARE(fileViewSaveProposal(815, start), QStringLiteral("815_20260304_050607.csv"));
    QCOMPARE(fileViewSaveProposal(815, 0.0), QStringLiteral("815_18991230_000000.csv"));
}

// The first line longer than the limit is named by its tag, or by its block's for a continuation line.
void TestRecordFiles::overlongLineNamed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("line");  // empty: every line fits
    const QByteArray head = "[TYPE];X\r\n[MEMO];short\r\n;";
    const QByteArray tail = "\r\n\r\n\r\n[DATA];time;T\r\n;0;1\r\n";
    QTest::newRow("every line fits") << head + "0123456789012345678" + tail << QString();
    QTest::newRow("a memo line") << head + "0123456789012345678A" + tail << QStringLiteral("[MEMO]");
    QTest::newRow("an attribute line") << QByteArray("[TYPE];X\r\n[DESCRIPTION];;0123456789\r\n")
                                       << QStringLiteral("[DESCRIPTION]");
    QTest::newRow("a data row, lone LF") << QByteArray("[DATA];time;T\n;0;1\n;100;12345678901234567\n") << QStringLiteral("[DATA]");
}

void TestRecordFiles::overlongLineNamed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, line);
    const std::optional<QString> found = overlongRecordLine(text, 20);
    QCOMPARE(found.value_or(QString()), line);
    QCOMPARE(found.has_value(), !line.isEmpty());
}

QTEST_GUILESS_MAIN(TestRecordFiles)
#include "tst_recordfiles.moc"
