/*
 * Starts a simulated device as a program of its own and takes a real recording window through
 * connecting, starting, identifying and ticking against it. The device already starts while the
 * Road is constructed; openWindow copies its port or COM number into the connection tab and keeps
 * the window pointer that the later steps work on. Answers to dialogs are queued before the click
 * that raises them. Waits on the window serve events, because the window works on the same thread,
 * and a step that does not come returns false.
 */
#include "RecordRoad.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "WindowTestSupport.h"

#include "Classidentificationwindow.h"
#include "classChannelInterface.h"
#include "classSerialNumberWindow.h"

#include "ChartStream.h"
#include "IniFile.h"
#include "UiThread.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <limits>

namespace recordroad {

namespace {
// Shared by the TCP devices of this process: each begins its port search three ports after the one
// before, starting over after 40.
int nextPortOffset = 0;
}

// An early return leaves ready false, so a failed start shows only through started().
SimDevice::SimDevice(Link kind, const QStringList& extra, int comNumber, bool watched)
    : link(kind)
    , com(comNumber)
{
    process.setProgram(QStringLiteral(CALDI_BIN_DIR "/devicesim"));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!watched) {
        // From here on outputDir also marks the detached mode: the other methods test it to choose
        // between file and pipe.
        outputDir = std::make_unique<QTemporaryDir>();
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    if (link == Link::Tcp) {
        // The tab's port field takes four digits: a free port below 10000, tried one after another.
        const int base = 8200 + int(QCoreApplication::applicationPid() % 1500) + 3 * int(nextPortOffset++ % 40);
        // The highest port possible is 8200 + 1499 + 3 * 39 + 39 = 9855, still four digits. With
        // process id 3100 the first device begins at 8300, the second at 8303.
        for (int attempt = 0; attempt < 40 && !ready; ++attempt) {
            const int port = base + attempt;
            if (!startProcess(QStringList{QStringLiteral("--tcp"), QString::number(port)} + extra))
                return;
            const QString first = readLine(5000);
            // Only the program's own report of the expected address counts as started. Another
            // line, or none within five seconds, ends it and moves on to the next port.
            if (first == QStringLiteral("127.0.0.1:%1").arg(port)) {
                tcpPort = port;
                ready = true;
            } else {
                endProcess();
            }
        }
        return;
    }
    if (!startProcess(QStringList{QStringLiteral("--pty")} + extra))
        return;
    ptyPath = readLine(10000);
    if (!ptyPath.startsWith(QLatin1Char('/')))
        return;
    // Remembered before the variable is overwritten; hadPorts tells an unset variable from an
    // empty one, so the destructor can restore either.
    hadPorts = qEnvironmentVariableIsSet("CALDIMOREX_PORTS");
    previousPorts = qgetenv("CALDIMOREX_PORTS");
    portsDir = std::make_unique<QTemporaryDir>();
    const QString file = portsDir->filePath(QStringLiteral("ports.ini"));
    platform::IniFile(file).writeString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(com), ptyPath);
    qputenv("CALDIMOREX_PORTS", QFile::encodeName(file));
    ready = true;
}

bool SimDevice::startProcess(const QStringList& arguments)
{
    process.setArguments(arguments);
    if (outputDir) {
        // A fresh output file per start: the first line read is this start's.
        static int starts = 0;
        outputFile = outputDir->filePath(QStringLiteral("out%1.txt").arg(++starts));
        process.setStandardOutputFile(outputFile);
        outputRead = 0;
        // Cleared first, so that a failed start leaves no earlier id for endProcess to signal.
        detachedPid = 0;
        return outputDir->isValid() && process.startDetached(&detachedPid) && detachedPid > 0;
    }
    process.start();
    return process.waitForStarted(10000);
}

// A detached program is only sent SIGTERM, since QProcess does not follow it. A watched one is
// killed and waited for, because the same QProcess cannot start again while it runs.
void SimDevice::endProcess()
{
    if (outputDir) {
        if (detachedPid > 0)
            ::kill(pid_t(detachedPid), SIGTERM);
        return;
    }
    process.kill();
    process.waitForFinished(3000);
}

