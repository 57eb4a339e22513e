/*
 * Turns variables into list texts and captions, judges a choice of series, and runs the
 * identification's choice without a window. Entries gathered by the add calls start checked.
 * showResult then unchecks what the stored selection leaves out, collects the checked variables,
 * judges their number and confirms at once, so the variables and the limit must be set before it.
 */
#include "IdentificationView.h"

#include <algorithm>

namespace seriesChoice {

namespace {
// entryText joins with this and entryName splits at it, so both must use the same text or stored
// names match no entry.
const QString entrySeparator = QStringLiteral("  -  ");
const QString languageSeparator = QStringLiteral(" / ");
} // namespace

QString entryText(const VariableDescription& variable, int language)
{
    // Without a description the text is the bare name, which entryName returns unchanged.
    if (!variable.description)
        return variable.name;
    const QString& description = *variable.description;
    QString part = description;
    const qsizetype split = description.indexOf(languageSeparator);
    // With "Pressure / Druck", language 0 takes "Druck" and others "Pressure"; without the
    // separator the whole description serves every language.
    if (split >= 0)
        part = language == 0 ? description.mid(split + languageSeparator.size()) : description.left(split);
    return variable.name + entrySeparator + part;
}

QString entryName(const QString& entryText)
{
    const qsizetype split = entryText.indexOf(entrySeparator);
    return split >= 0 ? entryText.left(split) : entryText;
}

QStringList selectionNames(const QString& recordedSignals)
{
    return recordedSignals.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

QString listingCaption(const QString& title, int count, int expected)
{
    if (expected == 0)
        return title;
    return QStringLiteral("%1 %2 / %3").arg(title).arg(count).arg(expected);
}

QString checkedCaption(const QString& title, int checked, int expected)
{
    QString caption = QStringLiteral("%1: %2").arg(title).arg(checked);
    if (expected != 0)
        caption += QStringLiteral(" / %1").arg(expected);
    return caption;
}

Verdict judge(int listed, int checked, int limit)
{
    // Tested first, so an empty list is accepted rather than judged NoneChecked.
    if (listed == 0)
        return Verdict::Accept;
    if (checked == 0)
        return Verdict::NoneChecked;
    // The limit itself is allowed: with 58, 58 checked pass and 59 do not.
    if (checked > limit)
        return Verdict::TooMany;
    return Verdict::Accept;
}

} // namespace seriesChoice

void HeadlessIdentificationView::setSetpointLimits(double highValue, double lowValue)
{
    limitsKnown = true;
    high = highValue;
    low = lowValue;
}

void HeadlessIdentificationView::addVariable(const VariableDescription& variable, bool fixed)
{
    listed.push_back(variable);
    entries.push_back({seriesChoice::entryText(variable, 1), true, fixed});
}

void HeadlessIdentificationView::addFixedSeries(const QString& name)
{
    entries.push_back({name, true, true});
}

void HeadlessIdentificationView::stepProgress(int delta)
{
    progress = std::clamp(progress + delta, 0, 100);
}

// After a failure or with an empty stored selection, no check is removed; fixed entries always
// keep theirs.
void HeadlessIdentificationView::showResult(bool failed, int, const QString& recordedSignals)
{
    failedShown = failed;
    progress = failed ? 0 : 100;
    if (!failed && !recordedSignals.isEmpty()) {
        const QStringList names = seriesChoice::selectionNames(recordedSignals);
        for (Entry& entry : entries) {
            if (!entry.fixed && !names.contains(seriesChoice::entryName(entry.text)))
                entry.checked = false;
        }
    }
    // Entries and listed variables pair by index, which holds only if variables are added before
    // fixed series.
    selection.clear();
    for (std::size_t i = 0; i < entries.size() && i < listed.size(); ++i) {
        if (entries[i].checked)
            selection.push_back(listed[i]);
    }
    // Nobody can correct a refused choice here: it goes on empty and fails its verification.
    if (seriesChoice::judge(int(listed.size()), int(selection.size()), limit) != seriesChoice::Verdict::Accept)
        selection.clear();
    // Set before the notification, so a handler already sees the final selection as confirmed.
    confirmed = true;
    notifyConfirmed();
}
