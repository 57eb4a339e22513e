// The window's side of its record files: what a save writes (the chart taken as it stands, header
// and memo texts), the window's part of the next numbered file, the failure messages and the
// question of the final save. The saves, the schedule and the rotation are RecordFileKeeper's.
#include "TmdiSubWindow.h"

#include "ChannelRecording.h"
#include "ProgrammerPage.h"
#include "RecordFileKeeper.h"

#include "Classlanguage.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"
#include "ConnectionPage.h"
#include "RecordingSession.h"
#include "ProgramLibraries.h"

#include "ChartStream.h"
#include "Clock.h"
#include "Cp1252.h"
#include "FileFilter.h"
#include "FormatSettings.h"
#include "Prompts.h"
#include "RecordContent.h"
#include "RecordFileNames.h"

#include "ExportNames.h"
#include "datarecord.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimer>

#include <dlfcn.h>

#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace {

using SnapshotChartFn = std::shared_ptr<platform::ChartSnapshot> (*)(ScopeInterface*);

// The chart library's snapshot for a save on the worker; none from a library without it.
SnapshotChartFn snapshotChartFn()
{
    return chartViewLibrary ? reinterpret_cast<SnapshotChartFn>(::dlsym(chartViewLibrary, exports::snapshotChart.symbol))
                            : nullptr;
}

// The chart's rows from index `from` on (every series has one point per row), times as stored; a
// series without a point there gives a gap, never a value that was not read.
std::vector<datarecord> chartRowsFrom(ScopeInterface& view, std::size_t from)
{
    constexpr double gap = std::numeric_limits<double>::quiet_NaN();
    std::vector<datarecord> rows;
    if (const SnapshotChartFn snapshot = snapshotChartFn()) {
        const std::shared_ptr<platform::ChartSnapshot> chart = snapshot(&view);
        const std::size_t seriesCount = chart ? chart->chart.series.size() : 0;
        if (seriesCount == 0)
            return rows;
        for (std::size_t i = from; i < chart->pointCount(0); ++i) {
            datarecord row;
            row.time = chart->time(0, i);
            for (std::size_t s = 0; s < seriesCount; ++s)
                row.values.push_back(i < chart->pointCount(s) ? chart->value(s, i) : gap);
            rows.push_back(std::move(row));
        }
        return rows;
    }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    view.saveChartToStream(&buffer);
    platform::ChartStreamData chart;
    if (!platform::decodeChartStream(buffer.data(), chart) || chart.series.empty())
        return rows;
    const std::size_t count = chart.series.front().x.size();
    for (std::size_t i = from; i < count; ++i) {
        datarecord row;
        row.time = chart.series.front().x[i];
        for (const platform::ChartStreamSeries& s : chart.series)
            row.values.push_back(i < s.y.size() ? s.y[i] : gap);
        rows.push_back(std::move(row));
    }
    return rows;
}

// What every save writes besides the header's device: the record-file object, the serial number,
// the memo entries and the chart as it stands now.
RecordFileKeeper::SaveInput saveContent(const TmdiSubWindow& w, std::shared_ptr<ProcessInterface> record,
                                        SnapshotChartFn snapshot)
{
    RecordFileKeeper::SaveInput in;
    in.record = std::move(record);
    in.serialNumber = w.recording().deviceSerialNumber();
    in.memo = operation::recordMemoEntries(w.isProgrammer() && w.connectionPage().segmentLog(),
                                           w.channelRecording().protocolLines().join(QLatin1Char('\n')),
                                           w.infoPages().memoChanged(),
                                           w.infoPages().memoText());
    ScopeInterface* scope = w.scope();
    if (scope && snapshot) {
        // Taken here in a few milliseconds; encoded on the save's worker.
        const std::shared_ptr<const platform::ChartSnapshot> chart = snapshot(scope);
        if (chart) {
            in.chart = [chart] { return platform::encodeChartStream(chart->chart, *chart); };
            in.points = chart->chart.series.empty() ? 0 : chart->pointCount(0);
        }
    } else if (scope) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        scope->saveChartToStream(&buffer);
        in.chart = [bytes = buffer.data()] { return bytes; };
        in.points = std::size_t(std::max(0, scope->getValueCount()));
    }
    return in;
}

} // namespace

class TmdiSubWindow::RecordFilesPart final : public RecordFileKeeper::Host {
public:
    explicit RecordFilesPart(TmdiSubWindow& w)
        : w_(w)
    {
    }

