/*
 * Shows a chart's axis ranges, titles, series and multipliers in edits and lists, and passes the
 * user's changes back to it. Switches such as the gradient, printed values and split axes act on
 * the chart at once, while typed ranges and multipliers only set changed, enable the refresh
 * button and, for multipliers, wait in pendingMultipliers. Setting an edit's text from code runs
 * the same handlers as typing, so the order of steps matters in many methods. The series list and
 * the multiplier list are matched by row number and must keep the same rows. The last functions
 * belong to the chart frame and also work when it has no options frame.
 */
#include "classFrameOptions.h"

#include "Colors.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "Helperfunctions.h"
#include "Prompts.h"
#include "ScopeAxis.h"
#include "ScopeSeries.h"
#include "classFrameScope.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Construction

TframeOptions::TframeOptions(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frameOptions"));
    language = ScopeLanguage::getInstance();
    QFont frameFont(QStringLiteral("Tahoma"));
    frameFont.setPixelSize(11);
    setFont(frameFont);
    resize(1019, 600);
    buildComponents();

    // The frame fills its tab page.
    if (owner) {
        QLayout* l = owner->layout();
        // An existing layout is used with its own margins; only a new one gets none.
        if (!l) {
            l = new QVBoxLayout(owner);
            l->setContentsMargins(0, 0, 0, 0);
        }
        l->addWidget(this);
    }
    // The masks have the same layout as the format in fillTimeAxisEdits, so the two must be
    // changed together.
    edTimeMin->setInputMask(QStringLiteral("00.00.0000 00:00:00;_"));
    edTimeMax->setInputMask(QStringLiteral("00.00.0000 00:00:00;_"));
    // Handlers last, so that building the frame leaves it unchanged.
    connectHandlers();
}

TframeOptions::~TframeOptions()
{
    // The child widgets still exist here, as Qt deletes them only after this body has run, so
    // clbData can be told to drop its chart. The chart frame holds a pointer to this frame and has
    // to be detached before it goes.
    if (QWidget* p = parentWidget()) {
        if (p->layout())
            p->layout()->removeWidget(this);
    }
    if (scopeFrame)
        scopeFrame->detachOptions(this);
    clbData->setChart(nullptr);
    scopeFrame = nullptr;
    pendingMultipliers.clear();
    language.reset();
}

void TframeOptions::connectHandlers()
{
    // edMultiplicator is not in this list: its own handler enables the refresh button only once a
    // usable number has been typed for a selected row.
    for (QLineEdit* e : {edTempMin, edTempMax, edTempAxisLabel, edPowerMin, edPowerMax, edPowerMin2, edPowerMax2,
                         edPowerAxisLabel, edTimeMin, edTimeMax, edTimeAxisLabel, edTimeWindow})
        connect(e, &QLineEdit::textChanged, this, &TframeOptions::enableRefresh);
    connect(btnBackTempAxis, &QToolButton::clicked, this, &TframeOptions::btnBackTempAxisClick);
    connect(btnBackPowerAxis, &QToolButton::clicked, this, &TframeOptions::btnBackPowerAxisClick);
    connect(btnBackTimeAxis, &QToolButton::clicked, this, &TframeOptions::btnBackTimeAxisClick);
    // Check boxes react to every change of their check, as the class library's click event does.
    connect(chkGradient, &QCheckBox::toggled, this, &TframeOptions::chkGradientClick);
    connect(chkAutomaticScale, &QCheckBox::toggled, this, &TframeOptions::chkAutomaticScaleClick);
    connect(chkAutomaticScaleY, &QCheckBox::toggled, this, &TframeOptions::chkAutomaticScaleYClick);
    connect(chkAutomaticScaleY2, &QCheckBox::toggled, this, &TframeOptions::chkAutomaticScaleY2Click);
    connect(chkAutomaticScaleY3, &QCheckBox::toggled, this, &TframeOptions::chkAutomaticScaleY3Click);
    connect(chkPrintValues, &QCheckBox::toggled, this, &TframeOptions::chkPrintValuesClick);
    connect(chkSplitAxes, &QCheckBox::toggled, this, &TframeOptions::chkSplitAxesClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TframeOptions::btnRefreshClick);
    connect(btnSeriesColor, &QPushButton::clicked, this, &TframeOptions::btnSeriesColorClick);
    connect(btnRename, &QPushButton::clicked, this, &TframeOptions::btnRenameClick);
    connect(sbMultiplcator, &TSpinButton::upClick, this, &TframeOptions::sbMultiplcatorUpClick);
    connect(sbMultiplcator, &TSpinButton::downClick, this, &TframeOptions::sbMultiplcatorDownClick);
    connect(edMultiplicator, &QLineEdit::textChanged, this, &TframeOptions::edMultiplicatorChange);
    connect(clbData, &TChartListBox::changeActive, this, &TframeOptions::clbDataChangeActive);
    connect(clbData, &TChartListBox::dblClickSeries, this, &TframeOptions::clbDataDblClickSeries);
    connect(clbData, &TChartListBox::mouseDown, this, [this] { clbDataMouseDown(clbData); });
    connect(lbMultiplicator, &TPressList::mouseDown, this, [this] { lbMultiplicatorMouseDown(lbMultiplicator); });
    // The two lists scroll together.
    connect(sbMultiplicator->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TframeOptions::sbMultiplicatorCanResize);
    connect(sbData->verticalScrollBar(), &QScrollBar::valueChanged, this, &TframeOptions::sbDataCanResize);
}

