// The temporary slide: a snapshot of the chart on disk, shown again behind live series in slide mode.
#include "classFrameScope.h"

#include "ChartStream.h"
#include "LargeBuffer.h"
#include "SlidePoints.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace {
// Gives every frame of the process its own slide file while the host names none.
int frameSerial = 0;
constexpr qint64 kMaxSlideBytes = qint64(1) << 31;
// Up to this many points a slide (half a megabyte) is written at once: a thread would cost more.
constexpr std::size_t kSlidePointsWrittenAtOnce = std::size_t(1) << 15;
} // namespace

QString TframeScope::tempSlideFileName() const
{
    if (slideNumber)
        return tempDir_ + QStringLiteral("tmp") + QString::number(*slideNumber) + QStringLiteral(".tee");
    // Frame numbers repeat (two live frames can carry the same one), so the default name also holds
    // the process and a number no other frame of it has.
    return tempDir_ + QStringLiteral("tmp") + QString::number(frameNumber_) + QLatin1Char('-') +
           QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') + QString::number(slideSerial) +
           QStringLiteral(".tee");
}

int TframeScope::nextSlideSerial()
{
    return ++frameSerial;
}

namespace {

// Written aside, every byte checked, and renamed into place, so no reader meets half a slide, but not
// forced to disk: the slide is a scratch copy in the per-user temporary folder. Runs on any thread:
// plain file calls only.
bool writeSlideFile(const QString& targetName, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(targetName);
    QByteArray name = target + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    const bool written = ::close(fd) == 0 && left == 0;
    if (written && std::rename(name.constData(), target.constData()) == 0)
        return true;
    ::unlink(name.constData());
    return false;
}

} // namespace

// Without a temporary folder (none to be had, or a relative folder text) there is no slide: it is
// never written to or read from the process's working folder.
bool TframeScope::slideFolderUsable() const
{
    return QDir::isAbsolutePath(tempDir_);
}

std::shared_ptr<SlidePoints> TframeScope::slidePointsSnapshot() const
{
    auto snapshot = std::make_shared<SlidePoints>();
    snapshot->series.resize(size_t(seriesCount()));
    for (int i = 0; i < seriesCount(); ++i) {
        const SeriesData& p = seriesAt(i)->points();
        std::shared_ptr<const void> owner;
        const double* xs = nullptr;
        const double* ys = nullptr;
        const std::size_t shared = p.adoptedPrefix(owner, xs, ys);
        auto& pieces = snapshot->series[size_t(i)];
        if (shared > 0) {
            pieces.push_back({xs, ys, shared});
            snapshot->owners.push_back(std::move(owner));
        }
        if (const std::size_t rest = p.size() - shared; rest > 0) {
            auto copy = std::make_unique_for_overwrite<double[]>(2 * rest);
            platform::preferHugePages(copy.get(), 2 * rest * sizeof(double));
            p.copyRange(shared, p.size(), copy.get(), copy.get() + rest);
            pieces.push_back({copy.get(), copy.get() + rest, rest});
            snapshot->copies.push_back(std::move(copy));
        }
    }
    return snapshot;
}

void TframeScope::saveChartToTemp()
{
    // Any failure is dropped: the snapshot is a convenience, the chart stays as it is.
    finishSlideWrite();
    if (!slideFolderUsable())
        return;
    if (writeSlideFile(tempSlideFileName(),
                       platform::encodeChartStream(chartToStreamData(false), *slidePointsSnapshot())))
        slideWritten = true;
}

void TframeScope::saveLoadedChartToTemp(std::shared_ptr<platform::ChartStreamData> points)
{
    // The slide is the chart as it stands now; its points are still the loaded ones, so the snapshot
    // takes them over instead of copying them. Should a series have changed, it is copied after all.
    platform::ChartStreamData chart = chartToStreamData(false);
    bool shared = points && points->series.size() == chart.series.size();
    for (int i = 0; shared && i < seriesCount(); ++i)
        shared = seriesAt(i)->points().holdsAdopted(points.get());
    if (!shared) {
        writeSlideInBackground(std::make_shared<const platform::ChartStreamData>(chartToStreamData()));
        return;
    }
    // Moving a vector keeps its buffer where it is, so the series' views stay valid.
    for (size_t i = 0; i < chart.series.size(); ++i) {
        chart.series[i].x = std::move(points->series[i].x);
        chart.series[i].y = std::move(points->series[i].y);
    }
    *points = std::move(chart);
    writeSlideInBackground(std::move(points));
}

