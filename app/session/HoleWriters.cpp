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

HoleWriters* HoleWriters::ofApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (auto* writers = app->findChild<HoleWriters*>(QLatin1String(writersName), Qt::FindDirectChildrenOnly))
        return writers;
    return new HoleWriters(app);
}
