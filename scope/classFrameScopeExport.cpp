// The printable copy of the chart, its export dialog and its print preview.
#include "classFrameScope.h"

#include "ChartStream.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "OpenBoxes.h"
#include "Prompts.h"
#include "ScopeExportDialog.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

#include <cmath>

namespace {
void setPointSize(QFont& f, int pt)
{
    f.setPointSize(pt);
}

// Both fonts come back from the axis by value, so each is copied, changed and set again. Each twin
// gets the same sizes, so the drawn axes that belong to one ScopeAxis stay alike.
void enlargeAxis(ScopeAxis* a, int labels, int title)
{
    for (QCPAxis* q : a->twins()) {
        QFont lf = q->tickLabelFont();
        setPointSize(lf, labels);
        q->setTickLabelFont(lf);
        QFont tf = q->labelFont();
        setPointSize(tf, title);
        q->setLabelFont(tf);
    }
}

void copyAxisFonts(const ScopeAxis* from, ScopeAxis* to)
{
    // Twins are paired by position and the shorter list sets the end; a twin without a partner
    // keeps the fonts it has.
    for (size_t i = 0; i < from->twins().size() && i < to->twins().size(); ++i) {
        to->twins()[i]->setTickLabelFont(from->twins()[i]->tickLabelFont());
        to->twins()[i]->setLabelFont(from->twins()[i]->labelFont());
    }
}
} // namespace

// The chart content travels through the stream form, and what is set by hand afterwards comes in
// layers: the fonts on screen first, then the larger sizes for a readable copy, then the print
// look. The readable sizes must follow the font copying, or the screen sizes would replace them.
std::unique_ptr<TframeScope> TframeScope::makePrintableCopy(bool readable)
{
    // Made without a parent, so the returned unique_ptr is its only owner.
    auto copy = std::make_unique<TframeScope>(nullptr, false);
    copy->resize(size());
    copy->chartData->resize(chartData->size());
    copy->language = language;
    copy->visualMode = visualMode;
    copy->recordMode = recordMode;

    // The legend on screen shows its first entry again.
    if (legend)
        legend->setFirstRow(0);

    copy->chartFromStreamData(chartToStreamData());
    // One series on the second custom axis is enough to point the copy's Y2 axis at it.
    for (const ScopeSeries* s : chartSeries)
        if (s->vertAxis == ScopeAxisId::Custom2)
            copy->y2Axis_ = copy->customAxis(2);
    copy->title.font = title.font;
    copy->subTitle.font = subTitle.font;
    copy->foot.font = foot.font;
    copy->subFoot.font = subFoot.font;
    for (int id = 0; id < 7; ++id)
        copyAxisFonts(axis(ScopeAxisId(id)), copy->axis(ScopeAxisId(id)));
    copy->legend->setFont(legend->font());

    // Of the tools only the current-values line goes on paper, and only while it is shown.
    if (currentValuesLine && currentValuesLine->active()) {
        // The line is made by the copy on its own bottom axis, so it belongs to the copy's tool
        // list; only value, colour and width are taken over from the line on screen.
        TColorLineTool* line = copy->makeLineTool(copy->bottomAxis());
        line->setValue(currentValuesLine->value());
        line->setColour(currentValuesLine->colour());
        line->setPenWidth(currentValuesLine->penWidth());
        line->setActive(true);
        copy->currentValuesLine = line;
        const platform::FormatSettings& fs = platform::formatSettings();
        const double v = currentValuesLine->value();
        // A date-time counts days, with the time of day as its fraction: 45000.0 prints as a date
        // alone, 45000.5 as the date with 12:00:00.
        const bool midnight = v == std::floor(v);
        copy->setLegendTitle(platform::formatDateTime(
            midnight ? fs.shortDateFormat : fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, v));
    }

    if (readable) {
        for (int i = 0; i < copy->seriesCount(); ++i)
            copy->seriesAt(i)->setPenWidth(3);
        copy->legendTitleElement->setVisible(false);
        QFont lf = copy->legend->font();
        setPointSize(lf, 18);  // a point size replaces a pixel size
        copy->legend->setFont(lf);
        setPointSize(copy->title.font, 24);
        setPointSize(copy->subTitle.font, 20);
        for (ScopeAxis* a : {copy->bottomAxis(), copy->leftAxis(), copy->rightAxis(), copy->customAxis(1)})
            enlargeAxis(a, 16, 18);
        // With the top axis shown, the foot grows as well and each "Folie" is cut from the title
        // lines; "Folie 3" becomes " 3", with the blank left in place.
        if (copy->topAxis()->visible()) {
            enlargeAxis(copy->topAxis(), 16, 18);
            setPointSize(copy->foot.font, 24);
            for (QString& line : copy->title.lines)
                line.remove(QStringLiteral("Folie"));
        }
    }

    // Print look.
    copy->panelColour_ = 0xFFFFFF;
    // Without the gradient this paints panelColour_, so the white has to be assigned before the
    // call.
    copy->setBackgroundGradient(false);
    copy->backWallColour_ = 0xFFFFFF;
    copy->backWallTransparent = false;
    // Reads the wall colour and the transparent flag, so both must be set by now.
    copy->applyBackWall();
    copy->legend->checkBoxes = false;
    copy->legend->scrollBarSize = 0;  // the copy's legend scroll bar is switched off with the other tools
    copy->legend->forPaper = true;
    // The texts come from this frame and not from the copy, so this frame must outlive the copy.
    copy->legend->textOf = [this](ScopeSeries* s) { return exportLegendText(s); };
    copy->legendNameWidth_ = legendNameWidth_;

    // A subtitle made only of empty lines counts as none and gets no number. With order number 12,
    // a last line "Test" becomes "Test / 12".
    if (exportOrderNumber_ && !copy->subTitle.lines.join(QString()).isEmpty()) {
        if (copy->subTitle.lines.isEmpty())
            copy->subTitle.lines << QString();
        copy->subTitle.lines.back() += QStringLiteral(" / ") + QString::number(*exportOrderNumber_);
    }
    // Title lines and fonts were changed as plain fields; they are passed on here, once all of
    // them are final.
    copy->refreshTitles();
    copy->updateAxes();
    copy->replotNow();
    return copy;
}

