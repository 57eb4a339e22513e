// The query steps of the identification run. Each is one exchange (or a listing of them) on the
// run's own thread; window calls are handed to the user-interface thread.

#include "classIdentification.h"

#include "DeviceVariables.h"
#include "ValueGroups.h"

#include <Classlanguage.h>
#include <MonotonicClock.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Truncated toward zero; the low 32 bits of what does not fit, as the device's counters wrap.
std::optional<int> truncated(const std::optional<double>& value)
{
    // The bound sits just below 2^63, about 9.22e18, because a double beyond the qint64 range has
    // no defined conversion. NaN and infinity leave here as "no value" too.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 9.0e18)
        return std::nullopt;
    // -2.7 gives -2, 4294967297.9 gives 1, and 3000000000 comes out as -1294967296, since the low
    // 32 bits are read as a signed number.
    return int(quint32(qint64(*value)));
}

// Text ids of the fixed series of a value group, as the window lists them.
std::vector<int> groupSeriesIds(const QString& group)
{
    // A code without a table entry yields an empty list, so addGroupSeries then adds no rows.
    std::vector<int> ids;
    if (const valuegroups::ValueGroup* g = valuegroups::find(group))
        for (int row : g->rows)
            ids.push_back(valuegroups::rowTextId(row));
    return ids;
}

// How many values an answer to a fixed value group has to carry; a code that is not in the table
// counts as three. evaluateQuery rejects an answer of any other size.
int expectedValues(const QString& group)
{
    const valuegroups::ValueGroup* g = valuegroups::find(group);
    return g ? int(g->fieldSlots.size()) : 3;
}

// Within 0.00001, absolute or relative to the larger amount.
bool nearlyEqual(double a, double b)
{
    // 100 and 100.0005 are equal, as 0.0005 is within 100.0005 * 0.00001; 2 and 2.0005 are not, as
    // the limit there is about 0.00002. A NaN on either side fails both comparisons and so counts
    // as different.
    const double difference = std::fabs(a - b);
    return difference <= 0.00001 || difference <= 0.00001 * std::max(std::fabs(a), std::fabs(b));
}

// Matching the address and the command letter keeps an answer from another device, or one to a
// different command, from being taken for this step's. Repeated commands of one letter need more,
// which is why the listings also compare the position.
bool fromDevice(int answerAddress, const QString& code, int address, const QString& expected)
{
    return answerAddress == address && code == expected;
}

} // namespace

// One request and its answer, run on the identification thread. An answer that never comes, or a
// wait ended by terminate(), returns an empty string instead of throwing, so the callers have to
// check what they parse from it.
QString Identification::exchange(const QString& request)
{
    if (!sendRequest)
        throw std::logic_error("identification without a send callback");
    // Has to come before the send: a link that waits inside sendRequest may have this request's
    // answer in the mailbox by the time it returns, and clearing then would lose it.
    clearAnswer();
    const qint64 sendStart = platform::monotonicMs();
    sendRequest(request);
    // A TCP/IP link writes at once and waits for the answer here: that time is part of the answer wait.
    const qint64 spentInSend = platform::monotonicMs() - sendStart;
    // A serial link writes on the user-interface thread, behind whatever that thread had queued (a new
    // window's first paint on a busy machine can take seconds): the answer wait counts from the write, so one
    // more hand-over, queued behind the write, comes first.
    onUiThread([] {});
    // 300 ms spent in the send leave 1800 ms here. After 2500 ms the argument is -400, which
    // waitForAnswer raises to 0; its catch-up rounds can still collect an answer that is already
    // on its way.
    waitForAnswer(answerWaitMs - spentInSend);
    return takeAnswer();
}

// The result tells whether body was started, not whether it succeeded: a body that threw or set
// failed still gives true. sendQuery depends on that difference.
bool Identification::runStep(StepError onError, const std::function<void()>& body)
{
    if (skipping())
        return false;
    try {
        body();
    } catch (...) {
        if (onError == StepError::fails)
            failed = true;
    }
    return true;
}

void Identification::queryVersion()
{
    // The run's first exchange. If it fails, execute goes straight to showing the result without
    // asking anything else.
    runStep(StepError::fails, [this] {
        const VAnswer answer = CommandInterpreter::parseAnswerV(exchange(CommandInterpreter::buildCommandV(address)));
        if (!fromDevice(answer.address, answer.code, address, QStringLiteral("V")) || !answer.deviceName) {
            failed = true;
            return;
        }
        const QString name = *answer.deviceName;
        // onWindow returns after the window has handled the call, so capturing locals by reference
        // is sound here and in the other steps.
        onWindow([&](IdentificationView& view) {
            view.setDeviceName(name);
            view.stepProgress(10);
        });
    });
}

