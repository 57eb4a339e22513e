// Record files of a running recording: the save of the whole file from the chart, the coded copy of a
// service recording, the hourly save, the rotation into the next numbered file and the final save
// on close. Nothing that is not safely in a file is ever cleared: a failed save keeps the chart
// and the counter, and is tried again by the schedule.
#include "TmdiSubWindow.h"

#include "ProgrammerPage.h"

#include "Classlanguage.h"
#include "classChannelInterface.h"
#include "ChannelWindowHost.h"
#include "ConnectionPage.h"
#include "RecordingSession.h"

#include "Clock.h"
#include "Cp1252.h"
#include "FileFilter.h"
#include "FormatSettings.h"
#include "Prompts.h"
#include "RecordContent.h"
#include "RecordFileNames.h"

#include "datarecord.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

#include <exception>
#include <future>
#include <system_error>

namespace {

// What one save came to, so that the caller decides whether and when to show it.
struct SaveOutcome {
    bool ok = false;
    bool silent = false;  // nothing to report (a cancelled dialog, the "/" date separator)
    QString caption;
    QString text;
};

std::shared_ptr<QBuffer> newStream()
{
    auto stream = std::make_shared<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    return stream;
}

// Through a temporary file and a rename: a failed write leaves the previous file as it was.
bool writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The file's memo entries as the record file carries them: line ends CR LF.
QString withCrLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

} // namespace

// The save itself; shows nothing (the callers decide: every failure of the user's Save, only the
// first of a row for the hourly schedule).
static SaveOutcome writeRecordFiles(TmdiSubWindow& w, const std::function<QString(int)>& text)
{
    SaveOutcome out;
    if (platform::formatSettings().dateSeparator == QLatin1Char('/')) {
        out.silent = true;
        return out;
    }
    auto fail = [&](const QString& message, const QString& caption) {
        out.ok = false;
        out.text = message;
        out.caption = caption;
        return out;
    };
    try {
        QString fileName;
        if (w.windowKind == WindowKind::fileView) {
            if (w.scope) {
                const QString proposal =
                    operation::fileViewSaveProposal(w.recording().deviceSerialNumber(), w.scope->getGraphStart());
                fileName = platform::prompter().saveFileName(&w, QString(), proposal,
                                                             platform::qtFileFilter(QStringLiteral("CSV-Datei|*.csv")));
                if (fileName.isEmpty()) {
                    out.silent = true;
                    return out;
                }
            }
        } else {
            // Built from the base, never by searching the path for ".csv": a folder may be named so.
            const QString base = QFile::decodeName(w.recordBasePath);
            if (!base.isEmpty())
                fileName = operation::recordFileName(base, w.Tag, w.recordCounter);
        }
        if (!w.dataProcess || !w.scope || fileName.isEmpty())
            return fail(text(151), text(150));

        ProcessInterface& record = *w.dataProcess;
        record.setHeaderType(QStringLiteral("CALDIMOREX_DATA"));
        record.setHeaderTitle(QStringLiteral("RecordData"));
        record.setHeaderDevice(w.windowKind == WindowKind::fileView
                                   ? w.headerDeviceForSave()
                                   : operation::recordHeaderDevice(platform::fromCp1252(w.recording().deviceText()),
                                                                    w.recording().connectionText()));
        record.setHeaderSerialNo(w.recording().deviceSerialNumber());

        record.setDataMemoClear();
        const QStringList memo = operation::recordMemoEntries(
            w.programmerMode, w.connectionPage().segmentLog(),
            w.programmerPage().memProtocol()->toPlainText(), w.memoChanged,
            w.memMemo ? w.memMemo->toPlainText() : QString());
        for (const QString& entry : memo)
            record.setDataMemo(withCrLf(entry));

        // The record-file object keeps a decoded copy of the chart it was given: a whole recording.
        // It is needed only until the texts are written, so it goes when the save is over, whatever
        // the outcome (an empty stream leaves the object with no chart).
        struct HiddenChartRelease {
            ProcessInterface& record;
            ~HiddenChartRelease() { record.setDataChart(nullptr); }
        } hiddenChartRelease{record};
        const auto chart = newStream();
        w.scope->saveChartToStream(chart.get());
        chart->seek(0);
        record.setDataChart(chart);

        // The full text: every series, hidden service values and bit-field traces included. Only
        // the coded copy needs it; a plain file is written once, from the reduced text.
        const bool service = w.windowKind == WindowKind::serviceRecord;
        std::shared_ptr<QBuffer> full;
        auto writeFullText = [&] {
            full = newStream();
            return record.writeCSVMemoryStream(full);
        };
        // The coded copy is coded and written on a worker while this thread writes the reduced text:
        // the two take about as long, and a day's service save would otherwise hold up the user
        // interface for both. Only the worker touches the full text and the coding library meanwhile,
        // and every path below waits for it before the save is over.
        std::future<bool> codedCopy;
        if (service && w.encryptBlob) {
            if (const int r = writeFullText(); r != 0)
                return fail(text(151) + QLatin1Char(' ') + QString::number(r), text(150));
            full->seek(0);
            auto code = [encrypt = w.encryptBlob, full, name = operation::codedCopyName(fileName)] {
                const auto coded = newStream();
                // A cipher failure leaves the recording without a coded copy, as without the library.
                return encrypt(full, coded) != 0 || writeWholeFile(name, coded->data());
            };
            try {
                codedCopy = std::async(std::launch::async, code);
            } catch (const std::system_error&) {
                codedCopy = std::async(std::launch::deferred, code);
            }
        }
        auto codedCopyWritten = [&] { return !codedCopy.valid() || codedCopy.get(); };

        record.cleanUserData();
        const auto reduced = newStream();
        if (const int r = record.writeCSVMemoryStream(reduced); r != 0) {
            codedCopyWritten();
            if (!full) {
                // Which text failed decides the message: the full text, or only the reduced one.
                chart->seek(0);
                record.setDataChart(chart);
                if (const int r0 = writeFullText(); r0 != 0)
                    return fail(text(151) + QLatin1Char(' ') + QString::number(r0), text(150));
            }
            // A data recording's full text holds nothing hidden: keep it rather than nothing.
            if (!service)
                writeWholeFile(fileName, full->data());
            return fail(text(151), text(150) + QLatin1Char(' ') + QString::number(r));
        }
        const bool plainWritten = writeWholeFile(fileName, reduced->data());
        if (!codedCopyWritten() || !plainWritten)
            return fail(text(151), text(150));
        out.ok = true;
        return out;
    } catch (const std::exception&) {
        return fail(text(151), text(150));
    } catch (...) {
        return fail(text(151), text(150));
    }
}

