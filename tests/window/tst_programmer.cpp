// A programmer window against the simulated device: the run's frames tick by tick (setpoints with
// their control letters, segment outputs, pump writes) beside its buttons and pages, the hold when
// the device switches control off, the end actions, protocol lines; a single ramp end to end;
// calendar starts that fire and one that is missed; the refusals while a run exists; screenshots.
// The recording of a programmer (cycles, limits, a polling thread's error, the record's restart at
// a calendar start) is tested without a window in tests/session.

#include "ProgrammerTestSupport.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include "Classcommandinterpreter.h"
#include "Classprogrammer.h"
#include "ProgramRunControl.h"
#include "ProgramXml.h"
#include "TmdiSubWindowProgrammerHost.h"
#include "classChannelInterface.h"
#include "classDateTimeStart.h"
#include "classInfoWindow.h"
#include "classSingleRamp.h"

#include "Clock.h"
#include "Cp1252.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;

using namespace programmertest;

namespace {

QString modeOf(recordroad::SimDevice& device)
{
    for (const QString& word : device.control("state").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1String("mode=")))
            return word.mid(5);
    }
    return {};
}

bool protocolHas(TmdiSubWindow* w, const QString& part)
{
    return w->programmerPage().memProtocol()->toPlainText().contains(part);
}

int protocolCount(TmdiSubWindow* w, const QString& part)
{
    return int(w->programmerPage().memProtocol()->toPlainText().count(part));
}

} // namespace

class ProgrammerWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;
    QByteArray oldTmp;
    std::shared_ptr<platform::SettableClock> clock;
    std::unique_ptr<Program> program;
    std::unique_ptr<Road> road;
    TmdiSubWindow* w = nullptr;
    QStringList frames;
    int limitRequests = 0;  // "L" requests, kept apart: they go out once the chart holds 5 points

    QString text(int id) const { return CLanguage::getTextForLanguage(CLanguage::English, id); }
    int address() const { return w->recording().channel()->getAddress(); }
    QString g(const char* mode = nullptr, std::optional<double> sp = std::nullopt) const
    {
        return CommandInterpreter::buildCommandG(address(), mode ? std::optional<QString>(QLatin1String(mode))
                                                                 : std::nullopt,
                                                 sp);
    }
    QStringList takeFrames()
    {
        QStringList f;
        for (const QString& frame : frames) {
            if (frame == CommandInterpreter::buildCommandL(address()))
                ++limitRequests;
            else
                f << frame;
        }
        frames.clear();
        return f;
    }
    // One programmer tick after a complete polling cycle; the frames it queued.
    QStringList tickFrames()
    {
        frames.clear();
        if (!road->tick(1))
            return {QStringLiteral("tick failed")};
        return takeFrames();
    }

    // The test clock from now on (after the identification, which runs on real time).
    void installClock()
    {
        clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::installClock(clock);
    }

    // An identified programmer window at 3 s per tick, its frames observed.
    bool openIdentified(const QStringList& simArguments = {})
    {
        program = std::make_unique<Program>();
        Options o;
        o.kind = WindowKind::programmer;
        o.recordRate = QStringLiteral("3");
        o.simArguments = simArguments;
        road = std::make_unique<Road>(*program, o);
        if (!road->startAndIdentify())
            return false;
        w = road->window;
        auto* host = static_cast<ProgrammerWindowHost*>(w->runView());
        host->setFrameObserver([this](const QString& f) { frames << f; });
        w->channelRecording().programRun()->setPumpControlCapabilities(7);
        program->prompts.clear();
        return w->channelRecording().programRun() && w->channelRecording().recordRate() == 3;
    }

