#include "RecordProtocolEntries.h"

#include <cmath>

void RecordProtocolEntries::give(ProcessInterface& record, double time, const QString& text)
{
    // The file keeps one text per row: a second entry at one row's time (a fault and a link change
    // at one tick) joins the first rather than taking its place.
    if (std::isnan(time)) {
        record.setDataProtocolEntry(time, text);
        return;
    }
    QString& given = given_[time];
    if (given.isEmpty())
        given = text;
    else if (!text.isEmpty())
        given += QStringLiteral(" | ") + text;
    record.setDataProtocolEntry(time, given);
}

void RecordProtocolEntries::replace(ProcessInterface& record, double time, const QString& oldText,
                                    const QString& newText)
{
    const auto given = given_.find(time);
    if (given == given_.end() || !given->second.contains(oldText)) {
        give(record, time, newText);
        return;
    }
    given->second.replace(oldText, newText);
    record.setDataProtocolEntry(time, given->second);
}

void RecordProtocolEntries::holdReplacement(double time, const QString& oldText, const QString& newText)
{
    for (Entry& entry : held_) {
        if (entry.time == time && entry.text == oldText) {
            entry.text = newText;
            return;
        }
    }
    held_.push_back({time, newText, oldText});
}

void RecordProtocolEntries::moveHeld(double by)
{
    for (Entry& entry : held_)
        entry.time += by;
}

void RecordProtocolEntries::forgetGiven(ProcessInterface* record)
{
    // The saved file holds its protocol entries. Left in the record-file object they would go into
    // the next file too, at each of its rows that comes at the same chart time: on a relative time
    // axis every file's times start again at the same time of day. Each save sets the header and the
    // memo again; the host's tables stay.
    given_.clear();
    if (record)
        record->clear();
}
