#pragma once

#include "DateTime.h"

#include <QtGlobal>

#include <optional>

// When a running recording saves its record file and when it moves on to the next numbered file.
// A plain value the channel window keeps per recording; every "now" comes from the caller
// (platform::clockNow()), so tests drive a day of recording in a moment. Each span counts on the
// elapsed time of platform::clockElapsedMs() alone, so a step of the wall clock brings no save or
// rotation early and delays none. UI thread only.
namespace operation {

enum class RecordAction {
    None,    // nothing due, or a save of this recording is still in progress
    Save,    // the hourly save
    Rotate,  // the file spans the maximum record span: save, then start the next numbered file
};

// The maximum record span of the record-size list: item 0 12 hours, item 1 24 hours; other
// indexes leave the span as it is (empty).
std::optional<int> maxRecordSpanForSizeIndex(int index);

// Whole seconds from earlier to later (negative when the clock went back).
qint64 wholeSecondsBetween(platform::TDateTime earlier, platform::TDateTime later);

// What is subtracted from the clock to give chart times: 0 on an absolute time axis, else the time
// of day of now, so that a file's chart times start at 00:00:00 of the current day.
platform::TDateTime chartTimeBase(platform::TDateTime now, bool absoluteTimeAxis);

// The window's part, per tick: due(); on Save or Rotate beginSave(), write the file,
// endSave(ok, now, action == Save) and report when it says so; only after a successful rotation
// save clear the chart and startNextFile(now, nextFreeRecordCounter(...)). A failed save keeps
// the chart and the counter and is tried again later.
class RecordSchedule {
public:
    static constexpr int saveInterval = 3600;  // seconds between hourly saves
    // Seconds before a failed save is tried again. Not every tick: a save of a full file takes a
    // good part of a second, and a folder that stays read-only would keep the UI thread busy.
    static constexpr int retryDelay = 60;
    static constexpr int defaultMaxRecordSpan = 43200;

    RecordSchedule();

    // The start of acquisition: file 1, started and last saved now.
    void start(platform::TDateTime now);

    // What a tick must do now. Nothing while a save is in progress (a message box of a save keeps
    // the ticks running), so a save never starts nested in another.
    RecordAction due() const;

    // Around every save of the recording (hourly, rotation, close, the user's Save): begin returns
    // false when one is already running.
    bool beginSave();
    // A finished save. A successful hourly save moves the hourly schedule to now. After a failed
    // one the window keeps its chart and the same action comes due again retryDelay seconds later.
    // Returns true when the failure is to be reported (the first of a row, not every retry).
    bool endSave(bool ok, platform::TDateTime now, bool hourly = true);
    // The failure of the last save has been told and its message closed: the next tick tries again
    // at once (the user may have made room meanwhile); a failure after that waits retryDelay.
    void retryAtNextTick() { retryAtOnce_ = failed_; }

    // The next numbered file has started (only after a successful save of the current one).
    void startNextFile(platform::TDateTime now, int counter);

    bool saving() const { return saving_; }
    int counter() const { return counter_; }
    platform::TDateTime fileStart() const { return fileStart_; }
    platform::TDateTime lastSave() const { return lastSave_; }
    int maxRecordSpan() const { return maxRecordSpan_; }
    void setMaxRecordSpan(int seconds) { maxRecordSpan_ = seconds; }
    bool lastSaveFailed() const { return failed_; }

private:
    static bool passed(qint64 sinceMs, qint64 nowMs, int seconds);

    platform::TDateTime fileStart_ = 0;
    platform::TDateTime lastSave_ = 0;
    // The same moments on the elapsed-time clock.
    qint64 fileStartMs_ = 0;
    qint64 lastSaveMs_ = 0;
    qint64 failedAtMs_ = 0;
    int counter_ = 1;
    int maxRecordSpan_ = defaultMaxRecordSpan;
    bool saving_ = false;
    bool failed_ = false;
    bool retryAtOnce_ = false;
};

} // namespace operation
