#pragma once

// The polling thread of one channel: sends the cyclic polling list and the queued commands to the
// link, one frame at a time, paced by the arrival of answers. It owns the channel's RS232 or TCP/IP
// link object (the RS485 bus object belongs to the link library). Of the answers it sees only those the
// link returns to it (isAnswerFrame decides whether they answer the request); the channel handles them all.
//
// Threads:
// - user-interface thread: construction, destruction, createDevice, openDevice, closeDevice,
//   setCommandList, queueMessage, setAnswerReceived, resume, terminate, waitFor, setHighestPriority,
//   takeDroppedCommands, deliverReadAnswers, openRequestSentMs, and the cycle-done handler, which the send
//   thread posts to it (without waiting) once a cycle is through; it first has the link report the answers
//   this thread read, so the cycle's end comes after the reports of its answers. The closing of the link is
//   handed to it by the send thread (platform::runBlockingOn), so a UI wait for this thread must serve
//   hand-overs (waitFor does).
// Polling cycles are numbered (ChannelFlags::cycleRequested): this thread starts the latest one wanted
// when the one it sends is through, at once, and only this thread moves the list position. A cycle still
// running when the next is wanted delays it, never swallows it; a pass that waits for nothing ends as soon as
// a newer cycle is wanted.
// A request is open from its send until its answer is in (for TCP/IP: returned here, so the link holds it for
// the user-interface thread), its pass gives it up, or the link closes: a row of a hole in the recording
// waits for a request sent before its time that is still open. The request's wait is its RequestLife,
// shared with the link: the link times it out at the life's end, on the run clock (platform::runMs), so a hold
// of the whole program, wherever in the wait it began, leaves the device the rest of it. A device has one
// request at a time: the next is written only when the last one's answer came, or when the link has let it
// go and the device has had the time it takes and more (deviceFreeAtMs: the link's wait, a margin over a slow
// device's recent answer times, a slowing pace for a silent one). A request the link gave up (timed out,
// dropped, lost) is no longer open, unless the device is known to answer later than the link waits.
// - the identification thread: sendBytes, only while this thread has not been resumed.
// - the send thread: execute() and what it calls.
// A TCP/IP link writes a request and waits for its answer on the sending thread (this thread, or the
// identification's): sendText and sendBytes return with the answer read or timed out. This thread's
// requests are paced (Interface::sendRequest): the link first looks for the answer at the pass's first
// check, returns what it read, and this thread sets the answer flag itself, so an answer that comes before
// the check costs it no wake-up of its own. What the link reads is judged as it comes (the life's answer
// judge, in requestTimes()): a late answer of the request before is no answer of this one, and the link waits
// on for its own. The link keeps those answers until the user-interface thread
// asks for them (deliverReadAnswers), so they wake no other thread either. terminate() closes such a link,
// so a close never waits for a device.
// Every request, this thread's and the identification's, is noted in requestTimes() right before it goes to
// the link (and a TCP/IP link's answers as it reads them), so that the channel stamps each answer with the
// time its own request was sent.
// The thread exists from construction on and waits on a start gate until resume() or terminate().

#include "ChannelFlags.h"
#include "ConnectionParameters.h"
#include "RequestTimes.h"

#include <MonotonicClock.h>
#include <RequestLife.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <semaphore.h>

class CCallback;
class Interface;
class QThread;

class Transceiver {
public:
    // More queued frames than this are refused (and reported as dropped): a device that does not
    // take commands for hours must not make the queue grow without end.
    static constexpr std::size_t maxQueuedFrames = 256;
    static constexpr std::size_t maxDroppedKept = 32;
    static constexpr int answeredPauseMs = 200; // a pass that finds the answer already there
    // A pass that sent nothing waits for the next armed cycle (wake) at most this long; flags set without a
    // wake are still seen within it.
    static constexpr int idlePauseMs = 1000;
    static constexpr int answerCheckMs = 100;
    static constexpr int answerChecks = 11;
    static constexpr int responseTimeoutMs = 1000; // given to createSocket

    // How long a pass lasts: its answer came answeredAfterMs after the send (0: already at the first
    // look, right after the send) or not at all (nullopt). The answer is checked every answerCheckMs,
    // answerChecks times; the pass ends at the first check that finds it.
    static qint64 passLengthMs(std::optional<qint64> answeredAfterMs);

    // An answer frame as the channel gets it (for TCP/IP with its CR again): one of at least 7 characters
    // starting with "[S" answers the request in flight, also when its frame check then fails.
    static bool isAnswerFrame(const QByteArray& frame)
    {
        return frame.size() >= 7 && frame[0] == '[' && frame[1] == 'S';
    }

    // linkModule: the dlopen handle of the link library, null when it is not loaded.
    Transceiver(std::shared_ptr<ChannelFlags> flags, void* linkModule);
    // Requests the end, opens the gate, waits for the thread while serving hand-overs, then deletes an
    // RS232 or TCP/IP link (the owner closed it before).
    ~Transceiver();

