// The temporary slide: a snapshot of the chart on disk, shown again behind live series in slide mode.
#include "classFrameScope.h"

#include "ChartStream.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>

namespace {
// Gives every frame of the process its own slide file while the host names none.
int frameSerial = 0;
constexpr qint64 kMaxSlideBytes = qint64(1) << 31;
} // namespace

QString TframeScope::tempSlideFileName() const
{
    if (slideNumber)
        return tempDir + QStringLiteral("tmp") + QString::number(*slideNumber) + QStringLiteral(".tee");
    // Frame numbers repeat (two live frames can carry the same one), so the default name also holds
    // the process and a number no other frame of it has.
    return tempDir + QStringLiteral("tmp") + QString::number(frameNumber) + QLatin1Char('-') +
           QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') + QString::number(slideSerial) +
           QStringLiteral(".tee");
}

int TframeScope::nextSlideSerial()
{
    return ++frameSerial;
}

void TframeScope::saveChartToTemp()
{
    // Any failure is dropped: the snapshot is a convenience, the chart stays as it is.
    // The slide is a scratch copy in the per-user temporary folder: written aside and renamed into
    // place, so no reader meets half a slide, but not forced to disk, which would cost a day's chart
    // many times its decoding on the user-interface thread.
    const QString target = tempSlideFileName();
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return;
    const QByteArray bytes = platform::encodeChartStream(chartToStreamData());
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (written && std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) == 0) {
        file.setAutoRemove(false);  // it is the slide now
        slideWritten = true;
    }
}

void TframeScope::restoreGraph()
{
    QFile file(tempSlideFileName());
    if (!file.exists() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxSlideBytes)
        return;
    const QByteArray bytes = file.readAll();
    platform::ChartStreamData data;
    if (!platform::decodeChartStream(QByteArrayView(bytes), data))
        return;  // a broken snapshot leaves the chart as it is
    freeChartTools();
    clearCurrentValues();
    prepareMultipliersForRestore();
    chartFromStreamData(data);
    if (const ScopeSeries* s0 = seriesAt(0); s0 && !s0->points().empty())
        bottomAxis()->setMinMax(s0->points().firstX(), s0->points().lastX());
    optionsAfterRestore();
    if (backWallColour != 0xC0C0C0) {
        backWallColour = 0xC0C0C0;
        backWallTransparent = false;
        applyBackWall();
    }
    showDates = true;
    setUpChart();
    totalFocus();
}

void TframeScope::setTempDir(QString dir, std::optional<int> number)
{
    tempDir = dir;
    if (number)
        slideNumber = number;
}

void TframeScope::setSlideMode(bool on)
{
    if (!visualMode) {
        slideMode = false;
        firstLiveSeries = 0;
        return;
    }
    if (on && !slideMode) {
        restoreGraph();
    } else if (!on && slideMode) {
        ScopeAxis* top = topAxis();
        top->setTitle(QString());
        top->setMinorTickCount(4);
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(10);
        f.setBold(true);
        for (QCPAxis* twin : top->twins())
            twin->setTickLabelFont(f);
        top->setVisible(true);
        totalFocus();
        if (topAxisScroll)
            topAxisScroll->setActive(true);
        if (bottomAxisScroll)
            bottomAxisScroll->setActive(true);
    }
    slideMode = on;
    firstLiveSeries = seriesCount();
}