private slots:
    void initTestCase()
    {
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
    }
    void cleanupTestCase()
    {
        qputenv("TMPDIR", oldTmp);
    }
    void cleanup()
    {
        limitRequests = 0;
        platform::installClock(nullptr);
        clock.reset();
        w = nullptr;
        road.reset();
        program.reset();
        frames.clear();
    }

    void run_controls_follow_the_run_to_its_end();
    void device_off_holds_the_run_once_per_episode();
    void stop_sends_keep_only_and_resets();
    void waiting_segment_ends_on_next_segment();
    void single_ramp_end_to_end();
    void calendar_start_fires_with_recording_on();
    void missed_calendar_start_is_disarmed();
    void refusals_while_a_run_exists();
    void load_after_a_normal_end_replaces_the_program();
    void close_stops_the_run();
    void end_check_and_run_read_the_applied_end_action();
    void screenshots();
};

// The run's controls follow it: off while it runs, the load offered once it ended, all back after
// the final reset; each segment's mark in the event report. Its frames are tested in tests/session.
void ProgrammerWindow::run_controls_follow_the_run_to_its_end()
{
    QVERIFY(openIdentified());
    addProgram(w,
               QStringLiteral("P1"),
               {{"Hold", 20.0, 6, false, 1, 500},
                {"Up", 26.0, 9, true, 2, -1, 0, 3, 230}},
               1, false);
    w->programmerPage().startProgram();
    QVERIFY2(program->prompts.messages().isEmpty(), qPrintable(program->prompts.messages().join('|')));
    QVERIFY(w->isProgramRunning());
    QCOMPARE(w->programmerPage().actProgStartStop()->property("Tag").toInt(), 0);
    QVERIFY(!w->editorPage().actProgLoad()->isEnabled());
    QVERIFY(w->programmerPage().actSegPause()->isEnabled());
    QVERIFY(!part<QLineEdit>(*w, "edIterations")->isEnabled());
    QVERIFY(!part<QComboBox>(*w, "cmbEndofProgram")->isEnabled());
    QVERIFY(!w->editorPage().btnApplyValues()->isEnabled());
    QVERIFY(protocolHas(w, text(284) + QStringLiteral("P1") + text(311)));
    QVERIFY(protocolHas(w, text(278) + QStringLiteral("Hold") + text(279)));

    // Six ticks: "Hold" (two), "Up" (three), then the tick that passes the end.
    for (int i = 0; i < 6; ++i)
        QVERIFY(!tickFrames().contains(QStringLiteral("tick failed")));
    QVERIFY(protocolHas(w, text(278) + QStringLiteral("Up") + text(279)));
    QVERIFY(protocolHas(w, text(284) + QStringLiteral("P1") + text(312)));
    QVERIFY(!w->isProgramRunning());
    // Ended: another program may be loaded before the final reset; the run's own controls stay off.
    QVERIFY(w->editorPage().actProgLoad()->isEnabled());
    QVERIFY(!w->editorPage().actProgDelete()->isEnabled());
    QVERIFY(!w->programmerPage().actSegPause()->isEnabled());
    QCOMPARE(w->programmerPage().actProgStartStop()->property("Tag").toInt(), 0);
    // Tick 7: the final reset; the controls are back.
    QVERIFY(!tickFrames().contains(QStringLiteral("tick failed")));
    QCOMPARE(w->programmerPage().actProgStartStop()->property("Tag").toInt(), 1);
    QVERIFY(w->editorPage().actProgLoad()->isEnabled());
    QVERIFY(!w->programmerPage().actSegPause()->isEnabled());
    QVERIFY(!w->channelRecording().programRun()->runExists());
    QVERIFY(part<QLineEdit>(*w, "edIterations")->isEnabled());
    QVERIFY(part<QComboBox>(*w, "cmbEndofProgram")->isEnabled());
    QVERIFY(program->prompts.messages().isEmpty());
    // Each segment's mark is in the event report (and the record's protocol), one tick after its entry.
    const QString report = w->infoPages().serialData()->toPlainText();
    QCOMPARE(int(report.count(QStringLiteral("  Segment: Hold"))), 1);
    QCOMPARE(int(report.count(QStringLiteral("  Segment: Up"))), 1);
}

