/*
 * Draws a program's temperature profile as a chart with a text list beside it. Every stretch
 * between two neighbouring points becomes a pair of graphs, an invisible floor and the coloured
 * line above it, because one graph has one pen and one fill. Reading the colours back relies on
 * that order of the pairs.
 */
#include "ProgramProfileView.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>

#include <qcustomplot.h>

namespace {

// The profile's chart on a tab that is never shown gets its first resize with no size (when its
// window is grabbed or painted): nothing to draw then, and paint buffers of no size refuse a painter.
class ProfilePlot : public QCustomPlot {
public:
    using QCustomPlot::QCustomPlot;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        if (rect().isEmpty())
            setViewport(rect());
        else
            QCustomPlot::resizeEvent(event);
    }
};

} // namespace

ProgramProfileView::ProgramProfileView(QWidget* parent)
    : QWidget(parent), chart_(new ProfilePlot(this)), legend_(new QPlainTextEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chart_, 4);
    layout->addWidget(legend_, 1);
    legend_->setReadOnly(true);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("hh:mm"));
    ticker->setDateTimeSpec(Qt::UTC);  // elapsed program time, not a wall clock
    chart_->xAxis->setTicker(ticker);
    chart_->legend->setVisible(false);
    chart_->yAxis->setRange(18.0, 22.0);
}

// Red is in the lowest byte and blue in the third: 0x0000FF is pure red. Higher bits are ignored.
QColor ProgramProfileView::toQColor(unsigned tcolor)
{
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF));
}

void ProgramProfileView::setAxisTitles(const QString& timeTitle, const QString& temperatureTitle)
{
    chart_->xAxis->setLabel(timeTitle);
    chart_->yAxis->setLabel(temperatureTitle);
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

void ProgramProfileView::showProfile(const ProgramProfile& profile)
{
    profile_ = profile;
    legend_->setPlainText(profile.legend.join(QLatin1Char('\n')));
    chart_->clearGraphs();
    const double base = profile.axisMinimum;
    // Starts at the second point, so a profile with fewer than two points draws nothing.
    for (size_t i = 1; i < profile.points.size(); ++i) {
        const ProfilePoint& a = profile.points[i - 1];
        const ProfilePoint& b = profile.points[i];
        // Times are in days and the axis counts seconds: 0.5 becomes 43200.
        const QVector<double> keys{a.time * 86400.0, b.time * 86400.0};
        QCPGraph* floor = chart_->addGraph();
        // The floor lies on the axis minimum, so the fill ends at the chart's lower edge and not
        // at 0. The last argument tells the chart that the keys are already in order.
        floor->setData(keys, {base, base}, true);
        floor->setPen(Qt::NoPen);
        QCPGraph* stretch = chart_->addGraph();
        stretch->setData(keys, {a.temperature, b.temperature}, true);
        const QColor c = toQColor(b.colour);
        stretch->setPen(QPen(c.darker(130), 1.5));
        stretch->setBrush(QBrush(c));
        stretch->setChannelFillGraph(floor);
    }
    // Leaves 4 percent of room on the right, 3744 for a program of 3600 seconds; the minimum of 60
    // keeps the range from being empty.
    if (!profile.points.empty())
        chart_->xAxis->setRange(0.0, std::max(profile.points.back().time * 86400.0 * 1.04, 60.0));  // a last step stays visible
    chart_->yAxis->setRange(profile.axisMinimum, profile.axisMaximum);
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

QList<QColor> ProgramProfileView::stretchColours() const
{
    QList<QColor> colours;
    // The stretches are the graphs with odd index; the even ones are the floors, which have no
    // fill.
    for (int i = 1; i < chart_->graphCount(); i += 2)
        colours << chart_->graph(i)->brush().color();
    return colours;
}
