#include "RecordingSession.h"

#include "ConnectionParameters.h"
#include "IdentificationPort.h"
#include "classChannelInterface.h"

#include <Classlanguage.h>

namespace {

// The channel's deleter: its destructor ends the identification and the send thread (serving
// hand-overs meanwhile) and closes the link before anything goes.
void deleteChannel(ChannelInterface* channel)
{
    delete channel;
}

} // namespace

RecordingSession::RecordingSession(RecordingSessionHost* host, const CLanguage& language, QObject* parent)
    : QObject(parent)
    , host_(host)
    , language_(language)
    , faults_(host, language)
    , schedule_(language)
{
    connect(&faults_, &LinkFaultWatch::eventLine, this, &RecordingSession::eventLine);
    connect(&faults_, &LinkFaultWatch::commandsDropped, this, &RecordingSession::commandsDropped);
    connect(&faults_, &LinkFaultWatch::timeoutReported, this, &RecordingSession::timeoutReported);
    connect(&faults_, &LinkFaultWatch::configurationErrorReported, this, &RecordingSession::configurationErrorReported);
    connect(&faults_, &LinkFaultWatch::threadFault, this, &RecordingSession::threadFault);
    connect(&schedule_, &RowSchedule::eventLine, this, &RecordingSession::eventLine);
    connect(&schedule_, &RowSchedule::clockStepped, this, &RecordingSession::clockStepped);
}

RecordingSession::~RecordingSession()
{
    faults_.stopTimer();
    channel_.reset();
}

// ---- start and channel ----

RecordingSession::StartResult RecordingSession::start(const ConnectionParameters& parameters, void* linkModule,
                                                      std::unique_ptr<IdentificationPort> identification)
{
    // A channel still connecting or already recording is never replaced by a second one.
    if (isBusy())
        return StartResult::busy;
    identifying_ = true;
    if (identificationFailed_) {
        identificationFailed_ = false;
        // The deleter ends the old send thread and waits for it (serving hand-overs).
        channel_.reset();
    }
    pollingStarted_ = false;
    // A new recording reports its own configuration error, its own link changes and its own slow rows.
    faults_.reset();
    slowAnswers_.reset();
    rowReading_ = {};
    asks_.reset();
    tickLinkChanges_.clear();
    // The row clock goes on: a window that keeps its chart records the new rows after the old ones,
    // on the recording's time base.
    schedule_.forgetClockSteps();
    channel_ = {new ChannelInterface(this, linkModule, std::move(identification)), &deleteChannel};
    if (!channel_->createConnection(parameters)) {
        channel_.reset();
        identifying_ = false;
        return StartResult::linkFailed;
    }
    if (channel_->startConnection())
        channel_->startIdentification();
    else
        channel_->showIdentificationFailure();
    return StartResult::started;
}

void RecordingSession::stopTimers()
{
    faults_.stopTimer();
}

void RecordingSession::closeChannel()
{
    stopTimers();
    identificationFailed_ = false;
    channel_.reset();
    identifying_ = false;
}

void RecordingSession::keepReadingsForRows(qint64 rows)
{
    if (channel_)
        channel_->keepReadingsForRows(rows);
}

bool RecordingSession::queueCommand(const QString& frame)
{
    return channel_ && channel_->queueCommand(frame);
}

void RecordingSession::clearCloseRequest()
{
    if (channel_)
        channel_->closeRequested = false;
}

// ---- device state ----

void RecordingSession::setShownDevice(const QByteArray& deviceText, const QString& connectionText, int serialNumber)
{
    deviceText_ = deviceText;
    connectionText_ = connectionText;
    deviceSerialNumber_ = serialNumber;
}

void RecordingSession::setSetpointLimits(double minimum, double maximum)
{
    setpointMin_ = minimum;
    setpointMax_ = maximum;
}

void RecordingSession::resetDevice()
{
    deviceConnected_ = false;
    setpointMin_ = -999.9;
    setpointMax_ = 999.9;
    identificationFailed_ = false;
    serialNumberKnown_ = false;
}

void RecordingSession::setDeviceSerialNumber(int serialNumber)
{
    // The answer to the question after an outage: the recording keeps its device's number.
    if (faults_.serialNumberAnswered(serialNumber, deviceSerialNumber_))
        return;
    deviceSerialNumber_ = serialNumber;
    serialNumberKnown_ = true;
    if (identifying_)
        faults_.serialNumberFromDevice();
}

// ---- ChannelOwner ----

int RecordingSession::channelNumber() const
{
    return host_ ? host_->channelNumber() : 0;
}

int RecordingSession::windowKind() const
{
    return host_ ? host_->windowKind() : 0;
}

bool RecordingSession::programmerMode() const
{
    return windowKind() == WindowKind::programmer;
}

QString RecordingSession::unknownDeviceText() const
{
    return host_ ? host_->unknownDeviceText() : QString();
}

QString RecordingSession::deviceInterfaceLabel() const
{
    return text(177);
}

void RecordingSession::showMessage(const QString& caption, const QString& message)
{
    if (host_)
        host_->showMessage(caption, message);
}

void RecordingSession::setIdentifiedDevice(const QByteArray& name, int n)
{
    deviceText_ = name;
    emit deviceIdentified(name, n);
}

void RecordingSession::setHasPumpControl()
{
    hasPumpControl_ = true;
    emit pumpControlFound();
}

void RecordingSession::setPumpControlCapabilities(quint16 bits)
{
    pumpControlCapabilities_ |= bits;
    emit pumpControlCapabilitiesFound(bits);
}

void RecordingSession::enableValueRows(const QString& group)
{
    if (host_)
        host_->enableValueRows(group);
}

void RecordingSession::addDeviceValue(const VariableDescription& variable, bool hidden)
{
    if (host_)
        host_->addDeviceValue(variable, hidden);
}

void RecordingSession::identificationFinished(int n, bool ok)
{
    identifying_ = false;
    if (!channel_)
        return;
    if (ok && host_ && !host_->prepareRecording(n))
        ok = false;
    // The host's questions may have let a close through.
    if (!channel_)
        return;
    if (!ok) {
        identificationFailed_ = true;
        // The send thread has nothing to send; the link stays closed until the next start or the close.
        channel_->controlTransceiver(1);
        if (host_)
            host_->recordingRefused();
        return;
    }
    deviceConnected_ = true;
    tickCount_ = 0;
    skippedRows_ = 0;
    if (host_)
        host_->acquisitionStarting(n);
    // The first tick and the timer; the host's questions may have let a close through.
    if (channel_)
        emit acquisitionStarted(n);
    // Last: the values, the series, the first tick and the timer are all in place.
    if (channel_) {
        channel_->startPolling();
        pollingStarted_ = true;
    }
    if (host_)
        host_->acquisitionRunning(n);
}

QString RecordingSession::text(int id) const
{
    return host_ ? host_->text(id) : QString();
}
