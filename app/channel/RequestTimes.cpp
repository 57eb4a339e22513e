#include "RequestTimes.h"

#include <Clock.h>
#include <MonotonicClock.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

QChar RequestTimes::letterOf(const QString& frame)
{
    if (frame.size() < 5 || frame.at(0) != QLatin1Char('[')
        || (frame.at(1) != QLatin1Char('M') && frame.at(1) != QLatin1Char('S')))
        return {};
    return frame.at(4);
}

bool RequestTimes::isAnswer(const QString& text)
{
    // As the channel judges it, without the CR a TCP/IP link takes off.
    return text.size() >= 6 && text.startsWith(QLatin1String("[S"));
}

RequestTimes::RequestTimes()
    : clocks_{&platform::monotonicMs, &platform::runMs, &platform::clockElapsedMs}
{
    platform::keepRunClockLooked();
}

RequestTimes::RequestTimes(Clocks clocks)
    : clocks_(std::move(clocks))
{
}

quint64 RequestTimes::sending(const QString& frame, qint64* elapsedMs)
{
    Request request;
    request.monotonicMs = clocks_.monotonicMs();
    request.runMs = clocks_.runMs();
    request.elapsedMs = clocks_.elapsedMs();
    if (elapsedMs)
        *elapsedMs = request.elapsedMs;
    request.letter = letterOf(frame);
    const std::lock_guard lock(mutex_);
    request.number = nextNumber_++;
    request.closes = closes_;
    requests_.push_back(request);
    if (requests_.size() > keptRequests)
        requests_.pop_front();
    return request.number;
}

bool RequestTimes::returned(quint64 number, const QStringList& answers)
{
    const qint64 arrivedMs = clocks_.elapsedMs();
    const Arrival arrival{clocks_.runMs(), clocks_.monotonicMs()};
    const std::lock_guard lock(mutex_);
    const std::optional<std::size_t> index = indexOf(number);
    if (!index)
        return false;
    // A close since the send: the link drops these answers.
    if (requests_[*index].closes != closes_)
        return false;
    int skip = requests_[*index].reportedEarly;
    bool own = false;
    for (const QString& answer : answers) {
        if (skip > 0) {
            --skip;
            continue;
        }
        // Judged as it came, so that the sender knows at once whether its own request was answered.
        std::size_t taken = *index;
        bool certain = true;
        const qint64 requestMs = take(*index, answer, arrival, &taken, &certain);
        own = own || (isAnswer(answer) && taken == *index);
        returned_.push_back({answer, arrivedMs, requestMs, certain});
        if (returned_.size() > keptReturned)
            returned_.pop_front();
    }
    return own;
}

void RequestTimes::closed()
{
    const std::lock_guard lock(mutex_);
    ++closes_;
    returned_.clear();
}

std::optional<qint64> RequestTimes::readAnswer(const QString& answer, qint64 writtenAgoMs, bool* endsLatest, bool* certain)
{
    // The link measures from its write to its reading on the same monotonic clock, and calls back at once;
    // its write came after the sender noted the request.
    const Arrival arrival{clocks_.runMs(), clocks_.monotonicMs()};
    const qint64 writtenAt = arrival.monotonicMs - std::max<qint64>(0, writtenAgoMs);
    const std::lock_guard lock(mutex_);
    for (std::size_t i = requests_.size(); i-- > 0;) {
        if (requests_[i].monotonicMs <= writtenAt) {
            std::size_t taken = i;
            const qint64 requestMs = take(i, answer, arrival, &taken, certain);
            if (endsLatest)
                *endsLatest = taken + 1 == requests_.size();
            return requestMs;
        }
    }
    if (endsLatest)
        *endsLatest = true;
    if (certain)
        *certain = true;
    return std::nullopt;
}

std::optional<qint64> RequestTimes::returnedAnswer(const QString& answer, qint64* arrivedMs, bool* certain)
{
    if (certain)
        *certain = true;
    if (arrivedMs)
        *arrivedMs = clocks_.elapsedMs();
    const Arrival arrival{clocks_.runMs(), clocks_.monotonicMs()};
    const std::lock_guard lock(mutex_);
    // Earlier ones that do not match were dropped by the link (a close).
    while (!returned_.empty()) {
        const Returned next = std::move(returned_.front());
        returned_.pop_front();
        if (next.text != answer)
            continue;
        if (arrivedMs)
            *arrivedMs = next.arrivedMs;
        if (certain)
            *certain = next.certain;
        return next.requestMs;
    }
    // Reported before its sender got back from the link: the answer to the last request sent.
    if (requests_.empty())
        return std::nullopt;
    ++requests_.back().reportedEarly;
    return take(requests_.size() - 1, answer, arrival, nullptr, certain);
}

std::optional<std::size_t> RequestTimes::indexOf(quint64 number) const
{
    if (requests_.empty() || number < requests_.front().number || number > requests_.back().number)
        return std::nullopt;
    return std::size_t(number - requests_.front().number);
}

void RequestTimes::passEnded(quint64 number, bool answered, int silentBefore)
{
    const std::lock_guard lock(mutex_);
    if (const std::optional<std::size_t> index = indexOf(number)) {
        Request& request = requests_[*index];
        // A device silent for longer answers nothing it was asked meanwhile.
        request.givenUp = !answered && silentBefore < 2 && !request.done;
        request.afterSilence = silentBefore > 0;
    }
}