    Transceiver(const Transceiver&) = delete;
    Transceiver& operator=(const Transceiver&) = delete;

    // Set by the owner before createDevice.
    QString channelText;    // channel number n as decimal text
    int interfaceType = -1; // -1 none, 0 RS232, 1 RS485, 2 TCP/IP
    int busAddress = 0;     // initCallback's bus address: the RS485 client address, 1 otherwise

    // Creates the link through the link library's factory and registers callback. Returns false with a
    // message in error when the port text is no number; a missing library or factory is no error
    // (then there is no link and every link operation does nothing). A link that could not set up its
    // port or sockets is kept all the same, and linkFailure says why.
    bool createDevice(CCallback* callback, const ConnectionParameters& parameters, QString& error,
                      std::optional<QString>& linkFailure);
    bool hasLink() const { return link != nullptr; }

    void openDevice();
    void closeDevice();
    void sendBytes(unsigned channel, const QByteArray& bytes);
    // Has the link report the answers this thread read and that it holds for the channel.
    void deliverReadAnswers();
    // When the requests went out, for the answers' time stamps (see RequestTimes for its threads).
    RequestTimes& requestTimes() { return times; }

    void setCommandList(const std::vector<QString>& list);
    // Called on the user-interface thread with its number each time a polling cycle is through, after the
    // reports of its answers. Set before resume().
    void setCycleDoneHandler(std::function<void(quint64)> handler) { cycleDoneHandler = std::move(handler); }
    // False (nothing queued) for an empty frame or a full queue; a refused non-empty frame is reported
    // as dropped. A frame in the list's place goes out in the next cycle that starts, without the list: a
    // device that needs most of a period for an answer has no room for a second question, and one sent after
    // the list's would push every later tick's request back.
    bool queueMessage(const QString& frame, bool inListsPlace = false);
    // How long the device took for the latest request it answered in its pass (from the write, counted in
    // time the program ran; a bound of one check where the first check found it): none before the first.
    std::optional<qint64> lastAnswerMs() const
    {
        const qint64 ms = lastAnswerAfterMs.load();
        return ms < 0 ? std::nullopt : std::optional<qint64>(ms);
    }
    void setAnswerReceived(bool value);

    void resume();
    // Requests the end; also closes a TCP/IP link, which ends a request waiting for its answer at once.
    void terminate();
    // Ends an idle pause (nothing in flight) at once: a cycle was armed (ChannelFlags::cycleRequested first).
    void wake();
    // A tick on time asked for its cycle now. A device that left the last request unanswered gets the next
    // one's wait from the tick, when it goes out less than a check after it: requests a silent device ignores
    // keep the ticks' beat (at rate 1 the wait is a whole period, and each would push the next a little later).
    void tickAsked();
    // The wait of a request going out at sentMs (run clock).
    qint64 requestWaitMs(qint64 sentMs) const;
    // The longest a device has for a request before the next is written (the silence rule's wait beyond the
    // link's): it bounds the margin for a slow device and the pace at which a silent one is asked.
    void setProbeBoundMs(qint64 ms) { probeBoundMs = std::max<qint64>(responseTimeoutMs, ms); }
    // When a device is free for the next request, its last one sent at sentMs and given up by the link at
    // linkUntilMs (run clock): recentMs, the longest of its recent answer times; silentPasses, the passes
    // before this one that ended without their answer, in a row; boundMs, see setProbeBoundMs.
    static qint64 deviceFreeAtMs(qint64 sentMs, qint64 linkUntilMs, std::optional<qint64> recentMs, int silentPasses,
                                 qint64 boundMs);
    // When the request in flight was sent (platform::clockElapsedMs()), while it is open; none otherwise.
    std::optional<qint64> openRequestSentMs();
    // When the first request of the latest cycle started with the polling list went out
    // (platform::clockElapsedMs()); none before the first.
    std::optional<qint64> cycleSentMs() const
    {
        const qint64 ms = latestCycleSentMs.load();
        return ms == noCycleSent ? std::nullopt : std::optional<qint64>(ms);
    }
    // Waits until the thread has ended, serving hand-overs meanwhile. True when it has ended.
    bool waitFor(int timeoutMs = 30000);
    bool hasEnded() const;
    void setHighestPriority();

    // Queued commands that went out without an answer or were refused, oldest first; clears the list.
    std::vector<QString> takeDroppedCommands();

