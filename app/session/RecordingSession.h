#pragma once

// A channel window's recording without any widget: it owns the device channel and is its owner
// (ChannelOwner), keeps what the device told about itself, starts the connection and takes the
// identification's hand-over, and runs its steps of a tick (poll, fault watch, the row); the tick's
// timer and the record rate are the channel's recording's (ChannelRecording). What needs a widget
// or a question to the user goes to its host. Its parts keep their own state: the row readings here
// (RecordingSession_rows.cpp), the link's faults (LinkFaultWatch), the row clock with its schedule and
// holes (RowSchedule), the watch over rows the device's slow answers leave without values
// (SlowAnswerWatch), and the ticks' asks for polling cycles (TickAsks).
//
// Threads: user-interface thread only. The channel's worker threads reach the session through the
// channel's hand-overs, which run on that thread too.

#include "ChannelOwner.h"
#include "LinkFaultWatch.h"
#include "RecordClock.h"
#include "RowSchedule.h"
#include "SlowAnswerWatch.h"
#include "TickAsks.h"
#include "ValueFreshness.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CLanguage;

class ChannelInterface;
class IdentificationPort;
struct ConnectionParameters;

// What the session asks of the window that shows it. Every call comes on the user-interface thread.
class RecordingSessionHost {
public:
    virtual ~RecordingSessionHost() = default;

    virtual int channelNumber() const = 0;
    // A WindowKind value; the session reads whether it records for a programmer from it.
    virtual int windowKind() const = 0;
    // A text of the text table in the current language; 176 in the main window's language.
    virtual QString text(int id) const = 0;
    virtual QString unknownDeviceText() const = 0;
    // A message box of the channel.
    virtual void showMessage(const QString& caption, const QString& text) = 0;

    // The rows a tick records: the standard rows that are shown (their indexes), or the device's
    // recorded list; and how many series the chart reads per row. No chart: none is recorded.
    struct RowLayout {
        bool chart = false;
        bool extended = false;
        std::vector<int> standardRows;
        int liveSeries = 0;
        int chartPoints = 0;
    };
    virtual RowLayout rowLayout() const = 0;

    // The identification hand-over (inside it, the identification thread waits).
    virtual void enableValueRows(const QString& group) = 0;
    virtual void addDeviceValue(const VariableDescription& variable, bool hidden) = 0;
    // After an identification that ended well: the record files' names; false refuses the recording
    // (the host has told the user why).
    virtual bool prepareRecording(int n) = 0;
    // The identification failed or the recording was refused: the channel is stopped.
    virtual void recordingRefused() = 0;
    // The device is connected: layout, files and series; the session then tells acquisitionStarted
    // (the first tick and the timer), starts the polling and tells acquisitionRunning.
    virtual void acquisitionStarting(int n) = 0;
    virtual void acquisitionRunning(int n) = 0;

    // A running program is held on a link fault; true when one was.
    virtual bool holdProgramOnFault() = 0;
};

class RecordingSession : public QObject, public ChannelOwner {
    Q_OBJECT
public:
    // The link's changes are reported in the window's language.
    RecordingSession(RecordingSessionHost* host, const CLanguage& language, QObject* parent = nullptr);
    ~RecordingSession() override;

    // --- start and channel ---
    enum class StartResult { started, busy, linkFailed };
    // Connects and identifies with the given identification (not yet started). Busy while a channel
    // connects or records; linkFailed when the link could not be made (nothing is left behind).
    StartResult start(const ConnectionParameters& parameters, void* linkModule,
                      std::unique_ptr<IdentificationPort> identification);
    // Stops the fault watch's timer and releases the channel (its deleter ends the threads and
    // closes the link); the device state goes back to unknown.
    void closeChannel();
    void stopTimers();
    ChannelInterface* channel() const { return channel_.get(); }
    bool queueCommand(const QString& frame);
    // After the fault message has been shown: the channel may report again.
    void clearCloseRequest();

