#pragma once

// The meeting point of a programmer window's tick: the recording owns the timer and calls the
// run's tick, and the run calls back the recording's steps in the order of its tick. Neither needs
// the other's code.
//
// Threads: user-interface thread only.

#include <QString>

// The recording's steps of a programmer tick, in this order.
class ProgramRecordingSteps {
public:
    virtual ~ProgramRecordingSteps() = default;

    // Serve waiting events, arm one polling cycle, run the fault watch (the link's changes and the
    // dropped requests go to the event report); returns the error-mark text.
    virtual QString armPollingAndCheckFaults() { return {}; }
    // One sample into the chart and the record (with the error mark of the fault text, and the
    // link's changes in the record's protocol).
    virtual void recordSample(const QString& faultText) { Q_UNUSED(faultText); }
    // "Segment: name": the chart mark, the record's protocol entry and the event-report line.
    virtual void markSegment(const QString& text) { Q_UNUSED(text); }
    // Rotation or hourly save of the record file, then one more recorded tick.
    virtual void finishRecording() {}
    // Calendar start with recording suspended: save the record file as it stands, advance the
    // file counter, empty the chart and take the first sample of the new record.
    virtual void restartRecord(const QString& faultText) { Q_UNUSED(faultText); }
    // Points of the chart's first series; -1 without chart view.
    virtual int chartPointCount() const { return -1; }
};

// The run's side: what the recording's timer and fault watch call.
class ProgramTick {
public:
    virtual ~ProgramTick() = default;

    // One programmer tick.
    virtual void tick() = 0;
    // The acquisition started after the identification: the first recording step at once.
    virtual void acquisitionStarted() = 0;
};
