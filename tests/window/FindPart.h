#pragma once
// Components of a window found by their object names, as a user finds them by what they are.

#include <QList>
#include <QObject>
#include <QtGlobal>

#include <initializer_list>

namespace testparts {

// A component found by its name; a missing one fails loudly.
template <class T>
T* part(const QObject& main, const char* name)
{
    T* found = main.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no component %s", name);
    return found;
}

template <class T>
QList<T*> parts(const QObject& main, std::initializer_list<const char*> names)
{
    QList<T*> found;
    for (const char* name : names)
        found << part<T>(main, name);
    return found;
}

} // namespace testparts