// Sends one query by its code and judges the answer. A mandatory query leaves failed set when it
// is rejected; an optional one ends with failed cleared, so the run continues.
void Identification::sendQuery(const QString& query, bool mandatory)
{
    bool accepted = false;
    // An error inside fails the query like a rejected answer; an optional query clears that below.
    const bool ran = runStep(StepError::fails, [&] {
        QString request;
        if (query == QLatin1String("F"))
            request = CommandInterpreter::buildCommandF(address);
        else if (query == QLatin1String("L"))
            request = CommandInterpreter::buildCommandL(address);
        else if (const valuegroups::ValueGroup* group = valuegroups::find(query))
            request = valuegroups::request(*group, address);
        else if (query == QLatin1String("Y"))
            request = CommandInterpreter::buildCommandY(address);
        DataAnswer answer;
        // No null check is needed: openWindow sets failed when there is no interpreter, and
        // runStep then skips this body.
        interpreter->parseAnswer(exchange(request), answer);
        if (answer.status == DataAnswer::parsed && fromDevice(answer.address, answer.code, address, query)) {
            const bool evaluated = evaluateQuery(query, answer);
            onWindow([](IdentificationView& view) { view.stepProgress(10); });
            // Assigned last, so an error thrown by the progress call counts as a rejected answer.
            accepted = evaluated;
        }
    });
    // A skipped query must not reach the lines below: for an optional one they would clear the
    // failure that caused the skip.
    if (!ran)
        return;
    if (!accepted)
        failed = true;
    // This call is outside runStep, so an error from the view goes up to run(), which ends the
    // whole run.
    if (query == QLatin1String("L") && !accepted && !cancelRequested)
        onWindow([](IdentificationView& view) { view.setLimitsUnknown(); });
    // No earlier failure is lost here: the body ran, so failed was false when this query began.
    if (!mandatory)
        failed = false;
}

// Checks that the answer has the shape its query calls for, passes the values to the window and
// notes the codes the channel will poll. False makes sendQuery treat the query as rejected.
bool Identification::evaluateQuery(const QString& query, const DataAnswer& answer)
{
    const auto& values = answer.values;
    if (query == QLatin1String("F")) {
        const std::optional<int> serial = values.empty() ? std::nullopt : truncated(values.front());
        if (!serial)
            return false;
        onWindow([&](IdentificationView& view) { view.setSerialNumber(*serial); });
        return true;
    }
    if (query == QLatin1String("L")) {
        if (values.size() != 2 || !values[0] || !values[1])
            return false;
        // The first value is passed as the second argument, so keep the swap in mind when touching
        // this call.
        const double low = *values[0];
        const double high = *values[1];
        onWindow([&](IdentificationView& view) { view.setSetpointLimits(high, low); });
        return true;
    }
    if (query == QLatin1String("Y")) {
        // The verified list is what the device now delivers: the device state first when it answered the probe.
        const std::size_t expected = chosenVariables.size() + (readCommandSupported ? 1 : 0);
        // Three chosen variables and an answered probe make four values. applySelection must have
        // filled chosenVariables before this query is sent.
        if (values.size() != expected)
            return false;
        commandGroups.push_back(query);
        return true;
    }
    if (int(values.size()) != expectedValues(query))
        return false;
    // The channel walks commandGroups in order to build its polling list, so the order of the
    // queries becomes the order of polling.
    commandGroups.push_back(query);
    addGroupSeries(query);
    return true;
}

void Identification::addGroupSeries(const QString& group)
{
    QStringList names;
    for (int id : groupSeriesIds(group))
        names << language->getText(id);
    onWindow([&](IdentificationView& view) {
        for (const QString& name : names)
            view.addFixedSeries(name);
    });
}

// ---- variable listing ----

bool Identification::countRequest(bool service)
{
    ZAnswer answer;
    CommandInterpreter::parseAnswerZ(exchange(CommandInterpreter::buildCommandZ(address, service)), answer);
    if (!fromDevice(answer.address, answer.code, address, QStringLiteral("Z"))
        || (answer.listing != QLatin1String("U") && answer.listing != QLatin1String("S")))
        return false;
    // In the answer to a request without a position this field holds the number of entries; in the
    // later answers it repeats the position asked for.
    listedVariableTotal = answer.variable;
    return true;
}

