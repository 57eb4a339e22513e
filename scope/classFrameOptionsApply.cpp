// The options frame's entries applied to the chart (the refresh button).
#include "classFrameOptions.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "Prompts.h"
#include "ScopeAxis.h"
#include "ScopeSeries.h"
#include "classFrameScope.h"

#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Applying the entries

void TframeOptions::warn(int textId)
{
    // Text 48 goes with each message raised here; callers choose only the second text: 22 for a
    // reversed range, 23 for a time window outside its limits, 24 for an unreadable entry.
    platform::prompter().message(this, text(48), text(textId), platform::MessageIcon::None);
}

// Fills parts as day, month, year, hour, minute, second. On false the array may be partly written,
// so callers must not use it. Calendar limits are left to the encoding step in btnRefreshClick.
bool TframeOptions::readMaskedDateTime(const QString& shown, int parts[6])
{
    // dd.mm.yyyy hh:nn:ss, read by position.
    static constexpr int kStart[6] = {0, 3, 6, 11, 14, 17};
    // "07.03.2024 14:05:09" is cut into 07, 03, 2024, 14, 05 and 09; the separators between them
    // are not looked at.
    static constexpr int kLength[6] = {2, 2, 4, 2, 2, 2};
    for (int k = 0; k < 6; ++k) {
        if (!platform::tryStrToInt(shown.mid(kStart[k], kLength[k]), parts[k]))
            return false;
        // A field with a blank at its edge or cut off by the end of the text, such as "5 " for a
        // day, trims to fewer characters than its width and is refused.
        if (shown.mid(kStart[k], kLength[k]).trimmed().size() != kLength[k])
            return false;
    }
    return true;
}

bool TframeOptions::readUserNumber(const QString& typed, double& value)
{
    // Whichever separator the user typed counts as the decimal separator.
    const QChar sep = platform::formatSettings().decimalSeparator;
    QString t = typed;
    t.replace(QLatin1Char('.'), sep);
    t.replace(QLatin1Char(','), sep);
    // An entry still ending in its separator, such as "12,", counts as unfinished and is refused.
    if (t.endsWith(sep))
        return false;
    return platform::tryStrToFloat(t, value);
}

bool TframeOptions::applyYRange(QLineEdit* edMin, QLineEdit* edMax, ScopeAxis* axis)
{
    double hi = 0.0, lo = 0.0;
    if (platform::tryStrToFloat(edMax->text(), hi) && platform::tryStrToFloat(edMin->text(), lo)) {
        // Equal limits pass; only a maximum below the minimum is refused. Both limits are set in
        // one call, so the axis never takes just one of them.
        if (!(hi < lo)) {
            axis->setMinMax(lo, hi);
            return true;
        }
        warn(22);
    } else {
        warn(24);
    }
    edMin->setText(platform::floatToStr(axis->minimum()));
    edMax->setText(platform::floatToStr(axis->maximum()));
    return false;
}

