#include "SlowAnswerWatch.h"

#include <utility>

void SlowAnswerWatch::reset()
{
    const qint64 keptUpMs = keptUpMs_;
    *this = SlowAnswerWatch{};
    keptUpMs_ = keptUpMs;
}

std::optional<double> SlowAnswerWatch::polled(const Poll& poll)
{
    judging_ = false;
    const bool programBusy =
        poll.hole || (poll.lateMs && poll.periodMs > 0 && *poll.lateMs * 100 >= poll.periodMs * latePercentOfPeriod);
    // The tick before came late: it sent its request late, and the row now waits for that one.
    const bool askedLate = std::exchange(lastTickBusy_, programBusy);
    if (programBusy)
        lastBusyTickMs_ = poll.atMs;
    if (poll.silent) {
        // The rows since the first belong to the outage: the link tells them. The device has not kept up.
        firstEmptyRow_.reset();
        keptUpFor_ = 0;
        slowInRow_ = 0;
        lastTickMs_.reset();
        return std::nullopt;
    }
    if (poll.hole) {
        // The program's ticks did not come: neither kept up nor slow, and the stretch goes on after.
        lastTickMs_.reset();
        return std::nullopt;
    }
    std::optional<double> show;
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
        if (firstEmptyRow_ && slowInRow_ >= slowAnswersShowing) {
            show = std::exchange(firstEmptyRow_, std::nullopt);
            stretchTold_ = true;
        }
    } else if (judged) {
        // In time: the rows it left without values waited for a request the program sent late.
        slowInRow_ = 0;
        firstEmptyRow_.reset();
        if (lastTickMs_)
            keptUpFor_ += poll.atMs - *lastTickMs_;
        if (stretchTold_ && keptUpFor_ >= keptUpMs_)
            stretchTold_ = false;
    }
    // Only a tick that found the device's answers in time counts the time since it as kept up: a device that
    // says nothing has not kept up, nor has it been slow yet.
    lastTickMs_ = judged ? std::optional<qint64>(poll.atMs) : std::nullopt;
    judging_ = !askedLate;
    return show;
}

void SlowAnswerWatch::rowTaken(double time, bool empty)
{
    // The stretch's first row stands for it; the rows after it are the same stretch's.
    if (empty && judging_ && !stretchTold_ && !firstEmptyRow_)
        firstEmptyRow_ = time;
}