bool TframeScope::slideWrittenAtOnce(std::size_t points)
{
    if (points > kSlidePointsWrittenAtOnce)
        return false;
    // A write still running goes first: the next one follows it on a worker.
    if (pendingSlide.valid() && pendingSlide.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    finishSlideWrite();
    return true;
}

void TframeScope::writeSlideInBackground(std::shared_ptr<const platform::ChartStreamData> chart)
{
    // A day's slide is tens of megabytes: encoding and writing it would hold up the user-interface thread
    // many times longer than the load itself. Each write waits for the one before, so the last one wins.
    if (!slideFolderUsable())
        return;
    const QString target = tempSlideFileName();
    std::size_t points = 0;
    for (const platform::ChartStreamSeries& s : chart->series)
        points += s.x.size();
    if (slideWrittenAtOnce(points)) {
        if (writeSlideFile(target, platform::encodeChartStream(*chart)))
            slideWritten = true;
        return;
    }
    std::shared_future<bool> before = pendingSlide;
    try {
        pendingSlide = std::async(std::launch::async, [target, chart, before] {
                           const bool earlier = before.valid() && before.get();
                           return writeSlideFile(target, platform::encodeChartStream(*chart)) || earlier;
                       }).share();
    } catch (const std::system_error&) {
        // No thread to be had: written here and now.
        finishSlideWrite();
        if (writeSlideFile(target, platform::encodeChartStream(*chart)))
            slideWritten = true;
    }
}

void TframeScope::writeSlideInBackground(std::shared_ptr<const platform::ChartStreamData> chart,
                                         std::shared_ptr<const SlidePoints> points)
{
    if (!slideFolderUsable())
        return;
    const QString target = tempSlideFileName();
    const auto encode = [chart, points] { return platform::encodeChartStream(*chart, *points); };
    std::size_t count = 0;
    for (std::size_t i = 0; i < points->series.size(); ++i)
        count += points->pointCount(i);
    if (slideWrittenAtOnce(count)) {
        if (writeSlideFile(target, encode()))
            slideWritten = true;
        return;
    }
    std::shared_future<bool> before = pendingSlide;
    try {
        pendingSlide = std::async(std::launch::async, [target, encode, before] {
                           const bool earlier = before.valid() && before.get();
                           return writeSlideFile(target, encode()) || earlier;
                       }).share();
    } catch (const std::system_error&) {
        finishSlideWrite();
        if (writeSlideFile(target, encode()))
            slideWritten = true;
    }
}

void TframeScope::finishSlideWrite()
{
    if (!pendingSlide.valid())
        return;
    if (pendingSlide.get())
        slideWritten = true;
    pendingSlide = std::shared_future<bool>();
}

void TframeScope::restoreGraph()
{
    finishSlideWrite();
    if (!slideFolderUsable())
        return;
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
    chartFromStreamData(std::move(data));
    if (const ScopeSeries* s0 = seriesAt(0); s0 && !s0->points().empty())
        bottomAxis()->setMinMax(s0->points().firstX(), s0->points().lastX());
    optionsAfterRestore();
    if (backWallColour_ != 0xC0C0C0) {
        backWallColour_ = 0xC0C0C0;
        backWallTransparent = false;
        applyBackWall();
    }
    showDates = true;
    setUpChart();
    totalFocus();
}

void TframeScope::setTempDir(QString dir, std::optional<int> number)
{
    finishSlideWrite();
    tempDir_ = dir;
    if (number)
        slideNumber = number;
}

void TframeScope::setSlideMode(bool on)
{
    if (!visualMode) {
        slideMode = false;
        firstLiveSeries_ = 0;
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
    firstLiveSeries_ = seriesCount();
}
