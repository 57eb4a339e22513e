// The record reader's column attributes: the [SIGNAL] ids, the attribute lines kept by id or by
// column, the bit groups and the series set up at "[DATA]".
#include "Classdataprocess.h"

namespace {

using platform::tryStrToInt;

// Series in this unit go to axis 0 when neither the file nor the host names an axis.
const QString degreeCelsius = QStringLiteral("\u00B0C");

// Hexadecimal cell of a [COLOR] line: digits only.
bool hexCell(const QString& text, quint32& value)
{
    // Eight hexadecimal digits just fill 32 bits; a ninth would push the first one out.
    if (text.isEmpty() || text.size() > 8)
        return false;
    quint32 v = 0;
    for (QChar c : text) {
        // QChar::isDigit also accepts digits of other scripts, which the limit of 128 keeps out.
        const int d = QChar::isDigit(c.unicode()) && c.unicode() < 128 ? c.unicode() - '0'
                      : (c.unicode() >= 'a' && c.unicode() <= 'f') ? c.unicode() - 'a' + 10
                      : (c.unicode() >= 'A' && c.unicode() <= 'F') ? c.unicode() - 'A' + 10
                                                                     : -1;
        if (d < 0)
            return false;
        v = v * 16 + quint32(d);
    }
    // Written only on success, so a refused cell leaves the caller's value alone.
    value = v;
    return true;
}

// Code "1" gives axis 0 and "3" gives axis 3; everything else, "2" and an empty cell included,
// gives axis 1.
quint8 axisFromCode(const QString& code)
{
    if (code == QLatin1String("1"))
        return 0;
    if (code == QLatin1String("3"))
        return 3;
    return 1;
}

} // namespace

std::optional<int> DataProcess::signalId(qsizetype column) const
{
    // Columns count from 0 over all [SIGNAL] lines of the pass, not within one line.
    if (column < 0 || size_t(column) >= columns.signalIdValues.size())
        return std::nullopt;
    return columns.signalIdValues[size_t(column)];
}

int DataProcess::missingColumnCode() const
{
    // Tells a file whose attribute line comes before any [SIGNAL] line from one whose [SIGNAL]
    // lines name too few ids.
    return reading.tagSeen[TagSignal] ? int(SignalIdInvalid) : int(SignalTagMissing);
}

// Cell k (from 2) of an attribute line kept by id: its column's id, or none for a blank cell past the
// ids (a trailing ';'). Any other cell past the ids belongs to no column, and one that gives a
// repeated id another value than its first column would give both columns one of the two.
int DataProcess::attributeCell(const QStringList& f, qsizetype k, CellKind kind, std::optional<int>& id) const
{
    // Fields 0 and 1 are the tag and the time column, so field 2 belongs to column 0.
    id = signalId(k - 2);
    if (!id)
        return f[k].trimmed().isEmpty() ? int(Ok) : missingColumnCode();
    // With the ids 5;7;5 the third column has before = 0, so field 4 is compared with field 2.
    const int before = columns.sameIdBefore[size_t(k - 2)];
    if (before < 0 || before + 2 >= f.size())
        return Ok;
    const QString& first = f[before + 2];
    bool same = first == f[k];
    if (kind == CellKind::Integer) {
        int a = 0, b = 0;
        same = tryStrToInt(first, a) && tryStrToInt(f[k], b) && a == b;
    } else if (kind == CellKind::Flag) {
        // Only "1" means set, so "0" and an empty cell count as the same flag.
        same = (first == QLatin1String("1")) == (f[k] == QLatin1String("1"));
    }
    return same ? int(Ok) : int(SignalIdInvalid);
}

