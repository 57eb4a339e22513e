/*
 * Carries calls to the thread that owns a QObject, queued or blocking, and lets that thread go on
 * serving events while it waits, so that neither side blocks the other.
 */
#include "UiThread.h"

#include "MonotonicClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace platform {

void postTo(QObject* context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void runBlockingOn(QObject* context, std::function<void()> fn)
{
    // A blocking queued call to one's own thread would deadlock, hence the direct call.
    if (context->thread() == QThread::currentThread())
        fn();
    else
        QMetaObject::invokeMethod(context, std::move(fn), Qt::BlockingQueuedConnection);
}

bool waitWhileServing(const std::function<bool()>& done, int timeoutMs)
{
    const qint64 deadline = monotonicMs() + timeoutMs;
    while (!done()) {
        const qint64 left = deadline - monotonicMs();
        if (left <= 0)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::min<qint64>(left, 10)));
        QThread::msleep(1);
    }
    return true;
}

} // namespace platform
