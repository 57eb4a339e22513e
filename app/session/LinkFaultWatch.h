#pragma once

// A recording's watch over its link: whether the device answers (told once when answers stop and
// once when they come back, with a look at the serial number after any silence, since another unit may
// have been plugged in), the fault watch's time-out with its grace, the configuration error, the end
// of the polling thread, and the requests the device never answered. What a tick finds goes to the
// event report here; the messages for the user go out as signals, shown outside the tick.
//
// Threads: user-interface thread only (the channel's flags are atomics its threads set).

#include "classChannelInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class CLanguage;
class RecordingSessionHost;

class LinkFaultWatch : public QObject {
    Q_OBJECT
public:
    // Time-out grace on platform::clockElapsedMs() (tests move that clock).
    static constexpr qint64 timeoutGraceMs = 60000;

    LinkFaultWatch(RecordingSessionHost* host, const CLanguage& language, QObject* parent = nullptr);
    ~LinkFaultWatch() override;

    // A new recording reports its own configuration error and its own link changes.
    void reset();
    void stopTimer() { timeoutTimer_.stop(); }

    // A device is told silent only when nothing came from it for the link's wait and the longer of two
    // periods and this: one that answers, however late, is slow, not gone.
    static constexpr qint64 silenceFloorMs = 3000;

    // The tick's look at what the device answered since the last one (an answer that passed its check, junk
    // in an answer's shape), at nowMs on the elapsed clock with ticks of periodMs: the texts of the link's
    // changes, for the event report and the row's protocol.
    QStringList watchAnswers(ChannelInterface& channel, const ChannelInterface::AnswerNews& news, qint64 nowMs,
                             qint64 periodMs);
    // The device answers no more (reported once until it answers again).
    bool answersStopped() const { return answersStopped_; }

    // The serial number came from the device during its identification: after an outage it is asked again.
    void serialNumberFromDevice() { serialFromDevice_ = true; }
    // A serial number came: true when it answers the question after an outage (the recording keeps
    // its device's, recordingSerial; another is told at the next tick).
    bool serialNumberAnswered(int serialNumber, int recordingSerial);

    // The tick's fault watch: the mark of a fault it found (empty for one without a mark), none when
    // the link is clear.
    std::optional<QString> checkFaults(ChannelInterface& channel);
    // Requests the device did not answer go out as commandsDropped.
    void reportDroppedCommands(ChannelInterface& channel);

    bool isTimeoutReportArmed() const { return timeoutReportArmed_; }
    QTimer& timeoutTimer() { return timeoutTimer_; }

signals:
    void eventLine(const QString& line);
    void commandsDropped(const QStringList& frames);
    void timeoutReported(const QString& message);
    void configurationErrorReported(const QString& message);
    void threadFault();

private:
    // Nothing that passed its check came from the device for the link's wait and the longer of two periods
    // and silenceFloorMs (time-outs came meanwhile).
    static bool silentLongEnough(const ChannelInterface& channel, qint64 nowMs, qint64 periodMs);
    // Another device may have been plugged in: its serial number tells.
    void askSerialNumber(ChannelInterface& channel, qint64 periodMs);
    void reportThreadFault(const ChannelInterface& channel);
    void timeoutGraceOver();
    QString text(int id) const;

    RecordingSessionHost* host_;
    const CLanguage& language_;
    QTimer timeoutTimer_;
    bool timeoutReportArmed_ = false;
    qint64 timeoutGraceStartMs_ = 0;
    bool configErrorReported_ = false;
    bool answersStopped_ = false;
    bool serialFromDevice_ = false;
    // The serial number was asked after an outage and has not come yet.
    bool serialQuestionOpen_ = false;
    // Link changes found between ticks (another device answered), told at the next tick.
    QStringList changesForNextTick_;
    // The channel whose polling thread ended on an error and has been reported (once per channel).
    const ChannelInterface* threadFaultReported_ = nullptr;
};