void ProgrammerWindow::device_off_holds_the_run_once_per_episode()
{
    QVERIFY(openIdentified());
    addProgram(w, QStringLiteral("P2"), {{"Long", 22.0, 60, false}}, 1, true);
    w->programmerPage().startProgram();
    QCOMPARE(tickFrames(), QStringList{g("I", 22.0)});
    QCOMPARE(tickFrames(), QStringList{g("*", 22.0)});
    road->device.control("mode O");
    // The next poll reports "O"; the tick after it holds the run and sends nothing.
    QStringList f = tickFrames();
    if (!f.isEmpty())
        f = tickFrames();
    QCOMPARE(f, QStringList{});
    QVERIFY(w->isSegmentHeld());
    QVERIFY(!w->isProgramRunning());
    QCOMPARE(protocolCount(w, text(401)), 1);
    QVERIFY(program->prompts.messages().isEmpty());  // no box from the tick
    // Held: "*" for mode and setpoint on every tick, no second report.
    QCOMPARE(tickFrames(), QStringList{g()});
    QCOMPARE(tickFrames(), QStringList{g()});
    QCOMPARE(protocolCount(w, text(401)), 1);
    // Continue: the start phase sends the letter again.
    road->device.control("mode I");
    // Continued from the tool bar's hold button, which the held run leaves enabled.
    program->main->showChannel(road->slot);
    program->main->updateControls();
    QVERIFY(part<QToolButton>(*program->main, "cmdHoldSegment")->isEnabled());
    QVERIFY(!part<QToolButton>(*program->main, "cmdNextSegment")->isEnabled());
    program->prompts.yesNoAnswers.push_back(true);
    part<QToolButton>(*program->main, "cmdHoldSegment")->click();
    QCOMPARE(program->prompts.asked.back().text, text(431));
    QVERIFY(w->isProgramRunning());
    auto* host = static_cast<ProgrammerWindowHost*>(w->runView());
    QVERIFY(host->notice().isEmpty());  // the pause notice went with the pause
    QCOMPARE(tickFrames(), QStringList{g("I", 22.0)});

    // A second episode, after the device reported its control again: held and reported again.
    for (int i = 0; i < 5 && w->channelRecording().programRun()->isStartPhase(); ++i)
        tickFrames();
    QVERIFY(!w->channelRecording().programRun()->isStartPhase());
    QCOMPARE(tickFrames(), QStringList{g("*", 22.0)});
    road->device.control("mode O");
    f = tickFrames();
    if (!f.isEmpty())
        f = tickFrames();
    QCOMPARE(f, QStringList{});
    QVERIFY(w->isSegmentHeld());
    QCOMPARE(protocolCount(w, text(401)), 2);
    QCOMPARE(host->notice(), text(401));
    QVERIFY(program->prompts.messages().isEmpty());
}

void ProgrammerWindow::stop_sends_keep_only_and_resets()
{
    QVERIFY(openIdentified());
    addProgram(w, QStringLiteral("P3"), {{"Long", 22.0, 60, false}}, 1, false);
    w->programmerPage().startProgram();
    tickFrames();
    // The tool bar's start/stop button says "stop" while the run goes on.
    program->main->showChannel(road->slot);
    program->main->updateControls();
    QCOMPARE(part<QToolButton>(*program->main, "cmdTPStartStop")->property("Tag").toInt(), 0);
    QVERIFY(part<QToolButton>(*program->main, "cmdTPStartStop")->isEnabled());
    program->prompts.yesNoAnswers.push_back(true);
    part<QToolButton>(*program->main, "cmdTPStartStop")->click();
    QCOMPARE(program->prompts.asked.back().text, text(276));
    QVERIFY(protocolHas(w, text(284) + QStringLiteral("P3") + text(285)));
    QVERIFY(frmWait && frmWait->isVisible());
    QCOMPARE(frmWait->txtWait->text(), text(402));
    // A second stop (the window's own action) writes no second line.
    program->prompts.yesNoAnswers.push_back(true);
    w->programmerPage().actProgStartStop()->trigger();
    QCOMPARE(protocolCount(w, text(285)), 1);
    // The stop's final request keeps the device as it is (no switch-off), then the reset.
    QCOMPARE(tickFrames(), QStringList{g()});
    QCOMPARE(tickFrames(), QStringList{});
    QCOMPARE(w->programmerPage().actProgStartStop()->property("Tag").toInt(), 1);
    QVERIFY(!frmWait->isVisible());
    QCOMPARE(modeOf(road->device), QStringLiteral("I"));
}

