/*
 * Converts between day-count doubles, calendar fields and text. Formatting starts from
 * decodeDateTime, and parsing fills a DateTimeParts that tryEncodeDateTime then checks, so the
 * range rules sit in one place. Both directions share one convention for days before the epoch:
 * the whole part carries the sign, and the size of the fraction is still the time of day. The try
 * functions return false on bad input and leave the caller's value untouched.
 */
#include "DateTime.h"

#include "Clock.h"

#include <QDate>
#include <QStringList>

#include <cmath>

namespace platform {
namespace {

constexpr qint64 kMsPerDay = 86400000;
const qint64 kEpochJulian = QDate(1899, 12, 30).toJulianDay();

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

QString pad(int v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// With a present year of 2030, 80 becomes 2080 and stays, being just inside the window, while 81
// becomes 2081 and drops to 1981.
int twoDigitYear(int yy)
{
    // Fifty-year window around the present, as the class library does.
    const int thisYear = QDate::currentDate().year();
    int year = (thisYear / 100) * 100 + yy;
    if (year > thisYear + 50)
        year -= 100;
    else if (year <= thisYear - 50)
        year += 100;
    return year;
}

// Takes plain digits only, so a sign or an inner blank fails. The length limit also keeps v far
// from overflow, and out is written only on success.
bool parseDigits(const QString& s, int& out, int maxLen)
{
    if (s.isEmpty() || s.size() > maxLen)
        return false;
    int v = 0;
    for (QChar c : s) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    out = v;
    return true;
}

} // namespace

bool tryEncodeDateTime(const DateTimeParts& p, TDateTime& value)
{
    const QDate date(p.year, p.month, p.day);
    // QDate also accepts years outside 1 to 9999, hence the separate year test.
    if (!date.isValid() || p.year < 1 || p.year > 9999)
        return false;
    if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 || p.msec < 0 || p.msec > 999)
        return false;
    const double days = double(date.toJulianDay() - kEpochJulian);
    // The time is summed in whole milliseconds and divided once, so decodeDateTime can round back
    // to the same millisecond.
    const double time = double(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.msec) / double(kMsPerDay);
    // Before the epoch the fraction still counts forward from midnight.
    value = days >= 0 ? days + time : days - time;
    return true;
}

TDateTime encodeDate(int year, int month, int day)
{
    TDateTime v = 0;
    return tryEncodeDateTime({year, month, day, 0, 0, 0, 0}, v) ? v : 0;
}

// The date given is day 0, so the result is the bare fraction: 06:00 gives 0.25. An impossible
// time gives 0, the same as midnight.
TDateTime encodeTime(int hour, int minute, int second, int msec)
{
    TDateTime v = 0;
    return tryEncodeDateTime({1899, 12, 30, hour, minute, second, msec}, v) ? v : 0;
}

DateTimeParts decodeDateTime(TDateTime value)
{
    DateTimeParts p;
    // NaN, infinities and values far outside the calendar return the default parts, 30.12.1899
    // 00:00; this also keeps the cast to qint64 below within range.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return p;
    qint64 days = qint64(std::trunc(value));
    // The fraction's size is the time on either side of the epoch: -1.25 gives day -1 and 0.25,
    // which is 29.12.1899 06:00.
    qint64 ms = qint64(std::llround(std::fabs(value - double(days)) * double(kMsPerDay)));
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which must become 00:00 of
    // day 2, as an hour of 24 would not be valid.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += value >= 0 ? 1 : -1;
    }
    const QDate date = QDate::fromJulianDay(kEpochJulian + days);
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return p;
}

TDateTime now()
{
    // Through the installed clock, so tests can set the time of every wall-clock reading.
    return clockNow();
}