// ---------------------------------------------------------------------------------------------
// Operations the chart frame calls

void TframeOptions::setScope(TframeScope* frame)
{
    scopeFrame = frame;
    clbData->setChart(frame);
}

QString TframeOptions::text(int id) const
{
    return language ? language->getText(id) : QString();
}

void TframeOptions::setupDataVisual()
{
    pnlAxes->hide();
    // Called directly because the check box signals only a change: if it is already checked,
    // setChecked does nothing and the chart would not be told.
    if (scopeFrame)
        scopeFrame->setPrintValues(true);
    chkPrintValues->setChecked(true);
    sbData->setAlignment(Qt::AlignTop);
}

void TframeOptions::setupDataRecord()
{
    chkReadableExport->hide();
    chkSplitAxes->hide();
    btnSeriesColor->hide();
    // The rename button takes the place of the hidden colour button.
    renameGap->setFixedHeight(24);
}

void TframeOptions::fillTimeAxisEdits(double minimum, double maximum)
{
    // nn stands for the minutes, since mm is the month.
    const QString fmt = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    edTimeMin->setText(platform::formatDateTime(fmt, minimum));
    edTimeMax->setText(platform::formatDateTime(fmt, maximum));
}

QString TframeOptions::multiplierRowText(int tag, double multiplier) const
{
    QString unit;
    if (scopeFrame) {
        const auto it = scopeFrame->unitTexts().find(tag);
        if (it != scopeFrame->unitTexts().end())
            unit = it->second;
    }
    // Short units are padded so that the x is the eleventh character: "kW" gets eight spaces. A
    // tag without a unit gives ten spaces, and a longer unit is not cut.
    if (unit.size() < 10)
        unit = unit.leftJustified(10, QLatin1Char(' '));
    return unit + QLatin1Char('x') + platform::floatToStr(multiplier);
}