void ProgrammerWindow::waiting_segment_ends_on_next_segment()
{
    QVERIFY(openIdentified());
    // "Far" waits for 80 degrees, which the device does not reach in this test.
    addProgram(w, QStringLiteral("P5"), {{"Far", 80.0, 3, false, 2, -1, 2}, {"Next", 21.0, 30, false}}, 1, true);
    w->programmerPage().startProgram();
    for (int i = 0; i < 4; ++i)
        tickFrames();
    QVERIFY(!protocolHas(w, text(278) + QStringLiteral("Next") + text(279)));
    QCOMPARE(tickFrames(), QStringList{g("*", 80.0)});  // still waiting, the end temperature held
    program->main->showChannel(road->slot);
    program->main->updateControls();
    QVERIFY(part<QToolButton>(*program->main, "cmdNextSegment")->isEnabled());
    program->prompts.yesNoAnswers.push_back(true);
    part<QToolButton>(*program->main, "cmdNextSegment")->click();
    QCOMPARE(program->prompts.asked.back().text, text(288));
    tickFrames();
    QVERIFY(protocolHas(w, text(278) + QStringLiteral("Next") + text(279)));
}

void ProgrammerWindow::single_ramp_end_to_end()
{
    QVERIFY(openIdentified());
    addProgram(w, QStringLiteral("Old"), {{"X", 50.0, 30, false}}, 1, false);
    // The calendar dialog shown once: the identified programmer row is its selected channel.
    program->prompts.dialogAnswers.push_back([](QDialog& d) {
        d.reject();
        return int(QDialog::Rejected);
    });
    program->main->cmdAutomaticStartClick();
    QCOMPARE(program->main->findChild<TfrmDateTimePicker*>()->selectedChannel, road->slot);
    // The device reports its control state by now; the dialog opens with the setpoint preset.
    program->prompts.dialogAnswers.push_back([](QDialog& d) {
        auto& r = static_cast<TfrmSingleRamp&>(d);
        r.edSingleDuration->setText(QStringLiteral("00:01"));
        r.edStartTemperature->setText(QStringLiteral("20"));
        r.edSingleTemperature->setText(QStringLiteral("30"));
        r.btnOK->click();
        return r.result();
    });
    // The panel says the floating contact is not used.
    if (auto* poko = w->findChild<QComboBox*>(QStringLiteral("cmbPoko")); poko && poko->count() > 0)
        poko->setCurrentIndex(0);
    program->main->cmdRampClick();
    QVERIFY2(program->prompts.messages().isEmpty(), qPrintable(program->prompts.messages().join('|')));
    // The old program is gone; the ramp program has "Start" (one tick) and "Ramp" (60 s).
    QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = w->editorPage().treeTProgram()->topLevelItem(0);
    QCOMPARE(root->text(0), text(383));
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(w->editorPage().programmer()->getSegmentDuration(root->child(0)), 3);
    QCOMPARE(w->editorPage().programmer()->getSegmentEndTemperature(root->child(0)), 20.0);
    QCOMPARE(w->editorPage().programmer()->getSegmentDuration(root->child(1)), 60);
    QCOMPARE(w->editorPage().programmer()->getSegmentEndTemperature(root->child(1)), 30.0);
    QCOMPARE(program->main->findChild<TfrmDateTimePicker*>()->programFile[std::size_t(road->slot)], text(400));
    QCOMPARE(program->main->findChild<TfrmDateTimePicker*>()->edTProgram->text(), text(400));
    QVERIFY(w->isProgramRunning());

    QStringList all;
    for (int i = 0; i < 40 && w->channelRecording().programRun()->runExists(); ++i)
        all << tickFrames();
    QVERIFY(!w->channelRecording().programRun()->runExists());
    QCOMPARE(all.first(), g("E", 20.0));
    QVERIFY(all.contains(g("*", 30.0)));
    // Temperature control stays on at the end temperature; the floating contact is never written.
    QCOMPARE(all.last(), g());
    for (const QString& f : all)
        QVERIFY2(f.mid(4, 1) == QLatin1String("G"), qPrintable(f));
    QCOMPARE(road->device.stateValue(QStringLiteral("setpoint")), 30.0);
    QCOMPARE(modeOf(road->device), QStringLiteral("E"));
}

