#pragma once

// The series selection file of a channel: "<user temporary folder><n>.ini", section "RECORDING",
// key "signals" = "" or ";" followed by each selected variable's name and ";". The program never
// creates the file; it reads and writes it only when it exists.

#include <QString>
#include <QStringList>

namespace seriesselection {

// Empty when the temporary folder is not usable.
QString filePath(int channelNumber);
// The stored selection; "" when the file is missing or unreadable.
QString read(int channelNumber);
// Writes only into an existing file; false when the file is missing or could not be written.
bool write(int channelNumber, const QString& selection);
// ";N1;N2;" for the names N1, N2; ";" for none.
QString text(const QStringList& names);

} // namespace seriesselection
