#pragma once

#include "ScopeAxis.h"
#include "SeriesData.h"
#include "SeriesLines.h"

#include <qcustomplot.h>

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QVector>
#include <QString>

// One line series of the chart. It owns the series' only copy of its points (in arrival order) and
// draws them itself: per pixel column it keeps the first, lowest, highest and last value, using the
// block summaries of SeriesData where a whole block falls into one column.
class ScopeSeries : public QCPAbstractPlottable {
    Q_OBJECT

public:
    ScopeSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);
    ~ScopeSeries() override;

    SeriesData& points() { return data_; }
    const SeriesData& points() const { return data_; }
    int count() const { return int(data_.size()); }
    double xValue(int i) const { return data_.x(std::size_t(i)); }
    double yValue(int i) const { return data_.y(std::size_t(i)); }

    QString title() const { return name(); }
    void setTitle(const QString& t) { setName(t); }
    int tag = -1;
    quint32 colour() const { return colour_; }   // TColor
    void setColour(quint32 c);
    int penWidth() const { return penWidth_; }
    void setPenWidth(int w);
    bool active() const { return visible(); }
    void setActive(bool on) { setVisible(on); }
    bool showInLegend = true;
    bool showInEditor = true;
    bool inGroup0 = false;  // member of the chart's series group 0
    ScopeAxisId vertAxis = ScopeAxisId::Left;
    ScopeAxisId horizAxis = ScopeAxisId::Bottom;

    // QCPAbstractPlottable
    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;
    // Where drawing puts the points now; false when it draws nothing.
    bool lineGeometry(LineGeometry& g) const;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    SeriesData data_;
    quint32 colour_ = 0;
    int penWidth_ = 1;
    QPointer<FrameLines> lines_;  // the chart's prepared lines
};
