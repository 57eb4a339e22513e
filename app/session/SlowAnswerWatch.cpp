#include "SlowAnswerWatch.h"

#include <algorithm>
#include <utility>

void SlowAnswerWatch::reset()
{
    const qint64 keptUpMs = keptUpMs_;
    *this = SlowAnswerWatch{};
    keptUpMs_ = keptUpMs;
}

SlowAnswerWatch::Stretch SlowAnswerWatch::byRequests(const Open& open)
{
    return {open.unanswered ? Cause::deviceSilent : Cause::program, open.first, open.last};
}

void SlowAnswerWatch::tellJudged(std::vector<Stretch>& told, std::optional<Cause> cause)
{
    const auto judging = std::find_if(stretches_.begin(), stretches_.end(), [](const Open& o) { return o.judging; });
    if (judging == stretches_.end())
        return;
    if (cause == Cause::slowDevice) {
        // The device's: its rows from the first on, those of any stretch after it among them.
        told.push_back({Cause::slowDevice, judging->first, judging->first});
        stretches_.erase(judging, stretches_.end());
        stretchTold_ = true;
        return;
    }
    // In time: not the device's slowness. Those that ended go by their requests now, an open one when it ends.
    for (auto it = judging; it != stretches_.end();) {
        if (!it->judging) {
            ++it;
        } else if (it->ended) {
            told.push_back(byRequests(*it));
            it = stretches_.erase(it);
        } else {
            it->judging = false;
            ++it;
        }
    }
}

std::vector<SlowAnswerWatch::Stretch> SlowAnswerWatch::polled(const Poll& poll)
{
    std::vector<Stretch> told;
    judging_ = false;
    holeRow_ = false;
    const bool programBusy =
        poll.hole || (poll.lateMs && poll.periodMs > 0 && *poll.lateMs * 100 >= poll.periodMs * latePercentOfPeriod);
    // The tick before came late: it sent its request late, and the row now waits for that one.
    const bool askedLate = std::exchange(lastTickBusy_, programBusy);
    if (programBusy)
        lastBusyTickMs_ = poll.atMs;
    // A request left unanswered belongs to the stretch its row is in: the one open, else the next.
    if (poll.unanswered > 0) {
        if (!stretches_.empty() && !stretches_.back().ended)
            stretches_.back().unanswered = true;
        else
            unansweredAhead_ = true;
    }
    const auto tellEnded = [&](bool all) {
        for (auto it = stretches_.begin(); it != stretches_.end();) {
            if (it->ended && (all || !it->judging || ++it->pollsEnded > undecidedPolls)) {
                told.push_back(byRequests(*it));
                it = stretches_.erase(it);
            } else {
                ++it;
            }
        }
    };
    if (poll.silent) {
        // The outage's rows, those before it was told among them: the link tells them. What ended before it
        // goes by its requests. The device has not kept up.
        if (!stretches_.empty() && !stretches_.back().ended)
            stretches_.pop_back();
        tellEnded(true);
        unansweredAhead_ = false;
        silent_ = true;
        keptUpFor_ = 0;
        slowInRow_ = 0;
        lastTickMs_.reset();
        return told;
    }
    silent_ = false;
    if (poll.hole) {
        // The program's ticks did not come: neither kept up nor slow, and a slow stretch goes on after. The
        // hole's rows, told with it, end a stretch before them; the row this tick takes is the hole's too.
        if (!stretches_.empty())
            stretches_.back().ended = true;
        holeRow_ = true;
        tellEnded(false);
        lastTickMs_.reset();
        return told;
    }
    // An answer whose request may have gone out before the program was last found busy may have waited for
    // the program (a request is noted before the link writes it): its time shows nothing of the device.
    const bool judged = poll.slowestAnswerMs && !programBusy
        && !(lastBusyTickMs_ && *lastBusyTickMs_ > poll.atMs - *poll.slowestAnswerMs - poll.periodMs);
    const qint64 slowOverMs = poll.periodMs + poll.periodMs * measurePercentOfPeriod / 100;
    if (judged && *poll.slowestAnswerMs > slowOverMs) {
        // The device answered, later than the rate asks: it is slow, not gone. One answer a little late may be
        // the machine's moment (the request's write, the answer's reading); two in a row are the device.
        keptUpFor_ = 0;
        ++slowInRow_;
        if (slowInRow_ >= slowAnswersShowing)
            tellJudged(told, Cause::slowDevice);
    } else if (judged) {
        slowInRow_ = 0;
        tellJudged(told, std::nullopt);
        if (lastTickMs_)
            keptUpFor_ += poll.atMs - *lastTickMs_;
        if (stretchTold_ && keptUpFor_ >= keptUpMs_)
            stretchTold_ = false;
    }
    tellEnded(false);
    // Only a tick that found the device's answers in time counts the time since it as kept up: a device that
    // says nothing has not kept up, nor has it been slow yet.
    lastTickMs_ = judged ? std::optional<qint64>(poll.atMs) : std::nullopt;
    judging_ = !askedLate;
    return told;
}

void SlowAnswerWatch::rowTaken(double time, bool empty)
{
    const bool holeRow = std::exchange(holeRow_, false);
    if (!empty) {
        if (!stretches_.empty())
            stretches_.back().ended = true;
        // A request left unanswered before a row with values cost no row.
        unansweredAhead_ = false;
        return;
    }
    // The hole's, the outage's and a told slow stretch's rows are told with them.
    if (holeRow || silent_ || stretchTold_)
        return;
    const bool unanswered = std::exchange(unansweredAhead_, false);
    if (stretches_.empty() || stretches_.back().ended) {
        stretches_.push_back({time, time, false, judging_, unanswered, 0});
        return;
    }
    Open& open = stretches_.back();
    open.last = time;
    open.unanswered = open.unanswered || unanswered;
}