    std::optional<RecordFileKeeper::SaveInput> saveInput() override
    {
        if (!w_.dataProcess_ || !w_.scope_)
            return std::nullopt;
        RecordFileKeeper::SaveInput in = saveContent(w_, w_.dataProcess_, snapshotChartFn());
        in.headerDevice = operation::recordHeaderDevice(platform::fromCp1252(w_.recording().deviceText()),
                                                         w_.recording().connectionText());
        if (w_.isServiceRecord())
            in.encrypt = w_.encryptBlob_;
        return in;
    }
    std::shared_ptr<ProcessInterface> recordObject() override { return w_.dataProcess_; }
    int channel() const override { return w_.tag_; }
    bool serviceRecording() const override { return w_.isServiceRecord(); }
    double beginRecordFile(int counter, double fileStart, std::size_t savedPoints) override;
    void recordSavingChanged(bool saving) override
    {
        // What a rotation's new file takes over is what came after the save's snapshot.
        marksDuringSave_.clear();
        collectingMarks_ = saving;
        // The run protocol's lines so far are the saved file's.
        if (saving)
            w_.recording_->markProtocolSaved();
        if (!w_.host_)
            return;
        if (saving)
            w_.host_->setFileSaveEnabled(false);
        else
            // The main window knows what Save means for the window that is active now.
            w_.host_->updateControls();
    }
    void showSaveFailure(const QString& caption, const QString& text) override
    {
        const HandlerScope busy(&w_);
        platform::prompter().message(&w_, caption, text, platform::MessageIcon::None);
    }
    QString text(int id) const override { return w_.text(id); }

    // The chart marks made while a scheduled save runs belong to rows after the saved ones.
    void watchMarks(ChannelRecording& recording)
    {
        QObject::connect(&recording, &ChannelRecording::errorMark, &w_,
                         [this](double time, const QString& text, bool) { collectMark(time, text, ltError); });
        QObject::connect(&recording, &ChannelRecording::segmentMark, &w_,
                         [this](double time, const QString& text) { collectMark(time, text, ltSegment); });
    }

    TmdiSubWindow& w_;

private:
    struct Mark {
        double time;
        QString text;
        linetooltype type;
    };
    void collectMark(double time, const QString& text, linetooltype type)
    {
        if (collectingMarks_)
            marksDuringSave_.push_back({time, text, type});
    }
    // The marks made since the save began go with the rows carried into the next file: the old
    // file was written without them.
    std::vector<Mark> takeMarksDuringSave() { return std::exchange(marksDuringSave_, {}); }

    bool collectingMarks_ = false;
    std::vector<Mark> marksDuringSave_;
};

std::unique_ptr<ChannelRecording> TmdiSubWindow::makeRecording(ChannelRecordingHost* host)
{
    recordFilesPart_ = {new RecordFilesPart(*this), [](RecordFilesPart* part) { delete part; }};
    auto recording = std::make_unique<ChannelRecording>(host, *recordFilesPart_, language());
    recordFilesPart_->watchMarks(*recording);
    return recording;
}

RecordFileKeeper& TmdiSubWindow::recordFiles() const
{
    return recording_->files();
}

bool TmdiSubWindow::saveRecordFile()
{
    const HandlerScope busy(this);
    if (!isFileView())
        return recordFiles().saveFile();
    if (platform::formatSettings().dateSeparator == QLatin1Char('/'))
        return false;
    QString fileName;
    if (scope_) {
        const QString proposal = operation::fileViewSaveProposal(recording().deviceSerialNumber(), scope_->getGraphStart());
        for (;;) {
            // The dialog does not ask before it replaces a file: a refused name must not be asked about.
            fileName = platform::prompter().saveFileNameUnconfirmed(
                this, QString(), proposal, platform::qtFileFilter(QStringLiteral("CSV-Datei|*.csv")));
            if (fileName.isEmpty())
                return false;
            // The recording would replace the view's file at its next save, without a word.
            if (const std::optional<int> channel = host_ ? host_->recordingChannelWriting(fileName) : std::nullopt) {
                platform::prompter().message(this, text(150),
                                             text(CLanguage::textFileOfRunningRecording).arg(fileName).arg(*channel),
                                             platform::MessageIcon::None);
                return false;
            }
            if (!QFileInfo::exists(fileName))
                break;
            // Declined, the dialog opens again, as the dialog's own question would have left it open.
            if (askOverwrite())
                break;
        }
    }
    RecordFileKeeper::Outcome outcome;
    const RecordFileKeeper::SaveTexts texts([this](int id) { return text(id); });
    if (!dataProcess_ || !scope_) {
        outcome.text = texts.failure(texts.text(CLanguage::textSaveNoLibrary));
        outcome.caption = text(150);
    } else {
        RecordFileKeeper::SaveInput in = saveContent(*this, dataProcess_, nullptr);
        in.headerDevice = headerDeviceForSave();
        // What the view writes, it must read again.
        in.refuseOverlongLines = true;
        outcome = RecordFileKeeper::writeFiles(in, fileName, false, texts);
    }
    if (!outcome.ok && !outcome.silent)
        platform::prompter().message(this, outcome.caption, outcome.text, platform::MessageIcon::None);
    return outcome.ok;
}