std::optional<qint64> RequestTimes::recentAnswerMs() const
{
    const std::lock_guard lock(mutex_);
    return longestRecentLocked();
}

std::optional<qint64> RequestTimes::quietUntilRunMs() const
{
    const std::lock_guard lock(mutex_);
    return quietUntilRunMs_;
}

std::optional<qint64> RequestTimes::lastArrivalRunMs() const
{
    const std::lock_guard lock(mutex_);
    return lastArrivalRunMs_;
}

std::optional<qint64> RequestTimes::longestRecentLocked() const
{
    if (answerTimes_.empty())
        return std::nullopt;
    return *std::max_element(answerTimes_.begin(), answerTimes_.end());
}

std::size_t RequestTimes::morePlausible(std::size_t older, std::size_t newer, QChar letter, Arrival arrival) const
{
    // An answer of one's letter only is that one's.
    if (!letter.isNull() && (requests_[older].letter == letter) != (requests_[newer].letter == letter))
        return requests_[older].letter == letter ? older : newer;
    const std::optional<qint64> recentMs = longestRecentLocked();
    if (!recentMs)
        return older;
    // The device's time for a request lies between the time the program ran since its send and the time
    // that passed (a hold of the program between them may have held the device too, or not). A device answers a
    // little faster than its longest recent time at most, and may grow a half slower.
    const auto offBy = [&](const Request& request) {
        const qint64 shortest = arrival.runMs - request.runMs;
        const qint64 longest = std::max(shortest, arrival.monotonicMs - request.monotonicMs);
        if (longest < *recentMs)
            return std::pair{*recentMs - longest, *recentMs / 4 + answerSlackMs / 2};
        if (shortest > *recentMs)
            return std::pair{shortest - *recentMs, *recentMs / 2 + answerSlackMs};
        return std::pair{qint64(0), qint64(0)};
    };
    const auto [olderOff, olderSlack] = offBy(requests_[older]);
    const auto [newerOff, newerSlack] = offBy(requests_[newer]);
    const bool olderFits = olderOff <= olderSlack;
    const bool newerFits = newerOff <= newerSlack;
    if (olderFits != newerFits)
        return olderFits ? older : newer;
    if (!olderFits)
        return older;
    return newerOff < olderOff ? newer : older;
}

qint64 RequestTimes::take(std::size_t index, const QString& text, Arrival arrival, std::size_t* takenIndex, bool* certain)
{
    if (certain)
        *certain = true;
    const QChar letter = letterOf(text);
    // The request before the last one out is a candidate only while a late answer of it may still come.
    std::optional<std::size_t> older;
    if (index > 0) {
        const Request& before = requests_[index - 1];
        if (before.givenUp && !before.done && before.closes == requests_[index].closes)
            older = index - 1;
    }
    // Echoes and stray text end no request and tell nothing of the device.
    if (takenIndex)
        *takenIndex = index;
    if (!isAnswer(text))
        return requests_[index].elapsedMs;
    std::size_t taken = index;
    if (older) {
        taken = requests_[index].done ? *older : morePlausible(*older, index, letter, arrival);
        if (!requests_[index].done && certain)
            *certain = false;
        // A request the device was asked while it had left the one before unanswered is most likely not what it
        // answers so late: no quiet for it (the device is back, and the ticks' requests with it).
        if (!requests_[index].done && taken == index && !requests_[*older].afterSilence) {
            // The older request may have been lost, or the device grew slower and this was its answer: the next
            // request waits until the open one's own answer would have come too, so that the two cannot meet.
            const qint64 olderMs = arrival.runMs - requests_[*older].runMs;
            quietUntilRunMs_ = arrival.runMs + olderMs + answerSlackMs;
            quietFor_ = requests_[index].number;
        }
    } else if (requests_[index].done) {
        // A second answer to one request: the one before it was its older neighbour's, late. It tells the
        // device's time (no request is written while one may still come, so it is this one's).
        if (quietFor_ == requests_[index].number && quietUntilRunMs_ && arrival.runMs <= *quietUntilRunMs_) {
            const qint64 beganRunMs = std::max(requests_[index].runMs, lastArrivalRunMs_.value_or(requests_[index].runMs));
            answerTimes_.push_back(std::max<qint64>(0, arrival.runMs - beganRunMs));
            if (answerTimes_.size() > keptAnswerTimes)
                answerTimes_.pop_front();
            lastArrivalRunMs_ = arrival.runMs;
            quietUntilRunMs_.reset();
        }
        return requests_[index].elapsedMs;
    }
    if (takenIndex)
        *takenIndex = taken;
    Request& request = requests_[taken];
    request.done = true;
    request.givenUp = false;
    // An in-order device began a request written while it still answered the one before only once it had.
    const qint64 beganRunMs = std::max(request.runMs, lastArrivalRunMs_.value_or(request.runMs));
    lastArrivalRunMs_ = arrival.runMs;
    answerTimes_.push_back(std::max<qint64>(0, arrival.runMs - beganRunMs));
    if (answerTimes_.size() > keptAnswerTimes)
        answerTimes_.pop_front();
    return request.elapsedMs;
}