// The number of the file after the current one; none (the outcome then counts as failed) when every
// later number is taken.
static std::optional<int> nextFreeCounter(const TmdiSubWindow& w, SaveOutcome& outcome,
                                          const std::function<QString(int)>& text)
{
    const std::optional<int> next = operation::nextFreeRecordCounter(
        QFile::decodeName(w.recordBasePath), w.Tag, w.recordCounter, w.windowKind == WindowKind::serviceRecord);
    if (!next) {
        outcome.ok = false;
        outcome.text = text(151);
        outcome.caption = text(150);
    }
    return next;
}

static void showSaveFailure(TmdiSubWindow& w, const SaveOutcome& outcome)
{
    if (!outcome.ok && !outcome.silent)
        platform::prompter().message(&w, outcome.caption, outcome.text, platform::MessageIcon::None);
}

bool TmdiSubWindow::saveRecordFile()
{
    const HandlerScope busy(this);
    const SaveOutcome outcome = writeRecordFiles(*this, [this](int id) { return text(id); });
    showSaveFailure(*this, outcome);
    return outcome.ok;
}

void TmdiSubWindow::setRecordSaving(bool saving)
{
    recordSaving = saving;
    if (saving) {
        recordPath = recordBasePath + ".csv";
        if (host_)
            host_->setFileSaveEnabled(false);
    } else if (host_) {
        // The main window knows what Save means for the window that is active now.
        host_->updateControls();
    }
}

void TmdiSubWindow::memMemoChange(QObject* sender)
{
    Q_UNUSED(sender);
    memoChanged = true;
}

