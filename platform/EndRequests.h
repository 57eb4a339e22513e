#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// The system asks the program to end: SIGTERM (a shutdown, a logout, kill), SIGHUP (the session or
// terminal went away) or SIGINT (Ctrl+C in the terminal). Without this, each ends the process on the
// spot and every recording loses what no save has written yet; with it, onEnd runs on the thread that
// made the object (the UI thread), from its event loop, once per request, and the program closes as
// the user would close it.
//
// One object at a time; the signals' previous handling comes back when it goes. A signal that is
// ignored when the object is made (a start under nohup) stays ignored. The handler itself only
// writes a byte to a pipe (all that a signal handler may safely do).
class EndRequests : public QObject {
    Q_OBJECT
public:
    explicit EndRequests(std::function<void()> onEnd, QObject* parent = nullptr);
    ~EndRequests() override;
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

    // False when the pipe or the handlers could not be set up: the signals then end the process as before.
    bool active() const { return active_; }

private:
    void readRequests();

    std::function<void()> onEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool active_ = false;
};

} // namespace platform
