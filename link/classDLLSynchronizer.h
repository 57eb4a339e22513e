#pragma once

#include <QObject>

#include <functional>

// The hand-over of work from a program thread to the thread a link lives on.
//
// The link objects, their ports, sockets and timers live on the thread that created them (the program's
// user-interface thread); their events are delivered there by that thread's event loop, so no extra helper
// object is needed to reach it. What a calling thread needs is a way to have a write done there.
namespace DLLSynchronizer {

// Runs fn on the thread of home: at once when the caller is already on it, otherwise queued. A queued call is
// dropped when home is destroyed before it runs.
void handOver(QObject* home, std::function<void()> fn);

} // namespace DLLSynchronizer
