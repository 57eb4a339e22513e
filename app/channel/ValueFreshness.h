#pragma once

// The readings of a channel's values that no row holds yet. Each answer that replaced a value is a
// reading: the value as it was answered and the elapsed time its own request was sent at
// (platform::clockElapsedMs()), however late it was handled. A row takes, per value, the reading of the
// latest request among those it may hold, and every reading it could hold leaves the book with it: a
// reading stands in one row only, and a value the row finds no reading for is a gap. A value that was
// read once is never carried into later rows; unprompted answer frames are no readings at all.
// At a hole, a tick that did not come takes what was requested before it was due (takeBefore); the cut
// stands: a reading requested before it that comes later is in no row after the hole.
//
// Threads: user-interface thread only (the channel's answers and the ticks arrive there).

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

class ValueFreshness {
public:
    static constexpr std::size_t slotCount = 20;

    // What a row takes: per value whether it has a reading and that reading's value.
    struct Reading {
        std::array<bool, slotCount> latest{};
        std::array<double, slotCount> values{};
        bool recorded = false;
        std::vector<double> recordedValues;  // the recorded values' reading (a 'Y' answer)
        // When the latest request whose reading the row holds was sent; none without a reading.
        std::optional<qint64> latestRequestMs;
        bool any() const;
    };

    // Nothing read yet (a new polling run).
    void reset() { *this = ValueFreshness{}; }

    // An answer replaced a slot's value, or the recorded values (a 'Y' answer); requestedMs: when its
    // request was sent.
    void answered(std::size_t slot, double value, qint64 requestedMs);
    void recordedAnswered(std::vector<double> values, qint64 requestedMs);
    // The device's error answer to the recorded values' request: what it answered before is no
    // reading of the latest request.
    void recordedFailed();

    // A tick's row: per value the reading of the latest request; requestedSinceMs: only requests sent
    // at or after then count, from now on. requestedBeforeMs: only requests sent before then are the
    // row's (the tick asked before its row was taken); later ones stay for the next row.
    Reading takeTick(std::optional<qint64> requestedSinceMs = std::nullopt,
                     std::optional<qint64> requestedBeforeMs = std::nullopt);
    // The row of a tick that did not come, due at requestedBeforeMs: per value the reading of the
    // latest request sent before then. Every reading requested before then leaves the book; later
    // ones stay for the rows after it.
    Reading takeBefore(qint64 requestedBeforeMs);
    // Whether takeBefore(requestedBeforeMs) would find anything read: an answer not taken yet to a
    // request sent at or after the last cut and before then. Takes nothing.
    bool holdsReadingBefore(qint64 requestedBeforeMs) const;

private:
    // More readings of one value waiting for a row than this keep the latest ones: a row takes the
    // latest, and a tick that never comes must not let the book grow.
    static constexpr std::size_t keptReadings = 64;

    struct SlotReading {
        qint64 requestedMs = 0;
        double value = 0;
    };
    struct RecordedReading {
        qint64 requestedMs = 0;
        std::vector<double> values;
    };

    bool counts(qint64 requestedMs) const { return requestedMs >= floorMs_; }

    std::array<std::vector<SlotReading>, slotCount> slots_;
    std::vector<RecordedReading> recorded_;
    // A cut taken at a hole stands: a reading requested before it (one that comes after the hole's rows
    // were written) is in no later row.
    qint64 floorMs_ = std::numeric_limits<qint64>::min();
};
