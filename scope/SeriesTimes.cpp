// A chart's one time column, and the series that share it (see SeriesData.h).
#include "SeriesData.h"

#include <cstring>
#include <utility>

// The column must already hold this point's time, so in step it counts exactly one point more than
// the series. Then only the value is stored and the chunk reads its times from the column. A
// series that falls into step in mid-chunk keeps its own times until the next chunk begins.
void SeriesData::append(const SeriesTimes& times, double yv)
{
    const std::size_t i = count_;
    const std::size_t k = i >> kChunkBits;
    const std::size_t j = i & (kChunkSize - 1);
    // In step: the column's last time has this point's index and was appended since its restart.
    if (times.count_ == i + 1 && i >= times.start_ && k < times.chunks_.size()) {
        const std::shared_ptr<double[]>& column = times.chunks_[k];
        if (j == 0 && k == chunks_.size()) {
            Chunk c;
            c.storage = carve(kChunkSize);
            c.times = column;
            c.x = column.get();
            c.y = c.storage.get();
            chunks_.push_back(std::move(c));
        }
        Chunk& c = chunks_[k];
        if (c.times && c.times == column) {
            c.storage[j] = yv;
            noteAppended(i, times.last_, yv);
            return;
        }
    }
    // Out of step, or in a chunk with other times: the point is stored as an ordinary pair.
    append(times.last_, yv);
}

// Needs at least one chunk. The copy has the times in its first kChunkSize places and the values
// behind them, and is complete before the old chunk is let go.
void SeriesData::ownLastTimes()
{
    Chunk& last = chunks_.back();
    const std::size_t n = count_ - (chunks_.size() - 1) * kChunkSize;
    Chunk own = ownedChunk();
    std::memcpy(own.storage.get(), last.x, n * sizeof(double));
    std::memcpy(own.storage.get() + kChunkSize, last.y, n * sizeof(double));
    last = std::move(own);
}

void SeriesTimes::append(double xv)
{
    const std::size_t i = count_;
    const std::size_t k = i >> SeriesData::kChunkBits;
    // After a restart at a high index the chunks before k stay null.
    if (k >= chunks_.size())
        chunks_.resize(k + 1);
    if (!chunks_[k])
        chunks_[k] = SeriesData::carve(SeriesData::kChunkSize);
    chunks_[k][i & (SeriesData::kChunkSize - 1)] = xv;
    last_ = xv;
    ++count_;
}

void SeriesTimes::restartAt(std::size_t index)
{
    chunks_.clear();
    start_ = count_ = index;
}
