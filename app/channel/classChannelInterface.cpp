/*
 * Runs one device channel from opening the link to shutting it down, between the window, the
 * polling thread and the identification. createConnection builds the Transceiver and its device,
 * startConnection opens the port and prepares the identification, startIdentification runs that
 * after a delay, and startPolling hands the command list to the polling thread. Answers enter
 * through receiveMessage or receiveReadAnswer, are decoded into values, news and fresh readings,
 * and go on to the identification while it runs. The take functions and value getters first
 * collect answers still waiting in the link, so that callers see them in order.
 */
#include "classChannelInterface.h"

#include "AnswerText.h"
#include "Classtransceiver.h"
#include "SeriesSelection.h"

#include <Clock.h>
#include <Cp1252.h>

#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>


// The owner is used right here for the device name, so it must not be null. The constructing
// thread is remembered as the home thread, and takeReadAnswers delivers on that thread only.
ChannelInterface::ChannelInterface(ChannelOwner* channelOwner, void* module,
                                   std::unique_ptr<IdentificationPort> identificationThread)
    : owner(channelOwner)
    , linkModule(module)
    , homeThread(QThread::currentThread())
    , deviceName(platform::toCp1252(channelOwner->unknownDeviceText()))
    , identification(std::move(identificationThread))
    , interpreter(std::make_shared<CommandInterpreter>())
    , flagBlock(std::make_shared<ChannelFlags>())
{
    // Belongs to the constructing thread, so calls queued to it by receiveMessage run there, after
    // the current event.
    afterCallback = std::make_unique<QObject>();
}

ChannelInterface::~ChannelInterface()
{
    // With the timer gone its timeout can no longer start the identification while the rest is
    // taken down.
    identificationDelay.reset();
    afterCallback.reset();
    // 1. No request may reach the link through sendToDevice any more. Ending the Transceiver first also ends
    // a request that either thread still waits for on a TCP/IP link.
    if (transceiver)
        transceiver->terminate();
    // Its callbacks reach the Transceiver through sendToDevice, so it has to go while the
    // Transceiver still exists.
    if (identification) {
        identification->terminate();
        identification.reset();
    }
    identifying = false;
    // 2. The thread ends before anything it uses goes.
    endTransceiver();
    // 3./4. Closing detaches this channel from the link (also its RS485 bus slot); the Transceiver then
    // deletes an RS232 or TCP/IP link. No callback can reach this object afterwards.
    closeLink();
    transceiver.reset();
}

unsigned ChannelInterface::channelNumber() const
{
    if (transceiver)
        return transceiver->channelText.toUInt();
    return unsigned(owner->channelNumber());
}

