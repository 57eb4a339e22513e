#pragma once

// The protocol entries of the current record file on their way into the record-file object: one text
// per row (a second entry at one row's time joins the first), entries held back while a save has the
// object, and the saved file's entries let go when the next file begins.
//
// Threads: UI thread only.

#include "ProcessInterface.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class RecordProtocolEntries {
public:
    // An entry at a row's time; replaces: the text of an entry given before at that time that this one
    // takes the place of (a line that says more now), none for a new entry.
    struct Entry {
        double time = 0;
        QString text;
        std::optional<QString> replaces;
    };

    // An entry into the record-file object; one at a time that already has one joins it.
    void give(ProcessInterface& record, double time, const QString& text);
    // An entry given before at time says newText now; one not given there is given.
    void replace(ProcessInterface& record, double time, const QString& oldText, const QString& newText);
    // An entry (or a replacement) made while a save has the record-file object: it waits for the save to end.
    // A replacement of an entry that waits takes its place at once.
    void hold(double time, const QString& text) { held_.push_back({time, text, std::nullopt}); }
    void holdReplacement(double time, const QString& oldText, const QString& newText);
    // The entries that waited, in the order they came; none wait afterwards.
    std::vector<Entry> takeHeld() { return std::exchange(held_, {}); }
    // The rows the waiting entries belong to moved by `by` in chart time (into the next file).
    void moveHeld(double by);
    // A new file begins: the saved file holds its entries, the record-file object none any more.
    void forgetGiven(ProcessInterface* record);

private:
    std::vector<Entry> held_;
    // The texts the record-file object holds for the current file, by time.
    std::map<double, QString> given_;
};