    // For tests: the position in the cyclic list, the number of queued frames, the answer flag.
    unsigned currentIndex() const;
    std::size_t queuedCount() const;
    bool isAnswerReceived();
    // Passes that sent a frame, and those of them that ended without its answer.
    int sentPasses() const { return sentCount; }
    int unansweredPasses() const { return unansweredCount; }

private:
    void execute();
    bool runPass();
    // The next frame of the running cycle; a cycle that is through ends here and the latest one wanted
    // starts (startsCycle: the frame is the first of a cycle that polls the list). Returns the number of
    // the cycle that ended, if one did. Takes queueMutex.
    std::optional<quint64> takeFrame(QString& frame, bool& queued, bool& startsCycle);
    // The caller holds queueMutex.
    QString nextMessage(bool& queued);
    void postCycleDone(quint64 cycle);
    // Sends on the link; the request's own answer, read and returned here, sets the answer flag.
    void sendText(const QString& frame, qint64 passStart);
    // Waits as the pass's pacing says; true when the answer to the pass's frame (if any) came.
    bool pace(qint64 passStart, bool sent);
    // An answer that may have been a late one of the request before: waits (bounded) until the request it was
    // taken for could still be answered, so that nothing is written before that could come.
    void waitForQuiet(qint64 passStart);
    // The same for the request of the pass that began at passStart.
    qint64 deviceFreeAtMs(qint64 passStart) const;
    // The request's pass is over for the link, not yet for the device: waits until its answer comes or the
    // device is free (deviceFreeAtMs), the link closes or the end is requested. The caller holds answerMutex.
    void waitForDevice(std::unique_lock<std::mutex>& lock, qint64 passStart);
    // Ends a pass whose answer came: at atMs, the check after the answer, or sooner for the next cycle.
    void endAnsweredPass(qint64 atMs);
    // Waits until the monotonic time atMs or the end request; an idle pause also ends when a newer cycle
    // is wanted (wake() ends the wait to look).
    void pauseUntil(qint64 atMs, bool idle = false);
    // A cycle newer than the last one started is wanted and may start (no fault watch holds the channel).
    bool newCycleWanted();
    // The pass's frame goes to the link (requested at requestedMs; none without a link): the answer flag is
    // cleared and the request is open.
    void requestSent(std::optional<qint64> requestedMs);
    // The pass is over: its request is no longer open.
    void passEnded();
    void noteDropped(const QString& frame);
    unsigned channelNumber() const;

    const std::shared_ptr<ChannelFlags> flags;
    void* const linkModule;
    Interface* link = nullptr;
    RequestTimes times;
    // The wait of the request in flight, shared with the link, which times it out at its end.
    RequestLife life{&platform::runMs};
    QObject uiHome; // lives on the user-interface thread: the target of the hand-overs

    mutable std::mutex queueMutex; // guards commandList, commandIndex, the queues, droppedCommands, the cycles
    std::vector<QString> commandList;
    unsigned commandIndex = 0;
    quint64 runningCycle = 0; // the cycle being sent; 0: none
    quint64 startedCycle = 0; // the last cycle started
    std::deque<QString> sendQueue;
    std::deque<QString> placeQueue; // frames for the next cycle, in the list's place
    std::atomic<qint64> lastAnswerAfterMs{-1};
    std::atomic<bool> lastPassUnanswered{false}; // the latest request whose pass ended got no answer in it
    std::atomic<int> silentPasses{0};             // passes in a row that ended without their answer
    std::atomic<qint64> probeBoundMs{3000};       // setProbeBoundMs
    std::atomic<bool> awaitingLate{false};        // a slow device works on a request the link gave up
    std::atomic<quint64> closeCount{0};           // closeDevice calls
    std::atomic<bool> ownAnswerReturned{false};   // the link's judge found the request's own answer
    std::atomic<qint64> tickAskedRunMs{-1};       // the latest tick on time asked then (run clock)
    static constexpr qint64 noCycleSent = std::numeric_limits<qint64>::min();
    std::atomic<qint64> latestCycleSentMs{noCycleSent}; // cycleSentMs()
    std::vector<QString> droppedCommands;

    std::mutex answerMutex; // guards answerReceived, readAfterMs, openSentMs; answerChanged wakes the waits on it
    std::condition_variable answerChanged;
    bool answerReceived = true;
    std::optional<qint64> readAfterMs; // the answer was returned to sendText: its time from the write
    std::optional<qint64> openSentMs;  // the open request's time (platform::clockElapsedMs())
    std::function<void(quint64)> cycleDoneHandler; // user-interface thread

    std::mutex gateMutex; // guards started; gateChanged wakes the start gate
    std::condition_variable gateChanged;
    bool started = false;
    // Posted by wake() and terminate(); every pause waits on it. A semaphore, so a pause that runs out
    // does not take a lock again on its way out (a condition variable's wait does, at one more system
    // call per pass).
    sem_t pauseSignal{};
    std::atomic<bool> terminateRequested{false};
    std::atomic<bool> ended{false};
    std::atomic<int> sentCount{0};
    std::atomic<int> unansweredCount{0};

    std::unique_ptr<QThread> thread;
};