void TmdiSubWindow::startRecordFiles()
{
    const double now = platform::clockNow();
    recordSchedule.start(now);
    recordSchedule.setMaxRecordSpan(maxRecordSpan);
    recordScheduleStarted = true;
    recordCounter = 1;
    recordFileStart = now;
    lastRecordSave = now;
}

namespace {

// Stops the programmer's tick for the length of a save and starts it again after it.
class ProgrammerTickPause {
public:
    ProgrammerTickPause(QTimer* timer, bool active)
        : timer_(active && timer && timer->isActive() ? timer : nullptr)
    {
        if (timer_)
            timer_->stop();
    }
    ~ProgrammerTickPause()
    {
        if (timer_)
            timer_->start();
    }
    ProgrammerTickPause(const ProgrammerTickPause&) = delete;
    ProgrammerTickPause& operator=(const ProgrammerTickPause&) = delete;

private:
    QTimer* timer_;
};

} // namespace

void TmdiSubWindow::rotateRecordFile(bool programmerMode)
{
    if (!recordScheduleStarted) {
        // A recording whose start did not set the schedule up: take the start it has.
        recordSchedule.start(recordFileStart != 0 ? recordFileStart : platform::clockNow());
        recordScheduleStarted = true;
        if (recordFileStart == 0)
            recordFileStart = lastRecordSave = recordSchedule.fileStart();
    }
    recordSchedule.setMaxRecordSpan(maxRecordSpan);
    // A save of this window is running (its message box keeps the ticks coming): never nest.
    if (recordSaving || recordSchedule.saving())
        return;
    const operation::RecordAction action = recordSchedule.due(platform::clockNow());
    if (action == operation::RecordAction::None)
        return;

    const HandlerScope busy(this);
    if (!recordSchedule.beginSave())
        return;
    const ProgrammerTickPause pause(tmrProgrammer, programmerMode);
    setRecordSaving(true);
    SaveOutcome outcome = writeRecordFiles(*this, [this](int id) { return text(id); });
    const bool rotate = action == operation::RecordAction::Rotate && outcome.ok;
    // No free number to go on with: the data is saved and stays in the chart; this counts as a
    // failed save, so it is reported and tried again after the retry delay.
    const auto texts = [this](int id) { return text(id); };
    const std::optional<int> next = rotate ? nextFreeCounter(*this, outcome, texts) : std::nullopt;
    // The failure is shown while the save still counts as running, so no tick retries under it.
    if (!outcome.ok && !outcome.silent && !recordSchedule.lastSaveFailed())
        showSaveFailure(*this, outcome);
    const double now = platform::clockNow();
    recordSchedule.endSave(outcome.ok, now, true);
    if (outcome.ok)
        lastRecordSave = recordSchedule.lastSave();
    if (rotate && next) {
        // startNextRecordFile moves on by one: from the number before the free one.
        recordCounter = *next - 1;
        startNextRecordFile(programmerMode);
    }
    setRecordSaving(false);
}

void TmdiSubWindow::startNextRecordFile(bool programmerMode)
{
    const double now = platform::clockNow();
    // The caller has made sure that the next number is free.
    recordFileStart = now;
    ++recordCounter;
    recordSchedule.startNextFile(now, recordCounter);
    lastRecordSave = recordSchedule.lastSave();

    QTimer* tick = programmerMode ? tmrProgrammer : &recording_->dataTimer();
    const bool ticking = tick->isActive();
    tick->stop();

    QString titleDevice;
    if (scope) {
        scope->clearSeries();
        scope->clearMarks();
        titleDevice = scope->getTitleDevice();
    }
    memSerialData->clear();
    memInfo->clear();
    programmerPage_->memProtocol()->clear();

    const QString fileName = operation::recordFileName(QFile::decodeName(recordBasePath), Tag, recordCounter);
    const QString serial = QString::number(recording_->deviceSerialNumber());
    memInfo->appendPlainText(text(118));
    memInfo->appendPlainText(fileName);
    memInfo->appendPlainText(text(199));
    memInfo->appendPlainText(serial);

    if (scope) {
        scope->addChartTitle(titleDevice, true);
        scope->addChartTitle(text(308) + QFile::decodeName(recordBaseName) + QLatin1Char('_') + QString::number(Tag)
                                 + QString::number(recordCounter) + QStringLiteral(".csv"),
                             false);
        scope->addChartTitle(text(199) + serial, false);
    }
    timeBase = operation::chartTimeBase(recordFileStart, absoluteTimeAxis);

    if (programmerMode && scope) {
        datarecord row;
        row.time = recordFileStart - timeBase;
        if (extendedValueList) {
            if (const ChannelInterface* channel = recording_->channel())
                row.values = channel->getRecordedValues();
        } else {
            for (int j = 0; j < standardSeriesCount && j < int(valueRows.size()) && j < int(valuePointers.size()); ++j)
                if (valueRows[std::size_t(j)].tag > 0 && valuePointers[std::size_t(j)])
                    row.values.push_back(*valuePointers[std::size_t(j)]);
        }
        // The chart takes one value per live series and does not check: a short row waits for the tick.
        if (!row.values.empty() && int(row.values.size()) == scope->getSeriesCount())
            scope->updateChart(&row);
    }
    if (ticking)
        tick->start();
}

