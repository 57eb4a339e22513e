// Answer handling: every answer of the channel's device takes effect here, on the user-interface thread.

#include "classChannelInterface.h"

#include "AnswerText.h"
#include "Classtransceiver.h"
#include "DeviceVariables.h"
#include "ValueGroups.h"

#include <Clock.h>
#include <Cp1252.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

static_assert(valuegroups::slotCount == ChannelInterface::latestValueCount);

namespace {

// Truncation toward zero that stays defined for any value a decoder can produce.
qint64 truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(value);
    if (t >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (t <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(t);
}

int truncatedInt(double value)
{
    const qint64 t = truncated(value);
    return int(std::clamp<qint64>(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The values of a fixed-field answer, when it carries exactly count readable ones.
std::optional<std::vector<double>> wholeAnswer(const DataAnswer& answer, std::size_t count)
{
    if (answer.values.size() != count)
        return std::nullopt;
    std::vector<double> values;
    values.reserve(count);
    for (const auto& value : answer.values) {
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

} // namespace

void ChannelInterface::handleAnswer(QByteArray answer, unsigned n)
{
    const QString text = platform::fromCp1252(answer);
    const qint64 nowMs = platform::clockElapsedMs();
    endsOpenRequest = true;
    answerTimeCertain = true;
    handleAnswerText(text, n, answertext::frameIntact(text), nowMs, nowMs);
}

qint64 ChannelInterface::requestTimeOf(const QString& answer, qint64 writtenAgoMs, qint64& arrivedMs)
{
    // The links call back as they read, on this thread; a returned answer came when its sender got it.
    arrivedMs = platform::clockElapsedMs();
    std::optional<qint64> requestedMs;
    endsOpenRequest = true;
    answerTimeCertain = true;
    if (transceiver) {
        RequestTimes& times = transceiver->requestTimes();
        requestedMs = answerReadBySender ? times.returnedAnswer(answer, &arrivedMs, &answerTimeCertain)
                                         : times.readAnswer(answer, writtenAgoMs, &endsOpenRequest, &answerTimeCertain);
    }
    // No request of this channel went out before it: it counts from now.
    return requestedMs.value_or(platform::clockElapsedMs());
}

void ChannelInterface::handleAnswerText(const QString& text, unsigned n, bool intact, qint64 requestedMs,
                                        qint64 arrivedMs)
{
    // Request echoes ("[M") and stray text are no answers.
    if (!Transceiver::isAnswerFrame(platform::toCp1252(text)))
        return;
    bool valid = false;
    try {
        valid = intact;
        if (valid) {
            switch (text.at(4).unicode()) {
            case 'V':
                handleDeviceDescription(text, n);
                break;
            case 'G':
                handleControlState(text, requestedMs);
                break;
            default:
                handleGenericAnswer(text, n, requestedMs);
                break;
            }
        }
    } catch (const std::exception&) {
        // A failing lock or allocation leaves the values as they were; the answer still came.
    }
    // Junk in an answer's shape ends its request like an answer, but is no word of the device.
    (valid ? news.answered : news.faulty) = true;
    noteAnswerTime(valid, requestedMs, arrivedMs);
    finishAnswer();
}

void ChannelInterface::noteAnswerTime(bool valid, qint64 requestedMs, qint64 arrivedMs)
{
    // One request is open at a time: the answer's own request tells the device's time exactly.
    if (!valid)
        return;
    heardMs_ = std::max(arrivedMs, heardMs_.value_or(arrivedMs));
    if (transceiver) {
        const int unanswered = transceiver->unansweredPasses();
        if (unanswered > std::exchange(unansweredAtAnswer_, unanswered))
            news.backFromSilence = true;
    }
    // Where two requests could meet, the answer's time says nothing sure of the device.
    if (!answerTimeCertain)
        return;
    const qint64 deviceMs = std::max<qint64>(0, arrivedMs - requestedMs);
    news.slowestMs = std::max(deviceMs, news.slowestMs.value_or(deviceMs));
}

void ChannelInterface::finishAnswer()
{
    timeoutFlag = false;
    silentSinceMs_ = -1;
    // The Transceiver read this answer itself and set its flag then; by now the flag may be the next request's.
    // A late answer of a request given up leaves the one open now open.
    if (answerReadBySender || !endsOpenRequest)
        return;
    // Also inside the link's call: every link lets a request sent meanwhile wait until it is ready again.
    if (transceiver)
        transceiver->setAnswerReceived(true);
}

void ChannelInterface::handleDeviceDescription(const QString& text, unsigned n)
{
    const VAnswer v = CommandInterpreter::parseAnswerV(text);
    if (v.deviceName && !v.deviceName->isEmpty())
        deviceName = platform::toCp1252(*v.deviceName);
    else
        deviceName = platform::toCp1252(owner->unknownDeviceText());

    const bool serial = interfaceType == 0 || interfaceType == 1;
    QString portText;
    if (serial) {
        QByteArray p = platform::toCp1252(port);
        if (p.size() <= 3)
            p.append(' ');
        else
            p.insert(3, ' ');
        portText = platform::fromCp1252(p);
    }

    owner->setIdentifiedDevice(deviceName, int(n));

    if (serial) {
        const QString upper = platform::fromCp1252(deviceName).toUpper();
        if (upper.contains(QLatin1String("POLY")) && upper.contains(QLatin1String("CP")))
            deviceName.append(" (MX52V)");
    }

    const QString name = platform::fromCp1252(deviceName);
    QString caption;
    switch (interfaceType) {
    case 0:
        owner->setConnectionText(portText);
        caption = name + QStringLiteral(" / ") + portText;
        break;
    case 1: {
        const QString connection = portText + QStringLiteral(" / CLIENT ") + QString::number(address);
        owner->setConnectionText(connection);
        caption = name + QStringLiteral(" / ") + connection;
        break;
    }
    case 2:
        owner->setConnectionText(host);
        caption = name + QStringLiteral(" / ") + host;
        break;
    default:
        break;
    }
    if (caption.isEmpty())
        return;
    owner->addChartTitle(caption);
    owner->appendConnectionLine(caption);
    owner->appendInfoLine(owner->deviceInterfaceLabel());
    owner->appendInfoLine(caption);
}

void ChannelInterface::handleControlState(const QString& text, qint64 requestedMs)
{
    const GAnswer g = CommandInterpreter::parseAnswerG(text);
    if (g.code != QLatin1String("G") || g.values.size() != 3)
        return;
    for (const auto& value : g.values) {
        if (!value)
            return;
    }
    const std::span<const int> gSlots = valuegroups::find(QStringLiteral("G"))->fieldSlots;
    for (std::size_t i = 0; i < gSlots.size(); ++i) {
        latestValues[std::size_t(gSlots[i])] = *g.values[i];
        news.latest[std::size_t(gSlots[i])] = true;
        freshness.answered(std::size_t(gSlots[i]), *g.values[i], requestedMs);
    }
    owner->setDeviceControlState(platform::toCp1252(g.controlState));
}

void ChannelInterface::handleGenericAnswer(const QString& text, unsigned, qint64 requestedMs)
{
    DataAnswer answer;
    interpreter->parseAnswer(text, answer);
    const QString& code = answer.code;

    const valuegroups::ValueGroup* group = valuegroups::find(code);
    if (group && code != QLatin1String("G")) {
        // A value group's fields go to their slots, all or none.
        if (const auto values = wholeAnswer(answer, group->fieldSlots.size())) {
            std::size_t i = 0;
            for (int slot : group->fieldSlots) {
                const double value = (*values)[i++];
                latestValues[std::size_t(slot)] = value;
                news.latest[std::size_t(slot)] = true;
                freshness.answered(std::size_t(slot), value, requestedMs);
            }
        }
    } else if (code == QLatin1String("L")) {
        if (const auto values = wholeAnswer(answer, 2))
            owner->setSetpointLimits((*values)[0], (*values)[1]);
    } else if (code == QLatin1String("F")) {
        if (const auto values = wholeAnswer(answer, 1)) {
            const auto serialNumber = qint32(quint32(quint64(truncated((*values)[0]))));
            owner->setDeviceSerialNumber(serialNumber);
            serialText = QByteArray::number(serialNumber);
        }
    } else if (code == QLatin1String("X")) {
        if (answer.status == DataAnswer::configurationError) {
            configurationError = true;
        } else {
            std::lock_guard lock(valuesMutex);
            recordedCount = int(answer.values.size());
        }
    } else if (code == QLatin1String("Y")) {
        if (answer.status == DataAnswer::errorAnswer) {
            // A device that lost its recording list (restarted, another unit) gets it again at once, before
            // the next tick's request; once until the fault watch has seen the error.
            if (!errorAnswer.exchange(true))
                resendLastCommand();
            news.recordedFailed = true;
            freshness.recordedFailed();
        } else {
            takeRecordedValues(answer, requestedMs);
        }
    } else if (code == QLatin1String("T")) {
        takeDeviceVariables(answer);
    }
}

void ChannelInterface::takeRecordedValues(const DataAnswer& answer, qint64 requestedMs)
{
    std::lock_guard lock(valuesMutex);
    if (int(answer.values.size()) != recordedCount)
        return;
    recordedValues.clear();
    std::size_t first = 0;
    if (stateKnown && !answer.values.empty()) {
        if (answer.values[0])
            deviceState = truncatedInt(*answer.values[0]);
        first = 1;
    }
    // Every value keeps its position: an absent one is NaN, so no later value slides into the
    // series before it.
    for (std::size_t i = first; i < answer.values.size(); ++i)
        recordedValues.push_back(answer.values[i].value_or(std::numeric_limits<double>::quiet_NaN()));
    news.recorded = true;
    freshness.recordedAnswered(recordedValues, requestedMs);
}

void ChannelInterface::takeDeviceVariables(const DataAnswer& answer)
{
    const std::vector<int> readList = identification ? identification->getReadList() : std::vector<int>{};
    if (answer.values.empty() || readList.size() != answer.values.size())
        return;
    for (std::size_t i = 0; i < readList.size(); ++i) {
        if (!answer.values[i])
            continue;
        const double value = *answer.values[i];
        switch (readList[i]) {
        case devicevar::deviceState: {
            std::lock_guard lock(valuesMutex);
            deviceState = truncatedInt(value);
            stateKnown = true;
            break;
        }
        case devicevar::pumpControlPresent:
            if (value != 0.0)
                owner->setHasPumpControl();
            break;
        case devicevar::pumpControlModes:
            owner->setPumpControlCapabilities(quint16(quint64(truncated(value)) & 0xFFFFu));
            break;
        default:
            break;
        }
    }
}
