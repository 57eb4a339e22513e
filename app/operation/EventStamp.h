#pragma once

// The times of the lines a window shows and writes. eventStamp: a time as the event report and the record
// file's protocol write it, the short date and the long time of the format settings. entryLine: a protocol
// entry or a segment mark as a file view's event report and the serial data page show it, after its time
// in one fixed form whatever the settings (day.month.year hour:minute:second) and two spaces.

#include "DateTime.h"
#include "FormatSettings.h"

#include <QString>

inline QString eventStamp(platform::TDateTime t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat, t) + QLatin1Char(' ')
        + platform::formatDateTime(fs.longTimeFormat, t);
}

inline QString entryLine(platform::TDateTime t, const QString& text)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), t) + QStringLiteral("  ") + text;
}
