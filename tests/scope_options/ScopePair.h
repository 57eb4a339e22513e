#pragma once

// A chart frame and its options frame on two real (offscreen) tab pages, made the way the program
// makes them, with a scripted prompter that records every message.
#include "../scope/ScopeTestSupport.h"
#include "classFrameOptions.h"
#include "classFrameScope.h"

#include "Prompts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <vector>

inline constexpr double kSecond = 1.0 / 86400.0;
inline constexpr double kMinute = 1.0 / 1440.0;
inline constexpr double kDay0 = 46000.0;  // 9 December 2025


struct ScopePair {
    QWidget chartTab;
    QWidget optionsTab;
    TframeScope* frame = nullptr;
    TframeOptions* options = nullptr;
    platform::ScriptedPrompter prompts;
    QTemporaryDir slides;  // the temporary slides of loads stay with this test

    ScopePair()
    {
        platform::setPrompter(&prompts);
        chartTab.resize(900, 500);
        optionsTab.resize(1019, 600);
        frame = static_cast<TframeScope*>(createFrames(&chartTab, &optionsTab));
        options = frame->optionsFrame;
        frame->setTempDir(slides.path() + QLatin1Char('/'), std::nullopt);
        frame->setupLanguage(0);
    }
    ~ScopePair()
    {
        deleteFrames(frame);
        platform::setPrompter(nullptr);
    }
    ScopePair(const ScopePair&) = delete;
    ScopePair& operator=(const ScopePair&) = delete;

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
    // Rows of n samples, one per second from kDay0, value = base + i * step per series.
    void feedRamp(int n, const std::vector<double>& base, double step = 1.0)
    {
        for (int i = 0; i < n; ++i) {
            std::vector<double> v;
            for (double b : base)
                v.push_back(b + i * step);
            feed(kDay0 + i * kSecond, v);
        }
    }
    QStringList messages() const { return prompts.messages(); }
};

inline bool saveScreenshot(QWidget& w, const QString& name)
{
    QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
    return w.grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + name);
}
