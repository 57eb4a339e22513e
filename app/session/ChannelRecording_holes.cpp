// The hole of a late tick: its rows written in blocks between the event loop's other work, and its
// lines in the event report and in the record file's protocol.

#include "ChannelRecording.h"

#include "Clock.h"

#include <algorithm>
#include <utility>

namespace {

// A block of a hole's rows: long enough to cost little beside its rows, short enough that the
// other windows' ticks keep their time (even in a slow build).
constexpr qint64 holeBlockMs = 8;
// A hole's row waits for the answer to a request sent before its time: looked at this often (a pass of
// the polling thread bounds the wait).
constexpr int holeWaitMs = 5;

} // namespace

void ChannelRecording::writeHoleBlock()
{
    if (!lateTick_)
        return;
    const TickScope scope(host_);
    // The channel went meanwhile: no tick goes on without it.
    if (!session_.channel()) {
        endHole();
        return;
    }
    emit holeBlockBegins();
    const bool written = holeRows_.write([this](double time, const std::vector<double>& values) {
        emitRow(time - timeBase_, values);
    }, holeBlockMs);
    emit holeBlockEnds();
    if (!written) {
        // More to come: the block's time ran out, the next row waits for the answer to a request sent
        // before its time or for a hole begun before it (waiting(): looked at again shortly), or the rows
        // due by the block's reading are written and the next block reads the clock and the link again
        // for the ticks due meanwhile.
        // Held meanwhile (a save that renewed the chart): the block after it comes when the ticks go on.
        if (scheduled_)
            holeTimer_.start(holeRows_.waiting() ? holeWaitMs : 0);
        return;
    }
    TickStart start = *std::exchange(lateTick_, std::nullopt);
    // The tick's steps run at the reading that found no tick due any more: its own row is the hole's last.
    start.at = holeRows_.reading();
    runStepsAfterHole(start, holeRows_.finish());
    endTick();
}

void ChannelRecording::endHole()
{
    if (!lateTick_)
        return;
    const TickScope scope(host_);
    lateTick_.reset();
    holeTimer_.stop();
    HoleRows::Book hole = holeRows_.finish();
    hole.held = hole.held || std::exchange(heldTicks_, false);
    tellHole(hole);
    stepsSinceMs_ = platform::clockElapsedMs();
    // No later row comes: what waits for one stands at the last.
    if (lastRowTime_) {
        for (const WaitingEntry& entry : std::exchange(entriesWithoutRow_, {}))
            files_.addProtocolEntry(*lastRowTime_, entry.text);
    }
    endTick();
}

void ChannelRecording::fileHoleSoFar()
{
    if (!lateTick_)
        return;
    fileHoleLines(holeRows_.book(), holeRows_.book().held || heldTicks_);
}

void ChannelRecording::fileHoleLines(const HoleRows::Book& hole, bool held)
{
    std::vector<std::pair<double, QString>> filed;
    for (const HoleRows::Book::Stretch& stretch : hole.emptyStretches) {
        const double at = stretch.first - timeBase_;
        const QString text = session_.holeText(stretch.first, stretch.last, held || stretch.held);
        const auto before = std::find_if(filedHoleLines_.begin(), filedHoleLines_.end(),
                                         [at](const auto& line) { return line.first == at; });
        if (before != filedHoleLines_.end())
            files_.replaceProtocolEntry(at, before->second, text);
        else
            files_.addProtocolEntry(at, text);
        filed.emplace_back(at, text);
    }
    filedHoleLines_ = std::move(filed);
}

void ChannelRecording::tellHole(const HoleRows::Book& hole)
{
    for (const HoleRows::Book::Stretch& stretch : hole.emptyStretches)
        ownEventLines_ << session_.reportMissedTicks(stretch.first, stretch.last, hole.held || stretch.held).eventLine;
    fileHoleLines(hole, hole.held);
    filedHoleLines_.clear();
}
