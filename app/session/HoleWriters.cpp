/*
 * Keeps the holes being written in a list ordered by when they began, and derives whose turn it is
 * from the waiting marks of the entries in front. The list's one object is found by name among the
 * application's children, so no pointer to it can outlive the application.
 */
#include "HoleWriters.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

const char* const writersName = "caldimorexHoleWriters";

} // namespace

HoleWriters::HoleWriters(QObject* parent)
    : QObject(parent)
{
    setObjectName(QLatin1String(writersName));
}

HoleWriters* HoleWriters::ofApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (auto* writers = app->findChild<HoleWriters*>(QLatin1String(writersName), Qt::FindDirectChildrenOnly))
        return writers;
    return new HoleWriters(app);
}

void HoleWriters::begin(const void* hole)
{
    // A hole that begins again loses its old place, so it stands in the list once, at the end.
    end(hole);
    writers_.push_back({hole, false});
}

void HoleWriters::end(const void* hole)
{
    std::erase_if(writers_, [hole](const Writer& w) { return w.hole == hole; });
}

void HoleWriters::setWaiting(const void* hole, bool waiting)
{
    const auto it = std::find_if(writers_.begin(), writers_.end(), [hole](const Writer& w) { return w.hole == hole; });
    if (it != writers_.end())
        it->waiting = waiting;
}

bool HoleWriters::hasTurn(const void* hole) const
{
    // With A waiting, then B ready, then C: A and B have the turn, C does not.
    for (const Writer& w : writers_) {
        if (w.hole == hole)
            return true;
        if (!w.waiting)
            return false;
    }
    // Not among the writers: it shares with nobody.
    return true;
}
