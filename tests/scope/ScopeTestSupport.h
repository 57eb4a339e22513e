#pragma once

// What the chart tests share: series records and the one chart fixture, a chart frame made the way the
// program makes it (through the library's own exports, with its options frame on a second tab page).
#include "classFrameOptions.h"
#include "classFrameScope.h"
#include "series.h"

#include "Prompts.h"

#include <QDir>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <vector>

// Two doubles within a tolerance; a failure prints both.
#define CALDI_COMPARE_NEAR(actual, expected, tolerance)                                                      \
    do {                                                                                                     \
        const double actual_ = (actual), expected_ = (expected);                                             \
        QVERIFY2(std::fabs(actual_ - expected_) < (tolerance),                                               \
                 qPrintable(QStringLiteral("actual %1, expected %2").arg(actual_, 0, 'g', 17).arg(expected_, 0, 'g', 17))); \
    } while (false)

inline series makeSeries(const QString& title, int tag, quint8 axis = 0, bool active = true,
                         bool bitfield = false, bool hidden = false, quint32 colour = 0x0000FF)
{
    series s;
    s.title = title;
    s.tag = tag;
    s.axis = axis;
    s.active = active;
    s.bitfield = bitfield;
    s.hidden = hidden;
    s.colour = colour;
    return s;
}

// Writes a picture of w into the build tree's screenshot folder.
inline bool saveScreenshot(QWidget& w, const QString& name)
{
    QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
    return w.grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + name);
}

struct ScopeFrames {
    // A chart frame alone on its page, without the options frame.
    struct ChartOnly {};

    QWidget chartTab, optionsTab;
    TframeScope* frame = nullptr;
    TframeOptions* options = nullptr;
    platform::ScriptedPrompter prompts;  // installed only by the default constructor
    QTemporaryDir slides;                // the default constructor keeps the temporary slides here

    // Record (true) or visual mode, chart set up.
    explicit ScopeFrames(bool record) : ScopeFrames(QSize(1000, 600))
    {
        if (record)
            frame->setupDataRecord();
        else
            frame->setupDataVisual();
        frame->setUpChart();
    }
    // Nothing set up yet; the prompts are scripted and every message is kept; the German texts.
    ScopeFrames() : ScopeFrames(QSize(900, 500))
    {
        platform::setPrompter(&prompts);
        ownsPrompter = true;
        optionsTab.resize(1019, 600);
        frame->setTempDir(slides.path() + QLatin1Char('/'), std::nullopt);
        frame->setupLanguage(0);
    }
    explicit ScopeFrames(ChartOnly) : frame(new TframeScope(&chartTab)) { chartTab.resize(900, 500); }
    ~ScopeFrames()
    {
        if (options)
            deleteFrames(frame);
        else
            delete frame;
        if (ownsPrompter)
            platform::setPrompter(nullptr);
    }
    ScopeFrames(const ScopeFrames&) = delete;
    ScopeFrames& operator=(const ScopeFrames&) = delete;

    // The series list follows the chart at its next repaint, as the chart pack's list box does.
    void addSeries(std::vector<series> list)
    {
        frame->setupSeries(&list);
        frame->replotNow();
    }
    void feed(double time, std::vector<double> values)
    {
        datarecord r;
        r.values = std::move(values);
        r.time = time;
        frame->updateChart(&r);
    }
    static constexpr double rampStart = 46000.0;  // 9 December 2025
    // Rows of n samples, one per second from rampStart, value = base + i * step per series.
    void feedRamp(int n, const std::vector<double>& base, double step = 1.0)
    {
        for (int i = 0; i < n; ++i) {
            std::vector<double> v;
            for (double b : base)
                v.push_back(b + i * step);
            feed(rampStart + i / 86400.0, v);
        }
    }
    QStringList messages() const { return prompts.messages(); }

private:
    explicit ScopeFrames(QSize chartSize)
    {
        chartTab.resize(chartSize);
        frame = static_cast<TframeScope*>(createFrames(&chartTab, &optionsTab));
        options = frame->options();
    }
    bool ownsPrompter = false;
};
