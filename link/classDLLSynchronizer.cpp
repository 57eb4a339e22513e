/*
 * Picks a direct or queued call by comparing threads.
 */
#include "classDLLSynchronizer.h"

#include <QThread>

namespace DLLSynchronizer {

void handOver(QObject* home, std::function<void()> fn)
{
    // A direct call overtakes those still queued for home.
    if (home->thread() == QThread::currentThread())
        fn();
    else
        QMetaObject::invokeMethod(home, std::move(fn), Qt::QueuedConnection);
}

} // namespace DLLSynchronizer