QDateTime toQDateTime(TDateTime value)
{
    const DateTimeParts p = decodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

TDateTime fromQDateTime(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    TDateTime v = 0;
    // The result is ignored on purpose: an invalid date fails to encode and v keeps its 0.
    tryEncodeDateTime({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()}, v);
    return v;
}

QString formatDateTime(const QString& format, TDateTime value, const FormatSettings& fs)
{
    const DateTimeParts p = decodeDateTime(value);
    const int weekday = QDate(p.year, p.month, p.day).dayOfWeek() % 7;  // 0 = Sunday
    QString out;
    // Decides whether a following "m" or "mm" means minutes or month. Separators and quoted text
    // leave it set, so "hh:mm" still sees the hour.
    bool lastWasHour = false;
    qsizetype i = 0;
    // Counts the same letter from i on, in either case, without moving i; each branch advances by
    // the count itself.
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < format.size() && format[i + n].toLower() == c)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(c, i + 1);
            // A quote that is never closed takes the rest of the format, and i then lands past the
            // end and stops the loop.
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            const qsizetype n = run(lc);
            if (n == 1) out += QString::number(p.day);
            else if (n == 2) out += pad(p.day, 2);
            else if (n == 3) out += QLatin1String(kShortDays[weekday]);
            else if (n == 4) out += QLatin1String(kLongDays[weekday]);
            else if (n == 5) out += formatDateTime(fs.shortDateFormat, value, fs);
            else out += formatDateTime(fs.longDateFormat, value, fs);
            i += n;
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            const qsizetype n = run(lc);
            // In "hh:mm dd.mm" the first "mm" gives minutes and clears the flag, so the second
            // gives the month. Three or more letters are a month name even after an hour.
            if (lastWasHour && n <= 2) {
                out += n == 1 ? QString::number(p.minute) : pad(p.minute, 2);
            } else if (n == 1) out += QString::number(p.month);
            else if (n == 2) out += pad(p.month, 2);
            else if (n == 3) out += QLatin1String(kShortMonths[p.month - 1]);
            else out += QLatin1String(kLongMonths[p.month - 1]);
            i += n;
            lastWasHour = false;
        } else if (lc == QLatin1Char('y')) {
            const qsizetype n = run(lc);
            out += n <= 2 ? pad(p.year % 100, 2) : pad(p.year, 4);
            i += n;
        } else if (lc == QLatin1Char('h')) {
            const qsizetype n = run(lc);
            out += n == 1 ? QString::number(p.hour) : pad(p.hour, 2);
            i += n;
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            const qsizetype n = run(lc);
            out += n == 1 ? QString::number(p.minute) : pad(p.minute, 2);
            i += n;
            lastWasHour = false;
        } else if (lc == QLatin1Char('s')) {
            const qsizetype n = run(lc);
            out += n == 1 ? QString::number(p.second) : pad(p.second, 2);
            i += n;
        } else if (lc == QLatin1Char('z')) {
            const qsizetype n = run(lc);
            out += n == 1 ? QString::number(p.msec) : pad(p.msec, 3);
            i += n;
        } else if (c == QLatin1Char('/')) {
            out += fs.dateSeparator;
            ++i;
        } else if (c == QLatin1Char(':')) {
            out += fs.timeSeparator;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

bool tryStrToDate(const QString& text, TDateTime& value, const FormatSettings& fs)
{
    const QStringList fields = text.trimmed().split(fs.dateSeparator);
    if (fields.size() != 3)
        return false;
    // Field order follows the short date format: the first of d, m, y it names comes first.
    QString order;
    for (QChar c : fs.shortDateFormat.toLower())
        if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) && !order.contains(c))
            order += c;
    // A format that does not name all three letters falls back to day, month, year, since the loop
    // below indexes three positions.
    if (order.size() != 3)
        order = QStringLiteral("dmy");
    DateTimeParts p;
    for (int k = 0; k < 3; ++k) {
        int v = 0;
        if (!parseDigits(fields[k].trimmed(), v, order[k] == QLatin1Char('y') ? 4 : 2))
            return false;
        if (order[k] == QLatin1Char('d')) p.day = v;
        else if (order[k] == QLatin1Char('m')) p.month = v;
        else p.year = fields[k].trimmed().size() <= 2 ? twoDigitYear(v) : v;
    }
    return tryEncodeDateTime(p, value);
}

bool tryStrToTime(const QString& text, TDateTime& value, const FormatSettings& fs)
{
    const QStringList fields = text.trimmed().split(fs.timeSeparator);
    if (fields.size() < 2 || fields.size() > 3)
        return false;
    // The date fields keep their defaults, the epoch day, so the encoded result is only the
    // fraction of a day.
    DateTimeParts p;
    if (!parseDigits(fields[0].trimmed(), p.hour, 2) || !parseDigits(fields[1].trimmed(), p.minute, 2))
        return false;
    if (fields.size() == 3) {
        QString sec = fields[2].trimmed();
        // A point is accepted whatever the settings say; the configured decimal separator is tried
        // only when there is none.
        qsizetype dot = sec.indexOf(QLatin1Char('.'));
        if (dot < 0)
            dot = sec.indexOf(fs.decimalSeparator);
        if (dot >= 0) {
            const QString frac = sec.mid(dot + 1);
            if (!parseDigits(frac, p.msec, 3))
                return false;
            // Scales by the digits typed, leading zeros included: ".5" becomes 500 ms and ".05"
            // becomes 50 ms.
            for (qsizetype k = frac.size(); k < 3; ++k)
                p.msec *= 10;
            sec = sec.left(dot);
        }
        if (!parseDigits(sec, p.second, 2))
            return false;
    }
    return tryEncodeDateTime(p, value);
}

bool tryStrToDateTime(const QString& text, TDateTime& value, const FormatSettings& fs)
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    TDateTime date = 0;
    // A single field is tried as a date first and then as a time; neither attempt writes to value
    // unless it succeeds.
    if (blank < 0) {
        if (tryStrToDate(t, date, fs)) {
            value = date;
            return true;
        }
        return tryStrToTime(t, value, fs);
    }
    TDateTime time = 0;
    if (!tryStrToDate(t.left(blank), date, fs) || !tryStrToTime(t.mid(blank + 1), time, fs))
        return false;
    // Same sign rule as in tryEncodeDateTime: day -1 with 0.25 must give -1.25, because adding
    // would give -0.75, which decodes as 18:00 on day 0.
    value = date >= 0 ? date + time : date - time;
    return true;
}

} // namespace platform
