// The chart labels file of the program folder: axis titles and value-row names per language.
// Parsing is operation::ChartLabels'; here the texts reach the chart view and the value rows.
#include "TmdiSubWindow.h"

#include "ChannelWindowHost.h"
#include "Classlanguage.h"

#include "ChartLabels.h"
#include "Cp1252.h"
#include "Folders.h"

bool TmdiSubWindow::readChartLabels(LabelTexts& axisLabels, LabelTexts& seriesLabels)
{
    const QString folder = host_ ? host_->programFolderPath() : platform::programFolder();
    const operation::ChartLabels labels = operation::readChartLabels(operation::chartLabelsPath(folder));
    static_assert(std::tuple_size_v<LabelTexts> == operation::labelEntryCount);
    // Entries the file does not reach stay empty, as the caller made them.
    axisLabels = labels.axes;
    seriesLabels = labels.series;
    return labels.complete();
}

void TmdiSubWindow::applyChartLabels(const LabelTexts& axisLabels, const LabelTexts& seriesLabels, bool complete)
{
    if (!scope_)
        return;
    operation::ChartLabels labels;
    labels.axes = axisLabels;
    labels.series = seriesLabels;
    labels.axesRead = complete;
    labels.seriesRead = complete;
    const int lang = language_.getLanguage();
    const operation::AppliedChartLabels applied = operation::chartLabelsToApply(labels, lang, series_.chartLabelMode());
    if (applied.renameRows) {
        // 20 rows, 21 names per language: the last name has no row.
        series_.renameRows(std::vector<QString>(applied.rowNames.begin(), applied.rowNames.end()));
    }
    if (!applied.setAxisTitles)
        return;
    if (applied.defaultAxisTitles)
        scope_->setVerticalAxesTitles(text(88), text(445));
    else
        scope_->setVerticalAxesTitles(applied.y1, applied.y2);
}

bool TmdiSubWindow::loadChartLabels()
{
    if (!scope_)
        return false;
    LabelTexts axisLabels;
    LabelTexts seriesLabels;
    const bool complete = readChartLabels(axisLabels, seriesLabels);
    applyChartLabels(axisLabels, seriesLabels, complete);
    return complete;
}
