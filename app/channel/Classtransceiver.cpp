#include "Classtransceiver.h"

#include <Cp1252.h>
#include <ExportNames.h>
#include <Interface.h>
#include <MonotonicClock.h>
#include <RequestLife.h>
#include <UiThread.h>

#include <QDeadlineTimer>
#include <QThread>

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

using SerialFactory = Interface* (*)(int, int, int, int, int, int);
using SocketFactory = Interface* (*)(int, int, QString, int, int, int);

std::optional<int> readDecimal(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString notAnInteger(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace

Transceiver::Transceiver(std::shared_ptr<ChannelFlags> flagBlock, void* module)
    : flags(std::move(flagBlock))
    , linkModule(module)
{
    ::sem_init(&pauseSignal, 0, 0);
    // What a TCP/IP link reads for this thread's request is judged as it comes: its own answer ends the wait.
    life.setAnswerJudge([this](const QStringList& answers) {
        const bool own = times.returned(life.number(), answers);
        if (own)
            ownAnswerReturned = true;
        return own;
    });
    // The pass waiting for an answer hears at once when the link gave its request up.
    life.setOnChange([this] {
        {
            // Under the mutex: a pass between its look at the life and its wait cannot miss the wake.
            const std::lock_guard lock(answerMutex);
        }
        answerChanged.notify_all();
    });
    thread.reset(QThread::create([this] { execute(); }));
    thread->setObjectName(QStringLiteral("Transceiver"));
    thread->start();
}

Transceiver::~Transceiver()
{
    terminate();
    waitFor(std::numeric_limits<int>::max());
    thread->wait();
    // The RS485 bus object is the link library's; the others are ours, and the owner closed them.
    if (link && interfaceType != 1)
        delete link;
    link = nullptr;
    ::sem_destroy(&pauseSignal);
}

bool Transceiver::createDevice(CCallback* callback, const ConnectionParameters& parameters, QString& error,
                               std::optional<QString>& linkFailure)
{
    if (!linkModule)
        return true;
    const unsigned n = channelNumber();
    switch (interfaceType) {
    case 2: {
        const auto factory = reinterpret_cast<SocketFactory>(::dlsym(linkModule, exports::createSocket.symbol));
        if (!factory)
            return true;
        const std::optional<int> port = readDecimal(parameters.port);
        if (!port) {
            error = notAnInteger(parameters.port);
            return false;
        }
        link = factory(0, int(n), parameters.host, *port, responseTimeoutMs, -1);
        if (link) {
            linkFailure = link->takeConstructionFailure();
            link->initCallback(0, 0, callback);
        }
        return true;
    }
    case 0:
    case 1: {
        const char* symbol = interfaceType == 0 ? exports::createRS232.symbol : exports::createRS485.symbol;
        const auto factory = reinterpret_cast<SerialFactory>(::dlsym(linkModule, symbol));
        if (!factory)
            return true;
        const QString digits = parameters.port.mid(3, 2);
        const std::optional<int> comNumber = readDecimal(digits);
        if (!comNumber) {
            error = notAnInteger(digits);
            return false;
        }
        link = factory(int(n), *comNumber, parameters.baudRate, parameters.dataBits, parameters.parity,
                       parameters.stopBits);
        if (link) {
            linkFailure = link->takeConstructionFailure();
            link->initCallback(n, unsigned(busAddress), callback);
        }
        return true;
    }
    default:
        return true;
    }
}

void Transceiver::openDevice()
{
    if (link)
        link->openDevice(channelNumber());
}

void Transceiver::closeDevice()
{
    if (!link)
        return;
    link->closeDevice(channelNumber());
    times.closed();
    // Nothing of the request in flight comes any more.
    {
        std::lock_guard lock(answerMutex);
        openSentMs.reset();
        ++closeCount;
    }
    answerChanged.notify_all();
}

void Transceiver::sendBytes(unsigned channel, const QByteArray& bytes)
{
    if (!link)
        return;
    const QString frame = platform::fromCp1252(bytes);
    times.sending(frame);
    link->sendMessage(channel, frame);
}

void Transceiver::deliverReadAnswers()
{
    if (link)
        link->deliverReadAnswers(channelNumber());
}

void Transceiver::sendText(const QString& frame, qint64 passStart)
{
    if (!link || frame.isEmpty())
        return;
    ownAnswerReturned = false;
    QStringList answers;
    qint64 elapsedMs = 0;
    const int firstLookMs = int(std::max<qint64>(0, passStart + answerCheckMs - platform::runMs()));
    link->sendRequest(channelNumber(), frame, firstLookMs, &answers, &elapsedMs, &life);
    // The link judged what it read as it read it (the life's judge noted it in requestTimes()), before the
    // user-interface thread may take these answers from it; it waited on past a late answer of the request
    // before this one.
    if (!answers.isEmpty() && ownAnswerReturned.exchange(false)) {
        std::lock_guard lock(answerMutex);
        answerReceived = true;
        readAfterMs = elapsedMs;
        openSentMs.reset();
    }
}

unsigned Transceiver::channelNumber() const
{
    return channelText.toUInt();
}

void Transceiver::setCommandList(const std::vector<QString>& list)
{
    std::lock_guard lock(queueMutex);
    commandList = list;
    commandIndex = 0;
}

bool Transceiver::queueMessage(const QString& frame, bool inListsPlace)
{
    if (frame.isEmpty())
        return false;
    {
        std::lock_guard lock(queueMutex);
        if (sendQueue.size() + placeQueue.size() < maxQueuedFrames) {
            (inListsPlace ? placeQueue : sendQueue).push_back(frame);
            return true;
        }
    }
    noteDropped(frame);
    return false;
}

void Transceiver::setAnswerReceived(bool value)
{
    {
        std::lock_guard lock(answerMutex);
        answerReceived = value;
        readAfterMs.reset();
        if (value)
            openSentMs.reset();
    }
    answerChanged.notify_all();
}

void Transceiver::requestSent(std::optional<qint64> requestedMs)
{
    {
        std::lock_guard lock(answerMutex);
        answerReceived = false;
        readAfterMs.reset();
        openSentMs = requestedMs;
    }
    answerChanged.notify_all();
}

void Transceiver::passEnded()
{
    std::lock_guard lock(answerMutex);
    openSentMs.reset();
}

std::optional<qint64> Transceiver::openRequestSentMs()
{
    // The link gave it up already (timed out, dropped, its connection lost): nothing of it comes any more,
    // unless the device is known to answer later than the link waits.
    if (life.isEnded() && !awaitingLate.load())
        return std::nullopt;
    std::lock_guard lock(answerMutex);
    return openSentMs;
}

void Transceiver::resume()
{
    {
        std::lock_guard lock(gateMutex);
        started = true;
    }
    gateChanged.notify_all();
}

void Transceiver::terminate()
{
    terminateRequested = true;
    passEnded();
    // Nothing is sent after the end: a request waiting on the link for its answer need not wait on.
    if (link && interfaceType == 2) {
        link->closeDevice(channelNumber());
        times.closed();
    }
    // Take each lock once so a waiter between its test and its wait cannot miss the wake-up.
    { std::lock_guard lock(gateMutex); }
    gateChanged.notify_all();
    ::sem_post(&pauseSignal);
    { std::lock_guard lock(answerMutex); }
    answerChanged.notify_all();
}

void Transceiver::wake()
{
    ::sem_post(&pauseSignal);
}

void Transceiver::tickAsked()
{
    tickAskedRunMs = platform::runMs();
}

bool Transceiver::waitFor(int timeoutMs)
{
    // The thread may be blocked in a hand-over to this (the user-interface) thread: serve it.
    if (QThread::currentThread() == uiHome.thread())
        platform::waitWhileServing([this] { return ended.load(); }, timeoutMs);
    else
        thread->wait(QDeadlineTimer(timeoutMs));
    if (ended)
        thread->wait();
    return ended;
}

bool Transceiver::hasEnded() const
{
    return ended;
}

void Transceiver::setHighestPriority()
{
    if (thread->isRunning())
        thread->setPriority(QThread::HighestPriority);
}

std::vector<QString> Transceiver::takeDroppedCommands()
{
    std::lock_guard lock(queueMutex);
    std::vector<QString> taken;
    taken.swap(droppedCommands);
    return taken;
}

unsigned Transceiver::currentIndex() const
{
    std::lock_guard lock(queueMutex);
    return commandIndex;
}

std::size_t Transceiver::queuedCount() const
{
    std::lock_guard lock(queueMutex);
    return sendQueue.size() + placeQueue.size();
}

bool Transceiver::isAnswerReceived()
{
    std::lock_guard lock(answerMutex);
    return answerReceived;
}

void Transceiver::noteDropped(const QString& frame)
{
    {
        std::lock_guard lock(queueMutex);
        if (droppedCommands.size() >= maxDroppedKept)
            droppedCommands.erase(droppedCommands.begin());
        droppedCommands.push_back(frame);
    }
    flags->commandDropped = true;
}

QString Transceiver::nextMessage(bool& queued)
{
    // The caller holds queueMutex.
    queued = false;
    if (commandIndex < commandList.size())
        return commandList[commandIndex++];
    if (!sendQueue.empty()) {
        QString frame = sendQueue.front();
        sendQueue.pop_front();
        queued = true;
        return frame;
    }
    return {};
}

std::optional<quint64> Transceiver::takeFrame(QString& frame, bool& queued, bool& startsCycle)
{
    std::optional<quint64> ended;
    startsCycle = false;
    const quint64 wanted = flags->cycleRequested.load();
    std::lock_guard lock(queueMutex);
    // A cycle ends in the pass after its last frame went out (that pass waited for its answer); the latest
    // one wanted then starts in the same pass. Ticks that came while one cycle ran share the next one.
    for (int round = 0; round < 2; ++round) {
        if (runningCycle == 0) {
            if (wanted <= startedCycle)
                break;
            runningCycle = startedCycle = wanted;
            // A cycle of frames in the list's place reads no values.
            startsCycle = placeQueue.empty();
            commandIndex = 0;
            // Frames in the list's place wait for a cycle of their own, and go first in it.
            if (!placeQueue.empty()) {
                commandIndex = unsigned(commandList.size());
                sendQueue.insert(sendQueue.begin(), placeQueue.begin(), placeQueue.end());
                placeQueue.clear();
            }
        }
        frame = nextMessage(queued);
        if (!frame.isEmpty())
            break;
        ended = runningCycle;
        runningCycle = 0;
    }
    return ended;
}

void Transceiver::postCycleDone(quint64 cycle)
{
    QMetaObject::invokeMethod(&uiHome, [this, cycle] {
        // The cycle's end comes after the reports of its answers.
        deliverReadAnswers();
        if (cycleDoneHandler)
            cycleDoneHandler(cycle);
    }, Qt::QueuedConnection);
}

void Transceiver::execute()
{
    {
        std::unique_lock lock(gateMutex);
        gateChanged.wait(lock, [this] { return started || terminateRequested.load(); });
    }
    try {
        while (!terminateRequested)
            runPass();
    } catch (...) {
        // Without requests there are no time-outs either: the window must learn that polling stopped.
        flags->channelFault = true;
        passEnded();
    }
    ended = true;
}

bool Transceiver::runPass()
{
    // A pass counts the time the program ran (platform::runMs), as the link's time-out does.
    qint64 passStart = platform::runMs();
    bool sentQueued = false;
    quint64 request = 0;
    QString sentFrame;
    if (interfaceType >= 0 && interfaceType <= 2) {
        if (terminateRequested)
            return false;
        // An answer that may have been a late one of the request before: the device may still answer the one it
        // was taken for, and nothing is written before that could come (bounded like any wait for the device).
        waitForQuiet(passStart);
        passStart = platform::runMs();
        // While the fault watch holds the channel, the wanted cycle waits at its list position.
        if (!flags->closeRequested) {
            bool startsCycle = false;
            if (const std::optional<quint64> ended = takeFrame(sentFrame, sentQueued, startsCycle))
                postCycleDone(*ended);
            if (!sentFrame.isEmpty()) {
                // The request's time first: whoever sees the answer flag cleared sees a request out.
                qint64 requestedMs = 0;
                request = link ? times.sending(sentFrame, &requestedMs) : 0;
                if (link && startsCycle)
                    latestCycleSentMs = requestedMs;
                // Cleared before the send: the answer may come at once, on the user-interface thread. The
                // request is open from here until it is answered, given up or the link closes.
                requestSent(link ? std::optional<qint64>(requestedMs) : std::nullopt);
                passStart = platform::runMs();
                if (link)
                    life.begin(request, requestWaitMs(passStart));
                sendText(sentFrame, passStart);
            }
        }
        if (interfaceType != 1 && flags->closeRequested)
            platform::runBlockingOn(&uiHome, [this] { closeDevice(); });
    }

    const bool answered = pace(passStart, !sentFrame.isEmpty());
    // Answered, or given up: a row need not wait for it any more.
    passEnded();
    if (request != 0)
        times.passEnded(request, answered, silentPasses.load());
    if (!sentFrame.isEmpty()) {
        lastPassUnanswered = !answered;
        if (!terminateRequested)
            silentPasses = answered ? 0 : silentPasses.load() + 1;
        ++sentCount;
        if (!answered && !terminateRequested)
            ++unansweredCount;
    }
    if (sentQueued && !answered && !terminateRequested)
        noteDropped(sentFrame);
    return answered;
}

bool Transceiver::newCycleWanted()
{
    // A channel the fault watch holds, or one without a link type, takes no frame: its wish waits.
    if (interfaceType < 0 || interfaceType > 2 || flags->closeRequested)
        return false;
    std::lock_guard lock(queueMutex);
    return flags->cycleRequested.load() > startedCycle;
}

void Transceiver::pauseUntil(qint64 atMs, bool idle)
{
    // Posts from before this pause (wakes that a busy pass or the start gate ignored) would only end the
    // wait below again and again; the flags carry what they meant. A wake posted after the drain ends the
    // wait, and the look at the flags after it sees the cycle it armed: no wake is lost.
    while (::sem_trywait(&pauseSignal) == 0) {
    }
    // atMs is on the run clock, looked at every slice: a hold of the whole program uses none of the pause.
    while (!terminateRequested && !(idle && newCycleWanted())) {
        const qint64 left = atMs - platform::runMs();
        if (left <= 0)
            return;
        // The monotonic clock counts on CLOCK_MONOTONIC (steady_clock).
        // An idle pause ends at a wake; its end need not be looked at after a hold.
        const qint64 wakeAt = platform::monotonicMs() + (idle ? left : std::min(left, platform::runLookMs));
        const timespec deadline{time_t(wakeAt / 1000), long(wakeAt % 1000) * 1000000L};
        ::sem_clockwait(&pauseSignal, CLOCK_MONOTONIC, &deadline);
    }
}