int DataProcess::parseAttributeLine(const QString& tag, const QStringList& f)
{
    std::optional<int> id;
    if (tag == QLatin1String("[SIGNAL]")) {
        reading.protocolMode = reading.memoMode = false;
        reading.tagSeen[TagSignal] = true;
        for (qsizetype k = 2; k < f.size(); ++k) {
            int value = 0;
            if (!tryStrToInt(f[k], value))
                return SignalIdInvalid;
            // Further [SIGNAL] lines add columns behind those already known, so the number
            // continues from the total.
            const int column = int(columns.signalIdValues.size());
            // try_emplace keeps the first column of an id. For the ids 5;5;5 the entries become
            // -1, 0 and 0, so each repeat is compared with the first and not with its neighbour.
            const auto [first, added] = columns.firstColumnOfId.try_emplace(value, column);
            columns.sameIdBefore.push_back(added ? -1 : first->second);
            // The text is kept beside the number because the append check compares ids as text.
            columns.signalIds.append(f[k]);
            columns.signalIdValues.push_back(value);
            ++fileSeriesCount;
        }
        if (appendMode && !layout.fileSeries.empty())
            return appendSeriesDiffer();
        return Ok;
    }
    if (tag == QLatin1String("[UNIT]")) {
        reading.tagSeen[TagUnit] = true;
        for (qsizetype k = 2; k < f.size(); ++k) {
            if (const int code = attributeCell(f, k, CellKind::Text, id); code != Ok)
                return code;
            if (id)
                tables.fileUnits[*id] = f[k];
        }
        // Sent only once the whole line is accepted, and with the whole table, not just this
        // line's units. Cells stored before a refused one stay in the table.
        if (unitsCallback)
            unitsCallback(&tables.fileUnits);
        return Ok;
    }
    if (tag == QLatin1String("[EXPONENT]")) {
        reading.tagSeen[TagExponent] = true;
        // Here field 1 carries a value of its own, the exponent of the time column; a line without
        // it is read as an empty cell.
        if (!tryStrToInt(f.value(1), tables.timeExponent))
            return ExponentInvalid;
        for (qsizetype k = 2; k < f.size(); ++k) {
            int e = 0;
            if (!tryStrToInt(f[k], e) && !(k - 2 >= qsizetype(columns.signalIdValues.size()) && f[k].trimmed().isEmpty()))
                return ExponentInvalid;
            if (const int code = attributeCell(f, k, CellKind::Integer, id); code != Ok)
                return code;
            if (!id)
                continue;
            tables.fileExponents[*id] = e;
            // A column that already has a slot must get the new exponent there too, or the rows
            // that follow would still be scaled by the old one.
            if (const auto slot = columns.slotOfId.find(*id); slot != columns.slotOfId.end())
                columns.slotExponent[size_t(slot->second)] = e;
        }
        return Ok;
    }
    // The tags handled from here on end a bit-field block; [SIGNAL], [UNIT] and [EXPONENT] have
    // returned before and leave it open.
    bitfieldMode = false;
    if (tag == QLatin1String("[DESCRIPTION]")) {
        for (qsizetype k = 2; k < f.size(); ++k) {
            if (const int code = attributeCell(f, k, CellKind::Text, id); code != Ok)
                return code;
            if (id)
                fileDescriptions[*id] = f[k];
        }
        if (descriptionsCallback)
            descriptionsCallback(&fileDescriptions);
        return Ok;
    }
    if (tag == QLatin1String("[COLOR]")) {
        layout.colorsPresent = true;
        for (qsizetype k = 2; k < f.size(); ++k) {
            quint32 c = 0;
            // The colours before the bad cell stay, and the columns behind it fall back to the
            // host's table or white.
            if (!hexCell(f[k], c))
                return abandonLine;
            layout.fileColors.push_back(c);
        }
        return Ok;
    }
    if (tag == QLatin1String("[AXIS]")) {
        layout.axesPresent = true;
        for (qsizetype k = 2; k < f.size(); ++k)
            layout.fileAxes.push_back(axisFromCode(f[k]));
        return Ok;
    }
    if (tag == QLatin1String("[ACTIVE]")) {
        layout.activePresent = true;
        for (qsizetype k = 2; k < f.size(); ++k)
            layout.fileActive.push_back(f[k] == QLatin1String("1"));
        return Ok;
    }
    // [ACTIVE_DEFAULT]
    for (qsizetype k = 2; k < f.size(); ++k) {
        // There is no test for the tag: whatever matched nothing above lands here, so the caller
        // must pass only tags this method knows.
        if (const int code = attributeCell(f, k, CellKind::Flag, id); code != Ok)
            return code;
        if (id)
            layout.fileActiveDefault[*id] = f[k] == QLatin1String("1");
    }
    return Ok;
}

int DataProcess::parseBitfieldLine(const QStringList& f)
{
    if (f.value(0) == QLatin1String("[BITFIELD]"))
        bitfieldMode = true;
    int id = 0;
    if (f.size() < 2 || !tryStrToInt(f[1], id))
        return Ok;
    std::vector<BitGroup> groups;
    // A value has 16 bits: more groups than that describe nothing, and would multiply the series.
    constexpr size_t maxGroups = 16;
    // The groups are taken while they lie within bits 0 to 15: one that reaches past them (or has a
    // width below zero) describes no bits of the value, and neither do the groups behind it. The
    // rows keep their values and the groups that fit.
    qint64 at = 0;
    for (qsizetype k = 2; k < f.size() && groups.size() < maxGroups; ++k) {
        // A cell reads "name:width". For "run:1", ":3" and "mode:4" the running end goes 1, 4, 8,
        // and the unnamed group only moves it on.
        const qsizetype colon = f[k].indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        BitGroup g;
        if (!tryStrToInt(f[k].mid(colon + 1), g.width))
            continue;
        if (colon > 0)
            g.name = f[k].left(colon);
        // A named group without width takes no bits but is kept, and so still gets its own series
        // at "[DATA]".
        if (g.name && g.width <= 0) {
            groups.push_back(std::move(g));
            continue;
        }
        // The sum is 64-bit and was at most 16 before, so even the largest width cannot overflow
        // it. Widths 12 and 8 reach 20: the second group ends the list.
        at += g.width;
        if (g.width < 0 || at > 16)
            break;
        groups.push_back(std::move(g));
    }
    if (!groups.empty()) {
        // Nodes of a std::map do not move, so the slot's pointer stays valid when other ids are
        // added. A later line for the same id replaces the contents in place.
        std::vector<BitGroup>& kept = layout.fileBitfields[id];
        kept = std::move(groups);
        if (const auto slot = columns.slotOfId.find(id); slot != columns.slotOfId.end())
            columns.slotBits[size_t(slot->second)] = &kept;
    }
    return Ok;
}

