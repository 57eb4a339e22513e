#pragma once

#include <qcustomplot.h>

#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>

class ScopeAxis;
class TColorLineTool;

// The chart tools besides the colour line tool. Each steers what the chart draws and reacts to the
// mouse through an event filter on the chart; destroying a tool removes it from the chart.

// Crosshair: a vertical and a horizontal line through the mouse pointer while active.
class TCursorTool : public QObject {
    Q_OBJECT

public:
    explicit TCursorTool(QCustomPlot* plot);
    ~TCursorTool() override;

    bool active() const { return active_; }
    void setActive(bool on);
    bool snap = false;          // to the nearest series point
    bool followMouse = true;
    QPointF position() const { return position_; }  // pixel position of the cross

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(const QPointF& pos);
    QCustomPlot* plot_;
    QCPItemStraightLine* vertical_;
    QCPItemStraightLine* horizontal_;
    QPointF position_;
    bool active_ = false;
};

// Axis scroll tool: dragging along an axis scrolls its range.
class TAxisScrollTool : public QObject {
    Q_OBJECT

public:
    TAxisScrollTool(QCustomPlot* plot, ScopeAxis* axis);
    ~TAxisScrollTool() override;

    ScopeAxis* axis() const { return axis_; }
    void setAxis(ScopeAxis* a) { axis_ = a; }
    bool active() const { return active_; }
    void setActive(bool on) { active_ = on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onAxis(const QPointF& pos) const;
    QCustomPlot* plot_;
    ScopeAxis* axis_;
    bool active_ = false;
    bool dragging_ = false;
    QPointF last_;
};

// Legend scroll bar: its settings. The legend of this chart lists every entry in a column of its own,
// so the bar has nothing to scroll; it is kept as a tool so that the tool set stays whole.
class TLegendScrollBar : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool active() const { return active_; }
    void setActive(bool on) { active_ = on; }
    int size = 12;               // pixels
    int initialDelay = 250;      // ms before auto-repeat

private:
    bool active_ = false;
};

// Annotation: a framed text box at a pixel position of the chart.
class TAnnotationTool : public QObject {
    Q_OBJECT

public:
    explicit TAnnotationTool(QCustomPlot* plot);
    ~TAnnotationTool() override;

    bool active() const { return active_; }
    void setActive(bool on);
    QString text() const { return text_; }
    void setText(const QString& text);
    void setPosition(double left, double top);  // pixels from the chart's top-left corner
    QPointF position() const { return position_; }
    void setFont(const QFont& font);
    bool autoSize = true;
    bool shapeVisible = true;

private:
    QCustomPlot* plot_;
    QCPItemText* item_;
    QString text_;
    QPointF position_;
    bool active_ = false;
};

// Drags the chart's draggable line tools with the mouse, within the axis range unless a tool allows
// more, and reports the end of each drag to the tool's owner.
class TLineDragger : public QObject {
    Q_OBJECT

public:
    using ToolList = std::function<QList<TColorLineTool*>()>;
    TLineDragger(QCustomPlot* plot, ToolList tools);
    ~TLineDragger() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TColorLineTool* toolAt(const QPointF& pos) const;
    QCustomPlot* plot_;
    ToolList tools_;
    TColorLineTool* dragged_ = nullptr;
};