// The copy lives on this stack frame for as long as the dialog runs, and exportCopy only borrows
// it. A std::exception ends the export without a message, and the pointer is cleared on that path
// too.
void TframeScope::exportChart()
{
    try {
        const bool readable = optionChecked(OptionBox::ReadableExport);
        std::unique_ptr<TframeScope> copy = makePrintableCopy(readable);
        exportCopy = copy.get();
        // Declared after the copy it works on, so it is destroyed before it.
        const platform::OwnedBox<ScopeExportDialog> dialog(copy.get(), this);
        platform::prompter().runDialog(*dialog);
    } catch (const std::exception&) {
    }
    exportCopy = nullptr;
}

bool TframeScope::printCopy(TframeScope* copy, QPrinter* printer)
{
    QCPPainter painter;
    if (!copy || !printer || !painter.begin(printer))
        return false;
    // The page area without its margins, in pixels at the printer's own resolution.
    paintCopyOnPage(copy, &painter, printer->pageLayout().paintRectPixels(printer->resolution()).size());
    return painter.end();
}

void TframeScope::paintCopyOnPage(TframeScope* copy, QCPPainter* painter, const QSizeF& page)
{
    // setMode switches one flag on at a time, so the second call adds to the first and does not
    // replace it.
    painter->setMode(QCPPainter::pmVectorized);
    painter->setMode(QCPPainter::pmNoCaching);
    // The chart keeps its proportions and fills the page's width or height.
    const QSize chart = copy->chartData->size().isEmpty() ? QSize(1200, 700) : copy->chartData->size();
    // The smaller ratio wins so that neither side overflows: a 1200 x 700 chart on a 6000 x 4000
    // page gives 5 and about 5.7, so it is drawn 6000 x 3500.
    const double scale = std::min(page.width() / chart.width(), page.height() / chart.height());
    painter->scale(scale, scale);
    copy->layOutAt(chart);
    copy->chartData->toPainter(painter, chart.width(), chart.height());
}

void TframeScope::previewChart()
{
    try {
        std::unique_ptr<TframeScope> copy = makePrintableCopy(false);
        exportCopy = copy.get();
        // Copy, printer and dialog are declared in this order so that the dialog, which uses the
        // other two, goes first.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        const platform::OwnedBox<QPrintPreviewDialog> dialog(&printer, this);
        dialog->setWindowTitle(QStringLiteral("Druckvorschau"));
        TframeScope* target = copy.get();
        // The preview can ask for painting more than once, for instance after a change of page
        // layout. Each request paints the same copy, which the lambda only borrows.
        connect(dialog.get(), &QPrintPreviewDialog::paintRequested, this, [this, target](QPrinter* p) {
            if (!printCopy(target, p)) {
                const bool german = language->language() == 0;
                platform::prompter().message(this, language->getText(49),
                                             german ? QStringLiteral("Die Grafik konnte nicht gedruckt werden!")
                                                    : QStringLiteral("The graph could not be printed!"),
                                             platform::MessageIcon::Error);
            }
        });
        platform::prompter().runDialog(*dialog);
    } catch (const std::exception&) {
    }
    exportCopy = nullptr;
}