void ProgrammerWindow::calendar_start_fires_with_recording_on()
{
    QVERIFY(openIdentified());
    installClock();
    addProgram(w, QStringLiteral("Cal"), {{"S", 21.0, 30, false}}, 1, true);
    w->editorPage().treeTProgram()->setCurrentItem(nullptr);
    w->programmerPage().armCalendarStart(platform::clockNow() + 2.0 / 86400.0, "Cal.xml", true);
    QVERIFY(w->isCalendarStartArmed());
    QVERIFY(!w->programmerPage().actProgStartStop()->isEnabled());
    QVERIFY(tickFrames().isEmpty());  // not yet
    QVERIFY(w->isCalendarStartArmed());
    clock->advanceSeconds(3);
    QCOMPARE(tickFrames(), QStringList{g("I", 21.0)});
    QVERIFY(!w->isCalendarStartArmed());
    QVERIFY(w->isProgramRunning());
    QVERIFY(protocolHas(w, text(284) + QStringLiteral("Cal") + text(311)));
}

void ProgrammerWindow::missed_calendar_start_is_disarmed()
{
    QVERIFY(openIdentified());
    installClock();
    addProgram(w, QStringLiteral("Late"), {{"S", 21.0, 30, false}}, 1, true);
    w->programmerPage().armCalendarStart(platform::clockNow() - 6.0 / 1440.0, "Late.xml", true);
    QVERIFY(!w->programmerPage().actProgStartStop()->isEnabled());
    QCOMPARE(tickFrames(), QStringList{});
    QVERIFY(!w->isCalendarStartArmed());
    QVERIFY(!w->isProgramRunning());
    QVERIFY(protocolHas(w, text(398)));
    QVERIFY(w->programmerPage().actProgStartStop()->isEnabled());
    QVERIFY(w->editorPage().actProgLoad()->isEnabled());
}

void ProgrammerWindow::refusals_while_a_run_exists()
{
    QVERIFY(openIdentified());
    addProgram(w, QStringLiteral("Busy"), {{"S", 21.0, 30, false}}, 1, true);
    w->programmerPage().startProgram();
    tickFrames();
    program->prompts.clear();
    // A second start, load/delete/ramp while running and while held: text 273 and 392.
    w->programmerPage().startProgram();
    QCOMPARE(program->prompts.messages(), QStringList{text(273)});
    program->prompts.clear();
    QVERIFY(!w->programmerPage().mayChangePrograms());
    QCOMPARE(program->prompts.messages(), QStringList{text(392)});
    program->prompts.yesNoAnswers.push_back(true);
    w->programmerPage().actSegPauseExecute();
    QVERIFY(w->isSegmentHeld());
    program->prompts.clear();
    double s = 20, e = 30;
    int d = 60;
    bool p = true;
    w->programmerPage().runSingleRamp(s, e, d, p);
    QCOMPARE(program->prompts.messages(), QStringList{text(392)});
    QCOMPARE(w->editorPage().treeTProgram()->topLevelItem(0)->text(0), QStringLiteral("Busy"));
    // Delete while held: refused before its question; the run's nodes stay.
    program->prompts.clear();
    w->editorPage().actProgDeleteExecute();
    QCOMPARE(program->prompts.messages(), QStringList{text(392)});
    QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
    QVERIFY(w->channelRecording().programRun()->getRunProgramNode() == w->editorPage().treeTProgram()->topLevelItem(0));
    // Continue and run on: the held run was not disturbed.
    program->prompts.yesNoAnswers.push_back(true);
    w->programmerPage().actSegPauseExecute();
    QCOMPARE(tickFrames(), QStringList{g("I", 21.0)});
}

