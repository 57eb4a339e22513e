#include "RequestTimes.h"

#include <Clock.h>
#include <MonotonicClock.h>

#include <algorithm>

QChar RequestTimes::letterOf(const QString& frame)
{
    if (frame.size() < 5 || frame.at(0) != QLatin1Char('[')
        || (frame.at(1) != QLatin1Char('M') && frame.at(1) != QLatin1Char('S')))
        return {};
    return frame.at(4);
}

RequestTimes::RequestTimes()
{
    platform::keepRunClockLooked();
}

quint64 RequestTimes::sending(const QString& frame, qint64* elapsedMs)
{
    Request request;
    request.monotonicMs = platform::monotonicMs();
    request.runMs = platform::runMs();
    request.elapsedMs = platform::clockElapsedMs();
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

void RequestTimes::returned(quint64 number, const QStringList& answers)
{
    const qint64 arrivedMs = platform::clockElapsedMs();
    const std::lock_guard lock(mutex_);
    const std::optional<std::size_t> index = indexOf(number);
    if (!index)
        return;
    Request& request = requests_[*index];
    // A close since the send: the link drops these answers.
    if (request.closes != closes_)
        return;
    int skip = request.reportedEarly;
    for (const QString& answer : answers) {
        if (skip > 0) {
            --skip;
            continue;
        }
        returned_.push_back({number, answer, arrivedMs});
        if (returned_.size() > keptReturned)
            returned_.pop_front();
    }
}

void RequestTimes::closed()
{
    const std::lock_guard lock(mutex_);
    ++closes_;
    returned_.clear();
}

std::optional<qint64> RequestTimes::readAnswer(const QString& answer, qint64 writtenAgoMs)
{
    // The link measures from its write to its reading on the same monotonic clock, and calls back at once;
    // its write came after the sender noted the request.
    const qint64 writtenAt = platform::monotonicMs() - std::max<qint64>(0, writtenAgoMs);
    const std::lock_guard lock(mutex_);
    for (std::size_t i = requests_.size(); i-- > 0;) {
        if (requests_[i].monotonicMs <= writtenAt)
            return requestTime(i, letterOf(answer));
    }
    return std::nullopt;
}

std::optional<qint64> RequestTimes::returnedAnswer(const QString& answer, qint64* arrivedMs)
{
    if (arrivedMs)
        *arrivedMs = platform::clockElapsedMs();
    const std::lock_guard lock(mutex_);
    // Earlier ones that do not match were dropped by the link (a close).
    while (!returned_.empty()) {
        const Returned next = std::move(returned_.front());
        returned_.pop_front();
        if (next.text != answer)
            continue;
        if (arrivedMs)
            *arrivedMs = next.arrivedMs;
        const std::optional<std::size_t> index = indexOf(next.number);
        if (!index)
            return std::nullopt;
        return requestTime(*index, letterOf(answer));
    }
    // Reported before its sender got back from the link: the answer to the last request sent.
    if (requests_.empty())
        return std::nullopt;
    ++requests_.back().reportedEarly;
    return requestTime(requests_.size() - 1, letterOf(answer));
}

std::optional<qint64> RequestTimes::firstSentSince(qint64 elapsedMs) const
{
    const std::lock_guard lock(mutex_);
    const auto first = std::find_if(requests_.begin(), requests_.end(),
                                    [&](const Request& request) { return request.elapsedMs >= elapsedMs; });
    return first == requests_.end() ? std::nullopt : std::optional<qint64>(first->elapsedMs);
}

std::optional<std::size_t> RequestTimes::indexOf(quint64 number) const
{
    if (requests_.empty() || number < requests_.front().number || number > requests_.back().number)
        return std::nullopt;
    return std::size_t(number - requests_.front().number);
}

void RequestTimes::passEnded(quint64 number, bool answered)
{
    const std::lock_guard lock(mutex_);
    if (const std::optional<std::size_t> index = indexOf(number))
        requests_[*index].pass = answered ? Request::Pass::answered : Request::Pass::givenUp;
}

qint64 RequestTimes::requestTime(std::size_t index, QChar letter)
{
    std::size_t latest = index;
    if (!letter.isNull()) {
        for (std::size_t i = index + 1; i-- > 0;) {
            if (requests_[i].letter == letter) {
                latest = i;
                break;
            }
        }
    }
    // Requests before it, back to the last one an answer took, may be the one this answers: the oldest of its
    // letter that was given up, or whose pass another's late answer ended while its wait still runs, takes it.
    // A close since ends the run (nothing of before it comes), and so does a request answered in its wait.
    const qint64 nowRunMs = platform::runMs();
    std::size_t taken = latest;
    for (std::size_t i = latest; i-- > 0;) {
        const Request& earlier = requests_[i];
        if (earlier.closes != requests_[latest].closes || earlier.taken)
            break;
        const bool waiting = nowRunMs - earlier.runMs <= answerWaitMs;
        if (earlier.pass == Request::Pass::answered && !waiting)
            break;
        if (earlier.pass != Request::Pass::open && (letter.isNull() || earlier.letter == letter))
            taken = i;
    }
    requests_[taken].taken = true;
    return requests_[taken].elapsedMs;
}
