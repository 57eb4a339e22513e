#pragma once

// The holes the recordings of the program write at the same time take turns, in the order they began: one
// hole's blocks write its rows while the others only ask their devices and keep the answers for their rows.
// A window's chart and files thus fill up to a rotation and are saved before the next window's fill, and
// ten windows after a long sleep never hold ten full charts (and their saves) at once. A hole whose next
// row cannot be written now (it waits for an open request, or the program holds its ticks) lets the next
// one write meanwhile. One object per application, a child of the QCoreApplication, which every recording
// finds and which ends with the application. Without an application there is none: no event loop turns,
// and a hole writes without waiting for another.
//
// Threads: user-interface thread only.

#include <QObject>

#include <vector>

class HoleWriters : public QObject {
    Q_OBJECT
public:
    // The application's (made with its first use); null without an application.
    static HoleWriters* ofApplication();

    // A hole begins to be written (the last in the order), or its writing ends.
    void begin(const void* hole);
    void end(const void* hole);
    // Whether the hole's next row waits (an open request, ticks held): the holes after it write meanwhile.
    void setWaiting(const void* hole, bool waiting);
    // Whether the hole's rows are written now: no hole before it is ready to write.
    bool hasTurn(const void* hole) const;

private:
    explicit HoleWriters(QObject* parent);

    struct Writer {
        const void* hole = nullptr;
        bool waiting = false;
    };
    std::vector<Writer> writers_;
};