    // --- device state ---
    bool isConnected() const { return deviceConnected_; }
    bool isIdentifying() const { return identifying_; }
    bool identificationFailed() const { return identificationFailed_; }
    bool isBusy() const { return identifying_ || deviceConnected_; }
    bool serialNumberKnown() const { return serialNumberKnown_; }
    int deviceSerialNumber() const { return deviceSerialNumber_; }
    QByteArray deviceText() const { return deviceText_; }
    QString connectionText() const { return connectionText_; }
    QByteArray deviceControlState() const { return deviceControlState_; }
    double setpointMin() const { return setpointMin_; }
    double setpointMax() const { return setpointMax_; }
    int temperatureControlMode() const { return temperatureControlMode_; }
    bool hasPumpControl() const { return hasPumpControl_; }
    quint16 pumpControlCapabilities() const { return pumpControlCapabilities_; }
    int dataTimerTag() const { return dataTimerTag_; }
    // Also the serial number the user typed when the device told none; marks it as known.
    void setDeviceSerialNumber(int serialNumber) override;
    // A file view shows the device of its file.
    void setShownDevice(const QByteArray& deviceText, const QString& connectionText, int serialNumber);
    void clearDeviceText() { deviceText_.clear(); }
    void setSetpointLimits(double minimum, double maximum) override;
    void setTemperatureControlMode(int mode) { temperatureControlMode_ = mode; }
    // A new window in the slot: nothing known of a device.
    void resetDevice();
    // The device's connection as the window's commands and close see it (tests set it directly).
    void setConnected(bool connected) { deviceConnected_ = connected; }

