/*
 * Opens a window's program store and, on top of it, the run, and answers for the calendar start
 * from whichever side holds it: the run once there is one, else the copy kept here.
 */
#include "ProgramSession.h"

#include "Cp1252.h"

ProgramSession::ProgramSession()
{
    calendarStart_.time = platform::now();
}

ProgramSession::~ProgramSession()
{
    close();
}

void ProgramSession::openStore(int n)
{
    if (!store_)
        store_ = std::make_unique<Programmer>(n);
}

void ProgramSession::openRun(int n, ProgramRunDevice& device, ProgramRunHost& view, const CLanguage& language)
{
    if (run_)
        return;
    // The run is built on the store; one already open is kept, whatever n is.
    openStore(n);
    run_ = std::make_unique<ProgramRunControl>(*store_, device, view, language);
}

void ProgramSession::close()
{
    run_.reset();
    store_.reset();
}

void ProgramSession::handOverCalendarStart(const CalendarStart& start)
{
    // Kept here even when the run takes the start, because calendarStart() reads the file from
    // this copy and the rest from the run.
    calendarStart_.file = start.file;
    if (run_ && start.armed) {
        run_->armCalendarStart(start.time, platform::fromCp1252(start.file), start.recording);
        return;
    }
    calendarStart_ = start;
}

void ProgramSession::clearCalendarStart()
{
    if (run_)
        run_->clearCalendarStart();
    calendarStart_ = CalendarStart{false, platform::now(), QByteArrayLiteral("none"), true};
}

ProgramSession::CalendarStart ProgramSession::calendarStart() const
{
    if (!run_)
        return calendarStart_;
    return {run_->isCalendarStartActive(), run_->getCalendarStartTime(), calendarStart_.file, run_->isRecordingEnabled()};
}
