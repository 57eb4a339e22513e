#pragma once

// A running data recording for window tests: the simulated device (devicesim on 127.0.0.1 or on a
// pseudo-terminal named in a ports table of the test's own), a recording window of the real main
// window set to reach it, Start pressed, the serial-number prompt and the file dialog scripted, the
// identification confirmed, and ticks driven by the test.
//
// Use inside a test that has a windowtest::Program (WindowTestSupport.h) and has pointed TMPDIR at
// a temporary folder before the Program started. Every wait is bounded.
//
//   windowtest::Program p;
//   recordroad::Road road(p, {});          // devicesim on 127.0.0.1, listing device
//   QVERIFY(road.startAndIdentify());      // window open, Start, identification confirmed
//   QVERIFY(road.tick(3));                 // three ticks, each after a complete polling cycle
//   road.window->...                       // the identified, recording window
//
// Threads: everything on the test's (user-interface) thread.

#include "DeviceLink.h"
#include "TmdiSubWindow.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class TIdentificationWindow;

namespace windowtest {
struct Program;
}

namespace recordroad {

using testlink::Link;

// The devicesim program, ended with the object. Pty: the pseudo-terminal is named as COM<com> in a
// ports table of this object (CALDIMOREX_PORTS points at it while the object lives).
// Unwatched (for benches): the program runs detached, its output goes to a file and its input is
// empty, so the calling thread's event loop watches no pipe and no end of it, as in the real program;
// control() then has no one to ask.
class SimDevice {
public:
    // extra: further devicesim options, e.g. {"--no-listing"}, {"--mode", "O"}, {"--fault", "error"}.
    SimDevice(Link link, const QStringList& extra = {}, int com = 5, bool watched = true);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    bool started() const { return ready; }
    // One control command ("state", "fault silent", "mode O", ...); its reply line(s), empty on none.
    QString control(const QByteArray& command);
    // "state" parsed: the value of key ("internal", "setpoint", ...); NaN when absent.
    double stateValue(const QString& key);

    Link link;
    int com;
    int tcpPort = 0;
    QString ptyPath;

private:
    QString readLine(int limitMs);
    bool startProcess(const QStringList& arguments);
    void endProcess();
    QProcess process;
    // Unwatched: the detached program's id, its output file and how far it was read.
    std::unique_ptr<QTemporaryDir> outputDir;
    QString outputFile;
    qint64 detachedPid = 0;
    qint64 outputRead = 0;
    std::unique_ptr<QTemporaryDir> portsDir;
    QByteArray previousPorts;
    bool hadPorts = false;
    bool ready = false;
};

struct Options {
    Link link = Link::Tcp;
    int kind = WindowKind::dataRecord;    // dataRecord, serviceRecord or programmer
    QStringList simArguments;             // further devicesim options
    bool watchedDevice = true;            // false: devicesim detached, no pipe in the event loop (benches)
    int com = 5;                          // COM number of the pty
    QString recordRate = QStringLiteral("1"); // the tab's "recordRate" item
    // The serial-number prompt's entry (when the prompt comes); none: the prompt is closed (0).
    std::optional<QString> serialEntry;
    // The save dialog's answer; none: a path in records() with base name "rec"; empty: cancelled.
    std::optional<QString> fileAnswer;
    bool confirmIdentification = true;    // press OK in the identification window
    bool manualTicks = true;              // stop tmrDataUpdate once identified; the test calls tick()
    int limitMs = 30000;                  // each wait
};

class Road {
public:
    Road(windowtest::Program& program, Options options);
    ~Road();

    // Opens a recording window in the main window and sets its connection tab for the device.
    bool openWindow();
    // Scripts the prompts and presses Start.
    bool pressStart();
    // Waits for the identification window to wait for OK, and presses it.
    bool confirmIdentification();
    // Waits until the window is identified and recording (deviceConnected).
    bool waitIdentified();
    // All of the above.
    bool startAndIdentify();
    // count ticks of the recording (a programmer window's through its run), each one after
    // the previous polling cycle is complete.
    bool tick(int count = 1);
    // Processes events until done() or the limit; returns done().
    bool serveUntil(const std::function<bool()>& done, int limitMs = -1);

    // The identification window that waits for its OK (the first one found), or null.
    static TIdentificationWindow* awaitingIdentificationWindow();

    QString recordsFolder() const { return records.path(); }

    windowtest::Program& program;
    Options options;
    SimDevice device;
    TmdiSubWindow* window = nullptr;
    int slot = 0;

private:
    QTemporaryDir records;
};

// The chart series of window that the device's setpoint goes to ("SP" of a device that lists its
// variables, "Setpoint" among the fixed value groups); none when the chart has no such series.
std::optional<std::size_t> setpointColumn(TmdiSubWindow* window);

} // namespace recordroad
