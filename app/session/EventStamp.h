#pragma once

// A time as the event report and the record file's protocol write it: the short date and the long
// time of the format settings.

#include "DateTime.h"
#include "FormatSettings.h"

#include <QString>

inline QString eventStamp(platform::TDateTime t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat, t) + QLatin1Char(' ')
        + platform::formatDateTime(fs.longTimeFormat, t);
}