// Between a normal end and the final reset the load is offered and replaces the ended program.
void ProgrammerWindow::load_after_a_normal_end_replaces_the_program()
{
    QVERIFY(openIdentified());
    addProgram(w, QStringLiteral("Short"), {{"S", 21.0, 3, false}}, 1, true);
    w->programmerPage().startProgram();
    for (int i = 0; i < 8 && w->isProgramRunning(); ++i)
        tickFrames();
    QVERIFY(!w->isProgramRunning());
    QVERIFY(w->channelRecording().programRun()->runExists());  // the final reset is the next tick's
    QVERIFY(w->editorPage().actProgLoad()->isEnabled());

    ProgramFileData next;
    next.name = QStringLiteral("Next");
    next.cycles = 1;
    next.endActionContinue = true;
    SegmentParameters p;
    p.duration = 60;
    p.endTemperature = 25.0;
    p.analogueOut = -1;
    p.contact = 2;
    p.processControl = false;
    p.type = 0;
    p.timeConstant = 1;
    next.segments = {{QStringLiteral("N1"), p}};
    const QString path = tmp.filePath(QStringLiteral("next.xml"));
    QVERIFY(programs::writeFileSafely(path, programs::writeProgramXml(next), nullptr));

    program->prompts.clear();
    program->prompts.yesNoAnswers.push_back(true);  // replace the program?
    program->prompts.fileAnswers.push_back({path});
    w->editorPage().actProgLoad()->trigger();
    QCOMPARE(program->prompts.messages(), QStringList());
    QCOMPARE(program->prompts.asked.front().text, text(266));
    QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
    QCOMPARE(w->editorPage().treeTProgram()->topLevelItem(0)->text(0), QStringLiteral("Next"));
    QVERIFY(!w->channelRecording().programRun()->getRunProgramNode());

    // The old run's reset, then the new program runs.
    QCOMPARE(tickFrames(), QStringList{});
    QVERIFY(!w->channelRecording().programRun()->runExists());
    QVERIFY(part<QLineEdit>(*w, "edIterations")->isEnabled());
    w->programmerPage().startProgram();
    QVERIFY(w->isProgramRunning());
    QCOMPARE(tickFrames(), QStringList{g("I", 25.0)});
}

void ProgrammerWindow::close_stops_the_run()
{
    QVERIFY(openIdentified());
    addProgram(w, QStringLiteral("Closing"), {{"S", 21.0, 30, false}}, 1, true);
    w->programmerPage().startProgram();
    tickFrames();
    QPlainTextEdit* protocol = w->programmerPage().memProtocol();
    QString lines;
    connect(protocol, &QPlainTextEdit::textChanged, this, [&] { lines = protocol->toPlainText(); });
    const QString recordFile = QFile::decodeName(w->recordFiles().firstPath());
    connectionTab(w).recordSegment->setChecked(true);  // the program's protocol goes into the record file
    program->prompts.yesNoAnswers.push_back(true);  // the window's close question
    QVERIFY(w->close());
    w = nullptr;
    flushDeletes();
    const QString stopLine = text(284) + QStringLiteral("Closing") + text(285);
    QVERIFY(lines.contains(stopLine));
    // The final save comes after the stop: the file's protocol ends with the run.
    QFile saved(recordFile);
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(recordFile));
    QVERIFY(platform::fromCp1252(saved.readAll()).contains(stopLine));
    int questions = 0;
    for (const auto& a : program->prompts.asked)
        questions += a.kind == QLatin1String("askYesNo") ? 1 : 0;
    QCOMPARE(questions, 1);  // the close question only: no stop question on close
    QVERIFY(!frmWait || !frmWait->isVisible());  // the stop's wait box does not outlive the window
}