bool TmdiSubWindow::saveRecordingNow()
{
    if (windowKind == WindowKind::fileView)
        return saveRecordFile();
    if (recordSaving || recordSchedule.saving() || !recordSchedule.beginSave())
        return false;
    recordSaving = true;
    recordPath = recordBasePath + ".csv";
    const bool ok = saveRecordFile();
    // The hourly schedule keeps its time; a failure is tried again like the schedule's own.
    recordSchedule.endSave(ok, platform::clockNow(), false);
    recordSaving = false;
    return ok;
}

bool TmdiSubWindow::restartRecordFileAtCalendarStart()
{
    if (recordSaving || recordSchedule.saving() || !recordSchedule.beginSave())
        return false;
    const HandlerScope busy(this);
    const ProgrammerTickPause pause(tmrProgrammer, true);
    setRecordSaving(true);
    SaveOutcome outcome = writeRecordFiles(*this, [this](int id) { return text(id); });
    // Saved, but no free number to go on with: the run records on into this file.
    const auto texts = [this](int id) { return text(id); };
    const std::optional<int> next = outcome.ok ? nextFreeCounter(*this, outcome, texts) : std::nullopt;
    showSaveFailure(*this, outcome);
    const double now = platform::clockNow();
    recordSchedule.endSave(outcome.ok, now, true);
    const bool restart = outcome.ok;
    if (restart) {
        recordCounter = *next;
        recordFileStart = now;
        recordSchedule.startNextFile(now, recordCounter);
        lastRecordSave = recordSchedule.lastSave();
    }
    setRecordSaving(false);
    return restart;
}

bool TmdiSubWindow::saveRecordingBeforeClose()
{
    const bool recording = windowKind == WindowKind::dataRecord || windowKind == WindowKind::programmer
                           || windowKind == WindowKind::serviceRecord;
    if (!recording || !recording_->isConnected())
        return true;
    QTimer& tmrDataUpdate = recording_->dataTimer();
    const bool dataTicking = tmrDataUpdate.isActive();
    const bool programmerTicking = tmrProgrammer->isActive();
    tmrDataUpdate.stop();
    tmrProgrammer->stop();
    if (recordSchedule.saving())
        // Only reachable from a close forced under a running save; that save owns the files.
        return true;
    // A running program ends before the final save, so that its stop line is in the file.
    programmerPage_->stopProgram(true);
    recordSchedule.beginSave();
    setRecordSaving(true);
    const SaveOutcome outcome = writeRecordFiles(*this, [this](int id) { return text(id); });
    recordSchedule.endSave(outcome.ok, platform::clockNow(), true);
    setRecordSaving(false);
    if (outcome.ok)
        return true;

    // The chart holds data that is in no file: the user decides whether it may go.
    QString question = text(122);
    question.replace(QLatin1Char('$'), QString::number(Tag));
    const QString failure = outcome.silent ? text(151) : outcome.text;
    const bool discard = platform::prompter().askYesNo(this, text(150), failure + QStringLiteral("\r\n") + question,
                                                       text(196), text(197), platform::MessageIcon::Warning);
    if (discard)
        return true;
    if (dataTicking)
        tmrDataUpdate.start();
    if (programmerTicking)
        tmrProgrammer->start();
    return false;
}
