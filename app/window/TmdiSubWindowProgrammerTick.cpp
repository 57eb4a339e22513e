// The recording steps of the programmer tick: polling and fault watch, the sample, segment marks,
// the record file's rotation and the record restart of a calendar start.
#include "TmdiSubWindow.h"

#include "RecordFileKeeper.h"
#include "TmdiSubWindowProgrammerHost.h"

#include "Classlanguage.h"
#include "classChannelInterface.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"
#include "RecordingSession.h"

#include "Clock.h"
#include "DateTime.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <cmath>

namespace {

std::optional<double> finiteValue(double v)
{
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<double> valueAt(const std::vector<double>& values, const std::optional<int>& index)
{
    if (!index || *index < 0 || std::size_t(*index) >= values.size())
        return std::nullopt;
    return finiteValue(values[std::size_t(*index)]);
}

} // namespace

int ProgrammerWindowHost::recordRate() const
{
    return w.recording().recordRate();
}

RunDeviceState ProgrammerWindowHost::deviceState() const
{
    RunDeviceState d;
    const RecordingSession& recording = w.recording();
    const ChannelInterface* channel = recording.channel();
    d.identified = recording.isConnected() && channel;
    d.withoutDevice = w.isFileView();
    d.controlState = recording.deviceControlState();
    d.setpointMin = recording.setpointMin();
    d.setpointMax = recording.setpointMax();
    if (channel) {
        d.address = channel->getAddress();
        d.closing = channel->closeRequested.load();
        // The channel's latest values, not the chart: a window without chart view still knows them.
        if (w.series().isExtended()) {
            const std::vector<double> values = channel->getRecordedValues();
            d.internalTemperature = valueAt(values, w.series().indexes().internalTemp);
            d.processTemperature = valueAt(values, w.series().indexes().processTemp);
        } else {
            if (const double* v = w.series().valuePointer(0))
                d.internalTemperature = finiteValue(*v);
            if (const double* v = w.series().valuePointer(1))
                d.processTemperature = finiteValue(*v);
        }
    }
    return d;
}

double ProgrammerWindowHost::sampleTime() const
{
    return platform::clockNow() - w.timeBase();
}

QString ProgrammerWindowHost::armPollingAndCheckFaults()
{
    // User actions and link answers that wait run before the tick reads the run state; the run
    // control ignores a tick that comes in meanwhile.
    QApplication::processEvents();
    return w.recording().pollAndCheckFaults();
}

void ProgrammerWindowHost::recordSample(const QString& faultText)
{
    lastSampleTime = sampleTime();
    if (!w.scope())
        return;
    if (const std::optional<std::vector<double>> values = w.recording().tickValues()) {
        datarecord row;
        row.values = *values;
        row.time = lastSampleTime;
        w.scope()->updateChart(&row);
    }
    if (faultText.isEmpty())
        return;
    const QString mark = QStringLiteral("Error: ") + faultText;
    w.scope()->createVerticalMark(mark, 1, false, 0.0);
    w.scope()->showVerticalLines(linetooltype(1), w.errorMarksVisible());
    w.recordFiles().addProtocolEntry(lastSampleTime, mark);
}

void ProgrammerWindowHost::markSegment(const QString& markText)
{
    if (w.scope()) {
        w.scope()->createVerticalMark(markText, 2, false, 0.0);
        w.scope()->showVerticalLines(linetooltype(2), w.segmentMarksVisible());
    }
    if (w.dataProcess()) {
        w.recordFiles().addProtocolEntry(lastSampleTime, markText);
        if (QPlainTextEdit* serialData = w.infoPages().serialData())
            serialData->appendPlainText(platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), lastSampleTime)
                                        + QStringLiteral("  ") + markText);
    }
}

void ProgrammerWindowHost::finishRecording()
{
    w.recordFiles().tick(true);
    w.recording().countTick();
}

void ProgrammerWindowHost::restartRecord(const QString& faultText)
{
    // What was recorded before the calendar start goes to its file first; the run is recorded into
    // the next number. A failed save keeps the chart: its data is in no file yet.
    w.programmerTimer().stop();
    if (w.restartRecordFileAtCalendarStart()) {
        if (w.scope())
            w.scope()->clearSeries();
        const platform::TDateTime now = platform::clockNow();
        w.setTimeAxis(w.isAbsoluteTimeAxis(), now);
    }
    // Otherwise the record goes on in the same file and on its time base, the run included.
    recordSample(faultText);
    if (ChannelWindowHost* host = w.host())
        host->setFileSaveEnabled(true);
    w.programmerTimer().start(w.recording().recordRate() * 1000);
}
