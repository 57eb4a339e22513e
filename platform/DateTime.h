#pragma once

#include <QDateTime>
#include <QString>

#include "FormatSettings.h"

namespace platform {

// TDateTime: days since 30.12.1899 00:00 as a double, the fraction being the time of day. Local wall
// time: no time zone is ever applied.
using TDateTime = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// The milliseconds of one TDateTime day.
inline constexpr double msPerDay = 86400000.0;

// The calendar the program shows: 01.01.0001 00:00 up to (not including) 01.01.10000 00:00.
inline constexpr TDateTime firstCalendarTime = -693593.0;
inline constexpr TDateTime endOfCalendar = 2958466.0;
inline bool inCalendarRange(TDateTime value)
{
    return value >= firstCalendarTime && value < endOfCalendar;  // false for NaN
}

// False for an impossible date or time (31.02., hour 24, ...).
bool tryEncodeDateTime(const DateTimeParts& parts, TDateTime& value);
TDateTime encodeDate(int year, int month, int day);  // 0 for an impossible date
TDateTime encodeTime(int hour, int minute, int second, int msec);
DateTimeParts decodeDateTime(TDateTime value);

// The wall clock now, as TDateTime: the installed clock's now (Clock.h), the system's by default.
TDateTime now();

QDateTime toQDateTime(TDateTime value);       // Qt::LocalTime is not applied: the fields are kept
TDateTime fromQDateTime(const QDateTime& dt);

// Delphi-style formats: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz, "/" the date
// separator, ":" the time separator, text in '...' or "..." kept as it stands.
QString formatDateTime(const QString& format, TDateTime value, const FormatSettings& fs = formatSettings());

// Parses date and/or time in the order of the short date format ("dd.mm.yyyy hh:nn:ss" and parts).
bool tryStrToDateTime(const QString& text, TDateTime& value, const FormatSettings& fs = formatSettings());
bool tryStrToDate(const QString& text, TDateTime& value, const FormatSettings& fs = formatSettings());
bool tryStrToTime(const QString& text, TDateTime& value, const FormatSettings& fs = formatSettings());

} // namespace platform
