#pragma once

// The readings of a channel's values that no row holds yet. Each answer that replaced a value is a
// reading: the value as it was answered and the elapsed time its own request was sent at
// (platform::clockElapsedMs()), however late it was handled. A row takes, per value, the reading of the
// latest request among those it may hold, and every reading it could hold leaves the book with it: a
// reading stands in one row only, and a value the row finds no reading for is a gap. A value that was
// read once is never carried into later rows; unprompted answer frames are no readings at all.
// At a hole, a tick that did not come takes what was requested before it was due (takeBefore); the cut
// stands: a reading requested before it that comes later is in no row after the hole.
// Each value's readings stand in the order of their requests, so that a row's look and take cost what
// it takes, not a walk of every reading: a hole's gap rows look at the book once each.
//
// Threads: user-interface thread only (the channel's answers and the ticks arrive there).

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <deque>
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

    // Nothing read yet (a new polling run); the rows still to come stay as they were told.
    void reset();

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
    // request sent at or after the last cut and before then. Takes nothing; costs the same however many
    // readings wait.
    bool holdsReadingBefore(qint64 requestedBeforeMs) const { return earliestMs_ < requestedBeforeMs; }

    // The rows still to be written before the next tick's own (a hole's, each may take a reading of every
    // value; 0 without a hole): each value keeps that many readings at least besides the few a tick's row
    // finds, so that no reading a row may take leaves before it. Ticks that do not come ask nothing more,
    // so the book stays within the rows they owe.
    void keepForRows(qint64 rows);

private:
    // The readings of one value a tick's row may find beside a hole's rows: a row takes the latest of
    // them, and more than these come only when the ticks ask faster than rows are taken.
    static constexpr std::size_t keptReadings = 64;

    struct SlotReading {
        qint64 requestedMs = 0;
        double value = 0;
    };
    struct RecordedReading {
        qint64 requestedMs = 0;
        std::vector<double> values;
    };

    std::size_t bound() const { return keptReadings + rowsToCome_; }
    // After the floor rose: what was requested before it never counts again.
    void dropBelowFloor();
    void noteEarliest();

    // Each by request time, a later arrival after an earlier one of the same time; every one counts
    // (requested at or after the floor).
    std::array<std::deque<SlotReading>, slotCount> slots_;
    std::deque<RecordedReading> recorded_;
    // A cut taken at a hole stands: a reading requested before it (one that comes after the hole's rows
    // were written) is in no later row.
    qint64 floorMs_ = std::numeric_limits<qint64>::min();
    // The earliest request among the readings waiting; the greatest time with none.
    qint64 earliestMs_ = std::numeric_limits<qint64>::max();
    std::size_t rowsToCome_ = 0;
};
