// Series as text: the tab-separated export file, the series block of the program's print file, and
// the file-name stem built from the chart titles.
#include "classFrameScope.h"

#include "Cp1252.h"
#include "DateTime.h"
#include "FileFilter.h"
#include "FloatText.h"
#include "FormatSettings.h"
#include "Prompts.h"
#include "SafeFile.h"
#include "SaveFileName.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <cstdio>

namespace {
// Writes the chart's series out as text and derives a file name from its titles. export2file asks
// for a path and builds the whole tab-separated table in memory before writing it, while
// filePrintSeries adds its semicolon-separated block line by line to a file the caller has opened.
// In both, series 0 sets the rows and their times, and shorter series leave fields empty.
// createFileName works separately, on the first lines of the titles or the foot.
QString firstLine(const ScopeTitle& t)
{
    return t.lines.isEmpty() ? QString() : t.lines.front();
}

// filePrintSeries also uses this text as its look-up key, so marks and rows must both be formatted
// here to match.
QString secondText(double t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, t);
}

QString dateTimeText(double t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    // A whole number of days is midnight and gets the date alone: 45000.0 has no time part,
    // 45000.5 is shown with 12 o'clock.
    if (t == std::floor(t))
        return platform::formatDateTime(fs.shortDateFormat, t);
    return secondText(t);
}

void appendFloat(QByteArray& out, double v)
{
    char buf[32];
    const int n = platform::floatToChars(v, buf, char(platform::formatSettings().decimalSeparator.unicode()));
    // The length is passed along, so the buffer needs no terminating zero.
    out.append(buf, n);
}

// A series' value text: at most three decimals, no thousands separator.
QByteArray valueText(double v)
{
    if (std::isnan(v))
        return QByteArrayLiteral("NAN");
    QByteArray t = QByteArray::number(v, 'f', 3);
    // Zeros go only behind a decimal point: "2.500" becomes "2.5" and "100.000" becomes "100", not
    // "1".
    if (t.contains('.')) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith('.'))
            t.chop(1);
    }
    // Small negative values end up here: -0.0004 is first "-0.000", then "-0".
    if (t == "-0")
        t = "0";
    // The separator is swapped last, because the trimming above looks for a point.
    return t.replace('.', char(platform::formatSettings().decimalSeparator.unicode()));
}

bool isForbiddenInName(QChar c)
{
    return QStringLiteral("<>:\"/\\|?*=").contains(c);
}
} // namespace

void TframeScope::export2file(bool readableTimes)
{
    QString path = platform::prompter().saveFileName(this, QString(), exportFileName,
                                                     platform::qtFileFilter(QStringLiteral("csv-Dateien|*.csv")));
    path = saveFileNameWithSuffix(this, path, QStringLiteral("csv"), *textTable());
    // An empty path means there is no target, and exportFileName keeps its former value as the
    // next suggestion.
    if (path.isEmpty())
        return;
    exportFileName = path;

    std::vector<const ScopeSeries*> shown;
    for (const ScopeSeries* s : chartSeries)
        if (s->active())
            shown.push_back(s);

    // Each field is followed by a tab, the last one included, in the header as in the rows, so the
    // columns line up.
    QByteArray out = "time\t";
    for (const ScopeSeries* s : shown)
        out += platform::toCp1252(s->title()) + '\t';
    out += "\r\n";
    // Series 0 supplies the rows even when it is inactive and has no column of its own.
    const std::size_t rows = chartSeries.empty() ? 0 : chartSeries.front()->points().size();
    for (std::size_t j = 0; j < rows; ++j) {
        const double t = chartSeries.front()->xValue(int(j));
        if (readableTimes) {
            out += platform::toCp1252(dateTimeText(t));
        } else {
            const platform::DateTimeParts p = platform::decodeDateTime(t);
            // Seconds since midnight times ten: 01:02:03 gives 37230. The day is dropped, so the
            // numbers start over at midnight.
            out += QByteArray::number((qint64(p.hour) * 3600 + p.minute * 60 + p.second) * 10);
        }
        out += '\t';
        // A series shorter than series 0 leaves its field empty.
        for (const ScopeSeries* s : shown) {
            if (j < s->points().size())
                appendFloat(out, s->points().y(j));
            out += '\t';
        }
        out += "\r\n";
    }

    if (!platform::writeFileSafely(path, out)) {
        platform::prompter().message(this, QStringLiteral("Fehler"),
                                     QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden!").arg(path),
                                     platform::MessageIcon::Error);
    }
}

