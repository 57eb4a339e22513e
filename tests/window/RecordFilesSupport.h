#pragma once

// A recording window whose chart is fed directly (no device), on the settable test clock: the
// record-file tests and the benchmark of a day's save use it.

#include "WindowTestSupport.h"

#include "CodedContainer.h"
#include "RecordFileRows.h"

#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "Clock.h"
#include "Codingfuncs.h"
#include "Cp1252.h"
#include "DateTime.h"

#include "datarecord.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace recordtest {

using ::dataRows;
using ::decodeZyk;

inline const QString hiddenSeriesTitle = QStringLiteral("Hidden service value");
inline constexpr int hiddenSeriesTag = 900;

// The settable clock, installed for the lifetime of the object; 12.12.2026 08:00:00 at the start.
struct Clocked {
    Clocked()
        : clock(std::make_shared<platform::SettableClock>(platform::encodeDate(2026, 12, 12)
                                                          + platform::encodeTime(8, 0, 0, 0)))
        , scoped(clock)
    {
    }
    double now() const { return clock->now(); }
    std::shared_ptr<platform::SettableClock> clock;
    platform::ScopedClock scoped;
};

// Opens a recording window of the kind in slot 1 with `rows` standard series (and, when asked, a
// hidden service series) and starts its record files under basePath (serial number 815).
inline TmdiSubWindow* startFedRecording(windowtest::Program& p, int kind, const QString& basePath, int rows = 3,
                                        bool hidden = false)
{
    windowtest::openKind(*p.main, kind);
    TmdiSubWindow* w = channelWindow(1);
    if (!w || !w->scope() || !w->dataProcess())
        return nullptr;
    for (int k = 0; k < rows && k < int(w->series().rows().size()); ++k)
        w->series().enableRow(std::size_t(k));
    w->buildStandardSeriesList();
    if (hidden) {
        series h;
        h.title = hiddenSeriesTitle;
        h.tag = hiddenSeriesTag;
        h.colour = 0x0000FF;
        h.hidden = true;
        h.active = true;
        w->series().appendSeries(h, QStringLiteral("bar"), 0);
        w->dataProcess()->setMetaUnits(&w->series().maps().units);
        w->dataProcess()->setMetaExponents(&w->series().maps().exponents);
    }
    w->scope()->setupSeries(w->series().listForChart());
    w->scope()->showAllSeries(true);
    w->recordFiles().setNames(QFile::encodeName(basePath), QFile::encodeName(QFileInfo(basePath).fileName()), {});
    w->recording().setShownDevice("Testthermostat", QStringLiteral("TCP/IP 127.0.0.1:8101"), 815);
    w->setTimeAxis(true, 0);
    w->recordFiles().start();
    return w;
}

// `count` ticks `step` seconds apart: the clock moves, a row goes to the chart, the record files
// get their tick (and a save it starts is waited for).
inline void feed(TmdiSubWindow* w, Clocked& clock, int count, double step)
{
    for (int i = 0; i < count; ++i) {
        clock.clock->advanceSeconds(step);
        datarecord row;
        row.time = clock.now() - w->timeBase();
        const int n = w->scope()->getSeriesCount();
        for (int s = 0; s < n; ++s)
            row.values.push_back(20.0 + s + 0.01 * i);
        w->scope()->updateChart(&row);
        w->recordFiles().tick();
        // The save a tick starts runs on a worker: the test looks once its files are written.
        w->recordFiles().waitForSave();
    }
}

// `count` rows `step` seconds apart to the chart alone (no record-file tick): what arrives while a
// save runs.
inline void addRows(TmdiSubWindow* w, Clocked& clock, int count, double step)
{
    for (int i = 0; i < count; ++i) {
        clock.clock->advanceSeconds(step);
        datarecord row;
        row.time = clock.now() - w->timeBase();
        const int n = w->scope()->getSeriesCount();
        for (int s = 0; s < n; ++s)
            row.values.push_back(30.0 + s + 0.01 * i);
        w->scope()->updateChart(&row);
    }
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the window's record-file object writes from the chart as it stands, every series included.
inline QByteArray fullText(TmdiSubWindow& w)
{
    auto chart = std::make_shared<QBuffer>();
    chart->open(QIODevice::ReadWrite);
    w.scope()->saveChartToStream(chart.get());
    chart->seek(0);
    w.dataProcess()->setDataChart(chart);
    auto text = std::make_shared<QBuffer>();
    text->open(QIODevice::ReadWrite);
    if (w.dataProcess()->writeCSVMemoryStream(text) != 0)
        return {};
    return text->data();
}

} // namespace recordtest
