/*
 * Keeps a checkable, renamable list in step with a chart's series, and adds a press-reporting list
 * and a two-button spinner. A replot of the chart runs a refresh, which remakes the rows when the
 * listable series have changed and otherwise rewrites just the rows that differ. User edits arrive
 * through the item-changed signal and are passed on to the series; a flag raised during the list's
 * own writes keeps these from being taken for edits.
 */
#include "OptionsWidgets.h"

#include "ScopeSeries.h"
#include "classFrameScope.h"

#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TChartListBox::TChartListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemChanged, this, &TChartListBox::itemEdited);
}

void TChartListBox::setChart(TframeScope* frame)
{
    // Without this a replot of the chart bound before would still refresh the list, and binding
    // the same chart twice would refresh it twice per replot.
    if (frame_ && frame_->plot())
        disconnect(frame_->plot(), nullptr, this, nullptr);
    frame_ = frame;
    seenChart_.clear();
    rebuild();
    // The chart pack's list box follows its chart; a replot is where series changes become visible.
    if (frame_ && frame_->plot())
        connect(frame_->plot(), &QCustomPlot::afterReplot, this, &TChartListBox::refresh);
}

std::vector<ScopeSeries*> TChartListBox::listable() const
{
    std::vector<ScopeSeries*> out;
    if (!frame_)
        return out;
    for (int i = 0; i < frame_->seriesCount(); ++i) {
        ScopeSeries* s = frame_->seriesAt(i);
        if (s->showInEditor)
            out.push_back(s);
    }
    return out;
}

void TChartListBox::rebuild()
{
    filling_ = true;
    const int selected = currentRow();
    clear();
    // Taken before leaveOut is applied, as refresh compares it with listable(); a filtered list
    // here would force a rebuild at every replot.
    seenChart_ = listable();
    rows_.clear();
    for (ScopeSeries* s : seenChart_)
        if (!leaveOut || !leaveOut(s))
            rows_.push_back(s);
    shown_.clear();
    for (ScopeSeries* s : rows_) {
        auto* item = new QListWidgetItem(s->title(), this);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        item->setCheckState(s->active() ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(QSize(0, 22));
        shown_.push_back({s->title(), s->active()});
    }
    // The selection returns by row number, so it may now stand on another series.
    if (selected >= 0 && selected < count())
        setCurrentRow(selected);
    filling_ = false;
}

void TChartListBox::refresh()
{
    if (listable() != seenChart_) {
        rebuild();
        return;
    }
    filling_ = true;
    for (int r = 0; r < int(rows_.size()); ++r) {
        QListWidgetItem* it = item(r);
        ScopeSeries* s = rows_[size_t(r)];
        if (!it || !s)
            continue;
        // Every replot of a live chart comes here: the rows are read only when their series changed
        // since they were last written.
        if (size_t(r) < shown_.size() && shown_[size_t(r)].title == s->title()
            && shown_[size_t(r)].active == s->active())
            continue;
        if (it->text() != s->title() && !isPersistentEditorOpen(it) && state() != QAbstractItemView::EditingState)
            it->setText(s->title());
        const Qt::CheckState want = s->active() ? Qt::Checked : Qt::Unchecked;
        if (it->checkState() != want)
            it->setCheckState(want);
        // Stores the item's text rather than the series title: a title held back by an open editor
        // still differs, so the next refresh tries again.
        remember(r, it);
    }
    filling_ = false;
}

ScopeSeries* TChartListBox::seriesAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr;
}

void TChartListBox::deleteRow(int row)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    filling_ = true;
    // seenChart_ stays as it is, so the next refresh sees no change in the chart and does not
    // bring the row back.
    rows_.erase(rows_.begin() + row);
    if (size_t(row) < shown_.size())
        shown_.erase(shown_.begin() + row);
    // takeItem hands the item over to the caller, who must delete it.
    delete takeItem(row);
    filling_ = false;
}

void TChartListBox::renameSeries(int row, std::function<void()> done)
{
    QListWidgetItem* it = item(row);
    if (!it || !allowRename)
        return;
    // The edit ends later: itemEdited recognises the row by this number and then runs done.
    renameRow_ = row;
    renameDone_ = std::move(done);
    setCurrentRow(row);
    editItem(it);
}

void TChartListBox::remember(int r, const QListWidgetItem* it)
{
    if (r < 0 || size_t(r) >= shown_.size() || !it)
        return;
    shown_[size_t(r)] = {it->text(), it->checkState() == Qt::Checked};
}

void TChartListBox::itemEdited(QListWidgetItem* it)
{
    if (filling_)
        return;
    const int r = row(it);
    remember(r, it);
    if (!frame_)
        return;
    ScopeSeries* s = seriesAt(r);
    if (!s)
        return;
    const bool checked = it->checkState() == Qt::Checked;
    // One signal covers both check and title, so each is compared with the series to find what
    // changed.
    if (checked != s->active()) {
        s->setActive(checked);
        frame_->requestReplot();
        emit changeActive(s);
    }
    if (it->text() != s->title()) {
        s->setTitle(it->text());
        frame_->refreshLegend();
        if (r == renameRow_) {
            renameRow_ = -1;
            // Both rename fields are reset before the call, so done can start another rename
            // without losing its callback.
            if (auto done = std::exchange(renameDone_, {}))
                done();
        }
    }
}

void TChartListBox::mousePressEvent(QMouseEvent* e)
{
    QListWidget::mousePressEvent(e);
    emit mouseDown();
}

void TChartListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    QListWidget::mouseDoubleClickEvent(e);
    const int r = row(itemAt(e->position().toPoint()));
    // A double click beside the rows finds no item: r is -1 and no signal goes out.
    if (r >= 0)
        emit dblClickSeries(r);
}

void TPressList::mousePressEvent(QMouseEvent* e)
{
    QListWidget::mousePressEvent(e);
    emit mouseDown();
}

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRaise(false);
        // Two buttons 11 high with no gap or margin make a column 22 high.
        b->setFixedSize(20, 11);
        column->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, &TSpinButton::upClick);
    connect(down_, &QToolButton::clicked, this, &TSpinButton::downClick);
}