SimDevice::~SimDevice()
{
    if (outputDir)
        endProcess();
    else if (process.state() != QProcess::NotRunning) {
        // A watched program is asked to quit and gets three seconds before it is killed.
        process.write("quit\n");
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // The folder exists only once the earlier value was saved, so a TCP device or a failed pty
    // start leaves the environment alone.
    if (portsDir) {
        if (hadPorts)
            qputenv("CALDIMOREX_PORTS", previousPorts);
        else
            qunsetenv("CALDIMOREX_PORTS");
    }
}

// Gives the next whole line, trimmed, or an empty string when none came in time; an empty line
// looks the same to the caller.
QString SimDevice::readLine(int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    if (outputDir) {
        // The detached program's output file, looked at until a whole line is there.
        QFile output(outputFile);
        while (clock.elapsed() < limitMs) {
            if (output.isOpen() || output.open(QIODevice::ReadOnly)) {
                output.seek(outputRead);
                const QByteArray rest = output.readAll();
                // Only whole lines are consumed: from "abc\nde" the call returns "abc" and moves
                // outputRead on by 4, so "de" waits for its line end.
                if (const qsizetype end = rest.indexOf('\n'); end >= 0) {
                    outputRead += end + 1;
                    return QString::fromUtf8(rest.left(end)).trimmed();
                }
            }
            QThread::msleep(10);
        }
        return QString();
    }
    // Waiting in slices of 100 ms notices a program that ended before the limit. The check after
    // the loop still picks up a last line it left.
    while (!process.canReadLine() && clock.elapsed() < limitMs) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
            break;
    }
    return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
}

QString SimDevice::control(const QByteArray& command)
{
    if (outputDir)
        return QString();
    process.readAll(); // nothing stale before the reply
    process.write(command + '\n');
    process.waitForBytesWritten(3000);
    // Only the first line is waited for; further ones are added if they have already arrived.
    QString reply = readLine(5000);
    // "state" on a bus answers one line per device.
    while (process.canReadLine())
        reply += QLatin1Char('\n') + QString::fromUtf8(process.readLine()).trimmed();
    return reply;
}

double SimDevice::stateValue(const QString& key)
{
    const QString line = control("state");
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The equals sign belongs to the match, so a key does not match a longer one that begins
        // with it: "setpoint=25.5" gives 25.5 for "setpoint".
        if (word.startsWith(key + QLatin1Char('=')))
            return word.mid(key.size() + 1).toDouble();
    }
    // NaN equals nothing, so comparing a missing value for equality fails instead of passing by
    // chance.
    return std::numeric_limits<double>::quiet_NaN();
}

// The device reads the options member, not the moved-from parameter. This relies on options being
// declared before device in the class.
Road::Road(windowtest::Program& p, Options o)
    : program(p)
    , options(std::move(o))
    , device(options.link, options.simArguments, options.com, options.watchedDevice)
{
}

Road::~Road() = default;

bool Road::serveUntil(const std::function<bool()>& done, int limitMs)
{
    // A negative limit stands for the limit in the options.
    return platform::waitWhileServing(done, limitMs < 0 ? options.limitMs : limitMs);
}

bool Road::openWindow()
{
    if (!device.started())
        return false;
    // The new window is found by comparing the slots before and after opening. Slots count from 1,
    // so element 0 stays unused.
    std::array<TmdiSubWindow*, TfrmMainWindow::channelCount + 1> before{};
    for (int n = 1; n <= TfrmMainWindow::channelCount; ++n)
        before[std::size_t(n)] = channelWindow(n);
    windowtest::openKind(*program.main, options.kind);
    for (int n = 1; n <= TfrmMainWindow::channelCount && !window; ++n) {
        if (channelWindow(n) && channelWindow(n) != before[std::size_t(n)]) {
            window = channelWindow(n);
            slot = n;
        }
    }
    if (!window)
        return false;
    if (device.link == Link::Tcp) {
        windowtest::connectionTab(window).interfaceControl->setCurrentIndex(0);
        windowtest::connectionTab(window).ipHost->setText(QStringLiteral("127.0.0.1"));
        windowtest::connectionTab(window).ipPort->setText(QString::number(device.tcpPort));
    } else {
        windowtest::connectionTab(window).interfaceControl->setCurrentIndex(1);
        // The device has pointed CALDIMOREX_PORTS at its table by now, so the list is filled here,
        // before its COM name is looked up.
        window->connectionPage().fillSerialPortList();
        const int index = windowtest::connectionTab(window).serialPort->findText(QStringLiteral("COM%1").arg(device.com));
        if (index < 0)
            return false;
        windowtest::connectionTab(window).serialPort->setCurrentIndex(index);
        windowtest::connectionTab(window).serialBaudrate->setCurrentIndex(windowtest::connectionTab(window).serialBaudrate->findText(QStringLiteral("9600")));
        windowtest::connectionTab(window).serialDatabits->setCurrentIndex(windowtest::connectionTab(window).serialDatabits->findText(QStringLiteral("8")));
        windowtest::connectionTab(window).serialStopbits->setCurrentIndex(windowtest::connectionTab(window).serialStopbits->findText(QStringLiteral("1")));
        windowtest::connectionTab(window).serialParity->setCurrentIndex(0);
    }
    // A rate that is not in the list leaves the tab's selection as it is.
    const int rate = windowtest::connectionTab(window).recordRateList->findText(options.recordRate);
    if (rate >= 0)
        windowtest::connectionTab(window).recordRateList->setCurrentIndex(rate);
    return true;
}