    // --- tick and fault watch ---
    // The wall clock and the elapsed clock read together: a tick reads them once, for the ticks it
    // finds missed and for its row.
    struct ClockReading {
        double wall = 0;
        qint64 elapsedMs = 0;
        static ClockReading now();
    };
    // The steps of a tick that the channel's recording runs in its order; none blocks.
    // Poll and fault watch: arm one polling cycle, watch the answers (the link's changes go to the
    // event report and wait for the row), run the fault watch, report the dropped requests; the
    // text of an error mark.
    // requestedSinceMs (on platform::clockElapsedMs()): only answers to requests sent since then
    // are read; none: those of the last polling cycle. takesRow: the tick records a row (a recording waiting
    // for its calendar start records none). at: the clock as the tick read it (for its missed ticks too);
    // none: read now. late: the tick found ticks missed, its row belongs to their hole (told as such), and it
    // asked the device at its start already (askDevice). A tick asks once (TickAsks).
    QString pollAndCheckFaults(std::optional<qint64> requestedSinceMs = std::nullopt, bool takesRow = true,
                               std::optional<ClockReading> at = std::nullopt, bool late = false);
    // The fault watch of a late tick whose own row is the last gap row of its hole: it asked the device at
    // its start, so the readings that came since stay for the next tick's row; its error mark and the link's
    // changes stand at that gap row; the row clock is not read (the next tick is due a period after the gap
    // row). The mark.
    QString checkFaultsAfterHole(const ClockReading& at);
    // The row time the last poll read (the clock's time that passed since the file's start; see
    // operation::RecordClock).
    double tickTime() const { return schedule_.tickTime(); }
    // Where a new record file starts now, for ticks of periodMs: where the rows are (the wall clock
    // before the first poll), or where the ticks that are overdue would have begun.
    operation::RecordClock::Position rowStart(qint64 periodMs) const { return schedule_.rowStart(periodMs); }
    // A new record file starts at `start` (rowStart()'s): the rows go on from there (a start at the
    // last row, where overdue ticks begin, leaves the clock as it is: false), and the latest step of
    // the wall clock told in this recording goes into its protocol once more, at its next row.
    bool restartRowClock(const operation::RecordClock::Position& start) { return schedule_.restart(start); }
    // A row was recorded at the new file's start (at `at`, or later): the next one stands a tenth of
    // a second after it at least (the time column counts tenths).
    void rowAtFileStart(double at) { schedule_.rowAtFileStart(at); }
    // The last row's time by the row clock (0 before the first).
    double lastRowClockTime() const { return schedule_.lastRowTime(); }
    // The tick timer's schedule, kept by the row clock: the next tick is due a period after fromMs
    // (elapsed clock), then every period on one phase; a rate change keeps the last tick due.
    // The ticks that asked are those of the schedule before.
    void scheduleTicks(qint64 fromMs, qint64 periodMs)
    {
        schedule_.scheduleTicks(fromMs, periodMs);
        asks_.reset();
    }
    void setTickPeriod(qint64 periodMs)
    {
        if (periodMs != schedule_.tickPeriodMs())
            asks_.reset();
        schedule_.setTickPeriod(periodMs);
    }
    qint64 nextTickDueMs() const { return schedule_.nextTickDueMs(); }
    // The ticks of periodMs that did not come before a tick at atMs (elapsed clock), by the row clock.
    qint64 missedTicks(qint64 atMs, qint64 periodMs) const { return schedule_.missedTicks(atMs, periodMs); }
    // The ticks due at or before atMs without a row yet: a late tick's hole, its own tick the last.
    qint64 dueTicks(qint64 atMs, qint64 periodMs) const { return schedule_.dueTicks(atMs, periodMs); }
    // The row time of a tick that did not come, when it was due (the row clock takes it).
    double gapRowTime(qint64 periodMs) { return schedule_.gapRowTime(periodMs); }
    // The elapsed time of the last row (a gap row's: when its tick was due).
    qint64 lastRowElapsedMs() const { return schedule_.lastRowElapsedMs(); }
    // The values of a row for a tick that did not come: what was answered to requests sent before
    // requestedBeforeMs and is in no row yet (a tick on time would have read it), the rest gaps.
    // None when nothing fits the live series.
    std::optional<std::vector<double>> valuesRequestedBefore(qint64 requestedBeforeMs);
    // Whether valuesRequestedBefore(requestedBeforeMs) would find anything among the answers taken so
    // far; takes nothing, and does not look at the link (takeLinkAnswers does).
    bool holdsReadingBefore(qint64 requestedBeforeMs) const;
    // The rows of a hole still to be written (0 once it is): what the ticks asked meanwhile waits for them.
    void keepReadingsForRows(qint64 rows);
    // Takes the answers the link holds or its port has waiting.
    void takeLinkAnswers();
    // When the request in flight was sent (elapsed clock), while it is open on the link: a hole's row due
    // after it waits for its answer, its time-out or the link's close. Look before takeLinkAnswers.
    std::optional<qint64> openRequestSentMs() const;
    // The last tick due at atMs (elapsed clock) asks the device now, unless it asked already: a polling
    // cycle that starts at once or right after the request open (a late tick at its start, the ticks that
    // fall due while its hole is written). A late tick's row for that tick holds what was requested before
    // it, and asks nothing more.
    void askDevice(qint64 atMs);
    // The tick's row at row time tickTime() with its error mark and the link changes the poll found;
    // gapsBeforePolling: a row of gaps before polling has started (a programmer's first step),
    // else none (counted as skipped).
    void takeRow(const QString& mark, bool gapsBeforePolling);
    // Counts a tick.
    void countTick() { ++tickCount_; }
    // Rows of gaps from row time `from` to `to` stand for ticks that never came: told once in the
    // event report. held: the program held the recording
    // itself (a question, a save), else its ticks did not come (it was busy, or the computer slept).
    using HoleReport = RowSchedule::HoleReport;
    HoleReport reportMissedTicks(double from, double to, bool held) { return schedule_.reportHole(from, to, held); }
    // The same line for the record file's protocol alone, told nowhere.
    QString holeText(double from, double to, bool held) const { return schedule_.holeText(from, to, held); }
    // The row clock's time now: where a row taken now would stand.
    double rowTimeNow() const { return schedule_.timeNow(); }
    // A line of the recording's own for the event report, stamped now; the line as told.
    QString tellEvent(const QString& text);
    // The values of this tick's row in live-series order, or none when they do not fit the live series:
    // per value the reading the tick took (the answer to the latest request that no row held yet), a
    // gap (NaN) where it took none.
    std::optional<std::vector<double>> tickValues() const;
    // The device's latest answer for a standard row (its value group's slot) or for an entry of its
    // own list, whether a tick has taken it or not (a program's target watch reads them); none
    // without a channel, for an unknown row or entry, for a value that is not finite, and for one
    // the tick's row would not hold as read (it stands from before the answers stopped).
    std::optional<double> latestRowValue(int row) const;
    std::optional<double> latestListValue(int index) const;
    // The device answers no more (reported once until it answers again).
    bool answersStopped() const { return faults_.answersStopped(); }
    // How long a device told slow keeps up before its stretch ends (a minute; tests shorten it).
    void setSlowKeptUpMs(qint64 ms) { slowAnswers_.setKeptUpMs(ms); }
    int tickCount() const { return tickCount_; }
    int skippedRows() const { return skippedRows_; }
    bool isTimeoutReportArmed() const { return faults_.isTimeoutReportArmed(); }
    QTimer& timeoutTimer() { return faults_.timeoutTimer(); }
    // Time-out grace on platform::clockElapsedMs() (tests move that clock).
    static constexpr qint64 timeoutGraceMs = LinkFaultWatch::timeoutGraceMs;

