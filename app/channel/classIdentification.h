#pragma once

// The identification of a freshly opened device, step by step on a thread of its own: name, serial
// number, setpoint limits, the variable listing or the fixed value groups, control state, read probe
// and pump-control mode; then the user's choice in the identification window, its verification with
// the device, and the report to the channel.
//
// Threads:
// - user-interface thread: construction, the set-up operations, setViews, start, terminate,
//   showFailure, the destructor, and the results read inside the finished callback.
// - any thread: putAnswer (the channel calls it from its answer handling; the answer reaches the
//   mailbox from the user-interface thread's event loop, once the link is ready again), getReadList.
// - the run (this thread): every request, through the send callback, and rememberLast. Each window
//   operation, the finished callback and the fault message are handed to the user-interface thread,
//   and the run waits for them; that thread must keep serving hand-overs while it waits for the run.
// Every wait of the run (an answer, the user's OK) also ends on terminate().

#include "IdentificationPort.h"
#include "IdentificationView.h"

#include <Classcommandinterpreter.h>

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CLanguage;

class Identification : public QThread, public IdentificationPort {
public:
    // An exchange waits at most 21 steps of 100 ms for its answer.
    static constexpr int answerWaitMs = 2100;
    // Passes of the user-interface thread's event loop granted after the wait: the read of the answer and
    // its two hand-overs, with room for the order in which that loop serves them.
    static constexpr int catchUpRounds = 6;

    // A QThread does not run before start(), so every object starts "suspended".
    explicit Identification(bool createSuspended = true);
    // Ends a run under way (wakes its waits, serves its hand-overs until it has ended), then closes
    // the window. A terminated run reports nothing to the channel.
    ~Identification() override;

    // Where the window comes from; without one the run uses a HeadlessIdentificationView.
    void setViews(std::shared_ptr<IdentificationViews> views);

    // IdentificationPort
    void setAddress(int address) override;
    void setInterfaceType(int type) override;
    void setCommandInterpreter(std::shared_ptr<CommandInterpreter> interpreter) override;
    void setRecordedSignals(const QString& selection) override;
    void setCallbacks(SendFunction send, FinishedFunction finished, RememberFunction rememberLast) override;
    void setProgrammerMode() override;
    void enableSeriesQueries() override;
    void setServiceMode() override;
    void start() override;
    void terminate() override;
    void showFailure() override;
    void putAnswer(const QString& answer) override;
    void putAnswer(const QString& answer, const QString& rawText) override;
    std::vector<VariableDescription> getSelectedVariables() const override;
    std::vector<int> getListedNumbers() const override;
    std::vector<int> getReadList() const override;
    int getVerifiedCount() const override;
    bool readsDeviceState() const override;

    // The finished callback runs from the event loop after the run has stopped sending; it must not
    // delete this object (delete it later), as for any QObject inside its own event.

    // Results for tests and the channel window.
    std::vector<QString> getCommandGroups() const { return commandGroups; }
    bool result() const { return ok; }
    bool isCancelRequested() const { return cancelRequested.load(); }
    // True once the finished callback has run (or the run ended without reporting).
    bool hasEnded() const { return ended.load(); }
    // The open window (user-interface thread), for tests and screenshots.
    IdentificationView* currentView() const { return window; }

    // Mailbox.
    void clearAnswer();
    QString takeAnswer();
    // Waits for an answer, at most waitMs plus what the user-interface thread still holds at its end;
    // wakes at once on an answer and on terminate(). The run calls it once its request has been written, with
    // what is left of answerWaitMs (a TCP/IP link writes at once and returns with the answer read or timed out).
    bool waitForAnswer(qint64 waitMs = answerWaitMs);

protected:
    void run() override;

private:
    // Steps of the run (this thread).
    void execute();
    // What an error raised inside a query step does: fail the run (a mandatory step) or nothing.
    enum class StepError { fails, ignored };
    // Runs body as one query step: not at all once the run has failed or is cancelled (false), and every
    // error it raises caught as onError says.
    bool runStep(StepError onError, const std::function<void()>& body);
    QString exchange(const QString& request);
    void queryVersion();
    void sendQuery(const QString& query, bool mandatory);
    bool evaluateQuery(const QString& query, const DataAnswer& answer);
    void addGroupSeries(const QString& query);
    void listVariables();
    void listAllVariables();
    bool countRequest(bool service);
    void queryStatus();
    void probeReadCommand();
    void queryPumpControlMode();
    void applySelection();
    void verifySelection();
    // Sleeps until the view reports the OK, the view is freed, or terminate().
    void waitForConfirmation();
    bool skipping() const;

    // User-interface thread.
    void openWindow();
    void showResult();
    void pollConfirmed();
    // The view's OK or its end: wakes the run's wait, or ends showFailure's wait.
    void confirmationArrived();
    void endFailureWait();
    void finish();
    void closeWindow();
    IdentificationView* newView();
    bool windowAlive();

    // Hands fn to the user-interface thread and waits; fn finds the window or none.
    void onWindow(const std::function<void(IdentificationView&)>& fn);
    void onUiThread(const std::function<void()>& fn);
    void setReadList(std::vector<int> numbers);

    std::mutex answerMutex;
    std::condition_variable answerWake;
    bool answerArrived = false;
    bool confirmationPending = false; // under answerMutex: the view has something to tell the run
    QString answerText;
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> ended{false};

    bool failed = false;
    bool listingDevice = false;
    bool ok = false;
    bool confirmed = false;
    bool programmerMode = false;
    bool readCommandSupported = false;
    bool serviceMode = false;
    bool seriesQueries = false;
    int address = 0;
    int listedVariableTotal = 0;
    int verifiedCount = 0;
    QString recordedSignals;
    std::vector<QString> commandGroups;
    std::vector<VariableDescription> chosenVariables;
    std::vector<VariableDescription> serviceVariables;
    std::vector<int> serviceVariableNumbers;
    mutable std::mutex readListMutex;
    std::vector<int> readList;
    std::map<int, int> exponents;
    CommandInterpreter::FormatMap formats;
    int interfaceType = -1;
    SendFunction sendRequest;
    FinishedFunction reportFinished;
    RememberFunction rememberLastCommand;
    CLanguage* language;
    std::shared_ptr<CommandInterpreter> interpreter;
    std::shared_ptr<IdentificationViews> views;
    IdentificationView* window = nullptr; // user-interface thread only
    QPointer<QObject> windowLife;         // set when others can free the window (its parent)
    bool windowGuarded = false;
    bool failureWaiting = false;          // showFailure waits for the OK, user-interface thread
};
