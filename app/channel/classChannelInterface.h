#pragma once

// The program-side end of one device connection. It creates and owns the channel's polling thread
// (Transceiver) and identification thread, is the link's CCallback, checks and decodes every answer
// into the latest and recorded values, and builds the polling list after the identification.
//
// Threads:
// - user-interface thread: construction, destruction, createConnection, startConnection,
//   startIdentification, showIdentificationFailure, startPolling, controlTransceiver, queueCommand,
//   resendLastCommand, takeAnswerNews, takeFreshValues, takeFreshValuesBefore, holdsReadingBefore,
//   keepReadingsForRows, openRequestSentMs, cycleSentMs, the getters,
//   identificationFinished, takeReadAnswers, and the CCallback operations with handleAnswer (the links deliver
//   them on that thread; the Transceiver thread judges the answers a TCP/IP link returns to it with the same
//   rule, Transceiver::isAnswerFrame).
// The answers a TCP/IP link returned to the Transceiver thread wait in the link until this thread takes them:
// everything here that reads what answers set (takeAnswerNews, the fresh values, the value getters, the
// cycle's end, the identification's hand-over) takes them first, in the order they came.
// Each answer counts from the time its own request was sent (the Transceiver's RequestTimes), however late
// this thread handles it.
// - identification thread: sendToDevice and setLastCommand.
// - the Transceiver thread reads the flags block only (it never touches this object or a window).
// The flags are atomics in a block shared with the Transceiver; latestValues is read and written on
// the user-interface thread only; valuesMutex guards the recorded values, their count, the device state
// and the last command.

#include "ChannelFlags.h"
#include "ChannelOwner.h"
#include "ConnectionParameters.h"
#include "IdentificationPort.h"
#include "ValueFreshness.h"

#include <CCallback.h>
#include <Classcommandinterpreter.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;
class QTimer;
class Transceiver;

class ChannelInterface : public CCallback {
public:
    static constexpr int latestValueCount = 20;
    static constexpr int identificationDelayMs = 1000;

    // owner: the window (outlives the channel). linkModule: dlopen handle of the link library, null
    // when it is not loaded. identification: the channel's identification thread object, not yet
    // started; null leaves the channel without one (the run then fails at once).
    ChannelInterface(ChannelOwner* owner, void* linkModule, std::unique_ptr<IdentificationPort> identification);
    // Ends the identification, ends and joins the Transceiver (serving hand-overs), closes the link,
    // deletes an RS232/TCP/IP link and the Transceiver. After it no callback reaches this object.
    ~ChannelInterface() override;

    ChannelInterface(const ChannelInterface&) = delete;
    ChannelInterface& operator=(const ChannelInterface&) = delete;

    bool createConnection(const ConnectionParameters& parameters);
    bool startConnection();
    // Starts the run after a 1000 ms single-shot timer (the user-interface thread never sleeps).
    void startIdentification();
    void showIdentificationFailure();
    void startPolling();
    // 1 resume then close the link, 2 request the end, 3 request the end, wait, close the link,
    // 4 close the link; anything else nothing.
    void controlTransceiver(unsigned code);
    // inListsPlace: the frame goes out in the next cycle, without the polling list (Transceiver::queueMessage).
    bool queueCommand(const QString& frame, bool inListsPlace = false);
    // The acquisition tick: one more polling cycle is wanted; returns its number. Wakes the polling thread
    // from an idle pause, so the cycle starts at the tick; a cycle still running is followed by it at once.
    // onTime: asked by a tick that came on time, not after a hold (Transceiver::tickAsked).
    quint64 requestPoll(bool onTime = false);
    // The latest cycle wanted is not through yet (its requests or their answers are still to come).
    bool pollPending() const;
    bool resendLastCommand();

    std::vector<double> getRecordedValues();
    int getDeviceState();
    int getAddress() const { return address; }
    int getInterfaceType() const { return interfaceType; }
    QByteArray getPort() const;
    int getRecordedCount();
    bool isStateKnown();
    QString getLastCommand() const;
    QByteArray getDeviceName() const { return deviceName; }
    QByteArray getSerialText() const { return serialText; }
    const std::vector<QString>& getCommandList() const { return commandList; }
    bool isIdentifying() const { return identifying; }
    Transceiver* getTransceiver() const { return transceiver.get(); }
    std::shared_ptr<CommandInterpreter> getInterpreter() const { return interpreter; }
    // Queued commands the device never answered (or the queue refused), oldest first; clears the list.
    std::vector<QString> takeDroppedCommands();

