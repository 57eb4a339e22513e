// The program's own troubles around a record file's change, in a data recording window against
// devicesim on 127.0.0.1: what the user sees in the event report after the next file began, and a
// rotation whose save fails on a full file system (a real one: a small tmpfs filled up, or the
// process's file-size limit where the test may not mount).
// - holeDuringARotationsSaveStaysInView: the computer sleeps while the rotation's save runs; the hole
//   told meanwhile stays in the renewed event report;
// - failedRotationIsToldOnceAndTriedAgain: the box once, a line in the event report and in the
//   file's protocol, the rotation tried again at the next tick after the box, no row lost.
#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include "ChannelRecording.h"
#include "FullVolume.h"
#include "HoleBook.h"
#include "RecordFileKeeper.h"
#include "RecordFileRows.h"
#include "RecordingSession.h"

#include "Classdataprocess.h"
#include "Classlanguage.h"

#include "Clock.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;

namespace {

using holebook::allGaps;

// A record file's protocol as the record-file library reads it back.
std::vector<std::pair<double, QString>> protocolOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    auto stream = std::make_shared<QBuffer>();
    stream->setData(f.readAll());
    stream->open(QIODevice::ReadOnly);
    DataProcess process;
    process.registerScopeCallbacks(nullptr, [](datarecord*) {}, nullptr, nullptr, nullptr, nullptr);
    if (process.convertCSVToChart(stream, false) != 0)
        return {};
    return process.readDataProtocol();
}

// Runs a function on every event an object it filters gets, before the object.
class EventHook : public QObject {
public:
    explicit EventHook(std::function<void(QObject*, QEvent*)> hook)
        : hook_(std::move(hook))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        hook_(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> hook_;
};

int linesEndingWith(const QString& report, const QString& text)
{
    int n = 0;
    for (const QString& line : report.split(QLatin1Char('\n')))
        n += line.endsWith(QLatin1Char(' ') + text) ? 1 : 0;
    return n;
}

} // namespace

