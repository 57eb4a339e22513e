#pragma once

// What a channel uses of its identification thread (classIdentification implements it). The channel
// owns the object and deletes it through this interface.
//
// Threads: every operation here is called on the user-interface thread. The callbacks given to
// setCallbacks are called by the identification: send and rememberLast on its own thread,
// finished exactly once on the user-interface thread (handed over, or from showFailure).

#include <Classcommandinterpreter.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IdentificationPort {
public:
    using SendFunction = std::function<void(const QString& frame)>;
    using FinishedFunction = std::function<void(bool ok, std::vector<QString>* codes)>;
    using RememberFunction = std::function<void(const QString& frame)>;

    // Ends the run if one is under way (request, wake every wait, join while serving hand-overs).
    virtual ~IdentificationPort() = default;

    // Set-up, before start.
    virtual void setAddress(int address) = 0;
    virtual void setInterfaceType(int type) = 0;
    virtual void setCommandInterpreter(std::shared_ptr<CommandInterpreter> interpreter) = 0;
    virtual void setRecordedSignals(const QString& selection) = 0;
    virtual void setCallbacks(SendFunction send, FinishedFunction finished, RememberFunction rememberLast) = 0;
    virtual void setProgrammerMode() = 0;
    virtual void enableSeriesQueries() = 0;
    virtual void setServiceMode() = 0;

    // Thread control: start the run; request its end (does not wait; wakes its mailbox wait).
    virtual void start() = 0;
    virtual void terminate() = 0;

    // The failure display without a run; ends in the finished callback with ok = false.
    virtual void showFailure() = 0;

    // One answer of the device for the mailbox. The channel has already decoded it.
    virtual void putAnswer(const QString& answer) = 0;
    // (identification) Serial links: rawText is the link's text before the UTF-8 repair; the frame
    // check is made on its bytes (or the UTF-8 they encode); a frame that fails counts as no answer.
    virtual void putAnswer(const QString& answer, const QString& rawText) = 0;

    // Read inside the finished callback, while the run waits for it to return.
    virtual std::vector<VariableDescription> getSelectedVariables() const = 0;
    virtual std::vector<int> getListedNumbers() const = 0;
    // (identification) The verified outcome, read inside the finished callback: the number of values a
    // 'Y' answer carries (the length of the verified 'X' list, 0 when nothing was verified), and whether
    // they begin with the device state (the run's 'T' probe was answered).
    virtual int getVerifiedCount() const = 0;
    virtual bool readsDeviceState() const = 0;

    // A copy, taken under the identification's lock, of the variable numbers of its last 'T' request.
    virtual std::vector<int> getReadList() const = 0;
};
