#pragma once

// A channel window's temperature programs below its pages, one for the window's life: the store of
// the programs (root k of the program tree is slot k) in an editor and a programmer window, the run
// of one of them against the device in a programmer window, and what the main window hands over to
// every window: the calendar start and the program file loaded. The run's device side is the
// channel's recording, its view side the window; the pages show the session and forward the user's
// actions. The main window reads the run state here: a window without a run never runs.
//
// Threads: user-interface thread only.

#include "Classprogrammer.h"
#include "DateTime.h"
#include "ProgramRunControl.h"

#include <QByteArray>

#include <memory>

class CLanguage;

class ProgramSession {
public:
    // A window without programs (a data or service recording, a file view) until a set-up opens them.
    ProgramSession();
    // The run goes before the store it is the host of.
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    // An editor window's: the store of channel n only (once; later calls keep what is open).
    void openStore(int n);
    // A programmer window's: the store of channel n and its run; device, view and language outlive
    // the run (close ends it).
    void openRun(int n, ProgramRunDevice& device, ProgramRunHost& view, const CLanguage& language);
    // The run, then the store goes; what was handed over stays.
    void close();

    // Null until opened.
    Programmer* store() { return store_.get(); }
    const Programmer* store() const { return store_.get(); }
    // Null but in a programmer window.
    ProgramRunControl* run() { return run_.get(); }
    const ProgramRunControl* run() const { return run_.get(); }

    // --- the run state the main window follows (false without a run) ---
    bool isProgramRunning() const { return run_ && run_->isProgramRunning(); }
    bool isSegmentHeld() const { return run_ && run_->isSegmentHeld(); }

    // --- the calendar start as the main window handed it over ---
    struct CalendarStart {
        bool armed = false;
        platform::TDateTime time = 0;
        QByteArray file;  // 8-bit text; "none" once cleared
        bool recording = true;
    };
    // A run arms it (and ends it when it fires); a window without a run keeps what it was given.
    // Disarmed with a run: clearCalendarStart.
    void handOverCalendarStart(const CalendarStart& start);
    // Not armed, recording on, the file "none".
    void clearCalendarStart();
    // A run's own state, with the file handed over; else what was handed over.
    CalendarStart calendarStart() const;

    // --- the program file loaded in the window, 8-bit text (text 400 for a single ramp) ---
    const QByteArray& programFile() const { return programFile_; }
    void setProgramFile(const QByteArray& file) { programFile_ = file; }

private:
    std::unique_ptr<Programmer> store_;
    std::unique_ptr<ProgramRunControl> run_;
    CalendarStart calendarStart_;
    QByteArray programFile_;
};
