#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "DateTime.h"

// What a save hands the record-file object besides the chart data: the memo entries and the
// header's device text, and the name a file view proposes for its Save. UI thread (no state).
namespace operation {

// The text with the characters up to code 32 removed at both ends (blanks, line breaks, controls).
QString trimControls(const QString& text);

// The memo entries of a record file, in this order: with the run protocol (a programmer window whose
// segment-data box is ticked) the trimmed protocol, then "\r\n\r\n" when a memo follows; then the
// trimmed user memo when it was changed and is not empty. The untouched memo template is never written.
QStringList recordMemoEntries(bool withRunProtocol, const QString& protocolText, bool memoChanged,
                              const QString& memoText);

// The "[DEVICE]" header value: device name, " / ", connection.
QString recordHeaderDevice(const QString& deviceText, const QString& connectionText);

// A file view's proposal for Save: serial number + "_" + the chart's first time as
// "yyyymmdd_hhnnss" + ".csv" (a chart without points starts at 0: 18991230_000000).
QString fileViewSaveProposal(int serialNumber, platform::TDateTime graphStart);

// The first line of a record file's text longer than limit bytes (its line end not counted), named by its
// tag: cell 0 of the line, or the tag of the block a continuation line belongs to ("[MEMO]", "[DATA]"
// for a data row). Empty when every line fits.
std::optional<QString> overlongRecordLine(const QByteArray& text, qint64 limit);

} // namespace operation
