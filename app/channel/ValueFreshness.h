#pragma once

// Which of a channel's values a tick's row may hold as read. A value counts as read when its own
// request was answered within the last polling cycle: answered since the last tick, or in the
// running or the last finished cycle while polling goes on. Unprompted answer frames count for
// nothing here (they may keep a link busy, never a value current), and a request that went
// unanswered makes what earlier cycles read stale. Each answer keeps the elapsed time it came at
// (platform::clockElapsedMs()), so a tick that comes late reads only what was answered in its own
// period, never a value from before the hole.
//
// Threads: user-interface thread only (the channel's answers, the tick and the cycle's end all
// arrive there).

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>

class ValueFreshness {
public:
    static constexpr std::size_t slotCount = 20;

    struct Reading {
        std::array<bool, slotCount> latest{};
        bool recorded = false;
    };

    // Nothing read yet (a new polling run).
    void reset() { *this = ValueFreshness{}; }

    // An answer replaced a slot's value, or the recorded values (a 'Y' answer).
    void answered(std::size_t slot);
    void recordedAnswered();
    // The device's error answer to the recorded values' request.
    void recordedFailed();
    // A request went unanswered: no earlier cycle's value stays read.
    void lost();
    // The tick arms a cycle; the polling thread went through one.
    void cycleArmed();
    void cycleDone();

    // At a tick, before it arms the next cycle: what its row may hold as read; answeredSinceMs: only
    // what was answered since then.
    Reading takeTick(std::optional<qint64> answeredSinceMs = std::nullopt);
    Reading takeBefore(qint64 requestedBeforeMs);

private:
    void answeredInCycle();

    struct Marks {
        std::array<bool, slotCount> latest{};
        bool recorded = false;
        void add(const Marks& other);
    };

    Marks sinceTick_;   // answered since the last tick
    Marks running_;     // answered in the cycle that runs
    Marks finished_;    // answered in the last finished cycle
    // When each slot and the recorded values were last answered.
    std::array<qint64, slotCount> answeredMs_{};
    qint64 recordedMs_ = 0;
    bool cycleRunning_ = false;
    // A cycle started or finished since the last tick: polling goes on.
    bool polling_ = false;
};
