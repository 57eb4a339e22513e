#include "HoleRows.h"

#include "HoleWriters.h"
#include "RecordingSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Rows between two looks at the clock: a small part of a block even in a slow build.
constexpr int rowsPerLook = 32;

} // namespace

void HoleRows::Book::addEmptyRow(double time, bool heldRow)
{
    ++rows;
    if (!inStretch_ || emptyStretches.back().held != heldRow)
        emptyStretches.push_back({time, time, heldRow});
    emptyStretches.back().last = time;
    inStretch_ = true;
}

void HoleRows::Book::addReadRow()
{
    ++rows;
    inStretch_ = false;
}

HoleRows::HoleRows(RecordingSession& session)
    : session_(session)
    , writers_(HoleWriters::ofApplication())
{
}

HoleRows::~HoleRows()
{
    finish();
}

bool HoleRows::begin(qint64 due, qint64 periodMs, const RecordingSession::ClockReading& at)
{
    finish();
    // The gaps take the shape of the tick's row; a tick that records none records no gaps either.
    const std::optional<std::vector<double>> shape = session_.tickValues();
    if (due <= 0 || !shape || shape->empty())
        return false;
    gaps_.assign(shape->size(), std::numeric_limits<double>::quiet_NaN());
    periodMs_ = periodMs;
    due_ = due;
    at_ = at;
    firstWritten_ = false;
    waiting_ = false;
    heldSpans_.clear();
    writing_ = true;
    if (writers_)
        writers_->begin(this);
    return true;
}

bool HoleRows::write(const Sink& sink, qint64 budgetMs)
{
    if (!writing_)
        return true;
    waiting_ = false;
    if (writers_)
        writers_->setWaiting(this, false);
    // The clock first, then whether a request is still open, then what the link holds: a request sent
    // after this reading comes after every row this block writes, and one answered between the look and
    // the take has its answer taken here, never after its row was cut.
    const RecordingSession::ClockReading now = RecordingSession::ClockReading::now();
    // A tick that fell due since the last one that asked asks now (the session's asks keep which did).
    session_.askDevice(now.elapsedMs);
    const std::optional<qint64> openSinceMs = session_.openRequestSentMs();
    // What came since the last block, once: a look at a serial port for every row would cost more
    // than the row.
    session_.takeLinkAnswers();
    if (due_ == 0) {
        // The ticks that fell due while the rows were written are rows of the same hole.
        at_ = now;
        due_ = session_.dueTicks(at_.elapsedMs, periodMs_);
        if (due_ == 0)
            return true;
    }
    // What the ticks asked meanwhile waits in the book for the rows that may take it, however long the
    // writing takes: the rows still to be written bound it.
    session_.keepReadingsForRows(session_.missedTicks(now.elapsedMs, periodMs_));
    if (rowsHeld_) {
        waitForRow();
        return false;
    }
    // A hole begun before this one writes its rows first; this one's asks go on meanwhile.
    if (writers_ && !writers_->hasTurn(this)) {
        waiting_ = true;
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(budgetMs);
    for (int n = 1; due_ > 0; ++n) {
        // The tick due next was asked before it came: its row waits for that answer.
        if (openSinceMs && *openSinceMs < session_.nextTickDueMs()) {
            waitForRow();
            return false;
        }
        writeRow(sink);
        --due_;
        if (n % rowsPerLook == 0 && Clock::now() >= until)
            return false;
    }
    // Ticks may have fallen due meanwhile: the next block reads the clock, and the link, again.
    return false;
}

void HoleRows::writeRow(const Sink& sink)
{
    // Each at the time its tick was due, by the row clock.
    const double time = session_.gapRowTime(periodMs_);
    const qint64 dueMs = session_.lastRowElapsedMs();
    // A row holds what was answered to the requests sent before its time and is in no row yet, as
    // its tick would have had it: the answers to a request sent before the hole are written before
    // it, never after. After the first row only a request sent since then can give one (a look,
    // not a take, for each of the others).
    std::optional<std::vector<double>> read;
    if (!firstWritten_ || session_.holdsReadingBefore(dueMs))
        read = session_.valuesRequestedBefore(dueMs);
    firstWritten_ = true;
    const bool taken = read && read->size() == gaps_.size();
    const std::vector<double>& values = taken ? *read : gaps_;
    sink(time, values);
    if (std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) {
        const bool held = std::any_of(heldSpans_.begin(), heldSpans_.end(),
                                      [dueMs](const auto& span) { return span.first < dueMs && dueMs <= span.second; });
        book_.addEmptyRow(time, held);
    } else {
        book_.addReadRow();
    }
}

void HoleRows::waitForRow()
{
    waiting_ = true;
    if (writers_)
        writers_->setWaiting(this, true);
}

void HoleRows::ticksHeld(bool held)
{
    if (writing_ && writers_)
        writers_->setWaiting(this, held);
}

void HoleRows::heldBetween(qint64 fromMs, qint64 toMs)
{
    if (writing_ && toMs > fromMs)
        heldSpans_.emplace_back(fromMs, toMs);
}

HoleRows::Book HoleRows::finish()
{
    if (writing_ && writers_)
        writers_->end(this);
    if (writing_)
        session_.keepReadingsForRows(0);
    writing_ = false;
    waiting_ = false;
    due_ = 0;
    return std::exchange(book_, Book{});
}