    // What the device answered since the last take: the acquisition tick records only values that
    // were read, and sees when answers stop and come back.
    struct AnswerNews {
        bool answered = false;        // an answer frame came that passed its check
        bool faulty = false;          // an answer frame came that failed it
        bool timedOut = false;        // the link reported a response time-out
        bool recorded = false;        // a 'Y' answer replaced the recorded values
        bool recordedFailed = false;  // a 'Y' answer was the device's error answer
        std::array<bool, latestValueCount> latest{};  // latest values an answer replaced
        // The device's longest time among the answers that passed their check: from the first request sent
        // since the answer before it (one it never answered counts) to the answer's arrival.
        std::optional<qint64> slowestMs;
        // Requests the device did not answer in the time it takes (or that a lost link ended) since the
        // last take.
        int unanswered = 0;
        // An answer that passed its check came after a request the device did not answer: back from a
        // silence, however short.
        bool backFromSilence = false;
    };
    AnswerNews takeAnswerNews();
    // At a tick, after takeAnswerNews (which took the answers waiting in the link, so that both see
    // the same answers; any that came since are taken first): the readings its row holds, each the answer
    // to the latest request of its value that no row holds yet (requested at or after requestedSinceMs
    // when given, on platform::clockElapsedMs()). They leave the book: a reading stands in one row only.
    // requestedBeforeMs: only requests sent before then (the tick asked already); later ones stay.
    ValueFreshness::Reading takeFreshValues(std::optional<qint64> requestedSinceMs = std::nullopt,
                                            std::optional<qint64> requestedBeforeMs = std::nullopt);
    // At a late tick, before its takeFreshValues, for a row of the hole due at requestedBeforeMs: the
    // readings of requests sent before then (answers still held in the link are taken first).
    ValueFreshness::Reading takeFreshValuesBefore(qint64 requestedBeforeMs);
    // Whether the answers taken so far hold a reading requested before requestedBeforeMs that no row holds
    // yet; takes nothing and does not look at the link (a hole's rows look at every row, and take what the
    // link holds once a block: takeReadAnswers).
    bool holdsReadingBefore(qint64 requestedBeforeMs) const { return freshness.holdsReadingBefore(requestedBeforeMs); }
    // A hole's rows still to be written, each of which may take a reading (0: no hole): the readings wait
    // for them (ValueFreshness::keepForRows).
    void keepReadingsForRows(qint64 rows) { freshness.keepForRows(rows); }
    // When the polling thread's request in flight was sent (platform::clockElapsedMs()), while it is open: not
    // answered (for TCP/IP: its answer not yet returned to the link), given up or closed. A row of a hole in the
    // recording due after it waits for it.
    std::optional<qint64> openRequestSentMs() const;
    // When the latest polling cycle started with the list went out (platform::clockElapsedMs()), if one did:
    // a tick due before then has a cycle in its period already.
    std::optional<qint64> cycleSentMs() const;
    // What came since the last take, left in place.
    const AnswerNews& pendingAnswerNews() const { return news; }
    // When the first response time-out since the last answer came (platform::clockElapsedMs()); none once
    // an answer came. The device's silence counts from the last answer, or from this time-out's request.
    std::optional<qint64> silentSinceMs() const;
    // When the last answer that passed its check came (platform::clockElapsedMs()); none before the first.
    std::optional<qint64> heardMs() const { return heardMs_; }
    // Has the link report the answers the polling thread read and the link still holds, so that
    // latestValues and the getters include them. User-interface thread; does nothing inside a report.
    void takeReadAnswers();

    // CCallback, user-interface thread.
    void receiveMessage(unsigned channel, QString text, qint64 elapsedMs) override;
    void receiveTimeout(unsigned channel) override;
    void receiveTrace(unsigned channel, QString text) override;
    // An answer the Transceiver's thread has read and judged itself: handled as receiveMessage, but the
    // Transceiver's answer flag is left alone (it may belong to the next request already).
    void receiveReadAnswer(unsigned channel, QString text, qint64 elapsedMs) override;

