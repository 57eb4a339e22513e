#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QString>

#include <vector>

class TframeScope;

// The chart's axes, named as the chart pack names them: custom axis 0 is the third axis (Y3),
// custom axis 1 the bit-field axis, custom axis 2 the lower half of a split second axis.
enum class ScopeAxisId { Bottom = 0, Top, Left, Right, Custom0, Custom1, Custom2 };

// One axis of the chart as the frame sees it: its settings live here and are pushed to the
// QCustomPlot axis (or axes: a vertical axis has one in each axis rect) that draws it.
// Start and end positions are percentages of the plotting height, as the chart pack keeps them;
// the frame turns them into its axis-rect layout.
class ScopeAxis {
public:
    ScopeAxis(TframeScope* frame, ScopeAxisId id);

    ScopeAxisId id() const { return id_; }
    bool horizontal() const { return id_ == ScopeAxisId::Bottom || id_ == ScopeAxisId::Top; }

    bool visible() const { return visible_; }
    void setVisible(bool on);
    QString title() const { return title_; }
    void setTitle(const QString& text);
    bool titleVisible() const { return titleVisible_; }
    void setTitleVisible(bool on);
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    void setMinMax(double lo, double hi);  // lo > hi is taken as given (the chart pack allows it)
    bool automatic() const { return automatic_; }
    bool automaticMinimum() const { return autoMin_; }
    bool automaticMaximum() const { return autoMax_; }
    void setAutomatic(bool on) { automatic_ = on; }
    void setAutomaticMinimum(bool on) { autoMin_ = on; }
    void setAutomaticMaximum(bool on) { autoMax_ = on; }
    double increment() const { return increment_; }
    void setIncrement(double step);
    int minorTickCount() const { return minorTicks_; }
    void setMinorTickCount(int n);
    bool gridVisible() const { return grid_; }
    void setGridVisible(bool on);
    double startPosition() const { return start_; }
    double endPosition() const { return end_; }
    double positionPercent() const { return position_; }
    void setStartPosition(double pct);
    void setEndPosition(double pct);
    void setPositionPercent(double pct);
    int titleDistance() const { return titleDistance_; }
    void setTitleDistance(int px);
    QColor colour() const { return colour_; }
    void setColour(const QColor& c);
    // Time labels ("hh:nn:ss", Delphi tokens) on a horizontal axis.
    QString labelFormat() const { return labelFormat_; }
    void setLabelFormat(const QString& fmt);

    // The QCustomPlot axes that draw this axis, and the one in use now (nullptr while hidden).
    const std::vector<QCPAxis*>& twins() const { return twins_; }
    QCPAxis* drawn() const { return current_; }
    void addTwin(QCPAxis* a);
    void useTwin(QCPAxis* a);  // the others are hidden
    void push();               // all settings to the drawing axes

private:
    void pushLook();
    void pushRange();
    void pushTicker();
    void changed();
    TframeScope* frame_;
    ScopeAxisId id_;
    std::vector<QCPAxis*> twins_;
    QCPAxis* current_ = nullptr;
    bool visible_ = true;
    QString title_;
    bool titleVisible_ = true;
    double min_ = 0.0, max_ = 0.0;
    bool automatic_ = false, autoMin_ = false, autoMax_ = false;
    double increment_ = 0.0;
    int minorTicks_ = 0;
    bool grid_ = true;
    double start_ = 0.0, end_ = 100.0, position_ = 0.0;
    int titleDistance_ = 0;
    QColor colour_ = Qt::black;
    QString labelFormat_;
};