void ProgrammerWindow::end_check_and_run_read_the_applied_end_action()
{
    QVERIFY(openIdentified());
    w->channelRecording().programRun()->setHasPumpControl();
    // Stored (applied): switch control off at the end, last segment at 95 degrees.
    addProgram(w, QStringLiteral("Hot"), {{"Warm", 60.0, 3, false}, {"Hot", 95.0, 3, false}}, 1, false);
    // An edit of the end action that was never applied changes nothing.
    part<QComboBox>(*w, "cmbEndofProgram")->setCurrentIndex(1);
    w->programmerPage().startProgram();
    QCOMPARE(program->prompts.messages().size(), 1);
    QVERIFY(program->prompts.messages().first().startsWith(text(534).left(20)));
    QVERIFY(!w->channelRecording().programRun()->runExists());
    // Applied "continue": the check passes and the run's end keeps control on (no "O").
    w->editorPage().programmer()->setProgramSettings(0, 1, true, true, true);
    program->prompts.clear();
    w->programmerPage().startProgram();
    QVERIFY(program->prompts.messages().isEmpty());
    QStringList all;
    for (int i = 0; i < 10 && w->channelRecording().programRun()->runExists(); ++i)
        all << tickFrames();
    QVERIFY(!w->channelRecording().programRun()->runExists());
    QVERIFY(!all.contains(g("O")));
    QCOMPARE(all.last(), g());
}

void ProgrammerWindow::screenshots()
{
    QVERIFY(openIdentified());
    addProgram(w, QStringLiteral("Shown"),
               {{"Hold", 20.0, 6, false, 1, 500}, {"Up", 26.0, 30, true}, {"Down", 22.0, 30, false}}, 1, true);
    w->programmerPage().startProgram();
    for (int i = 0; i < 5; ++i)
        tickFrames();
    const QString dir = qEnvironmentVariableIsSet("CALDI_SCREENSHOT_DIR")
        ? qEnvironmentVariable("CALDI_SCREENSHOT_DIR")
        : QStringLiteral(CALDI_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    w->showMaximized();
    w->showTab(TmdiSubWindow::Tab::programmerGraph);
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(dir + QStringLiteral("/programmer_run_profile.png")));
    w->showTab(TmdiSubWindow::Tab::scope);
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(dir + QStringLiteral("/programmer_run_chart.png")));
    QVERIFY(program->main->grab().save(dir + QStringLiteral("/programmer_run_main.png")));

    TfrmSingleRamp ramp;
    ramp.FormShow();
    ramp.resize(300, 160);
    QVERIFY(ramp.grab().save(dir + QStringLiteral("/single_ramp_dialog.png")));
    TfrmDateTimePicker& picker = *program->main->findChild<TfrmDateTimePicker*>();
    program->prompts.dialogAnswers.push_back([&](QDialog& d) {
        d.resize(674, 461);
        d.grab().save(dir + QStringLiteral("/calendar_start_dialog.png"));
        d.reject();
        return int(QDialog::Rejected);
    });
    program->main->cmdAutomaticStartClick();
    QVERIFY(QFile::exists(dir + QStringLiteral("/calendar_start_dialog.png")));
    Q_UNUSED(picker);
}

QTEST_MAIN(ProgrammerWindow)
#include "tst_programmer.moc"