int DataProcess::setUpSeries(const QStringList& f)
{
    QStringList titles;
    if (f.size() >= 2 && f[1].compare(QLatin1String("time"), Qt::CaseInsensitive) == 0) {
        // The layout as written: titles keep their columns, empty ones included.
        titles = f.mid(2);
        // Only empty titles beyond the ids go, as a trailing ';' leaves them: with two ids,
        // "[DATA];time;A;B;" keeps A and B.
        while (titles.size() > qsizetype(columns.signalIdValues.size()) && titles.last().isEmpty())
            titles.removeLast();
    } else {
        for (const QString& c : f)
            if (!c.isEmpty())
                titles.append(c);
        const auto removeFirst = [&titles](const QString& word) {
            for (qsizetype i = 0; i < titles.size(); ++i)
                if (titles[i].compare(word, Qt::CaseInsensitive) == 0) {
                    // Only the first match goes, so a signal that is itself called "time" keeps
                    // its title.
                    titles.removeAt(i);
                    return true;
                }
            return false;
        };
        // Without its time heading the line sets up no series, and the rows would show nowhere.
        if (!removeFirst(QStringLiteral("time")) || !removeFirst(QStringLiteral("[DATA]")))
            return DataTagMissing;
    }

    for (qsizetype i = 0; i < titles.size(); ++i) {
        // Titles and ids are paired by position alone. Ids without a title get no series; a title
        // without an id is an error.
        const std::optional<int> id = signalId(i);
        if (!id)
            return missingColumnCode();
        series s;
        s.title = titles[i];
        s.tag = *id;
        // Attribute lines shorter than the title list fall back to the defaults.
        s.active = layout.activePresent && size_t(i) < layout.fileActive.size() ? bool(layout.fileActive[size_t(i)]) : true;
        // The file's colour comes first, then the host's for this id, and white is left when
        // neither gives a usable one. The host's text is read as an integer, not as the
        // hexadecimal of [COLOR].
        s.colour = 0xFFFFFF;
        if (layout.colorsPresent && size_t(i) < layout.fileColors.size()) {
            s.colour = layout.fileColors[size_t(i)];
        } else if (const auto it = metaColors.find(*id); it != metaColors.end()) {
            int c = 0;
            if (tryStrToInt(it->second, c))
                s.colour = quint32(c);
        }
        if (layout.axesPresent && size_t(i) < layout.fileAxes.size()) {
            s.axis = layout.fileAxes[size_t(i)];
        } else {
            const auto it = metaAxes.find(*id);
            const QString code = it != metaAxes.end() ? it->second : QString();
            if (code == QLatin1String("1") || code == QLatin1String("2") || code == QLatin1String("3"))
                s.axis = axisFromCode(code);
            else
                s.axis = tables.fileUnits.count(*id) && tables.fileUnits[*id] == degreeCelsius ? 0 : 1;
        }
        layout.fileSeries.push_back(s);
        if (const auto bf = layout.fileBitfields.find(*id); bf != layout.fileBitfields.end()) {
            for (const BitGroup& g : bf->second) {
                if (!g.name)
                    continue;
                // The copy keeps the parent's tag, colour and axis, so title, flag and activity
                // are all that set the two apart.
                series b = s;
                b.title = *g.name;
                b.bitfield = true;
                b.active = false;
                layout.fileSeries.push_back(std::move(b));
            }
        }
    }
    if (seriesCallback)
        seriesCallback(&layout.fileSeries);
    return Ok;
}

int DataProcess::appendSeriesDiffer()
{
    size_t bitSeries = columns.appendCheckedBits;
    for (size_t i = columns.appendCheckedSeries; i < layout.fileSeries.size(); ++i) {
        if (layout.fileSeries[i].bitfield) {
            ++bitSeries;
            continue;
        }
        // Bit-field series have no column of their own and are taken off the index. With a signal,
        // its two bit series and a second signal, the last has i = 3 and j = 1.
        const qsizetype j = qsizetype(i - bitSeries);
        // Fewer ids than loaded series is a difference, more ids is not. As text is compared, "05"
        // does not match the tag 5.
        if (j >= columns.signalIds.size() || columns.signalIds[j] != QString::number(layout.fileSeries[i].tag))
            return AppendSeriesDiffer;
    }
    columns.appendCheckedSeries = layout.fileSeries.size();
    columns.appendCheckedBits = bitSeries;
    return Ok;
}