void TframeOptions::btnRefreshClick()
{
    // The pointer is null once the chart frame is gone. Without a frame or series the click
    // changes nothing, not even the button.
    TframeScope* f = scopeFrame;
    if (!f || f->seriesCount() == 0)
        return;

    // 1.
    btnRefresh->setEnabled(false);
    changed = false;

    // 2. Time axis. An impossible date is refused like a blank position, and the other entries
    // still apply.
    ScopeAxis* bottom = f->bottomAxis();
    // Used after each refusal, so the edits show the range the chart really has.
    const auto refillTime = [this, bottom] { fillTimeAxisEdits(bottom->minimum(), bottom->maximum()); };
    int maxParts[6], minParts[6];
    // displayText keeps the blanks of an input mask, which text() would drop, so the fields stay
    // at their fixed positions.
    if (!readMaskedDateTime(edTimeMax->displayText(), maxParts) || !readMaskedDateTime(edTimeMin->displayText(), minParts)) {
        warn(24);
        refillTime();
    } else {
        const auto compose = [](const int p[6], double& v) {
            platform::DateTimeParts d;
            d.day = p[0];
            d.month = p[1];
            d.year = p[2];
            d.hour = p[3];
            d.minute = p[4];
            d.second = p[5];
            return platform::tryEncodeDateTime(d, v);
        };
        double tMax = 0.0, tMin = 0.0;
        if (!compose(maxParts, tMax) || !compose(minParts, tMin)) {
            warn(24);
            refillTime();
        } else if (!(tMax < tMin)) {
            bottom->setMinMax(tMin, tMax);
        } else {
            warn(22);
            refillTime();
        }
    }

    // 3.-5. Vertical axes.
    if (applyYRange(edTempMin, edTempMax, f->leftAxis()))
        f->setLeftAxisIncrement();
    if (applyYRange(edPowerMin, edPowerMax, f->y2Axis()))
        f->setRightAxisIncrement();
    // isHidden asks about this row's own state, whereas isVisible would also be false while a
    // parent is hidden.
    if (!pnlPowerMinMax2->isHidden() && applyYRange(edPowerMin2, edPowerMax2, f->customAxis(0)))
        f->setRightAxisIncrement();

    // 6. Time window.
    if (f->isRecordMode()) {
        int m = 0;
        if (!platform::tryStrToInt(edTimeWindow->text(), m)) {
            warn(24);
            edTimeWindow->setText(QString::number(timeWindowMinutes));
        } else if (m < 10 || m > 720) {
            warn(23);
            edTimeWindow->setText(QString::number(timeWindowMinutes));
        } else if (chkAutomaticScale->isChecked()) {
            // The axis counts in days: 30 minutes become 30 * 60 / 86400, about 0.0208, and the
            // upper limit of 720 becomes 0.5.
            f->setTimeWindowDays(m * 60.0 / 86400.0);
            timeWindowMinutes = m;
        }
    }

    // 7. Titles.
    if (f->leftAxis()->visible())
        f->leftAxis()->setTitle(edTempAxisLabel->text());
    if (f->rightAxis()->visible())
        f->rightAxis()->setTitle(edPowerAxisLabel->text());
    if (bottom->visible())
        bottom->setTitle(edTimeAxisLabel->text());

    // 8. File view: slide overlay and multipliers.
    if (f->isVisualMode()) {
        // The overlay keeps its own start and takes over the span just set below: with the bottom
        // axis at 10 to 14, a top axis starting at 100 ends at 104.
        ScopeAxis* top = f->topAxis();
        if (top->visible())
            top->setMinMax(top->minimum(), top->minimum() + (bottom->maximum() - bottom->minimum()));
        std::vector<std::pair<ScopeSeries*, double>> rescaled;
        for (int i = 0; i < f->seriesCount(); ++i) {
            ScopeSeries* s = f->seriesAt(i);
            const auto oldIt = f->multipliers().find(s->tag);
            const auto newIt = pendingMultipliers.find(s->tag);
            if (oldIt == f->multipliers().end() || newIt == pendingMultipliers.end())
                continue;
            const double oldValue = oldIt->second, newValue = newIt->second;
            if (isNearlyEqual(oldValue, newValue))
                continue;
            // The points already contain the old multiplier, so they are scaled by the ratio: from
            // 2 to 10 the factor is 5, and a stored 20 becomes 100.
            const double factor = newValue / oldValue;
            // Zeros are passed through untouched; a negative factor would turn them into minus
            // zero.
            s->points().transformY([factor](double v) { return v == 0.0 ? v : v * factor; });
            rescaled.emplace_back(s, newValue);
        }
        if (!rescaled.empty()) {
            // Multipliers are recorded only after the loop, once the points match them, so the
            // next refresh starts from the right old value.
            for (const auto& [s, value] : rescaled)
                f->setMultiplier(s->tag, value);
            f->totalFocus();
        }
    }
    f->requestReplot();
}