bool ChannelInterface::createConnection(const ConnectionParameters& parameters)
{
    // Kept as members because later steps need them: startConnection passes on the address and
    // type, and the answer handling picks decoding and captions by the type.
    interfaceType = parameters.interfaceType;
    port = parameters.port;
    baudRate = parameters.baudRate;
    dataBits = parameters.dataBits;
    stopBits = parameters.stopBits;
    parity = parameters.parity;
    address = parameters.slaveNumber;
    host = parameters.host;

    try {
        // The old Transceiver stays alive until the new one is built. If that construction throws,
        // the old one goes as the block is left and the channel has none.
        std::unique_ptr<Transceiver> previous = std::move(transceiver);
        transceiver = std::make_unique<Transceiver>(flagBlock, linkModule);
        previous.reset();
        transceiver->channelText = QString::number(owner->channelNumber());
        transceiver->interfaceType = interfaceType;
        // Only type 1 uses the configured address: slave number 5 gives bus address 5 there, but 1
        // for types 0, -1 and 2. Other types keep what the Transceiver was constructed with.
        if (interfaceType == 1)
            transceiver->busAddress = address;
        else if (interfaceType == 0 || interfaceType == -1 || interfaceType == 2)
            transceiver->busAddress = 1;

        ConnectionParameters record = parameters;
        record.slaveNumber = address;
        QString error;
        std::optional<QString> linkFailure;
        // A false result ends the call with the text in error. A text in linkFailure is shown too,
        // but the method still returns true.
        if (!transceiver->createDevice(this, record, error, linkFailure)) {
            owner->showMessage(QStringLiteral("Fehler"), error);
            return false;
        }
        // The link library shows nothing itself; the channel goes on with the link all the same.
        if (linkFailure)
            owner->showMessage(QStringLiteral("Fehler"), *linkFailure);
    } catch (const std::exception& e) {
        owner->showMessage(QStringLiteral("Fehler"), QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

// The result only says whether a Transceiver exists and openDevice did not throw. The
// identification is prepared even after a failed opening, so the later steps find it complete.
bool ChannelInterface::startConnection()
{
    if (!transceiver)
        return false;
    const int n = owner->channelNumber();
    transceiver->channelText = QString::number(n);
    transceiver->setHighestPriority();

    bool opened = true;
    try {
        transceiver->openDevice();
    } catch (...) {
        opened = false;
    }

    QString selection;
    try {
        // A selection that cannot be read counts as an empty one and does not stop the connection.
        selection = seriesselection::read(n);
    } catch (...) {
        selection.clear();
    }

    // Everything is set before start() is called from the delay timer, so the thread finds its
    // settings and callbacks in place.
    if (identification) {
        identification->setAddress(address);
        identification->setInterfaceType(interfaceType);
        identification->setCommandInterpreter(interpreter);
        identification->setRecordedSignals(selection);
        identification->setCallbacks([this](const QString& frame) { sendToDevice(frame); },
                                     [this](bool ok, std::vector<QString>* codes) { identificationFinished(ok, codes); },
                                     [this](const QString& frame) { setLastCommand(frame); });
        if (owner->programmerMode())
            identification->setProgrammerMode();
        identification->enableSeriesQueries();
        if (owner->windowKind() == 4)
            identification->setServiceMode();
    }
    owner->setDataTimerTag(n);
    return opened;
}

// Calling this again replaces the timer and so restarts the delay. identifying turns true only
// when the timer fires, so answers arriving in the first 1000 ms are decoded but not passed to the
// identification.
void ChannelInterface::startIdentification()
{
    // The device gets a moment after the port opened; the user-interface thread does not sleep meanwhile.
    identificationDelay = std::make_unique<QTimer>();
    identificationDelay->setSingleShot(true);
    QObject::connect(identificationDelay.get(), &QTimer::timeout, identificationDelay.get(), [this] {
        identifying = true;
        if (identification)
            identification->start();
        else
            identificationFinished(false, nullptr);
    });
    identificationDelay->start(identificationDelayMs);
}

void ChannelInterface::showIdentificationFailure()
{
    if (identification)
        identification->showFailure();
    else
        identificationFinished(false, nullptr);
}

// The identification is told to end before polling begins, and readings gathered until now are
// dropped so that none lands in a recorded row. The list and the handler must be set before resume
// lets the thread run.
void ChannelInterface::startPolling()
{
    if (identification)
        identification->terminate();
    freshness.reset();
    if (transceiver) {
        transceiver->setCommandList(commandList);
        // The maximum keeps the mark from moving back: after cycle 5, a report of cycle 4 leaves
        // 5.
        transceiver->setCycleDoneHandler([this](quint64 cycle) { cycleThrough = std::max(cycleThrough, cycle); });
        transceiver->resume();
    }
}

void ChannelInterface::controlTransceiver(unsigned code)
{
    if (!transceiver)
        return;
    switch (code) {
    case 1:
        transceiver->resume();
        closeLink();
        break;
    case 2:
        transceiver->terminate();
        break;
    case 3:
        // Waits for the thread first, so that it no longer uses the link when the link closes.
        // Code 2 only asks for the end and returns.
        endTransceiver();
        closeLink();
        break;
    case 4:
        closeLink();
        break;
    default:
        break;
    }
}

void ChannelInterface::endTransceiver()
{
    if (!transceiver)
        return;
    // Asked to end before it is resumed; the other way round, a thread still at its gate could
    // begin polling.
    transceiver->terminate();
    // A thread that was never resumed leaves its gate and ends at once.
    transceiver->resume();
    transceiver->waitFor(std::numeric_limits<int>::max());
}

void ChannelInterface::closeLink()
{
    if (transceiver)
        transceiver->closeDevice();
}

bool ChannelInterface::queueCommand(const QString& frame, bool inListsPlace)
{
    if (!transceiver || frame.isEmpty())
        return false;
    return transceiver->queueMessage(frame, inListsPlace);
}

quint64 ChannelInterface::requestPoll(bool onTime)
{
    // fetch_add returns the count before the addition, so a counter at 6 yields cycle 7. It is
    // raised before the wake-up so that the woken thread finds the new request.
    const quint64 cycle = flagBlock->cycleRequested.fetch_add(1) + 1;
    if (transceiver) {
        if (onTime)
            transceiver->tickAsked();
        transceiver->wake();
    }
    return cycle;
}

bool ChannelInterface::pollPending() const
{
    // With cycle 7 requested and 6 reported through this is true; once 7 is reported it is false.
    return cycleThrough < flagBlock->cycleRequested.load();
}

bool ChannelInterface::resendLastCommand()
{
    QString frame;
    {
        // Copied under the lock and queued after it is released, so the mutex is not held during
        // the Transceiver's work. Before any command was set the frame is empty and queueCommand
        // returns false.
        std::lock_guard lock(valuesMutex);
        frame = lastCommand;
    }
    return queueCommand(frame);
}

std::vector<QString> ChannelInterface::takeDroppedCommands()
{
    return transceiver ? transceiver->takeDroppedCommands() : std::vector<QString>{};
}

void ChannelInterface::takeReadAnswers()
{
    // Inside a report a further delivery would nest one answer's handling in another's. On a
    // foreign thread nothing is delivered and the getters return what is already stored.
    if (transceiver && reportDepth == 0 && QThread::currentThread() == homeThread)
        transceiver->deliverReadAnswers();
}

std::vector<double> ChannelInterface::getRecordedValues()
{
    // Must come before the lock: delivering an answer can lock valuesMutex itself, and a
    // std::mutex taken twice by one thread deadlocks. The same order holds in the getters below.
    takeReadAnswers();
    std::lock_guard lock(valuesMutex);
    return recordedValues;
}

int ChannelInterface::getDeviceState()
{
    takeReadAnswers();
    std::lock_guard lock(valuesMutex);
    return deviceState;
}

int ChannelInterface::getRecordedCount()
{
    takeReadAnswers();
    std::lock_guard lock(valuesMutex);
    return recordedCount;
}

bool ChannelInterface::isStateKnown()
{
    takeReadAnswers();
    std::lock_guard lock(valuesMutex);
    return stateKnown;
}

QString ChannelInterface::getLastCommand() const
{
    // No delivery is needed, since answers do not change the last command; the lock is for the
    // identification thread, which writes it.
    std::lock_guard lock(valuesMutex);
    return lastCommand;
}

QByteArray ChannelInterface::getPort() const
{
    return platform::toCp1252(port);
}

void ChannelInterface::receiveMessage(unsigned channel, QString text, qint64 elapsedMs)
{
    // Counts up for the length of this call and is restored on every way out, which keeps
    // takeReadAnswers from delivering meanwhile.
    const QScopedValueRollback inReport(reportDepth, reportDepth + 1);
    // Every text the link reports, answer or not, so that the returned answers stay in step.
    qint64 arrivedMs = 0;
    // Also sets endsOpenRequest and answerTimeCertain, which the handling below reads, so it has
    // to run first.
    const qint64 requestedMs = requestTimeOf(text, elapsedMs, arrivedMs);
    const bool forIdentification = identifying && identification;
    const QString raw = text;
    // Judged as it came: the repair below changes the characters the device's checksum counted.
    const bool intact = answertext::frameIntact(raw);
    // The serial links hand over each received byte as one character; a device that sends UTF-8 (the
    // degree sign of a unit, its name) needs its bytes joined again.
    if (forIdentification && (interfaceType == 0 || interfaceType == 1))
        text = answertext::decodedSerialText(text);
    // Only the copy for decoding gets the carriage return; the identification receives the text
    // without it.
    QString frame = text;
    if (interfaceType == 2)
        frame.append(QLatin1Char('\r'));
    // Decoded first: the identification may rebuild its lists as soon as it has the answer.
    handleAnswerText(frame, channel, intact, requestedMs, arrivedMs);
    if (!forIdentification)
        return;
    // The identification's answer follows the polling thread's wake-up (set above), and reaches it only
    // after the link has marked this answer done.
    QMetaObject::invokeMethod(afterCallback.get(), [this, text, raw] {
        // Checked again because the identification may have ended between queuing and this call.
        if (identifying && identification)
            identification->putAnswer(text, raw);
    }, Qt::QueuedConnection);
}

void ChannelInterface::receiveReadAnswer(unsigned channel, QString text, qint64 elapsedMs)
{
    // Makes requestTimeOf look the answer up among the returned ones.
    const QScopedValueRollback marked(answerReadBySender, true);
    receiveMessage(channel, std::move(text), elapsedMs);
}

void ChannelInterface::receiveTimeout(unsigned)
{
    timeoutFlag = true;
    news.timedOut = true;
    // Stored only while the value is still -1, so time-outs at 4000 and 5000 leave 4000.
    // finishAnswer sets it back to -1.
    qint64 none = -1;
    silentSinceMs_.compare_exchange_strong(none, platform::clockElapsedMs());
}

std::optional<qint64> ChannelInterface::silentSinceMs() const
{
    const qint64 since = silentSinceMs_.load();
    return since < 0 ? std::nullopt : std::optional<qint64>(since);
}

ValueFreshness::Reading ChannelInterface::takeFreshValues(std::optional<qint64> requestedSinceMs,
                                                          std::optional<qint64> requestedBeforeMs)
{
    takeReadAnswers();
    return freshness.takeTick(requestedSinceMs, requestedBeforeMs);
}

ValueFreshness::Reading ChannelInterface::takeFreshValuesBefore(qint64 requestedBeforeMs)
{
    takeReadAnswers();
    return freshness.takeBefore(requestedBeforeMs);
}

std::optional<qint64> ChannelInterface::openRequestSentMs() const
{
    return transceiver ? transceiver->openRequestSentMs() : std::nullopt;
}

std::optional<qint64> ChannelInterface::cycleSentMs() const
{
    return transceiver ? transceiver->cycleSentMs() : std::nullopt;
}

ChannelInterface::AnswerNews ChannelInterface::takeAnswerNews()
{
    takeReadAnswers();
    if (transceiver) {
        const int unanswered = transceiver->unansweredPasses();
        // unansweredPasses is a running count, so the news gets the growth since the last take: 5
        // then, 8 now gives 3. A count that has become lower gives 0 rather than a negative
        // number.
        news.unanswered = std::max(0, unanswered - std::exchange(unansweredTaken_, unanswered));
    }
    return std::exchange(news, AnswerNews{});
}

void ChannelInterface::receiveTrace(unsigned, QString)
{
}

// Runs on the identification thread, so the channel number comes from the Transceiver and not from
// the window. Without a Transceiver the frame is dropped.
void ChannelInterface::sendToDevice(const QString& frame)
{
    if (transceiver)
        transceiver->sendBytes(transceiver->channelText.toUInt(), platform::toCp1252(frame));
}

// This frame is what resendLastCommand queues again, for example when a 'Y' request brings the
// device's error answer.
void ChannelInterface::setLastCommand(const QString& frame)
{
    std::lock_guard lock(valuesMutex);
    lastCommand = frame;
}
