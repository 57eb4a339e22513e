// A channel window's programs without a window: the run state the main window follows is the run's
// (nothing runs without one), and the calendar start and the program file it hands over are kept by
// the session: as given in a window without a run, armed on the run in a programmer window.
#include "ProgramSession.h"

#include "ProgramNodes.h"
#include "IdentifiedDeviceState.h"
#include "ProgramRunControl.h"

#include "Clock.h"

#include <Classlanguage.h>

#include <QtTest>

#include <vector>

namespace {

// An identified device that takes every frame, and the view of a run whose program is selected;
// its questions are answered yes.
class Device final : public ProgramRunHost, public IdentifiedRunDevice {
public:
    void showProfile(const ProgramProfile&) override {}
    void runStateChanged() override {}
    void showStatus(const QString&) override {}
    bool hasProgramNodes() const override { return true; }
    TreeNodeRef selectedNode() const override { return node(0); }
    void showMessage(const QString&, const QString& text) override { messages << text; }
    bool askYesNo(const QString&, const QString&, const QString&, const QString&) override { return true; }
    QStringList messages;
};

} // namespace

class TestProgramSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CLanguage::getInstance()->setLanguage(CLanguage::English); }

    void withoutRunKeepsWhatIsHandedOver_data()
    {
        QTest::addColumn<bool>("store");
        QTest::newRow("data window") << false;
        QTest::newRow("editor window") << true;
    }
    void withoutRunKeepsWhatIsHandedOver()
    {
        QFETCH(bool, store);
        ProgramSession programs;
        if (store)
            programs.openStore(2);
        QCOMPARE(programs.store() != nullptr, store);
        QVERIFY(!programs.run());
        QVERIFY(!programs.isProgramRunning());
        QVERIFY(!programs.isSegmentHeld());
        QVERIFY(!programs.calendarStart().armed);
        QVERIFY(programs.calendarStart().recording);
        QVERIFY(programs.programFile().isEmpty());

        const platform::TDateTime at = platform::clockNow() + 1.0;
        programs.handOverCalendarStart({true, at, "Prog.xml", false});
        QVERIFY(programs.calendarStart().armed);
        QCOMPARE(programs.calendarStart().time, at);
        QCOMPARE(programs.calendarStart().file, QByteArray("Prog.xml"));
        QVERIFY(!programs.calendarStart().recording);
        // Nothing runs here: the hand-over starts nothing.
        QVERIFY(!programs.isProgramRunning());

        programs.clearCalendarStart();
        QVERIFY(!programs.calendarStart().armed);
        QCOMPARE(programs.calendarStart().file, QByteArray("none"));
        QVERIFY(programs.calendarStart().recording);

        programs.setProgramFile("ramp.xml");
        QCOMPARE(programs.programFile(), QByteArray("ramp.xml"));
    }

    // A programmer window's run: running and held are the run's own, the calendar start is armed on
    // it and the file kept as handed over.
    void runStateIsTheRuns()
    {
        Device device;
        ProgramSession programs;
        programs.openRun(1, device, device, *CLanguage::getInstance());
        QVERIFY(programs.store() && programs.run());
        ProgramRunControl& run = *programs.run();
        putProgram(*programs.store(), std::vector<SegmentParameters>{seg(30, 21.0)}, 1, true, true, true);

        QVERIFY(!programs.isProgramRunning());
        QVERIFY2(run.startProgram(), qPrintable(device.messages.join(QLatin1Char('|'))));
        QVERIFY(programs.isProgramRunning());
        QVERIFY(!programs.isSegmentHeld());
        run.holdOrContinueSegment();
        QVERIFY(programs.isSegmentHeld());
        QVERIFY(!programs.isProgramRunning());
        QVERIFY(run.stopProgram(true));
        QVERIFY(!programs.isProgramRunning());

        const platform::TDateTime at = platform::clockNow() + 60.0;
        programs.handOverCalendarStart({true, at, "Prog.xml", false});
        QVERIFY(run.isCalendarStartActive());
        QCOMPARE(run.getCalendarProgramFile(), QStringLiteral("Prog.xml"));
        QVERIFY(programs.calendarStart().armed);
        QCOMPARE(programs.calendarStart().time, at);
        QCOMPARE(programs.calendarStart().file, QByteArray("Prog.xml"));
        QVERIFY(!programs.calendarStart().recording);

        programs.clearCalendarStart();
        QVERIFY(!run.isCalendarStartActive());
        QVERIFY(!programs.calendarStart().armed);
        QCOMPARE(programs.calendarStart().file, QByteArray("none"));
        QVERIFY(programs.calendarStart().recording);

        // The run goes, then the store; nothing runs afterwards.
        programs.close();
        QVERIFY(!programs.run() && !programs.store());
        QVERIFY(!programs.isProgramRunning());
    }
};

QTEST_MAIN(TestProgramSession)
#include "tst_program_session.moc"
