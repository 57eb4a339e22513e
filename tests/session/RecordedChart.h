#pragma once

// A recording with its record files for the session tests: a host of the test's own that stands
// for the window's chart (the rows go into a chart stream of its own) and the real record-file
// object, and the channel recording against devicesim on 127.0.0.1 with its files in a temporary
// folder. The test ticks; a save a tick started has written its files before the test looks.
//
// Threads: everything on the test's (user-interface) thread.

#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "SessionTestSupport.h"

#include "ChannelOwner.h"
#include "ChannelTestSupport.h"
#include "Classdataprocess.h"
#include "RecordFileNames.h"
#include "ValueGroups.h"
#include "classIdentification.h"

#include "ChartStream.h"

#include <Classlanguage.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace sessiontest {

// The window as the recording and its record files see it: the rows go to a chart of its own.
class ChartHost final : public ChannelRecordingHost, public RecordFileKeeper::Host {
public:
    explicit ChartHost(const QString& folder)
        : folder_(folder)
    {
    }

    // --- the recording ---
    int channelNumber() const override { return 1; }
    int windowKind() const override { return programmer ? WindowKind::programmer : WindowKind::dataRecord; }
    QString text(int id) const override { return CLanguage::getInstance()->getText(id); }
    QString unknownDeviceText() const override { return text(176); }
    void showMessage(const QString& caption, const QString& message) override { messages << caption + QLatin1Char('|') + message; }
    RowLayout rowLayout() const override
    {
        RowLayout layout;
        layout.chart = true;
        layout.extended = !variables.empty();
        layout.standardRows.assign(rows.begin(), rows.end());
        layout.liveSeries = int(chart.series.size());
        layout.chartPoints = int(points());
        return layout;
    }
    void enableValueRows(const QString& group) override
    {
        if (const valuegroups::ValueGroup* g = valuegroups::find(group))
            rows.insert(g->rows.begin(), g->rows.end());
    }
    void addDeviceValue(const VariableDescription& variable, bool) override { variables.push_back(variable); }
    bool prepareRecording(int n) override
    {
        const QString base = folder_ + QStringLiteral("/rec");
        keeper->setNames(QFile::encodeName(base), "rec", QFile::encodeName(operation::recordFileName(base, n, 1)));
        return true;
    }
    void recordingRefused() override {}
    void acquisitionStarting(int) override
    {
        // One series per recorded value, then file 1 and the first tick, as the window does. A
        // restarted acquisition keeps the chart it finds, with its series and rows.
        const std::size_t count = chart.series.empty() ? (variables.empty() ? rows.size() : variables.size()) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            platform::ChartStreamSeries s;
            s.tag = int(i) + 1;
            s.title = QStringLiteral("V%1").arg(i + 1);
            units[s.tag] = QStringLiteral("K");
            exponents[s.tag] = 0;
            chart.series.push_back(s);
        }
        record->setMetaUnits(&units);
        record->setMetaExponents(&exponents);
        keeper->start();
    }
    void acquisitionRunning(int) override {}
    bool holdProgramOnFault() override { return holdRun && holdRun(); }
    void tickBegins() override
    {
        ++ticksBegun;
        inTick = true;
        if (atTickBegin)
            atTickBegin();
    }
    void tickEnds() override
    {
        inTick = false;
        if (atTickEnd)
            atTickEnd();
    }
    // A calendar start's restart saved the record: the chart begins anew, as the window's does.
    void recordRestarted(double now) override
    {
        if (atRecordRestart)
            atRecordRestart();
        restarts.push_back(now);
        for (platform::ChartStreamSeries& s : chart.series) {
            s.x.clear();
            s.y.clear();
        }
    }

    // --- the record files ---
    std::optional<RecordFileKeeper::SaveInput> saveInput() override
    {
        // A save that cannot begin fails at once, inside the tick that wanted it.
        if (refuseSaves)
            return std::nullopt;
        RecordFileKeeper::SaveInput in;
        in.record = record;
        in.headerDevice = QStringLiteral("Testthermostat / TCP/IP 127.0.0.1");
        in.serialNumber = session->deviceSerialNumber();
        in.points = points();
        in.chart = [copy = chart, work = saveWork] {
            if (work)
                work();
            return platform::encodeChartStream(copy);
        };
        return in;
    }
    std::shared_ptr<ProcessInterface> recordObject() override { return record; }
    int channel() const override { return 1; }
    bool serviceRecording() const override { return false; }
    double beginRecordFile(int counter, double, std::size_t savedPoints) override
    {
        newFiles.push_back(counter);
        if (atNewFile)
            atNewFile();
        // The window holds the ticks while it renews its chart for the new file.
        std::optional<ChannelRecording::TickPause> pause;
        if (pauseTicksAtNewFile && recording)
            pause.emplace(*recording);
        // The rows after the saved ones open the new file.
        for (platform::ChartStreamSeries& s : chart.series) {
            s.x.erase(s.x.begin(), s.x.begin() + qsizetype(savedPoints));
            s.y.erase(s.y.begin(), s.y.begin() + qsizetype(savedPoints));
        }
        return 0;
    }
    void recordSavingChanged(bool) override {}
    void showSaveFailure(const QString& caption, const QString& message) override
    {
        messages << caption + QLatin1Char('|') + message;
        if (atSaveFailure)
            atSaveFailure();
    }

    // A row of the tick, at its own time.
    void addRow(double now, const std::vector<double>& values)
    {
        for (std::size_t s = 0; s < chart.series.size() && s < values.size(); ++s) {
            chart.series[s].x.push_back(now);
            chart.series[s].y.push_back(values[s]);
        }
    }
    std::size_t points() const { return chart.series.empty() ? 0 : chart.series[0].x.size(); }

    RecordingSession* session = nullptr;
    RecordFileKeeper* keeper = nullptr;
    ChannelRecording* recording = nullptr;
    // A new record file holds the recording's ticks while the chart is renewed, as the window's does.
    bool pauseTicksAtNewFile = false;
    // Saves fail as they begin; the failure's box, as the window would show it.
    bool refuseSaves = false;
    std::function<void()> atSaveFailure;
    // Called when a new record file begins, before the ticks are held; when a calendar start's
    // restart has saved the record; at the beginning (before a programmer's tick serves events) and
    // at the end of each tick.
    std::function<void()> atNewFile;
    std::function<void()> atRecordRestart;
    std::function<void()> atTickBegin;
    std::function<void()> atTickEnd;
    // The save's own work on its worker thread, taken with the save (a save that takes a while).
    std::function<void()> saveWork;
    // Ticks begun so far, and whether one runs now.
    int ticksBegun = 0;
    bool inTick = false;
    // The recording is a programmer's.
    bool programmer = false;
    // Holds a running program on a link fault, as the window does; true when one was held.
    std::function<bool()> holdRun;
    std::vector<double> restarts;
    std::set<int> rows;
    std::vector<VariableDescription> variables;
    std::map<int, QString> units;
    std::map<int, int> exponents;
    std::shared_ptr<DataProcess> record = std::make_shared<DataProcess>();
    platform::ChartStreamData chart;
    std::vector<int> newFiles;
    QStringList messages;

