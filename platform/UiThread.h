#pragma once

#include <QObject>

#include <functional>

namespace platform {

// Worker threads reach the UI only through these.

// Queues fn to run on the thread of context; returns at once. Dropped if context is gone by then.
void postTo(QObject* context, std::function<void()> fn);

// Runs fn on the thread of context and waits for it; runs it directly when already on that thread.
// The target thread must keep its event loop running (see waitWhileServing).
void runBlockingOn(QObject* context, std::function<void()> fn);

// For a UI thread that waits on a worker: processes events (so a worker blocked in runBlockingOn can
// finish) until done() is true or timeoutMs passes. Returns done().
bool waitWhileServing(const std::function<bool()>& done, int timeoutMs);

} // namespace platform