// Serves both modes. Normally it fills the window with the variables; in service mode it just
// collects their numbers for listAllVariables.
void Identification::listVariables()
{
    runStep(StepError::fails, [this] {
        // Stays false if the count is refused. execute reads that as a device without a listing,
        // clears the failure and asks for the fixed value groups instead.
        listingDevice = false;
        if (!countRequest(false)) {
            failed = true;
            return;
        }
        const int total = listedVariableTotal;
        if (!serviceMode) {
            // In service mode listAllVariables adds this code after its own count, so the channel
            // finds it once.
            commandGroups.push_back(QStringLiteral("Z"));
            onWindow([&](IdentificationView& view) {
                view.setExpectedSeriesCount(total);
                view.stepProgress(10);
            });
        }
        // From here on a failed entry fails the run, because execute falls back to the value
        // groups only while this is false.
        listingDevice = true;
        // Positions count from 1. Testing skipping() on each pass lets terminate() end a long
        // listing between two exchanges.
        for (int position = 1; position <= total && !skipping(); ++position) {
            ZAnswer answer;
            CommandInterpreter::parseAnswerZ(exchange(CommandInterpreter::buildCommandZ(address, false, position)),
                                             answer);
            if (!fromDevice(answer.address, answer.code, address, QStringLiteral("Z")) || answer.variable != position
                || !answer.variableDescription) {
                failed = true;
                break;
            }
            const VariableDescription& description = *answer.variableDescription;
            if (serviceMode) {
                serviceVariableNumbers.push_back(description.variable);
                continue;
            }
            const bool fixed = programmerMode
                && (description.variable == 1 || description.variable == 3 || description.variable == 100);
            onWindow([&](IdentificationView& view) {
                view.addVariable(description, fixed);
                // Integer division: 12 variables advance 3 each, 36 in all, and more than 40
                // advance nothing. A total of zero never gets here, so there is no division by
                // zero.
                view.stepProgress(int(40u / unsigned(total)));
            });
        }
    });
}

// Two passes: the plain listing gives the numbers, then the service listing gives the full
// descriptions. If the first pass fails, runStep skips the second.
void Identification::listAllVariables()
{
    listVariables();
    runStep(StepError::fails, [this] {
        // A first listing that succeeded with no entries ends up here, and the run fails.
        if (serviceVariableNumbers.empty()) {
            failed = true;
            return;
        }
        if (!countRequest(true)) {
            failed = true;
            return;
        }
        commandGroups.push_back(QStringLiteral("Z"));
        const int total = listedVariableTotal;
        for (int position = 1; position <= total && !skipping(); ++position) {
            ZAnswer answer;
            CommandInterpreter::parseAnswerZ(exchange(CommandInterpreter::buildCommandZ(address, true, position)),
                                             answer);
            if (!fromDevice(answer.address, answer.code, address, QStringLiteral("Z")) || answer.variable != position
                || !answer.variableDescription) {
                failed = true;
                break;
            }
            const VariableDescription& description = *answer.variableDescription;
            // With collected numbers 5, 7, 5, variable 5 is added to the window twice, 7 once and
            // 9 not at all.
            int shown = 0;
            for (int number : serviceVariableNumbers)
                shown += number == description.variable ? 1 : 0;
            onWindow([&](IdentificationView& view) {
                for (int i = 0; i < shown; ++i)
                    view.addVariable(description, true);
                view.stepProgress(int(40u / unsigned(total)));
            });
            // Kept even when shown is 0: applySelection takes this whole list, and the channel
            // adds the variables missing from the collected numbers as hidden.
            serviceVariables.push_back(description);
        }
    });
}

// ---- control state, read probe, pump-control mode ----

void Identification::queryStatus()
{
    runStep(StepError::fails, [this] {
        const GAnswer answer = CommandInterpreter::parseAnswerG(exchange(CommandInterpreter::buildCommandG(address)));
        // The status must carry exactly three values, none of them empty; otherwise the run fails,
        // with or without a listing.
        bool complete = answer.values.size() == 3;
        for (const auto& value : answer.values)
            complete = complete && value.has_value();
        if (!fromDevice(answer.address, answer.code, address, QStringLiteral("G")) || !complete) {
            failed = true;
            return;
        }
        // On a device with a listing the query is just a check. Without one it supplies the group
        // that execute left out of its loop over the value groups.
        if (!listingDevice) {
            commandGroups.push_back(QStringLiteral("G"));
            const QStringList names{language->getText(450), language->getText(451), language->getText(452)};
            onWindow([&](IdentificationView& view) {
                for (const QString& name : names)
                    view.addFixedSeries(name);
            });
        }
    });
}