bool Road::pressStart()
{
    if (!window)
        return false;
    if (options.serialEntry) {
        const QString entry = *options.serialEntry;
        // The entry is captured by value, as the answer runs later, when the dialog comes. A
        // dialog of another type is rejected.
        program.prompts.dialogAnswers.push_back([entry](QDialog& dialog) {
            auto* prompt = qobject_cast<TfrmSerialNumber*>(&dialog);
            if (!prompt)
                return int(QDialog::Rejected);
            prompt->edSerialNumber->setText(entry);
            prompt->bitSerialNumberClick();
            return int(QDialog::Accepted);
        });
    }
    // Without a fileAnswer the path is "rec" in the Road's own folder; an empty answer becomes an
    // empty list, which cancels the dialog.
    const QString answer = options.fileAnswer ? *options.fileAnswer : records.filePath(QStringLiteral("rec"));
    program.prompts.fileAnswers.push_back(answer.isEmpty() ? QStringList{} : QStringList{answer});
    if (!windowtest::connectionTab(window).startRecord->isEnabled())
        return false;
    // click() runs the button's handler at once, so the answers must be queued by now. A disabled
    // button would ignore the click, hence the check before it.
    windowtest::connectionTab(window).startRecord->click();
    return true;
}

TIdentificationWindow* Road::awaitingIdentificationWindow()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* w = qobject_cast<TIdentificationWindow*>(widget);
        // A confirmed window may still be visible, so it is passed over.
        if (w && w->isVisible() && w->button && w->button->isEnabled() && !w->isConfirmed())
            return w;
    }
    return nullptr;
}

bool Road::confirmIdentification()
{
    TIdentificationWindow* found = nullptr;
    if (!serveUntil([&] { return (found = awaitingIdentificationWindow()) != nullptr; }))
        return false;
    // No events are served between finding the window and this click, so the pointer still holds.
    found->button->click();
    return true;
}

bool Road::waitIdentified()
{
    // Serving events can delete the window. The guarded pointer then turns null, which ends the
    // wait at once instead of at the limit.
    QPointer<TmdiSubWindow> alive(window);
    const bool ok = serveUntil([&] { return !alive || (alive->recording().isConnected() && !alive->recording().isIdentifying()); });
    if (!alive || !ok) {
        if (alive) {
            QStringList asked;
            for (const platform::ScriptedPrompter::Asked& a : program.prompts.asked)
                asked << a.kind + QLatin1Char(':') + a.caption + QLatin1Char(':') + a.text;
            qWarning("recordroad: not identified (identifying %d, failed %d, connected %d); prompts: %s",
                     int(alive->recording().isIdentifying()), int(alive->recording().identificationFailed()), int(alive->recording().isConnected()),
                     qPrintable(asked.join(QStringLiteral(" | "))));
        }
        return false;
    }
    // With the window's own timer stopped, further ticks come from tick() alone, and a test can
    // count its rows.
    if (options.manualTicks) {
        window->channelRecording().stopTicks();
    }
    return true;
}

bool Road::startAndIdentify()
{
    if (!openWindow() || !pressStart())
        return false;
    if (options.confirmIdentification && !confirmIdentification())
        return false;
    return waitIdentified();
}

// Returns false when the window goes away or a wait runs out. A channel that is gone before a tick
// also fails, but one lost after the last tick does not, as long as the window lives.
bool Road::tick(int count)
{
    QPointer<TmdiSubWindow> alive(window);
    for (int i = 0; i < count; ++i) {
        if (!alive || !alive->recording().channel())
            return false;
        // The previous cycle has gone through the polling list and the queue.
        if (!serveUntil([&] { return !alive || !alive->recording().channel() || !alive->recording().channel()->pollPending(); }))
            return false;
        // The wait also ends when the window or its channel has gone, so both are checked again
        // before use.
        if (!alive || !alive->recording().channel())
            return false;
        alive->recordingTick();
        // A save the tick started has written its files before the test looks.
        if (alive)
            alive->recordFiles().waitForSave();
    }
    // The last tick's own cycle, so the latest values are those of this tick's poll.
    return serveUntil([&] { return !alive || !alive->recording().channel() || !alive->recording().channel()->pollPending(); }) && alive;
}

// Looks for the column in the chart's saved stream, so the index counts the series in the order
// they are saved there.
std::optional<std::size_t> setpointColumn(TmdiSubWindow* window)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    window->scope()->saveChartToStream(&buffer);
    platform::ChartStreamData chart;
    if (!platform::decodeChartStream(buffer.data(), chart))
        return std::nullopt;
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
        // Only the title's first line is compared: "SP\rabc" counts as "SP".
        const QString title = chart.series[i].title.section(QLatin1Char('\r'), 0, 0).trimmed();
        if (title == QLatin1String("SP") || title == QLatin1String("Setpoint"))
            return i;
    }
    return std::nullopt;
}

} // namespace recordroad
