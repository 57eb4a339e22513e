#pragma once

// The holes the recordings of the program write at the same time. Their blocks come in the same turns
// of the event loop, so they share the time a turn gives them: each block takes its share of the budget.
// One object per application, a child of the QCoreApplication, which every recording finds and which ends
// with the application. Without an application there is none: no event loop turns, and a hole's blocks
// share with nobody.
//
// Threads: user-interface thread only.

#include <QObject>
#include <QtGlobal>

class HoleWriters : public QObject {
    Q_OBJECT
public:
    // The application's (made with its first use); null without an application.
    static HoleWriters* ofApplication();

    // A hole begins to be written, or its writing ends.
    void begin() { ++writing_; }
    void end() { writing_ = writing_ > 0 ? writing_ - 1 : 0; }
    // The share of budgetMs a block of one of them takes, in microseconds.
    qint64 shareUs(qint64 budgetMs) const { return budgetMs * 1000 / qMax(1, writing_); }

private:
    explicit HoleWriters(QObject* parent);

    int writing_ = 0;
};
