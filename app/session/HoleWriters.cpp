#include "HoleWriters.h"

#include <QCoreApplication>

namespace {

const char* const writersName = "caldimorexHoleWriters";

} // namespace

HoleWriters::HoleWriters(QObject* parent)
    : QObject(parent)
{
    setObjectName(QLatin1String(writersName));
}

HoleWriters& HoleWriters::ofApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // No event loop turns without an application: nothing to share.
        thread_local HoleWriters alone(nullptr);
        return alone;
    }
    if (auto* writers = app->findChild<HoleWriters*>(QLatin1String(writersName), Qt::FindDirectChildrenOnly))
        return *writers;
    return *new HoleWriters(app);
}