// Tries the read command on a single variable. Success puts the device state at the head of the
// list to verify and lowers the window's selection limit by one; no answer leaves both alone and
// the run goes on.
void Identification::probeReadCommand()
{
    runStep(StepError::ignored, [this] {
        // The channel decodes the answer with this list, so it is in place before the request goes out.
        setReadList({devicevar::deviceState});
        const QString request = interpreter->buildCommandT(address, {devicevar::deviceState});
        DataAnswer answer;
        interpreter->parseAnswer(exchange(request), answer);
        if (fromDevice(answer.address, answer.code, address, QStringLiteral("T")) && answer.values.size() == 1
            && answer.values.front())
            readCommandSupported = true;
    });
}

void Identification::queryPumpControlMode()
{
    runStep(StepError::ignored, [this] {
        // Replaces the probe's list, in the same order as the numbers in the request below.
        setReadList({devicevar::pumpControlModes, devicevar::pumpControlPresent});
        const QString request =
            interpreter->buildCommandT(address, {devicevar::pumpControlModes, devicevar::pumpControlPresent});
        DataAnswer answer;
        interpreter->parseAnswer(exchange(request), answer);
        // Just the first value is used, so an answer that lacks the second is still accepted.
        if (!fromDevice(answer.address, answer.code, address, QStringLiteral("T")) || answer.values.empty())
            return;
        const std::optional<int> modes = truncated(answer.values.front());
        if (!modes)
            return;
        onWindow([&](IdentificationView& view) {
            // Bit 0 stands for mode 1: a value of 5 has bits 0 and 2 set and reports modes 1 and
            // 3.
            for (int bit = 0; bit < 3; ++bit) {
                if (*modes & (1 << bit))
                    view.setPumpControlMode(bit + 1);
            }
        });
    });
}

// ---- the user's choice and its verification ----

void Identification::applySelection()
{
    exponents.clear();
    formats.clear();
    if (!interpreter)
        return;
    std::vector<VariableDescription> source;
    if (serviceMode)
        source = serviceVariables;
    else
        onWindow([&](IdentificationView& view) { source = view.getSelection(); });
    // Read while the window is still open. If it has already been freed, onWindow does nothing and
    // the selection is empty.
    chosenVariables = source;
    for (const VariableDescription& variable : chosenVariables) {
        // Keyed by variable number: a variable listed twice has one entry here but keeps both
        // places in chosenVariables.
        exponents[variable.variable] = variable.exponent;
        formats[variable.variable] = {variable.format, variable.width};
    }
    // Has to be done before verifySelection and the 'Y' query, whose answers this interpreter
    // parses.
    interpreter->setExponents(exponents);
    interpreter->setFormats(formats);
}

// Sends the chosen numbers to the device and accepts them only if it echoes the same list. The
// device state goes first, the order the channel later assumes for 'Y' answers.
void Identification::verifySelection()
{
    runStep(StepError::fails, [this] {
        std::vector<int> list;
        if (readCommandSupported)
            list.push_back(devicevar::deviceState);
        for (const VariableDescription& variable : chosenVariables)
            list.push_back(variable.variable);
        const QString request = interpreter->buildCommandX(address, list);
        // Nothing to verify, or more than one request can carry: the channel would record nothing.
        if (request.isEmpty()) {
            failed = true;
            return;
        }
        // Handed over before the exchange, so the request is remembered even if its verification
        // fails.
        if (rememberLastCommand)
            rememberLastCommand(request);
        DataAnswer answer;
        interpreter->parseAnswer(exchange(request), answer);
        // Without a matching echo the device will refuse every 'Y'.
        if (!fromDevice(answer.address, answer.code, address, QStringLiteral("X"))
            || answer.values.size() != list.size()) {
            failed = true;
            return;
        }
        // Compared place by place: for a list of 5, 12 an echo of 12, 5 fails. The order matters
        // because 'Y' answers carry values without their variable numbers being checked.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& value = answer.values[i];
            if (!value || !nearlyEqual(*value, double(list[i]))) {
                failed = true;
                return;
            }
        }
        commandGroups.push_back(QStringLiteral("X"));
        // Set only after the whole echo matched. On an early return it keeps the 0 from
        // openWindow, and the channel then leaves its recorded count unchanged.
        verifiedCount = int(list.size());
    });
}
