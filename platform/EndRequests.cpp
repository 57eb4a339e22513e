#include "EndRequests.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::array<int, 3> endSignals{SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read by the notifier; made once, kept for the process.
std::array<int, 2> requestPipe{-1, -1};
std::atomic<bool> installed{false};
std::array<struct sigaction, endSignals.size()> previous{};
std::array<bool, endSignals.size()> taken{};

extern "C" void onEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: this one adds nothing.
    [[maybe_unused]] const ssize_t n = ::write(requestPipe[1], &byte, 1);
    errno = saved;
}

bool makePipe()
{
    if (requestPipe[0] >= 0)
        return true;
    std::array<int, 2> fds{-1, -1};
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    requestPipe = fds;
    return true;
}

} // namespace

EndRequests::EndRequests(std::function<void()> onEnd, QObject* parent)
    : QObject(parent)
    , onEnd_(std::move(onEnd))
{
    if (installed.exchange(true))
        return;  // another object serves the requests
    if (!makePipe()) {
        installed = false;
        return;
    }
    // Requests left from an earlier object are not this one's.
    char drain[64];
    while (::read(requestPipe[0], drain, sizeof drain) > 0) {
    }
    notifier_ = std::make_unique<QSocketNotifier>(requestPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndRequests::readRequests);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < endSignals.size(); ++i) {
        // A signal the starter chose to ignore (nohup) stays ignored.
        taken[i] = ::sigaction(endSignals[i], nullptr, &previous[i]) == 0 && previous[i].sa_handler != SIG_IGN
                   && ::sigaction(endSignals[i], &action, nullptr) == 0;
    }
    active_ = true;
}

EndRequests::~EndRequests()
{
    if (!active_)
        return;
    for (std::size_t i = 0; i < endSignals.size(); ++i)
        if (taken[i])
            ::sigaction(endSignals[i], &previous[i], nullptr);
    notifier_.reset();
    installed = false;
}

void EndRequests::readRequests()
{
    // Several signals before the loop came round are one request.
    char bytes[64];
    bool any = false;
    while (::read(requestPipe[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && onEnd_)
        onEnd_();
}

} // namespace platform
