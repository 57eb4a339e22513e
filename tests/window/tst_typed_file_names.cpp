// Names typed into the program's file dialogs, Qt's own ones (the dialog prompter's, offscreen), as a
// person types them: a folder and Enter (the dialog enters it), then a name and Enter; or a full path.
// A '"' in a name is part of the name (an inch mark, a quoted sample name): the recording's files, a file
// view's opened and saved file are the name typed, in the folder chosen, or the name is refused with the
// reason. Qt alone reads the '"' as the start of a list of names and keeps what stands between the quotes,
// in the folder the dialog shows: a"b would record into b_<n>1.csv, and a full path would land in the
// program's working folder, where the record dialog opens.
#include "FileDialogHand.h"
#include "RecordFileRows.h"
#include "RecordFileSample.h"
#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include "RecordFileKeeper.h"
#include "RecordFileNames.h"
#include "RecordingSession.h"

#include <QAction>
#include <QDir>
#include <QScopeGuard>

#include <cerrno>
#include <optional>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;
using testsupport::FileDialogHand;
using testsupport::RealFileDialogs;

namespace {

QStringList entriesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList placedIn(QStringList typed, const QString& folder)
{
    for (QString& t : typed)
        t.replace(QLatin1String("<folder>"), folder);
    return typed;
}

} // namespace

class TestTypedFileNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
        // The working folder, where a dialog without a folder opens: one of the test's own.
        QVERIFY(working.isValid());
        previousCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(previousCurrent); }
    void cleanup()
    {
        platform::setPrompter(nullptr);
        // Nothing ever lands in the working folder.
        QCOMPARE(entriesIn(working.path()), QStringList());
    }

    // The record name typed is the recording's: its first file is made under it in the folder chosen, and
    // a save writes it there. A folder whose file system refuses '"' (a USB stick's FAT or exFAT stands
    // in) refuses the name with that character named, and the dialog asks again.
    void recordNameKeptAsTyped_data()
    {
        QTest::addColumn<QStringList>("typed");  // <folder> is the folder chosen
        QTest::addColumn<bool>("stick");
        QTest::addColumn<QString>("name");       // the record name taken
        QTest::newRow("a\"b") << QStringList{"<folder>", "a\"b"} << false << "a\"b";
        QTest::newRow("run\"1") << QStringList{"<folder>", "run\"1"} << false << "run\"1";
        QTest::newRow("\"quoted\"") << QStringList{"<folder>", "\"quoted\""} << false << "\"quoted\"";
        QTest::newRow("full path with a quote") << QStringList{"<folder>/run\"1"} << false << "run\"1";
        QTest::newRow("plain name") << QStringList{"<folder>", "rec"} << false << "rec";
        QTest::newRow("plain full path") << QStringList{"<folder>/rec"} << false << "rec";
        QTest::newRow("quote on a stick") << QStringList{"<folder>/run\"1"} << true << "rec";
    }
    void recordNameKeptAsTyped()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, stick);
        QFETCH(QString, name);
        std::optional<operation::ScopedFileProbe> medium;
        if (stick) {
            medium.emplace([](const QByteArray& path) {
                return QFileInfo(QFile::decodeName(path)).fileName().contains(QLatin1Char('"')) ? EINVAL
                                                                                                 : operation::probeNewFile(path);
            });
        }
        Program p;
        Road road(p, Options{});
        const QString folder = road.recordsFolder();
        QVERIFY(road.openWindow());
        QVERIFY(road.pressStart());
        // The dialog is Qt's own here, not the script's.
        p.prompts.fileAnswers.clear();
        FileDialogHand hand;
        hand.entries.push_back(placedIn(typed, folder));
        if (stick)
            hand.entries.push_back({folder + QStringLiteral("/rec")});
        RealFileDialogs dialogs(p.prompts);
        platform::setPrompter(&dialogs);
        const auto scriptAgain = qScopeGuard([&p] { platform::setPrompter(&p.prompts); });
        const qsizetype before = p.prompts.messages().size();
        QVERIFY(road.confirmIdentification());
        QVERIFY(road.waitIdentified());
        QVERIFY(!hand.noFocus);
        QCOMPARE(hand.shown, stick ? 2 : 1);
        QCOMPARE(hand.leftOpen, 0);
        if (stick) {
            QCOMPARE(p.prompts.messages().size(), before + 1);
            const QString told = p.prompts.messages().last();
            QCOMPARE(told, operation::recordNameProblem(folder + QStringLiteral("/run\"1"), road.slot, false));
            QVERIFY2(told.startsWith(QStringLiteral("This folder does not take the name: its file system refuses the "
                                                    "characters \" in file names")),
                     qPrintable(told));
        } else {
            QCOMPARE(p.prompts.messages().size(), before);
        }
        const QString file = name + QLatin1Char('_') + QString::number(road.slot) + QStringLiteral("1.csv");
        QCOMPARE(QFile::decodeName(road.window->recordFiles().firstPath()), folder + QLatin1Char('/') + file);

        QVERIFY(road.tick(2));
        QVERIFY(road.window->saveRecordingNow());
        QCOMPARE(entriesIn(folder), QStringList{file});
        QCOMPARE(dataRows(folder + QLatin1Char('/') + file), road.window->scope()->getValueCount());
    }

    // A file view opens the file typed, not another one that has the name's part between the quotes, and
    // saves under the name typed.
    void fileViewOpensAndSavesTheTypedName()
    {
        Program p;
        QTemporaryDir files;
        QVERIFY(files.isValid());
        recordsample::RecordSample typedSample;
        typedSample.rows = 5;
        recordsample::RecordSample other;
        other.rows = 2;
        writeTestFile(files, QStringLiteral("run\"1_11.csv"), recordsample::recordFile(typedSample));
        writeTestFile(files, QStringLiteral("1_11.csv"), recordsample::recordFile(other));

        FileDialogHand hand;
        hand.entries.push_back({files.path(), QStringLiteral("run\"1_11.csv")});
        hand.entries.push_back({files.filePath(QStringLiteral("a\"b.csv"))});
        RealFileDialogs dialogs(p.prompts);
        platform::setPrompter(&dialogs);
        const auto scriptAgain = qScopeGuard([&p] { platform::setPrompter(&p.prompts); });

        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        QCOMPARE(w->scope()->getValueCount(), typedSample.rows);
        p.main->actFileSaveExecute();
        QCOMPARE(hand.shown, 2);
        QCOMPARE(hand.leftOpen, 0);
        QCOMPARE(p.prompts.messages(), QStringList{p.text(352)});
        QCOMPARE(entriesIn(files.path()), QStringList({"1_11.csv", "a\"b.csv", "run\"1_11.csv"}));
        QCOMPARE(dataRows(files.filePath(QStringLiteral("a\"b.csv"))), typedSample.rows);
        closeEveryWindow(p);
    }

private:
    QTemporaryDir temp;
    QTemporaryDir working;
    QString previousCurrent;
};

QTEST_MAIN(TestTypedFileNames)
#include "tst_typed_file_names.moc"
