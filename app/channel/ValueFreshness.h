#pragma once

// Which of a channel's values a tick's row may hold as read. A value counts as read when its own
// request was answered within the last polling cycle: answered since the last tick, or in the
// running or the last finished cycle while polling goes on. Unprompted answer frames count for
// nothing here (they may keep a link busy, never a value current), and a request that went
// unanswered makes what earlier cycles read stale. Each answer keeps the elapsed time its request
// was sent at (platform::clockElapsedMs()), not the time it was handled: a value requested before a
// hole in the recording is read before it (takeBefore), and a tick that comes late reads only what
// was requested in its own period, never a value from before the hole.
//
// Threads: user-interface thread only (the channel's answers, the tick and the cycle's end all
// arrive there).

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

class ValueFreshness {
public:
    static constexpr std::size_t slotCount = 20;

    struct Reading {
        std::array<bool, slotCount> latest{};
        bool recorded = false;
    };

    // Nothing read yet (a new polling run).
    void reset() { *this = ValueFreshness{}; }

    // An answer replaced a slot's value, or the recorded values (a 'Y' answer). requestedMs: when its
    // request was sent; without it, now.
    void answered(std::size_t slot, qint64 requestedMs);
    void answered(std::size_t slot);
    void recordedAnswered(qint64 requestedMs);
    void recordedAnswered();
    // The device's error answer to the recorded values' request.
    void recordedFailed();
    // A request went unanswered: no earlier cycle's value stays read.
    void lost();
    // The tick arms a cycle; the polling thread went through one.
    void cycleArmed();
    void cycleDone();

    // At a tick, before it arms the next cycle: what its row may hold as read; requestedSinceMs: only
    // answers to requests sent at or after then, from now on.
    Reading takeTick(std::optional<qint64> requestedSinceMs = std::nullopt);
    // At a late tick, before its takeTick: what a tick on time would have read, of the answers to
    // requests sent before requestedBeforeMs. Those, and any answer to a request sent before then
    // that comes later, count no more; later ones stay for the next take.
    Reading takeBefore(qint64 requestedBeforeMs);
    // Whether takeBefore(requestedBeforeMs) would find anything read: an answer not taken yet to a
    // request sent at or after the last cut and before then. Takes nothing.
    bool hasReadingBefore(qint64 requestedBeforeMs) const;

private:
    // The recorded values are marked after the slots.
    static constexpr std::size_t recordedMark = slotCount;
    static constexpr std::size_t markCount = slotCount + 1;
    // More answers for one value between two ticks than this keep only the first and the latest ones.
    static constexpr std::size_t keptAnswers = 64;

    // The request times of the answers one value had in a cycle: the earliest and the latest.
    struct Span {
        bool any = false;
        qint64 first = 0;
        qint64 last = 0;
        void add(qint64 requestedMs);
    };
    using Spans = std::array<Span, markCount>;

    void answeredMark(std::size_t mark, qint64 requestedMs);
    void answeredInCycle();
    static Reading reading(const std::array<bool, markCount>& marks);

    // The request time of every answer since the last tick, per value.
    std::array<std::vector<qint64>, markCount> sinceTick_;
    Spans running_;  // answered in the cycle that runs
    Spans finished_; // answered in the last finished cycle
    bool cycleRunning_ = false;
    // A cycle started or finished since the last tick: polling goes on.
    bool polling_ = false;
    // A cut taken at a hole stands: an answer to a request sent before it (one that comes after the
    // hole's rows were written) is in no later row.
    qint64 floorMs_ = std::numeric_limits<qint64>::min();
};