void TframeOptions::fillFromChart()
{
    if (!scopeFrame)
        return;
    TframeScope* f = scopeFrame;
    clbData->refresh();

    // 1. The list shows every row, or fills its scroll box.
    const auto fitListHeight = [this] {
        // With a box 200 high, rows needing 105 give a list of 195, while rows needing 205 keep
        // 205 and the box scrolls.
        const int h = kRowHeight * clbData->count() + 5;
        clbData->setFixedHeight(h < sbData->height() ? sbData->height() - 5 : h);
    };
    fitListHeight();

    // 2. Multiplier rows, built once; bit-field traces have no multiplier and leave the series list.
    if (!grpMultiplicator->isHidden() && !f->unitTexts().empty() && !f->multipliers().empty()) {
        // Later calls find the rows in place and leave them, including any pending multipliers
        // they show.
        if (lbMultiplicator->count() == 0) {
            int i = 0;
            while (i < clbData->rowCount()) {
                ScopeSeries* s = clbData->seriesAt(i);
                if (s && s->vertAxis == ScopeAxisId::Custom1) {
                    // i stays where it is, because the next row moves up into its place. With rows
                    // A, bit field, B, the second is deleted and B becomes row 1, just where its
                    // multiplier row is added.
                    clbData->deleteRow(i);
                    continue;
                }
                // A row without a series still gets a multiplier row, with tag -1 and multiplier
                // 1, or the rows below would no longer match.
                const auto m = s ? f->multipliers().find(s->tag) : f->multipliers().end();
                auto* item = new QListWidgetItem(
                    multiplierRowText(s ? s->tag : -1, m != f->multipliers().end() ? m->second : 1.0), lbMultiplicator);
                item->setSizeHint(QSize(0, kRowHeight));
                ++i;
            }
            // Rows may have been deleted above, so the height is worked out again before the
            // multiplier list copies it.
            fitListHeight();
            // No row is current yet, so edMultiplicatorChange returns at its first test and this
            // text is not taken as a multiplier. Selecting the row first would store it for that
            // series.
            edMultiplicator->setText(QStringLiteral("1"));
            lbMultiplicator->setCurrentRow(0);
        }
        lbMultiplicator->setFixedHeight(clbData->height());
    }

    // 3.-5. Time axis.
    if (f->isRecordMode() && chkAutomaticScale->isChecked() && chkAutomaticScale->isEnabled()) {
        // The edits are only ever locked here; chkAutomaticScaleClick unlocks them when the box is
        // cleared.
        edTimeMin->setEnabled(false);
        edTimeMax->setEnabled(false);
    }
    fillTimeAxisEdits(f->bottomAxis()->minimum(), f->bottomAxis()->maximum());
    // The window is kept in days, so 0.5 is shown as 720 minutes.
    edTimeWindow->setText(QString::number(qint64(roundHalfEven(f->timeWindow() * 1440.0))));

    // 6.-8. Vertical axes, shown to two decimals.
    const auto fillRange = [f](QCheckBox* box, QLineEdit* edMin, QLineEdit* edMax, const ScopeAxis* a) {
        // A disabled box does not count even when checked: with overall scaling off,
        // chkAutomaticScaleClick disables the Y and Y2 boxes and opens their edits.
        if (f->isRecordMode() && box->isChecked() && box->isEnabled()) {
            edMin->setEnabled(false);
            edMax->setEnabled(false);
        }
        // 12.3456 becomes 1234.56, is rounded to 1235 and shown as 12.35.
        edMin->setText(platform::floatToStr(roundHalfEven(a->minimum() * 100.0) * 0.01));
        edMax->setText(platform::floatToStr(roundHalfEven(a->maximum() * 100.0) * 0.01));
    };
    fillRange(chkAutomaticScaleY, edTempMin, edTempMax, f->leftAxis());
    fillRange(chkAutomaticScaleY2, edPowerMin, edPowerMax, f->y2Axis());
    fillRange(chkAutomaticScaleY3, edPowerMin2, edPowerMax2, f->customAxis(0));

    // 9. Filling is no user change; changed keeps what the text changes made it.
    btnRefresh->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Event handlers

void TframeOptions::enableRefresh()
{
    btnRefresh->setEnabled(true);
    changed = true;
}

void TframeOptions::btnBackTempAxisClick()
{
    edTempAxisLabel->setText(degreeTitle(text(18)));
    if (scopeFrame && scopeFrame->leftAxis()->visible())
        scopeFrame->leftAxis()->setTitle(edTempAxisLabel->text());
    // Setting the text has just run enableRefresh. The title goes to a visible axis directly and
    // needs no refresh, so the button and changed are reset, which has to come after setText. The
    // other two title buttons work the same way.
    btnRefresh->setEnabled(false);
    changed = false;
}

void TframeOptions::btnBackPowerAxisClick()
{
    edPowerAxisLabel->setText(text(19));
    if (scopeFrame && scopeFrame->y2Axis()->visible())
        scopeFrame->y2Axis()->setTitle(edPowerAxisLabel->text());
    btnRefresh->setEnabled(false);
    changed = false;
}

void TframeOptions::btnBackTimeAxisClick()
{
    edTimeAxisLabel->setText(text(20));
    if (scopeFrame && scopeFrame->bottomAxis()->visible())
        scopeFrame->bottomAxis()->setTitle(edTimeAxisLabel->text());
    btnRefresh->setEnabled(false);
    changed = false;
}

void TframeOptions::chkGradientClick()
{
    if (scopeFrame)
        scopeFrame->setBackgroundGradient(chkGradient->isChecked());
}

void TframeOptions::btnSeriesColorClick()
{
    if (!scopeFrame || !scopeFrame->isVisualMode())
        return;
    // The dialog starts from the first series' colour, or black without series, but the choice is
    // given to every series. Cancelling changes nothing.
    const QColor initial = scopeFrame->seriesCount() > 0 ? platform::toQColor(scopeFrame->seriesAt(0)->colour()) : QColor(Qt::black);
    const std::optional<QColor> chosen = platform::prompter().chooseColour(this, initial, QString());
    if (!chosen || !chosen->isValid())
        return;
    const platform::TColor c = platform::fromQColor(*chosen);
    for (int i = 0; i < scopeFrame->seriesCount(); ++i)
        scopeFrame->seriesAt(i)->setColour(c);
    // Legend and chart are redrawn once after the loop, not once per series.
    scopeFrame->refreshLegend();
    scopeFrame->requestReplot();
}

void TframeOptions::chkAutomaticScaleClick()
{
    if (!scopeFrame || !scopeFrame->isRecordMode())
        return;
    const bool b = chkAutomaticScale->isChecked();
    // The choice is saved only while the chart is not zoomed. Slot 0 is this box, slots 1 and 2
    // are the boxes of the left and the Y2 axis.
    if (!scopeFrame->isZoomed())
        scopeFrame->setSavedAutoScale(0, b);
    // Automatic and manual scaling exclude each other: checked, the range edits are locked and the
    // per-axis boxes and time window open; cleared, it is the other way round. The third vertical
    // axis is left to its own box. The casts give the list one element type.
    for (QWidget* w : {static_cast<QWidget*>(edTempMin), static_cast<QWidget*>(edTempMax),
                       static_cast<QWidget*>(edPowerMin), static_cast<QWidget*>(edPowerMax),
                       static_cast<QWidget*>(edTimeMin), static_cast<QWidget*>(edTimeMax)})
        w->setEnabled(!b);
    for (QWidget* w : {static_cast<QWidget*>(chkAutomaticScaleY), static_cast<QWidget*>(chkAutomaticScaleY2),
                       static_cast<QWidget*>(txtTimeWindow), static_cast<QWidget*>(edTimeWindow),
                       static_cast<QWidget*>(chkTimeWindow)})
        w->setEnabled(b);
}

void TframeOptions::chkAutomaticScaleYClick()
{
    if (!scopeFrame || !scopeFrame->isRecordMode())
        return;
    if (!scopeFrame->isZoomed())
        scopeFrame->setSavedAutoScale(1, chkAutomaticScaleY->isChecked());
    edTempMin->setEnabled(!chkAutomaticScaleY->isChecked());
    edTempMax->setEnabled(!chkAutomaticScaleY->isChecked());
}

void TframeOptions::chkAutomaticScaleY2Click()
{
    if (!scopeFrame || !scopeFrame->isRecordMode())
        return;
    if (!scopeFrame->isZoomed())
        scopeFrame->setSavedAutoScale(2, chkAutomaticScaleY2->isChecked());
    edPowerMin->setEnabled(!chkAutomaticScaleY2->isChecked());
    edPowerMax->setEnabled(!chkAutomaticScaleY2->isChecked());
}

void TframeOptions::chkAutomaticScaleY3Click()
{
    if (!scopeFrame || !scopeFrame->isRecordMode())
        return;
    // Unlike the other two axis boxes, this one saves no state and only locks or opens its edits.
    edPowerMin2->setEnabled(!chkAutomaticScaleY3->isChecked());
    edPowerMax2->setEnabled(!chkAutomaticScaleY3->isChecked());
}

void TframeOptions::chkPrintValuesClick()
{
    if (scopeFrame)
        scopeFrame->setPrintValues(chkPrintValues->isChecked());
}

void TframeOptions::btnRenameClick()
{
    if (!scopeFrame)
        return;
    // The rows are brought up to date first, so that the row number read next belongs to the
    // series now in the list.
    clbData->refresh();
    const int row = clbData->currentRow();
    // A list can have a current row with nothing selected, so both are tested.
    if (row < 0 || clbData->selectedItems().isEmpty() || !clbData->seriesAt(row))
        return;
    // The callback reads scopeFrame when it runs, not when it is made, and so tests it again.
    clbData->renameSeries(row, [this] {
        if (scopeFrame)
            scopeFrame->computeLegendNameWidth();
    });
}

void TframeOptions::clbDataDblClickSeries(int row)
{
    if (!scopeFrame || scopeFrame->isRecordMode())
        return;
    clbData->renameSeries(row);
}

ScopeSeries* TframeOptions::seriesOfMultiplierRow() const
{
    const int row = lbMultiplicator->currentRow();
    if (row < 0 || lbMultiplicator->selectedItems().isEmpty())
        return nullptr;
    // The row number is valid in both lists because fillFromChart builds them row for row.
    return clbData->seriesAt(row);
}

void TframeOptions::edMultiplicatorChange()
{
    if (lbMultiplicator->currentRow() < 0 || lbMultiplicator->selectedItems().isEmpty())
        return;
    const QString typed = edMultiplicator->text();
    double number = 0.0;
    if (!readUserNumber(typed, number))
        return;
    // A number too big for a float, such as 1e39, turns infinite and is ignored.
    const float single = float(number);
    if (!std::isfinite(single))
        return;
    // Three decimals are kept: 2.34567 becomes 2.346. Something like 0.0004 rounds to 0 and is
    // refused, so the last accepted multiplier stays.
    const double v = roundHalfEven(double(single) * 1000.0) * 0.001;
    if (v == 0.0)
        return;
    ScopeSeries* s = seriesOfMultiplierRow();
    if (!s)
        return;
    // Stored by the series' tag and only as pending; the chart's own multipliers are not touched
    // here.
    pendingMultipliers[s->tag] = v;
    const QString shown = platform::floatToStr(v);
    // The nested run finds its text already in rounded form and goes no deeper.
    if (shown != typed)
        edMultiplicator->setText(shown);  // runs this handler once more on the rounded text
    if (QListWidgetItem* item = lbMultiplicator->currentItem())
        item->setText(multiplierRowText(s->tag, v));
    btnRefresh->setEnabled(true);
    changed = true;
}

void TframeOptions::sbMultiplcatorUpClick()
{
    if (lbMultiplicator->count() == 0 || lbMultiplicator->selectedItems().isEmpty() || edMultiplicator->text().isEmpty())
        return;
    double v = 0.0;
    if (!readUserNumber(edMultiplicator->text(), v))
        return;  // no number: nothing to step
    // 10000 still steps to 100000, which is the last power of ten reached. Written with the
    // negation, the test also stops NaN.
    if (v == 0.0 || !(v < 100000.0))
        return;
    v *= 10.0;
    ScopeSeries* s = seriesOfMultiplierRow();
    if (!s)
        return;
    pendingMultipliers[s->tag] = v;
    // The changed text runs edMultiplicatorChange, which updates the row's text and enables the
    // refresh button.
    edMultiplicator->setText(platform::floatToStr(v));
}

void TframeOptions::sbMultiplcatorDownClick()
{
    if (lbMultiplicator->count() == 0 || lbMultiplicator->selectedItems().isEmpty() || edMultiplicator->text().isEmpty())
        return;
    double v = 0.0;
    if (!readUserNumber(edMultiplicator->text(), v))
        return;
    // 0.01 steps down to 0.001, the smallest multiplier that survives the three-decimal rounding
    // in edMultiplicatorChange; from there it goes no further.
    if (!(v > 0.001))
        return;
    v /= 10.0;
    ScopeSeries* s = seriesOfMultiplierRow();
    if (!s)
        return;
    pendingMultipliers[s->tag] = v;
    edMultiplicator->setText(platform::floatToStr(v));
}

void TframeOptions::clbDataChangeActive()
{
    if (scopeFrame && !grpMultiplicator->isHidden())
        scopeFrame->updateAxes();
}

void TframeOptions::sbMultiplicatorCanResize()
{
    // This moves the other bar, whose signal comes back through sbDataCanResize. The exchange ends
    // because a scroll bar set to the value it already has sends no signal.
    sbData->verticalScrollBar()->setValue(sbMultiplicator->verticalScrollBar()->value());
}

void TframeOptions::sbDataCanResize()
{
    sbMultiplicator->verticalScrollBar()->setValue(sbData->verticalScrollBar()->value());
}

void TframeOptions::lbMultiplicatorMouseDown(QObject* sender)
{
    if (sender != lbMultiplicator)
        return;
    const int i = lbMultiplicator->currentRow();
    // The series list follows, so that both lists have the same current row before the multiplier
    // is looked up.
    clbData->setCurrentRow(i);
    clbData->update();
    showPendingMultiplier(i);
}

void TframeOptions::clbDataMouseDown(QObject* sender)
{
    if (sender != clbData || grpMultiplicator->isHidden())
        return;
    const int i = clbData->currentRow();
    // Must come before showPendingMultiplier: the text set there is stored for the multiplier
    // list's current row, so with the old row still current the wrong series would get the value.
    lbMultiplicator->setCurrentRow(i);
    showPendingMultiplier(i);
}

void TframeOptions::showPendingMultiplier(int row)
{
    // Setting the text runs edMultiplicatorChange, as typing it would.
    ScopeSeries* s = clbData->seriesAt(row);
    // Without a series the search result is end(), and the edit is cleared.
    const auto it = s ? pendingMultipliers.find(s->tag) : pendingMultipliers.end();
    if (row >= 0 && row < int(pendingMultipliers.size()) && it != pendingMultipliers.end())
        edMultiplicator->setText(platform::floatToStr(it->second));
    else
        edMultiplicator->clear();
}

void TframeOptions::chkSplitAxesClick()
{
    if (scopeFrame)
        scopeFrame->applySplitAxes(chkSplitAxes->isChecked());
}

// ---------------------------------------------------------------------------------------------
// The chart frame's operations that work on its options frame

void TframeScope::updateOptions()
{
    if (optionsFrame)
        optionsFrame->fillFromChart();
}

void TframeScope::hideRefreshOption()
{
    if (optionsFrame)
        optionsFrame->btnRefresh->hide();
}

void TframeScope::setupMultiplicator()
{
    // Both maps are refilled with 1 for each series' tag, so entries of former series disappear.
    // Series with the same tag share one entry. The chart's map is filled even without an options
    // frame.
    multipliers_.clear();
    if (optionsFrame)
        optionsFrame->pendingMultipliers.clear();
    for (int i = 0; i < seriesCount(); ++i) {
        const int tag = seriesAt(i)->tag;
        multipliers_[tag] = 1.0;
        if (optionsFrame)
            optionsFrame->pendingMultipliers[tag] = 1.0;
    }
    // The multiplier code asks isHidden(), which tells whether the group itself was hidden and not
    // whether its tab is in front. From this call on, fillFromChart can build the multiplier rows.
    if (optionsFrame)
        optionsFrame->grpMultiplicator->show();
}
