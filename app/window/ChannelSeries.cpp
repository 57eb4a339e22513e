/*
 * Row flags and the standard count choose the recorded rows, while the series list is built from
 * the rows or grown one entry at a time.
 */
#include "ChannelSeries.h"

#include <algorithm>

void ChannelSeries::resetRows(const TextLookup& text)
{
    rows_ = defaultValueRows(text);
}

void ChannelSeries::enableRow(std::size_t row)
{
    if (row < rows_.size())
        rows_[row].tag = 1;
}

void ChannelSeries::disableRow(std::size_t row)
{
    if (row < rows_.size())
        rows_[row].tag = 0;
}

void ChannelSeries::renameRows(const std::vector<QString>& names)
{
    for (std::size_t row = 0; row < names.size() && row < rows_.size(); ++row)
        rows_[row].title = names[row];
}

void ChannelSeries::setStandardCount(int count)
{
    // With 20 rows, 25 becomes 20 and -1 becomes 0.
    standardCount_ = std::clamp(count, 0, standardValueRowCount);
}

std::vector<int> ChannelSeries::recordedRows() const
{
    std::vector<int> recorded;
    // clearRows leaves the count unchanged, so the row size must bound the loop too.
    for (int j = 0; j < standardCount_ && j < int(rows_.size()); ++j) {
        if (rows_[std::size_t(j)].tag > 0)
            recorded.push_back(j);
    }
    return recorded;
}

void ChannelSeries::buildStandardList()
{
    list_ = standardSeriesList(rows_, maps_);
}

void ChannelSeries::addDeviceValue(const VariableDescription& variable, bool hidden)
{
    extended_ = true;
    // The size is taken before the push: with three entries, the new one gets position 3.
    list_.push_back(describeDeviceValue(variable, hidden, int(list_.size()), maps_, indexes_));
}

void ChannelSeries::appendSeries(const series& s, const QString& unit, int exponent)
{
    list_.push_back(s);
    // A repeated tag overwrites its unit and exponent, yet the list gains another entry.
    maps_.units[s.tag] = unit;
    maps_.exponents[s.tag] = exponent;
}