private:
    QString folder_;
};

// A recording over 127.0.0.1 with its record files in a temporary folder (or in filesFolder); the
// test ticks.
struct Recording {
    explicit Recording(Link link = Link::Tcp, const QStringList& simArguments = {}, const QString& filesFolder = {})
        : device(link, simArguments)
        , host(filesFolder.isEmpty() ? folder.path() : filesFolder)
        , recording(&host, host, *CLanguage::getInstance())
        , session(recording.session())
        , keeper(recording.files())
    {
        host.session = &session;
        host.keeper = &keeper;
        host.recording = &recording;
        QObject::connect(&recording, &ChannelRecording::rowRecorded,
                         [this](double time, const std::vector<double>& values) { host.addRow(time, values); });
    }
    bool startAndIdentify()
    {
        if (!device.started())
            return false;
        recording.setRecordRate(1);
        if (recording.start(device.parameters(), linkLibraryHandle(), std::make_unique<Identification>())
            != RecordingSession::StartResult::started)
            return false;
        if (!serveUntil([this] { return session.isConnected() || session.identificationFailed(); }, 120000)
            || !session.isConnected())
            return false;
        // The test ticks.
        recording.stopTicks();
        return true;
    }
    bool cycleDone() { return sessiontest::pollingCycleDone(session); }
    // count ticks, each after the previous polling cycle is complete; a save a tick started has
    // written its files before the test looks.
    bool tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            if (!cycleDone())
                return false;
            recording.tick();
            keeper.waitForSave();
        }
        return cycleDone();
    }
    // One tick a second later on the test's clock.
    bool tickAfterASecond(platform::SettableClock& clock)
    {
        clock.advanceSeconds(1);
        return tick(1);
    }
    QString file(int counter) const
    {
        return operation::recordFileName(QFile::decodeName(keeper.basePath()), 1, counter);
    }

    QTemporaryDir folder;
    SimDevice device;
    ChartHost host;
    ChannelRecording recording;
    RecordingSession& session;
    RecordFileKeeper& keeper;
};

struct FileRow {
    double time = 0;
    std::vector<double> values;
};

struct ReadBack {
    int result = -1;
    std::vector<FileRow> rows;
    std::vector<std::pair<double, QString>> protocol;
};

// A record file as the record-file library reads it.
inline ReadBack readRecordFile(const QString& path)
{
    ReadBack back;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return back;
    auto stream = std::make_shared<QBuffer>();
    stream->setData(f.readAll());
    stream->open(QIODevice::ReadOnly);
    DataProcess process;
    process.registerScopeCallbacks(nullptr, [&back](datarecord* r) { back.rows.push_back({r->time, r->values}); },
                                   nullptr, nullptr, nullptr, nullptr);
    back.result = process.convertCSVToChart(stream, false);
    back.protocol = process.readDataProtocol();
    return back;
}

} // namespace sessiontest
