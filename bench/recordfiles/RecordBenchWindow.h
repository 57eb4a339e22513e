#pragma once

// What the record-file benches share: a recording window of the real main window with its 20 standard
// series on the chart and its record files started, as a recording has them after its identification.

#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "classMainWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTimer>

// The main window on screen at the benches' size, without its start-up pop-up.
inline void showBenchMainWindow(TfrmMainWindow& main)
{
    main.findChild<QTimer*>(QStringLiteral("tmrPopUp"))->stop();
    main.resize(1400, 900);
    main.show();
    QCoreApplication::processEvents();
}

// The window opened last (the highest slot in use).
inline TmdiSubWindow* lastWindow()
{
    for (int n = TfrmMainWindow::channelCount; n >= 1; --n)
        if (TmdiSubWindow* w = channelWindow(n))
            return w;
    return nullptr;
}

// A data or service recording window with every standard series shown and its record files named after
// base and started; maxRecordSpan > 0 sets the file's span first.
inline TmdiSubWindow* startedRecordingWindow(TfrmMainWindow& main, bool service, const QString& base,
                                             int maxRecordSpan = 0)
{
    if (service)
        main.actServiceRecordExecute();
    else
        main.actDataRecordExecute();
    TmdiSubWindow* w = lastWindow();
    if (!w || !w->scope() || !w->dataProcess())
        return nullptr;
    for (std::size_t k = 0; k < w->series().rows().size(); ++k)
        w->series().enableRow(k);
    w->buildStandardSeriesList();
    w->scope()->setupSeries(w->series().listForChart());
    w->scope()->showAllSeries(true);
    w->recordFiles().setNames(QFile::encodeName(base), QFile::encodeName(QFileInfo(base).fileName()), {});
    if (maxRecordSpan > 0)
        w->recordFiles().setMaxRecordSpan(maxRecordSpan);
    w->recording().setShownDevice("Benchthermostat", QStringLiteral("TCP/IP 127.0.0.1:8101"), 4711);
    w->setTimeAxis(true, 0);
    w->recordFiles().start();
    return w;
}
