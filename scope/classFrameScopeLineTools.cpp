// The frame's line tools: coloured lines on an axis, made and released by the frame.
#include "classFrameScope.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Line tools

TColorLineTool::TColorLineTool(QCustomPlot* plot, ScopeAxis* axis) : plot_(plot), axis_(axis)
{
    // The item registers with the plot, which owns it from then on. It must exist before setColour
    // and place, as both use it.
    item_ = new QCPItemStraightLine(plot_);
    item_->setSelectable(false);
    setColour(colour_);
    place();
}

TColorLineTool::~TColorLineTool()
{
    // removeItem also deletes the item, so there is no delete here.
    if (plot_ && item_)
        plot_->removeItem(item_);
    if (plot_ && lowerItem_)
        plot_->removeItem(lowerItem_);
}

namespace {
// Ties both end points to the axis value in one direction and to a share of the axis rect in the
// other. The line therefore runs from edge to edge whatever range the crossing axis shows.
void attachLine(QCPItemStraightLine* item, QCPAxis* a, bool vertical)
{
    QCPAxisRect* rect = a->axisRect();
    item->setClipAxisRect(rect);
    for (QCPItemPosition* p : {item->point1, item->point2}) {
        p->setAxisRect(rect);
        if (vertical) {
            p->setAxes(a, rect->axis(QCPAxis::atLeft));
            p->setTypeX(QCPItemPosition::ptPlotCoords);
            p->setTypeY(QCPItemPosition::ptAxisRectRatio);
        } else {
            p->setAxes(rect->axis(QCPAxis::atBottom), a);
            p->setTypeX(QCPItemPosition::ptAxisRectRatio);
            p->setTypeY(QCPItemPosition::ptPlotCoords);
        }
    }
}
} // namespace

// Can run again on a placed line: an existing lower item is attached anew, not created twice.
// Without an axis or twins nothing is placed.
void TColorLineTool::place()
{
    if (!axis_ || axis_->twins().empty())
        return;
    if (axis_->horizontal()) {
        // A time line crosses every axis rect: one drawn line in the upper rect, one in the lower.
        attachLine(item_, axis_->twins().front(), true);
        if (axis_->twins().size() > 1) {
            if (!lowerItem_) {
                lowerItem_ = new QCPItemStraightLine(plot_);
                lowerItem_->setSelectable(false);
            }
            attachLine(lowerItem_, axis_->twins()[1], true);
        }
    } else {
        attachLine(item_, axis_->drawn() ? axis_->drawn() : axis_->twins().front(), false);
    }
    // A new lower item has no pen, value or visibility of this tool yet, and changing a position's
    // type converts its coordinates. The stored state is therefore applied again after attaching.
    setColour(colour_);
    setValue(value_);
    setActive(active_);
}

// The 0 and 1 are the two edges of the axis rect; only v is an axis value. No replot is requested
// here.
void TColorLineTool::setValue(double v)
{
    value_ = v;
    for (QCPItemStraightLine* item : {item_, lowerItem_}) {
        if (!item)
            continue;
        if (axis_ && axis_->horizontal()) {
            item->point1->setCoords(v, 0.0);
            item->point2->setCoords(v, 1.0);
        } else {
            item->point1->setCoords(0.0, v);
            item->point2->setCoords(1.0, v);
        }
    }
}

void TColorLineTool::setActive(bool on)
{
    active_ = on;
    item_->setVisible(on);
    if (lowerItem_) {
        QCPAxisRect* lower = lowerItem_->clipAxisRect();
        // The lower half shows only while its axis rect does. Its layer is also brought in line
        // with the upper item here, since setDrawBehind moves only that one.
        lowerItem_->setVisible(on && lower && lower->visible());
        lowerItem_->setLayer(item_->layer());
    }
}

void TColorLineTool::setColour(const QColor& c)
{
    colour_ = c;
    QPen p(c);
    p.setWidth(penWidth_);
    // A cosmetic pen keeps its width in device pixels when the painter is scaled.
    p.setCosmetic(true);
    item_->setPen(p);
    if (lowerItem_)
        lowerItem_->setPen(p);
}

void TColorLineTool::setPenWidth(int w)
{
    // Widths below 1 become 1; setColour then rebuilds the pen with the new width.
    penWidth_ = std::max(1, w);
    setColour(colour_);
}

// ---------------------------------------------------------------------------------------------
// Tools

TColorLineTool* TframeScope::makeLineTool(ScopeAxis* onAxis)
{
    // The tool is owned through the tools list until deleteLineTool; a null axis means the bottom
    // axis.
    auto* t = new TColorLineTool(chartData, onAxis ? onAxis : bottomAxis());
    tools.append(t);
    requestReplot();
    return t;
}

void TframeScope::deleteLineTool(TColorLineTool* tool)
{
    // Only a tool still in the list is deleted, so null or a line of another frame changes
    // nothing.
    if (!tool || !tools.removeOne(tool))
        return;
    // Every pointer the frame keeps to the tool is dropped before the delete, the mark lists
    // included. A new member that holds line tools needs its entry here too.
    auto forget = [tool](TColorLineTool*& p) {
        if (p == tool)
            p = nullptr;
    };
    forget(currentValuesLine);
    for (auto& b : barrierLines)
        forget(b);
    for (auto* list : {&segmentMarkLines_, &type3MarkLines_, &horizontalMarkLines_, &errorMarkLines_})
        list->erase(std::remove(list->begin(), list->end(), tool), list->end());
    delete tool;
    requestReplot();
}