double TmdiSubWindow::RecordFilesPart::beginRecordFile(int counter, double fileStart, std::size_t savedPoints)
{
    TmdiSubWindow& w = w_;
    const ChannelRecording::TickPause pause(*w.recording_);

    // Rows that came while the save ran are in no file yet: they open the new one.
    std::vector<datarecord> later;
    QString titleDevice;
    if (w.scope_) {
        if (std::size_t(std::max(0, w.scope_->getValueCount())) > savedPoints)
            later = chartRowsFrom(*w.scope_, savedPoints);
        w.scope_->clearSeries();
        w.scope_->clearMarks();
        titleDevice = w.scope_->getTitleDevice();
    }
    const std::vector<Mark> marks = takeMarksDuringSave();
    // The run protocol's lines made since the save began are the new file's.
    w.recording_->keepProtocolSinceSave();
    w.infoPages_->serialData()->clear();
    // The recording's own troubles in the saved file (its holes, a failed save) stay in view, whenever
    // they were told, also while the save ran.
    for (const QString& line : w.recording_->ownEventLines())
        w.infoPages_->serialData()->appendPlainText(line);
    w.infoPages_->info()->clear();

    const RecordFileKeeper& files = w.recordFiles();
    const QString fileName = operation::recordFileName(QFile::decodeName(files.basePath()), w.tag_, counter);
    const QString serial = QString::number(w.recording().deviceSerialNumber());
    w.infoPages_->info()->appendPlainText(w.text(118));
    w.infoPages_->info()->appendPlainText(fileName);
    w.infoPages_->info()->appendPlainText(w.text(199));
    w.infoPages_->info()->appendPlainText(serial);

    if (w.scope_) {
        w.scope_->addChartTitle(titleDevice, true);
        w.scope_->addChartTitle(w.text(308) + QFile::decodeName(files.baseName()) + QLatin1Char('_') + QString::number(w.tag_)
                                 + QString::number(counter) + QStringLiteral(".csv"),
                             false);
        w.scope_->addChartTitle(w.text(199) + serial, false);
    }
    const double previousBase = w.timeBase();
    w.setTimeAxis(w.absoluteTimeAxis_, fileStart);
    const double moved = previousBase - w.timeBase();
    if (w.scope_) {
        for (datarecord& row : later) {
            row.time += moved;
            if (int(row.values.size()) == w.scope_->getSeriesCount())
                w.scope_->updateChart(&row);
        }
        for (const Mark& mark : marks)
            w.scope_->createVerticalMark(mark.text, mark.type, true, mark.time + moved);
        if (!marks.empty()) {
            w.scope_->showVerticalLines(ltError, w.errorMarksVisible_);
            w.scope_->showVerticalLines(ltSegment, w.segmentMarksVisible_);
        }
    }
    return moved;
}

bool TmdiSubWindow::writesRecordFile(const QString& path) const
{
    return ownsChannel() && recording_ && recordFiles().writesFile(path);
}

bool TmdiSubWindow::saveRecordingNow()
{
    if (isFileView())
        return saveRecordFile();
    const HandlerScope busy(this);
    return recordFiles().saveNow();
}

bool TmdiSubWindow::saveRecordingBeforeClose()
{
    if (!ownsChannel() || !recording().isConnected())
        return true;
    // A hole being written waits while the final save keeps its rows and its line; it ends with the window,
    // or goes on as the same hole in a window the user keeps.
    ChannelRecording::TickPause pause(*recording_);
    recording_->fileHoleSoFar();
    // A running program ends before the final save, so that its stop line is in the file.
    const std::optional<QString> failure =
        recordFiles().saveBeforeClose([this] { programmerPage_->stopProgram(true); });
    if (!failure) {
        pause.dismiss();
        recording_->endHole();
        return true;
    }

    // The chart holds data that is in no file: the user decides whether it may go.
    QString question = text(122);
    question.replace(QLatin1Char('$'), QString::number(tag_));
    const bool discard = platform::prompter().askYesNo(this, text(150), *failure + QStringLiteral("\r\n") + question,
                                                       text(196), text(197), platform::MessageIcon::Warning);
    if (discard) {
        pause.dismiss();
        recording_->endHole();
    }
    return discard;
}
