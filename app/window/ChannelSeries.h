#pragma once

// What a channel window records and shows of its device's values: the 20 standard rows, the series
// list handed to the chart view, the description maps and the chart-label mode. The values themselves
// are the recording session's. No widgets; every call comes on the window's user-interface thread.
//
// The record-file object and the chart view keep pointers to the maps and the series list, so they
// live as long as this object and are changed only in place.

#include "ValueRows.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

struct VariableDescription;

class ChannelSeries {
public:
    // --- the standard rows ---
    // The 20 rows in row order, each disabled, titled with its short name.
    void resetRows(const TextLookup& text);
    // No rows at all (an emptied file view, a cleaned chart).
    void clearRows() { rows_.clear(); }
    // Enables the rows of one answer group; false for an unknown group.
    bool enableRows(const QString& group) { return ::enableValueRows(rows_, group); }
    // Enables or disables one row by its index (nothing for an index past the rows).
    void enableRow(std::size_t row);
    void disableRow(std::size_t row);
    // The user's names for the rows; names past the last row are left over.
    void renameRows(const std::vector<QString>& names);
    const std::vector<series>& rows() const { return rows_; }
    // Standard rows the device delivers at most (the main window's setting; never above 20).
    int standardCount() const { return standardCount_; }
    void setStandardCount(int count);

    // The standard rows recorded: enabled and within the standard count, in row order.
    std::vector<int> recordedRows() const;

    // --- the series list ---
    // Standard mode: the enabled rows in row order, with units and exponents keyed by position.
    void buildStandardList();
    // One variable of the device's own list; from then on the list is the device's.
    void addDeviceValue(const VariableDescription& variable, bool hidden);
    // A series behind the list, with its unit and exponent keyed by its tag.
    void appendSeries(const series& s, const QString& unit, int exponent);
    const std::vector<series>& list() const { return list_; }
    // The chart view takes the list by pointer and keeps it.
    std::vector<series>* listForChart() { return &list_; }
    // The device listed its own variables.
    bool isExtended() const { return extended_; }
    // Positions of the setpoint and the two temperatures in the device's own list.
    const ValueIndexes& indexes() const { return indexes_; }

    // --- maps ---
    void fillRecordMaps() { ::fillRecordMetaMaps(maps_); }
    void fillViewMaps() { ::fillViewMetaMaps(maps_); }
    const ValueMaps& maps() const { return maps_; }
    // Short name to description of each standard row, in the current language.
    void describeControls(const TextLookup& text) { controlDescriptions_ = controlDescriptionMap(text); }
    const std::map<QString, QString>& controlDescriptions() const { return controlDescriptions_; }

    // Which chart labels apply (file view or recording); 0 before the set-up.
    int chartLabelMode() const { return chartLabelMode_; }
    void setChartLabelMode(int mode) { chartLabelMode_ = mode; }

private:
    std::vector<series> rows_;
    std::vector<series> list_;
    int standardCount_ = standardValueRowCount;
    bool extended_ = false;
    ValueMaps maps_;
    std::map<QString, QString> controlDescriptions_;
    int chartLabelMode_ = 0;
    ValueIndexes indexes_;
};