    // --- ChannelOwner ---
    int channelNumber() const override;
    int windowKind() const override;
    bool programmerMode() const override;
    void setDataTimerTag(int n) override { dataTimerTag_ = n; }
    QString unknownDeviceText() const override;
    QString deviceInterfaceLabel() const override;
    void showMessage(const QString& caption, const QString& text) override;
    void setIdentifiedDevice(const QByteArray& text, int n) override;
    void setConnectionText(const QString& text) override { connectionText_ = text; }
    void addChartTitle(const QString& caption) override { emit chartTitle(caption); }
    void appendConnectionLine(const QString& line) override { emit connectionLine(line); }
    void appendInfoLine(const QString& line) override { emit infoLine(line); }
    void setDeviceControlState(const QByteArray& letter) override { deviceControlState_ = letter; }
    void setHasPumpControl() override;
    void setPumpControlCapabilities(quint16 bits) override;
    void enableValueRows(const QString& group) override;
    void addDeviceValue(const VariableDescription& variable, bool hidden) override;
    void identificationFinished(int n, bool ok) override;

signals:
    // The device named itself (n: the channel).
    void deviceIdentified(const QByteArray& deviceText, int n);
    void chartTitle(const QString& caption);
    void connectionLine(const QString& line);
    void infoLine(const QString& line);
    void pumpControlFound();
    void pumpControlCapabilitiesFound(quint16 bits);
    // A tick's row, taken at row time `now` (tickTime()).
    void rowTaken(double now, const std::vector<double>& values);
    // A tick's error mark ("Error: " is the receiver's), at the row's time.
    void errorMark(double now, const QString& text);
    // A line for the event list (date and time included).
    void eventLine(const QString& line);
    // The link's state changed at the row of time `now` (answers stopped, came back, another device
    // answers): a line for the record file's protocol, "Error: " being the receiver's as for errorMark.
    void linkProtocolLine(double now, const QString& text);
    // The wall clock stepped (not by the one-hour change): a line for the record file's protocol, at
    // the row of time `now`; repeated at a new record file's start.
    void clockStepped(double now, const QString& text);
    // Rows without values outside a hole and an outage, told once per stretch by their cause (SlowAnswerWatch)
    // at a tick's poll: the line for the event report and the record file's protocol, which names the
    // stretch's first row (of row time `now`), and its last where the stretch has ended.
    void emptyRowsTold(double now, const QString& text);
    // Requests the device did not answer (frames as sent).
    void commandsDropped(const QStringList& frames);
    // The fault watch's messages, to be shown outside the tick.
    void timeoutReported(const QString& message);
    void configurationErrorReported(const QString& message);
    // The polling thread ended on an error; reported once per channel.
    void threadFault();
    // The device is connected and laid out, before polling starts: the tick may run.
    void acquisitionStarted(int n);

private:
    // What a tick's look at the device's answers found.
    struct TickAnswers {
        QStringList linkChanges;  // the link's changes to report
        bool answered = false;    // the device answered since the last tick
        std::optional<qint64> slowestMs;  // its longest time from request to answer then
        bool silent = false;      // answers had stopped, or stopped or came back at this tick
        int unanswered = 0;       // requests the device left unanswered since the last tick
    };
    // Takes what the device answered since the last tick.
    // requestedBeforeMs: the row holds only what was requested before then (its tick asked already); atMs:
    // the tick's time on the elapsed clock.
    // takeValues: the row's readings are taken too (a late tick whose row is in its hole takes none).
    TickAnswers watchAnswers(std::optional<qint64> requestedSinceMs, std::optional<qint64> requestedBeforeMs,
                             qint64 atMs, bool takeValues = true);
    void reportLinkChange(const QString& text);
    // Before the tick arms its cycle: whether the device kept up with the last one; tells a stretch of
    // rows its slow answers left without values once an answer shows it.
    void watchSlowAnswers(const TickAnswers& answers, const std::optional<ClockReading>& at, bool late);
    QString checkChannelFaults();
    void reportDroppedCommands();
    // Reads the row clock for this tick at `at`; a step of the wall clock is told there.
    void readRowClock(bool takesRow, const ClockReading& at);
    // A row's values in live-series order from its readings, the rest gaps.
    std::optional<std::vector<double>> rowValues(const ValueFreshness::Reading& read) const;
    QString text(int id) const;

    RecordingSessionHost* host_;
    const CLanguage& language_;
    std::unique_ptr<ChannelInterface, void (*)(ChannelInterface*)> channel_{nullptr, nullptr};
    LinkFaultWatch faults_;
    RowSchedule schedule_;
    SlowAnswerWatch slowAnswers_;

    bool deviceConnected_ = false;
    bool identificationFailed_ = false;
    bool identifying_ = false;
    bool serialNumberKnown_ = false;
    int deviceSerialNumber_ = 0;
    QByteArray deviceText_;
    QString connectionText_;
    QByteArray deviceControlState_;
    double setpointMin_ = -999.9;
    double setpointMax_ = 999.9;
    int temperatureControlMode_ = 0;
    bool hasPumpControl_ = false;
    quint16 pumpControlCapabilities_ = 0;
    int dataTimerTag_ = 0;

    int tickCount_ = 0;
    int skippedRows_ = 0;
    bool pollingStarted_ = false;
    // The readings the last tick took for its row.
    ValueFreshness::Reading rowReading_;
    TickAsks asks_;
    QStringList tickLinkChanges_;  // the poll's, until the row takes them
};
