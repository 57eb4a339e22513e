#pragma once

#include <QCoreApplication>

// The one application object a harness needs for its links, timers and event loops; made at the first input.
inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