    // Callbacks of the identification.
    void sendToDevice(const QString& frame);   // identification thread
    void setLastCommand(const QString& frame); // identification thread
    void identificationFinished(bool ok, std::vector<QString>* codes); // user-interface thread

    // One answer frame as narrow text (system code page) for channel n; it counts from now (no request known).
    void handleAnswer(QByteArray answer, unsigned n);

private:
    // When the request of an answer the link reports was sent (platform::clockElapsedMs()); writtenAgoMs:
    // the callback's elapsedMs.
    // arrivedMs gets when the answer came (a returned one: when the link returned it).
    qint64 requestTimeOf(const QString& answer, qint64 writtenAgoMs, qint64& arrivedMs);
    // One answer as text; intact: its frame check, made on the answer as the link delivered it;
    // requestedMs: when its request was sent; arrivedMs: when it came.
    void handleAnswerText(const QString& text, unsigned n, bool intact, qint64 requestedMs, qint64 arrivedMs);
    // The device's time for an answer that came at arrivedMs, into the news (valid: it passed its check).
    void noteAnswerTime(bool valid, qint64 requestedMs, qint64 arrivedMs);
    void handleDeviceDescription(const QString& text, unsigned n);
    void handleControlState(const QString& text, qint64 requestedMs);
    void handleGenericAnswer(const QString& text, unsigned n, qint64 requestedMs);
    void takeRecordedValues(const DataAnswer& answer, qint64 requestedMs);
    void takeDeviceVariables(const DataAnswer& answer);
    void finishAnswer();
    void closeLink();
    void endTransceiver();

    unsigned channelNumber() const;

    ChannelOwner* const owner;
    void* const linkModule;
    std::unique_ptr<QTimer> identificationDelay; // stopped first when the channel goes
    // The identification's answers, handed over once the link's receiveMessage has returned. Deleting it
    // drops them.
    std::unique_ptr<QObject> afterCallback;
    bool answerReadBySender = false; // inside receiveReadAnswer
    bool endsOpenRequest = true;     // the answer being handled is the open request's
    bool answerTimeCertain = true;   // and its request time is sure (RequestTimes::readAnswer)
    int reportDepth = 0;             // inside a report of the link
    QThread* const homeThread;       // the user-interface thread
    AnswerNews news;
    // See silentSinceMs; -1 for none.
    std::atomic<qint64> silentSinceMs_{-1};
    std::optional<qint64> heardMs_;
    // The polling thread's count of unanswered requests, as the last take and the last answer saw it.
    int unansweredTaken_ = 0;
    int unansweredAtAnswer_ = 0;
    ValueFreshness freshness;
    quint64 cycleThrough = 0; // the latest polling cycle the Transceiver reported through

public:
    // Members in the order of the channel object's description.
    int interfaceType = -1;
    QString port;
    int baudRate = 0;
    int dataBits = 0;
    int stopBits = 0;
    int parity = 0;
    int address = 1;
    QString host;

private:
    std::unique_ptr<Transceiver> transceiver;
    bool identifying = false;
    bool stateKnown = false;
    int deviceState = 0;
    QByteArray deviceName;
    QByteArray serialText;
    QString lastCommand;
    std::vector<QString> commandList;
    mutable std::mutex valuesMutex;
    std::vector<double> recordedValues; // NaN where a 'Y' answer left a value out
    int recordedCount = 0;
    std::unique_ptr<IdentificationPort> identification;
    std::shared_ptr<CommandInterpreter> interpreter;
    const std::shared_ptr<ChannelFlags> flagBlock;

public:
    // The channel's flags; the same atomics the Transceiver reads through flagBlock.
    std::atomic<bool>& closeRequested = flagBlock->closeRequested;
    std::atomic<bool>& timeoutFlag = flagBlock->timeoutFlag;
    std::atomic<bool>& errorAnswer = flagBlock->errorAnswer;
    std::atomic<bool>& configurationError = flagBlock->configurationError;
    std::atomic<bool>& channelFault = flagBlock->channelFault;
    std::atomic<bool>& commandDropped = flagBlock->commandDropped;

    // Latest value per slot of the fixed value groups; the window reads them on every tick.
    std::array<double, latestValueCount> latestValues{};
};