class TestRecordFilesHolds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }
    void init() { QVERIFY(ProgramFolder().copied); }

    // The recording's own timer, a clock that follows real time. The computer sleeps 5 s as the
    // rotation's save comes back: the next tick tells the hole while the save still counts as running
    // (its result waits meanwhile). Once the next file has begun, the renewed event report shows that
    // line, once.
    void holeDuringARotationsSaveStaysInView()
    {
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Program p;
        Options o;
        o.manualTicks = false;
        Road road(p, o);
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        ChannelRecording& recording = w->channelRecording();
        RecordFileKeeper& files = w->recordFiles();
        QObject context;
        QStringList toldDuringSave;
        QObject::connect(&recording.session(), &RecordingSession::eventLine, &context, [&](const QString& line) {
            if (holebook::isHoleText(line) && files.saving())
                toldDuringSave << line;
        });
        int valueRows = 0;
        bool rotating = false;
        QObject::connect(&recording, &ChannelRecording::rowRecorded, &context,
                         [&](double, const std::vector<double>& values) {
                             // This tick's files step rotates.
                             if (!allGaps(values) && !rotating && ++valueRows == 3) {
                                 rotating = true;
                                 files.setMaxRecordSpan(1);
                             }
                         });
        // The save's result reaches the keeper: first the sleep, and the tick after it.
        bool slept = false;
        EventHook resultHook([&](QObject*, QEvent* event) {
            if (!rotating || slept || event->type() != QEvent::MetaCall || !files.saving())
                return;
            slept = true;
            clock->advanceMs(5000);
            QEventLoop tickAfterSleep;
            QObject::connect(&recording.session(), &RecordingSession::eventLine, &tickAfterSleep,
                             [&](const QString& line) {
                                 if (holebook::isHoleText(line))
                                     tickAfterSleep.quit();
                             });
            QTimer::singleShot(30000, &tickAfterSleep, &QEventLoop::quit);
            tickAfterSleep.exec();
        });
        files.installEventFilter(&resultHook);
        std::optional<QString> report;
        QObject::connect(&files, &RecordFileKeeper::recordFileBegun, &context, [&] {
            files.setMaxRecordSpan(43200);
            if (!report)
                report = w->serialDataText();
        });
        const bool begun = QTest::qWaitFor([&] { return report.has_value(); }, 120000);
        files.removeEventFilter(&resultHook);
        w->channelRecording().stopTicks();
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();

        QVERIFY2(begun && slept, "the rotation did not come");
        QVERIFY2(!toldDuringSave.isEmpty(), "no hole was told while the rotation's save ran");
        for (const QString& line : toldDuringSave)
            QVERIFY2(report->split(QLatin1Char('\n')).count(line) == 1,
                     qPrintable(line + QStringLiteral("\nnot once in the event report:\n") + *report));
    }

    void failedRotationIsToldOnceAndTriedAgain_data()
    {
        QTest::addColumn<bool>("roomWhileBoxOpen");
        QTest::newRow("room made while the box is open") << true;
        QTest::newRow("room made a minute later") << false;
    }

    // The file system fills up just before the rotation's save. The failure is told once: a box, a
    // line in the event report (still there after the next file began) and an entry in the protocol of
    // the file it concerns. The rotation is tried again at the next tick after the box, then every
    // minute, and the first save that succeeds moves on to the next number. Every row is in a file.
    void failedRotationIsToldOnceAndTriedAgain()
    {
        QFETCH(bool, roomWhileBoxOpen);
        testsupport::FullVolume volume;
        QVERIFY(volume.isValid());
        // The test's clock moves the time that passed; the link's time-outs keep counting real time.
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Program p;
        Options o;
        o.fileAnswer = volume.filePath(QStringLiteral("rec"));
        Road road(p, o);
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        RecordFileKeeper& files = w->recordFiles();
        int rows = 0;
        QObject context;
        QObject::connect(&w->channelRecording(), &ChannelRecording::rowRecorded, &context,
                         [&](double, const std::vector<double>&) { ++rows; });
        const auto tickAfter = [&](double seconds) {
            clock->advanceSeconds(seconds);
            return road.tick(1);
        };
        for (int i = 0; i < 3; ++i)
            QVERIFY(tickAfter(1));
        const QString first = files.currentFileName();
        p.prompts.clear();

        // The next tick's rotation finds no room.
        QVERIFY(volume.fill(0));
        files.setMaxRecordSpan(2);
        QString reportWhileBoxOpen;
        p.prompts.whileOpen.push_back([&] {
            reportWhileBoxOpen = w->serialDataText();
            if (roomWhileBoxOpen)
                volume.release();
        });
        QVERIFY(tickAfter(1));
        QCOMPARE(files.counter(), 1);
        QCOMPARE(int(p.prompts.asked.size()), 1);
        QCOMPARE(p.prompts.asked[0].caption, p.text(150));
        QVERIFY(p.prompts.asked[0].text.startsWith(p.text(151) + QLatin1Char('\n')
                                                   + p.text(CLanguage::textSaveNotWritten).arg(first)));
        const QString failure = QString(p.prompts.asked[0].text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        QCOMPARE(linesEndingWith(reportWhileBoxOpen, failure), 1);

        if (!roomWhileBoxOpen) {
            // Tried again at the next tick, and failing, without a further box; room a minute on.
            QVERIFY(tickAfter(1));
            QCOMPARE(files.counter(), 1);
            volume.release();
            for (int i = 0; i < 58; ++i)
                QVERIFY(tickAfter(1));
            QCOMPARE(files.counter(), 1);
            QVERIFY(tickAfter(2));
        } else {
            QVERIFY(tickAfter(1));
        }
        QCOMPARE(files.counter(), 2);
        files.setMaxRecordSpan(43200);
        for (int i = 0; i < 3; ++i)
            QVERIFY(tickAfter(1));
        QCOMPARE(p.prompts.messages().size(), 1);
        // The line stays in view in the new file's event report; the saved file's protocol has it once.
        QCOMPARE(linesEndingWith(w->serialDataText(), failure), 1);
        int entries = 0;
        for (const auto& entry : protocolOf(first))
            entries += entry.second == failure ? 1 : 0;
        QCOMPARE(entries, 1);

        // Every row in a file: the failed one's first, the rest in the next.
        const QString second = files.currentFileName();
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
        QCOMPARE(dataRows(first) + dataRows(second), rows);
        QCOMPARE(p.prompts.messages().size(), 1);
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestRecordFilesHolds)
#include "tst_record_files_holds.moc"