// Starts with three header lines for titles, colours and axes, and then writes one line per point
// of series 0. Inactive series are included, unlike in export2file. The file stays open for the
// caller.
void TframeScope::filePrintSeries(std::FILE* file, int number)
{
    if (!file || chartSeries.empty())
        return;
    QByteArray head;
    for (const ScopeSeries* s : chartSeries)
        head += platform::toCp1252(s->title()) + ';';
    head += "\r\n";
    // Colours are padded to six hexadecimal digits: 255 becomes 0000FF.
    for (const ScopeSeries* s : chartSeries)
        head += QByteArray::number(s->colour(), 16).toUpper().rightJustified(6, '0') + ';';
    head += "\r\n";
    // Only the left axis yields L; the third and the bit-field axis count as R.
    for (const ScopeSeries* s : chartSeries)
        head += s->vertAxis == ScopeAxisId::Left ? "L;" : "R;";
    head += "\r\n";
    std::fwrite(head.constData(), 1, size_t(head.size()), file);

    // The first mark of each second, found once instead of searching the list per line.
    QHash<QString, QString> markAt;
    for (const auto& [time, text] : segmentMarks_) {
        const QString key = secondText(time);
        if (!markAt.contains(key))
            markAt.insert(key, text);
    }
    const QByteArray numberText = QByteArray::number(number);
    const SeriesData& s0 = chartSeries.front()->points();
    for (std::size_t j = 0; j < s0.size(); ++j) {
        QByteArray line;
        appendFloat(line, s0.x(j));
        line += ';';
        // A mark is repeated on every row that falls into its second; rows without one get 0.
        const QString mark = markAt.value(secondText(s0.x(j)));
        line += (mark.isEmpty() ? QByteArrayLiteral("0") : platform::toCp1252(mark)) + ';';
        line += numberText + ';';
        for (const ScopeSeries* s : chartSeries) {
            if (j < s->points().size())
                line += valueText(s->points().y(j));
            line += ';';
        }
        line += "\r\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), file);
    }
}

// Expects a text like "Name / 12 / ddmmyyyy hhmmss", with points and colons allowed in the last
// part, and puts number and date in front of the name. Returns an empty string when no name can be
// built.
QString TframeScope::createFileName()
{
    const bool slideShown = topAxis()->visible();
    QString source, extra;
    if (slideShown) {
        source = firstLine(foot);
    } else if (!firstLine(subTitle).isEmpty()) {
        source = firstLine(subTitle);
        extra = firstLine(title);
    } else {
        source = firstLine(title);
    }
    if (source.isEmpty() || source.startsWith(QLatin1String("Visualisierung")))
        return QString();

    QStringList entries = source.split(QLatin1Char('/'));
    const qsizetype n = entries.size();
    // Without a "/" there is no number and date part to build a name from.
    if (n < 2)
        return QString();
    // Blanks become underscores before the parts are cut, and the fixed positions below count on
    // that: the blank after each slash is now a leading underscore.
    for (QString& e : entries)
        e.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString& last = entries.last();
    last.remove(QLatin1Char(':'));
    last.remove(QLatin1Char('.'));

    QString result = entries[n - 2].mid(1);
    const QString& d = entries[n - 1];
    // Position 0 is the leading underscore, so "_ddmmyyyy_hhmmss" turns into "yyyymmdd_hhmmss",
    // which sorts by time.
    result += QLatin1Char('_') + d.mid(5, 4) + d.mid(3, 2) + d.mid(1, 2) + d.mid(9, 7) + QLatin1Char('_');
    for (qsizetype i = 0; i + 2 < n; ++i) {
        QString e = entries[i];
        // The part is cut at its first forbidden character: "Pump:_left" becomes "Pump_".
        const auto bad = std::find_if(e.cbegin(), e.cend(), isForbiddenInName);
        if (bad != e.cend()) {
            e.truncate(bad - e.cbegin());
            if (!e.endsWith(QLatin1Char('_')))
                e += QLatin1Char('_');
        }
        result += e;
    }
    if (extra.isEmpty()) {
        // Removes the closing underscore without checking for it; it stems from the blank before a
        // slash or, with only two parts, from the date step.
        result.chop(1);
        result.replace(QStringLiteral("__"), QStringLiteral("_"));
    } else {
        extra.replace(QLatin1Char(' '), QLatin1Char('_'));
        // A slash left in the appended title would act as a folder separator in the file name.
        extra.replace(QLatin1Char('/'), QLatin1Char('_'));
        result.remove(QLatin1Char('\t'));
        result.remove(QLatin1Char('\n'));
        result += extra;
        result.replace(QStringLiteral("__"), QStringLiteral("_"));
        result.remove(QLatin1Char('*'));
        result.replace(QStringLiteral("_-_"), QStringLiteral("-"));
    }
    // Keeps the name of a chart with a shown slide apart from that of the plain chart.
    if (slideShown)
        result += QStringLiteral("_Folie");
    return result;
}
