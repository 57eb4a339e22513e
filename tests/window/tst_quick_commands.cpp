// The quick device commands of a channel window: every refusal with its message (and no question
// where none belongs), declined questions, and the requests on the wire against the simulated
// device, which takes them and changes its state.
#include "RecordRoad.h"
#include "RecordingSession.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;

namespace {

enum class Command { Circulation, ControlInternal, ControlProcess, ControlOff, Setpoint };

// Turns a table's command into the window's call: 0 is internal control, 1 is process control. The
// setpoint text matters only for Setpoint, so other commands may pass an empty one.
void run(TmdiSubWindow* w, Command c, const QString& setpoint = QStringLiteral("+20,00"))
{
    switch (c) {
    case Command::Circulation: w->startCirculation(); break;
    case Command::ControlInternal: w->startTemperatureControl(0); break;
    case Command::ControlProcess: w->startTemperatureControl(1); break;
    case Command::ControlOff: w->stopTemperatureControl(); break;
    case Command::Setpoint: w->sendSetpoint(setpoint); break;
    }
}

// Asks the simulated device for its state and returns the value of one key=value word. From
// "mode=C setpoint=20.01" the key "setpoint" gives "20.01". The "=" is part of the match, so a key
// that merely begins like another is not mistaken for it. A missing key gives an empty string.
QString stateWord(Road& road, const QString& key)
{
    for (const QString& word : road.device.control("state").split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (word.startsWith(key + QLatin1Char('=')))
            return word.mid(key.size() + 1);
    return {};
}

} // namespace

// Lets Command be a column type in the test tables. It has to stand outside any namespace and
// before the first use of the type.
Q_DECLARE_METATYPE(Command)

class TestQuickCommands : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests; if the folder cannot be set up, QTest runs none of them.
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }
    // Runs before each test and each data row; a failed copy stops that run before its body
    // begins.
    void init() { QVERIFY(ProgramFolder().copied); }

    // No identified device, or a file view: text 336, nothing asked.
    void refusedWithoutDevice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Command>("command");
        // Two window kinds with four commands each give eight rows. Process control has no row,
        // since it takes the same window call as internal control with another argument. The
        // prefix keeps the row names apart.
        for (int kind : {int(WindowKind::dataRecord), int(WindowKind::fileView)}) {
            const QByteArray k = kind == WindowKind::fileView ? "file view " : "not identified ";
            QTest::newRow(k + "circulation") << kind << Command::Circulation;
            QTest::newRow(k + "control on") << kind << Command::ControlInternal;
            QTest::newRow(k + "control off") << kind << Command::ControlOff;
            QTest::newRow(k + "setpoint") << kind << Command::Setpoint;
        }
    }
    void refusedWithoutDevice()
    {
        QFETCH(int, kind);
        QFETCH(Command, command);
        Program p;
        openKind(*p.main, kind);
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        if (kind == WindowKind::fileView)
            w->recording().setConnected(true);  // a file view never sends, whatever its flags
        p.prompts.clear();
        // Remembered so the check at the end can show that a refused command leaves the stored
        // control mode alone.
        const int mode = w->recording().temperatureControlMode();
        run(w, command);
        // Exactly one prompt, and of kind "message", also proves that no question came first.
        QCOMPARE(int(p.prompts.asked.size()), 1);
        QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("message"));
        QCOMPARE(p.prompts.asked[0].text, p.text(336));
        QCOMPARE(p.prompts.asked[0].caption, p.text(265));
        QCOMPARE(w->recording().temperatureControlMode(), mode);
    }

    // The setpoint's checks in their order: the number, the device limits (before the question),
    // then the range the request carries (after it). No device channel here: a request that
    // passes every check ends at the send queue's refusal (text 541).
    void setpointChecks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<double>("max");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("caption");
        // The decimal sign is a comma, so a point makes the entry no number at all.
        QTest::newRow("point") << "20.5" << 999.9 << false << 544 << 178;
        QTest::newRow("nan") << "nan" << 999.9 << false << 544 << 178;
        QTest::newRow("inf") << "inf" << 999.9 << false << 544 << 178;
        QTest::newRow("-inf") << "-inf" << 999.9 << false << 544 << 178;
        QTest::newRow("empty") << "" << 999.9 << false << 544 << 178;
        // Group separators are not accepted either, although the decimal comma is right.
        QTest::newRow("thousands") << "1.000,5" << 999.9 << false << 544 << 178;
        QTest::newRow("above the device") << "50,01" << 50.0 << false << 275 << 200;
        // The limit itself is allowed: 50,00 gets as far as the question, while 50,01 is refused
        // before it.
        QTest::newRow("the device's limit") << "50,00" << 50.0 << true << 541 << 178;
        QTest::newRow("700 without limits") << "700" << 999.9 << true << 543 << 178;
        QTest::newRow("above the field") << "504,25" << 999.9 << true << 543 << 178;
        // The highest value the request can carry; one hundredth more, 504,25, is refused after
        // the question.
        QTest::newRow("top of the field") << "504,24" << 999.9 << true << 541 << 178;
        QTest::newRow("below the field") << "-151,12" << 999.9 << true << 543 << 178;
    }
    // An entry that passes the first checks leaves two prompts, the question and then the final
    // message; one that fails them leaves the message alone.
    void setpointChecks()
    {
        QFETCH(QString, entry);
        QFETCH(double, max);
        QFETCH(bool, asked);
        QFETCH(int, message);
        QFETCH(int, caption);
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        // Only the flag is set and no channel is opened, so the command gets past the device check
        // and a request still cannot be sent.
        w->recording().setConnected(true);
        // Only the upper limit comes from the row; the lower one keeps the value the window
        // already has.
        w->recording().setSetpointLimits(w->recording().setpointMin(), max);
        p.prompts.yesNoAnswers = {true};
        w->sendSetpoint(entry);
        QCOMPARE(int(p.prompts.asked.size()), asked ? 2 : 1);
        if (asked) {
            QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("askYesNo"));
            QCOMPARE(p.prompts.asked[0].text, p.text(194));
        }
        QCOMPARE(p.prompts.asked.back().text, p.text(message));
        QCOMPARE(p.prompts.asked.back().caption, p.text(caption));
        w->recording().setConnected(false);
    }

    // No: nothing is stored, nothing is sent, nothing more is said.
    void declinedQuestionDoesNothing()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        w->recording().setConnected(true);
        // Starts from the mode that is not asked for, so storing the new one despite the "no"
        // would show.
        w->recording().setTemperatureControlMode(0);
        p.prompts.yesNoAnswers = {false};
        w->startTemperatureControl(1);
        QCOMPARE(int(p.prompts.asked.size()), 1);
        QCOMPARE(p.prompts.asked[0].text, p.text(192));
        QCOMPARE(w->recording().temperatureControlMode(), 0);
        w->recording().setConnected(false);
    }

    // A mode that is neither internal nor process: the mode is kept, the empty request refused.
    void unknownControlModeIsRefused()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        w->recording().setConnected(true);
        p.prompts.yesNoAnswers = {true};
        // Called directly, because the helper run() offers only modes 0 and 1.
        w->startTemperatureControl(-1);
        // The mode is stored once the question is confirmed, before the request is refused, so -1
        // remains.
        QCOMPARE(w->recording().temperatureControlMode(), -1);
        QCOMPARE(p.prompts.messages(), QStringList({p.text(541)}));
        w->recording().setConnected(false);
    }

    // The tool bar reaches the active window.
    void toolBarActsOnTheActiveWindow()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        // The tool bar's actions go to the active window, so it is made active here instead of
        // relying on how it was opened.
        part<QMdiArea>(*p.main, "mdiArea")->setActiveSubWindow(w);
        w->recording().setConnected(true);
        connectionTab(w).startRecord->setEnabled(false);  // what a running recording looks like to the tool bar
        // The actions' enabled state is worked out here from the flags set above; a disabled
        // action would ignore trigger().
        p.main->updateControls();
        QVERIFY(part<QAction>(*p.main, "actTempSet")->isEnabled());
        // One "no" for each of the four actions: every question is seen and nothing is sent.
        p.prompts.yesNoAnswers = {false, false, false, false};
        part<QAction>(*p.main, "actTempCirculation")->trigger();
        part<QAction>(*p.main, "actTempStart")->trigger();
        part<QAction>(*p.main, "actTempStop")->trigger();
        // The setpoint action takes its value from this field, so the text has to be there before
        // the trigger.
        part<QLineEdit>(*p.main, "edSetPoint")->setText(QStringLiteral("+25,00"));
        part<QAction>(*p.main, "actTempSet")->trigger();
        QStringList questions;
        for (const auto& a : p.prompts.asked)
            questions << a.text;
        // Comparing the whole list checks the order too, and that no other prompt came between.
        QCOMPARE(questions, QStringList({p.text(345), p.text(192), p.text(346), p.text(194)}));
        w->recording().setConnected(false);
    }

    // Each confirmed command reaches the device, which takes it (a request with a wrong length
    // or checksum would be ignored).
    void requestsReachTheDevice()
    {
        Program p;
        Options o;
        // The device starts in mode O with setpoint 31.5, which differs from what the first mode
        // step and the first setpoint step expect, so neither can pass before its request arrives.
        o.simArguments = {QStringLiteral("--mode"), QStringLiteral("O"), QStringLiteral("--setpoint"), QStringLiteral("31.5")};
        Road road(p, o);
        QVERIFY(road.device.started());
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        QVERIFY(road.tick(1));
        p.prompts.clear();

        // "key" names the word of the device's state to watch and "expected" its value once the
        // request is taken; "entry" is filled in for setpoints only.
        struct Step {
            Command command;
            QString entry;
            QString key;
            QString expected;
        };
        // The order matters: each step expects a value other than the one the step before it left,
        // so an old state cannot be taken for success.
        const Step steps[] = {
            {Command::Circulation, {}, QStringLiteral("mode"), QStringLiteral("C")},
            {Command::ControlInternal, {}, QStringLiteral("mode"), QStringLiteral("I")},
            {Command::ControlProcess, {}, QStringLiteral("mode"), QStringLiteral("E")},
            {Command::ControlOff, {}, QStringLiteral("mode"), QStringLiteral("O")},
            // Rounded to the nearest hundredth, not cut.
            {Command::Setpoint, QStringLiteral("20,009"), QStringLiteral("setpoint"), QStringLiteral("20.01")},
            {Command::Setpoint, QStringLiteral("-10,5"), QStringLiteral("setpoint"), QStringLiteral("-10.50")},
        };
        for (const Step& s : steps) {
            // Set anew for each step, as every command asks once before it sends.
            p.prompts.yesNoAnswers = {true};
            run(w, s.command, s.entry);
            QVERIFY2(p.prompts.messages().isEmpty(), qPrintable(p.prompts.messages().join('|')));
            bool taken = false;
            // The device may need more than one tick to take a request. The loop looks after each
            // tick, stops at the first match and gives up after ten.
            for (int i = 0; i < 10 && !taken; ++i) {
                QVERIFY(road.tick(1));
                taken = stateWord(road, s.key) == s.expected;
            }
            QVERIFY2(taken, qPrintable(s.key + ": " + stateWord(road, s.key) + " instead of " + s.expected));
        }
        // Process control was the last mode started; switching control off and sending setpoints
        // leave that choice stored.
        QCOMPARE(w->recording().temperatureControlMode(), 1);
    }

private:
    // A member, so the folder lasts through all tests and is removed together with the test
    // object.
    QTemporaryDir temp;
};

QTEST_MAIN(TestQuickCommands)
#include "tst_quick_commands.moc"
