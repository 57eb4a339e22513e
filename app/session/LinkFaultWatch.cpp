#include "LinkFaultWatch.h"

#include "EventStamp.h"
#include "RecordingSession.h"

#include "Classcommandinterpreter.h"
#include "Classtransceiver.h"
#include "classChannelInterface.h"

#include <Classlanguage.h>

#include "Clock.h"

#include <algorithm>

namespace {

constexpr int timeoutTimerInterval = 60000;

} // namespace

LinkFaultWatch::LinkFaultWatch(RecordingSessionHost* host, const CLanguage& language, QObject* parent)
    : QObject(parent)
    , host_(host)
    , language_(language)
{
    timeoutTimer_.setObjectName(QStringLiteral("tmrTimeout"));
    timeoutTimer_.setInterval(timeoutTimerInterval);
    connect(&timeoutTimer_, &QTimer::timeout, this, &LinkFaultWatch::timeoutGraceOver);
}

LinkFaultWatch::~LinkFaultWatch()
{
    timeoutTimer_.stop();
}

void LinkFaultWatch::reset()
{
    configErrorReported_ = false;
    answersStopped_ = false;
    serialFromDevice_ = false;
    serialQuestionOpen_ = false;
    changesForNextTick_.clear();
}

QStringList LinkFaultWatch::watchAnswers(ChannelInterface& channel, const ChannelInterface::AnswerNews& news,
                                         qint64 nowMs, qint64 periodMs)
{
    QStringList changes;
    // A slow or silent device is never kept from its next request longer than its silence is judged by.
    if (Transceiver* transceiver = channel.getTransceiver())
        transceiver->setProbeBoundMs(std::max(2 * periodMs, silenceFloorMs));
    // Junk alone is no answer either: the gaps it leaves in the rows are told like a silence.
    if (!answersStopped_ && !news.answered && (channel.silentSinceMs() || news.faulty)
        && silentLongEnough(channel, nowMs, periodMs)) {
        answersStopped_ = true;
        changes << language_.getText(CLanguage::textNoAnswer);
    } else if (answersStopped_ && news.answered) {
        answersStopped_ = false;
        changes << language_.getText(CLanguage::textAnswersAgain);
        askSerialNumber(channel, periodMs);
    } else if (news.backFromSilence) {
        // Back from a silence too short for "No answer" (a cable pulled and put back, a unit swapped quickly).
        askSerialNumber(channel, periodMs);
    }
    changes += changesForNextTick_;
    changesForNextTick_.clear();
    return changes;
}

void LinkFaultWatch::askSerialNumber(ChannelInterface& channel, qint64 periodMs)
{
    // A device with no room in a period for a second answer is asked in one tick's place, so the ticks after
    // it keep their requests on time.
    if (!serialFromDevice_ || serialQuestionOpen_)
        return;
    const Transceiver* transceiver = channel.getTransceiver();
    const std::optional<qint64> answerMs = transceiver ? transceiver->lastAnswerMs() : std::nullopt;
    const bool noRoom = answerMs && 2 * *answerMs + Transceiver::answerCheckMs > periodMs;
    serialQuestionOpen_ = channel.queueCommand(CommandInterpreter::buildCommandF(channel.getAddress()), noRoom);
}

bool LinkFaultWatch::silentLongEnough(const ChannelInterface& channel, qint64 nowMs, qint64 periodMs)
{
    const qint64 waitMs = Transceiver::responseTimeoutMs;
    // Silent from the last answer, or from the request whose time-out came first since then if that went out
    // later (a hold of the program's own hears nothing, and is no silence of the device).
    std::optional<qint64> fromMs = channel.heardMs();
    if (const std::optional<qint64> since = channel.silentSinceMs())
        fromMs = std::max(*since - waitMs, fromMs.value_or(*since - waitMs));
    if (!fromMs)
        return true;
    return nowMs - *fromMs >= waitMs + std::max(2 * periodMs, silenceFloorMs);
}

bool LinkFaultWatch::serialNumberAnswered(int serialNumber, int recordingSerial)
{
    if (!serialQuestionOpen_)
        return false;
    serialQuestionOpen_ = false;
    if (serialNumber != recordingSerial)
        changesForNextTick_ << language_.getText(CLanguage::textOtherDevice).arg(serialNumber);
    return true;
}

std::optional<QString> LinkFaultWatch::checkFaults(ChannelInterface& channel)
{
    if (channel.channelFault) {
        // No requests means no time-outs either: this is the only report of a dead channel.
        if (threadFaultReported_ != &channel)
            reportThreadFault(channel);
        return QString();
    }
    if (channel.errorAnswer) {
        // The answer itself sent the list again.
        channel.errorAnswer = false;
        return QString();
    }
    const int channelNumber = host_ ? host_->channelNumber() : 0;
    const QString channelLine =
        QStringLiteral("Channel: %1 Client: %2 Date: ").arg(channelNumber).arg(channel.getAddress());
    if (channel.timeoutFlag) {
        // The grace period runs on the deliverable's elapsed clock, so it ends on time even when the
        // timer event is late (and tests can move that clock).
        if (timeoutTimer_.isActive() && platform::clockElapsedMs() - timeoutGraceStartMs_ >= timeoutGraceMs)
            timeoutGraceOver();
        if (timeoutReportArmed_) {
            channel.closeRequested = true;
            const QString stamp = eventStamp(platform::now());
            emit eventLine(stamp + QStringLiteral(" Timeout!"));
            QString message = channelLine + stamp + QStringLiteral("\r\n") + text(423);
            if (host_ && host_->holdProgramOnFault())
                message += QStringLiteral("\r\n\r\n") + text(552);
            timeoutReportArmed_ = false;
            emit timeoutReported(message);
            return text(126);
        }
        if (!channel.closeRequested && !timeoutTimer_.isActive()) {
            timeoutGraceStartMs_ = platform::clockElapsedMs();
            timeoutTimer_.start();
        }
        return QString();
    }
    if (channel.configurationError) {
        if (configErrorReported_)
            return QString();
        channel.closeRequested = true;
        const QString stamp = eventStamp(platform::now());
        emit eventLine(stamp + QStringLiteral(" Configuration error!"));
        configErrorReported_ = true;
        emit configurationErrorReported(channelLine + stamp + QStringLiteral("\r\n") + text(550));
        return text(551);
    }
    if (timeoutTimer_.isActive())
        timeoutTimer_.stop();
    return std::nullopt;
}

void LinkFaultWatch::reportDroppedCommands(ChannelInterface& channel)
{
    if (!channel.commandDropped.exchange(false))
        return;
    QStringList frames;
    for (const QString& frame : channel.takeDroppedCommands())
        frames << frame;
    // An unanswered serial-number question leaves the device as it was.
    if (serialQuestionOpen_ && frames.contains(CommandInterpreter::buildCommandF(channel.getAddress())))
        serialQuestionOpen_ = false;
    emit commandsDropped(frames);
}

void LinkFaultWatch::reportThreadFault(const ChannelInterface& channel)
{
    threadFaultReported_ = &channel;
    emit eventLine(eventStamp(platform::now()) + QStringLiteral(" Fatal error (thread exception)!"));
    // As on a lost device: a running program sends no more setpoints, so it is held.
    if (host_)
        host_->holdProgramOnFault();
    emit threadFault();
}

void LinkFaultWatch::timeoutGraceOver()
{
    timeoutTimer_.stop();
    timeoutReportArmed_ = true;
}

QString LinkFaultWatch::text(int id) const
{
    return host_ ? host_->text(id) : QString();
}
