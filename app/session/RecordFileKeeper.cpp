#include "RecordFileKeeper.h"

#include "Classlanguage.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "RecordContent.h"
#include "RecordFileNames.h"
#include "SafeFile.h"
#include "UiThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cmath>
#include <exception>
#include <future>
#include <system_error>

namespace {

std::shared_ptr<QBuffer> newStream()
{
    auto stream = std::make_shared<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    return stream;
}

// Through a temporary file and a rename, checked and synced first (on this worker): a failed write
// leaves the previous file as it was. Empty when written, else the system's words for the failure.
std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (platform::writeFileSafely(path, bytes, &error))
        return std::nullopt;
    return error;
}

// The texts a save's message may need.
constexpr int saveTextIds[] = {
    150, 151, CLanguage::textFolderReason, CLanguage::textSaveNoSeries, CLanguage::textSaveNoRows,
    CLanguage::textSaveNoDevice, CLanguage::textSaveNoSerialNumber, CLanguage::textSaveSeriesWithoutId,
    CLanguage::textSaveUnitsMissing, CLanguage::textSaveExponentsMissing, CLanguage::textSaveStartOutsideCalendar,
    CLanguage::textSaveWriterCode, CLanguage::textSaveNotWritten, CLanguage::textSaveNoLibrary,
    CLanguage::textSaveNoFileName, CLanguage::textSaveUnexpected, CLanguage::textSaveNoFreeNumber,
    CLanguage::textRecordLineTooLong, CLanguage::textSaveCharactersRefused, CLanguage::textSaveNameRefused,
};

// The file's memo entries as the record file carries them: line ends CR LF.
QString withCrLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// The save is background work: the user interface comes first when the machine is busy. Threads
// started from here (the coded copy's) inherit the lower priority.
void setThisThreadsNice(int nice)
{
#if defined(__linux__)
    setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), nice);
#else
    (void)nice;
#endif
}

// A save goes through some hundred megabytes of short-lived buffers for a day's recording; the
// allocator would keep their pages (more of them the longer the recording), so they go back now.
// The trim holds the allocator's locks, which the user interface needs as well: at normal
// priority, so that a busy machine does not keep it waiting.
void releaseFreeMemory()
{
#if defined(__GLIBC__)
    setThisThreadsNice(0);
    malloc_trim(0);
#endif
}

} // namespace

RecordFileKeeper::RecordFileKeeper(Host& host, QObject* parent)
    : QObject(parent)
    , host_(host)
{
}

RecordFileKeeper::~RecordFileKeeper()
{
    // The worker only posts its result, which goes nowhere once this object has gone.
    joinWorker();
}

void RecordFileKeeper::joinWorker()
{
    if (worker_.joinable())
        worker_.join();
}

void RecordFileKeeper::setNames(const QByteArray& basePath, const QByteArray& baseName, const QByteArray& firstPath)
{
    basePath_ = basePath;
    baseName_ = baseName;
    firstPath_ = firstPath;
}

// ---------------------------------------------------------------------------------------------
// The words of a failed save

RecordFileKeeper::SaveTexts::SaveTexts(const std::function<QString(int)>& text)
{
    for (int id : saveTextIds)
        texts_[id] = text(id);
}

QString RecordFileKeeper::SaveTexts::text(int id) const
{
    const auto found = texts_.find(id);
    return found == texts_.end() ? QString() : found->second;
}

QString RecordFileKeeper::SaveTexts::failure(const QString& reason) const
{
    return reason.isEmpty() ? text(151) : text(151) + QLatin1Char('\n') + reason;
}

QString RecordFileKeeper::SaveTexts::writerReason(int code) const
{
    switch (code) {
    case ProcessInterface::NoSeries: return text(CLanguage::textSaveNoSeries);
    case ProcessInterface::NoPoints: return text(CLanguage::textSaveNoRows);
    case ProcessInterface::DeviceMissing: return text(CLanguage::textSaveNoDevice);
    case ProcessInterface::SerialNoMissing: return text(CLanguage::textSaveNoSerialNumber);
    case ProcessInterface::SeriesIdMissing: return text(CLanguage::textSaveSeriesWithoutId);
    case ProcessInterface::UnitsMissing:
    case ProcessInterface::SeriesUnitMissing: return text(CLanguage::textSaveUnitsMissing);
    case ProcessInterface::ExponentsMissing:
    case ProcessInterface::SeriesExponentMissing: return text(CLanguage::textSaveExponentsMissing);
    case ProcessInterface::DateTimeInvalid: return text(CLanguage::textSaveStartOutsideCalendar);
    default: return text(CLanguage::textSaveWriterCode).arg(code);
    }
}

QString RecordFileKeeper::SaveTexts::notWritten(const QString& fileName, const QString& systemText) const
{
    const QString file = QDir::toNativeSeparators(fileName);
    QString reason = text(CLanguage::textSaveNotWritten).arg(file);
    // A name the medium refuses fails as "Invalid argument", or even "No such file or directory" as if the
    // folder were gone: the file system is asked again, and its refusal said in words.
    if (operation::recordNameRefusal(fileName) != 0) {
        const QString characters = operation::mediaRefusedCharacters(QFileInfo(fileName).fileName());
        reason = characters.isEmpty() ? text(CLanguage::textSaveNameRefused).arg(file)
                                      : text(CLanguage::textSaveCharactersRefused).arg(file, characters);
    }
    return systemText.isEmpty() ? reason : text(CLanguage::textFolderReason).arg(reason, systemText);
}

QString RecordFileKeeper::SaveTexts::unexpected(const char* what) const
{
    const QString reason = text(CLanguage::textSaveUnexpected);
    return what ? text(CLanguage::textFolderReason).arg(reason, QString::fromLocal8Bit(what)) : reason;
}

// ---------------------------------------------------------------------------------------------
// The save itself (worker thread)

RecordFileKeeper::Outcome RecordFileKeeper::writeFiles(const SaveInput& in, const QString& fileName, bool service,
                                                       const SaveTexts& texts)
{
    Outcome out;
    // Every failure says why, in words.
    auto fail = [&](const QString& reason) {
        out.ok = false;
        out.text = texts.failure(reason);
        out.caption = texts.text(150);
        return out;
    };
    auto writerFailure = [&](int code) {
        out.noRows = code == ProcessInterface::NoPoints;
        return fail(texts.writerReason(code));
    };
    if (!in.record || !in.chart)
        return fail(texts.text(CLanguage::textSaveNoLibrary));
    if (fileName.isEmpty())
        return fail(texts.text(CLanguage::textSaveNoFileName));
    try {
        ProcessInterface& record = *in.record;
        record.setHeaderType(QStringLiteral("CALDIMOREX_DATA"));
        record.setHeaderTitle(QStringLiteral("RecordData"));
        record.setHeaderDevice(in.headerDevice);
        record.setHeaderSerialNo(in.serialNumber);
        record.setDataMemoClear();
        for (const QString& entry : in.memo)
            record.setDataMemo(withCrLf(entry));

        // The record-file object keeps a decoded copy of the chart it was given: a whole recording.
        // It is needed only until the texts are written, so it goes when the save is over, whatever
        // the outcome (an empty stream leaves the object with no chart).
        struct HiddenChartRelease {
            ProcessInterface& record;
            ~HiddenChartRelease() { record.setDataChart(nullptr); }
        } hiddenChartRelease{record};
        const auto chart = newStream();
        chart->buffer() = in.chart();
        chart->seek(0);
        record.setDataChart(chart);

        // The full text: every series, hidden service values and bit-field traces included. Only
        // the coded copy needs it; a plain file is written once, from the reduced text.
        std::shared_ptr<QBuffer> full;
        auto writeFullText = [&] {
            full = newStream();
            return record.writeCSVMemoryStream(full);
        };
        // The coded copy is coded and written on a thread of its own while this one writes the
        // reduced text. Only that thread touches the full text and the coding library meanwhile,
        // and every path below waits for it before the save is over.
        std::future<QString> codedCopy;
        if (service && in.encrypt) {
            if (const int r = writeFullText(); r != 0)
                return writerFailure(r);
            full->seek(0);
            auto code = [encrypt = in.encrypt, full, name = operation::codedCopyName(fileName), texts]() -> QString {
                const auto coded = newStream();
                // A cipher failure leaves the recording without a coded copy, as without the library.
                if (encrypt(full, coded) != 0)
                    return QString();
                const std::optional<QString> error = writeWholeFile(name, coded->data());
                return error ? texts.notWritten(name, *error) : QString();
            };
            try {
                codedCopy = std::async(std::launch::async, code);
            } catch (const std::system_error&) {
                codedCopy = std::async(std::launch::deferred, code);
            }
        }
        // Empty when the coded copy was written (or none is made), else why not.
        auto codedCopyFailure = [&] { return codedCopy.valid() ? codedCopy.get() : QString(); };

        record.cleanUserData();
        const auto reduced = newStream();
        if (const int r = record.writeCSVMemoryStream(reduced); r != 0) {
            codedCopyFailure();
            if (!full) {
                // Which text failed decides the message: the full text, or only the reduced one.
                chart->seek(0);
                record.setDataChart(chart);
                if (const int r0 = writeFullText(); r0 != 0)
                    return writerFailure(r0);
            }
            // A data recording's full text holds nothing hidden: keep it rather than nothing.
            if (!service)
                writeWholeFile(fileName, full->data());
            fail(texts.writerReason(r));
            out.caption += QLatin1Char(' ') + QString::number(r);
            return out;
        }
        if (in.refuseOverlongLines) {
            constexpr qint64 limit = ProcessInterface::maxRecordLineBytes;
            if (const std::optional<QString> line = operation::overlongRecordLine(reduced->data(), limit)) {
                codedCopyFailure();
                return fail(texts.text(CLanguage::textRecordLineTooLong).arg(*line).arg(limit >> 20));
            }
        }
        const std::optional<QString> plainError = writeWholeFile(fileName, reduced->data());
        const QString codedError = codedCopyFailure();
        if (plainError)
            return fail(texts.notWritten(fileName, *plainError));
        if (!codedError.isEmpty())
            return fail(codedError);
        out.ok = true;
        return out;
    } catch (const std::exception& e) {
        return fail(texts.unexpected(e.what()));
    } catch (...) {
        return fail(texts.unexpected());
    }
}

// ---------------------------------------------------------------------------------------------
// Starting a save and taking its result (UI thread)

bool RecordFileKeeper::startSave(Purpose purpose, Outcome& outcome)
{
    outcome = Outcome{};
    if (platform::formatSettings().dateSeparator == QLatin1Char('/')) {
        outcome.silent = true;
        return false;
    }
    const SaveTexts texts([this](int id) { return host_.text(id); });
    const QString fileName = currentFileName();
    std::optional<SaveInput> input;
    try {
        input = host_.saveInput();
    } catch (const std::exception&) {
        input.reset();
    }
    if (!input || !input->record || fileName.isEmpty()) {
        outcome.text = texts.failure(texts.text(fileName.isEmpty() ? CLanguage::textSaveNoFileName
                                                                   : CLanguage::textSaveNoLibrary));
        outcome.caption = texts.text(150);
        return false;
    }
    running_ = Running{purpose, input->points};
    busyRecord_ = input->record;
    result_.reset();
    joinWorker();
    try {
        worker_ = std::thread([this, in = std::move(*input), fileName, service = host_.serviceRecording(),
                               texts]() mutable {
            setThisThreadsNice(10);
            Outcome out = writeFiles(in, fileName, service, texts);
            in = SaveInput{};
            releaseFreeMemory();
            platform::postTo(this, [this, out] { saveDone(out); });
        });
    } catch (const std::system_error& e) {
        running_.reset();
        busyRecord_.reset();
        outcome.text = texts.failure(texts.unexpected(e.what()));
        outcome.caption = texts.text(150);
        return false;
    }
    return true;
}

void RecordFileKeeper::waitForSave()
{
    // The result comes through the event loop; a save ends, so no time limit applies.
    while (running_)
        platform::waitWhileServing([this] { return !running_; }, 60000);
}

RecordFileKeeper::Outcome RecordFileKeeper::saveAndWait(Purpose purpose)
{
    Outcome outcome;
    if (!startSave(purpose, outcome))
        return outcome;
    waitForSave();
    return result_.value_or(Outcome{});
}

void RecordFileKeeper::saveDone(Outcome outcome)
{
    // The worker's last step was the hand-over: it ends on its own and is joined by the next save
    // (or the destructor), never waited for here.
    const Running run = running_.value_or(Running{});
    running_.reset();
    busyRecord_.reset();
    // The entries made meanwhile belong to rows after the saved ones: a rotation carries those rows
    // into the next file, perhaps at other chart times, and the entries go with them.
    const bool rotation = run.purpose == Purpose::rotation;
    if (!rotation)
        flushProtocolEntries();
    result_ = outcome;
    if (run.purpose == Purpose::scheduled || rotation)
        finishScheduled(std::move(outcome), run);
    if (rotation)
        flushProtocolEntries();
}

void RecordFileKeeper::addProtocolEntry(double time, const QString& text)
{
    if (busyRecord_) {
        heldEntries_.emplace_back(time, text);
        return;
    }
    const auto record = host_.recordObject();
    if (!record)
        return;
    // The file keeps one text per row: a second entry at one row's time (a fault and a link change
    // at one tick) joins the first rather than taking its place.
    if (std::isnan(time)) {
        record->setDataProtocolEntry(time, text);
        return;
    }
    QString& given = givenEntries_[time];
    if (given.isEmpty())
        given = text;
    else if (!text.isEmpty())
        given += QStringLiteral(" | ") + text;
    record->setDataProtocolEntry(time, given);
}

void RecordFileKeeper::forgetSavedProtocol()
{
    // The saved file holds its protocol entries. Left in the record-file object they would go into
    // the next file too, at each of its rows that comes at the same chart time: on a relative time
    // axis every file's times start again at the same time of day. Each save sets the header and the
    // memo again; the host's tables stay.
    givenEntries_.clear();
    if (const auto record = host_.recordObject())
        record->clear();
}

void RecordFileKeeper::flushProtocolEntries()
{
    if (heldEntries_.empty())
        return;
    std::vector<std::pair<double, QString>> entries;
    entries.swap(heldEntries_);
    for (const auto& [time, text] : entries)
        addProtocolEntry(time, text);
}

// ---------------------------------------------------------------------------------------------
// The recording's files

void RecordFileKeeper::start()
{
    const double now = platform::clockNow();
    schedule_.start(now);
    schedule_.setMaxRecordSpan(maxRecordSpan_);
    scheduleStarted_ = true;
    counter_ = 1;
    // Where the rows are: an acquisition started again goes on on the recording's time base.
    fileStart_ = nextFileStart();
    lastSave_ = now;
}

void RecordFileKeeper::setRecordSaving(bool saving)
{
    saving_ = saving;
    if (saving)
        recordPath_ = basePath_ + ".csv";
    host_.recordSavingChanged(saving);
}

void RecordFileKeeper::ensureSchedule()
{
    if (!scheduleStarted_) {
        // A recording whose start did not set the schedule up: take the start it has.
        schedule_.start(fileStart_ != 0 ? fileStart_ : platform::clockNow());
        scheduleStarted_ = true;
        if (fileStart_ == 0)
            fileStart_ = lastSave_ = schedule_.fileStart();
    }
    schedule_.setMaxRecordSpan(maxRecordSpan_);
}

// The number of the file after the current one; none (the outcome then counts as failed) when every
// later number is taken.
std::optional<int> RecordFileKeeper::nextFreeCounter(Outcome& outcome) const
{
    const std::optional<int> next =
        operation::nextFreeRecordCounter(QFile::decodeName(basePath_), host_.channel(), counter_, host_.serviceRecording());
    if (!next) {
        outcome.ok = false;
        outcome.text = host_.text(151) + QLatin1Char('\n') + host_.text(CLanguage::textSaveNoFreeNumber);
        outcome.caption = host_.text(150);
    }
    return next;
}

void RecordFileKeeper::tick()
{
    ensureSchedule();
    // A save of this recording runs, or its message box keeps the ticks coming: never nest.
    if (saving())
        return;
    const operation::RecordAction action = schedule_.due();
    if (action == operation::RecordAction::None)
        return;
    if (!schedule_.beginSave())
        return;
    setRecordSaving(true);
    const Purpose purpose = action == operation::RecordAction::Rotate ? Purpose::rotation : Purpose::scheduled;
    Outcome outcome;
    if (!startSave(purpose, outcome))
        finishScheduled(std::move(outcome), Running{purpose, 0});
}

void RecordFileKeeper::finishScheduled(Outcome outcome, const Running& run)
{
    const bool rotate = run.purpose == Purpose::rotation && outcome.ok;
    // No free number to go on with: the data is saved and stays in the chart; this counts as a
    // failed save, so it is reported and tried again.
    const std::optional<int> next = rotate ? nextFreeCounter(outcome) : std::nullopt;
    // The failure is shown while the save still counts as running, so no tick retries under it.
    const bool told = !outcome.ok && !outcome.silent && !schedule_.lastSaveFailed();
    if (told)
        tellFailure(outcome);
    const double now = platform::clockNow();
    schedule_.endSave(outcome.ok, now, true);
    // Its message closed (the user may have made room meanwhile), the next tick tries again.
    if (told)
        schedule_.retryAtNextTick();
    if (outcome.ok)
        lastSave_ = schedule_.lastSave();
    if (rotate && next) {
        // startNextFile moves on by one: from the number before the free one.
        counter_ = *next - 1;
        startNextFile(run.points);
    }
    setRecordSaving(false);
}

void RecordFileKeeper::tellFailure(const Outcome& outcome)
{
    if (outcome.ok || outcome.silent)
        return;
    emit saveFailureTold(outcome.text);
    host_.showSaveFailure(outcome.caption, outcome.text);
}

QString RecordFileKeeper::currentFileName() const
{
    // Built from the base, never by searching the path for ".csv": a folder may be named so.
    const QString base = QFile::decodeName(basePath_);
    return base.isEmpty() ? QString() : operation::recordFileName(base, host_.channel(), counter_);
}

bool RecordFileKeeper::writesFile(const QString& path) const
{
    // Only the current file: the recording is done with the numbered files before it.
    if (!scheduleStarted_)
        return false;
    const QString current = currentFileName();
    return operation::sameFilePath(path, current)
           || (host_.serviceRecording() && operation::sameFilePath(path, operation::codedCopyName(current)));
}

double RecordFileKeeper::nextFileStart() const
{
    return recordTime_ ? recordTime_() : platform::clockNow();
}

void RecordFileKeeper::startNextFile(std::size_t savedPoints)
{
    const double now = platform::clockNow();
    // The caller has made sure that the next number is free.
    fileStart_ = nextFileStart();
    ++counter_;
    schedule_.startNextFile(now, counter_);
    lastSave_ = schedule_.lastSave();
    forgetSavedProtocol();
    const double moved = host_.beginRecordFile(counter_, fileStart_, savedPoints);
    for (auto& entry : heldEntries_)
        entry.first += moved;
    emit recordFileBegun(counter_, fileStart_);
}

bool RecordFileKeeper::saveFile()
{
    // A save on the worker ends first; this one follows it, never runs beside it.
    waitForSave();
    if (running_)
        return false;
    const Outcome outcome = saveAndWait(Purpose::plain);
    tellFailure(outcome);
    return outcome.ok;
}

bool RecordFileKeeper::saveNow()
{
    waitForSave();
    if (saving() || !schedule_.beginSave())
        return false;
    saving_ = true;
    recordPath_ = basePath_ + ".csv";
    const Outcome outcome = saveAndWait(Purpose::user);
    tellFailure(outcome);
    // The hourly schedule keeps its time; a failure is tried again like the schedule's own.
    schedule_.endSave(outcome.ok, platform::clockNow(), false);
    saving_ = false;
    return outcome.ok;
}

bool RecordFileKeeper::restartAtCalendarStart()
{
    waitForSave();
    if (saving() || !schedule_.beginSave())
        return false;
    setRecordSaving(true);
    Outcome outcome = saveAndWait(Purpose::calendar);
    // Saved, but no free number to go on with: the run records on into this file.
    const std::optional<int> next = outcome.ok ? nextFreeCounter(outcome) : std::nullopt;
    tellFailure(outcome);
    const double now = platform::clockNow();
    schedule_.endSave(outcome.ok, now, true);
    const bool restart = outcome.ok;
    if (restart) {
        counter_ = *next;
        fileStart_ = nextFileStart();
        schedule_.startNextFile(now, counter_);
        lastSave_ = schedule_.lastSave();
        forgetSavedProtocol();
    }
    setRecordSaving(false);
    return restart;
}

std::optional<QString> RecordFileKeeper::saveBeforeClose(const std::function<void()>& beforeSave)
{
    // A save on the worker finishes first (a rotation it brings is done then as well).
    waitForSave();
    if (schedule_.saving())
        // Only reachable from a close under a running save's report; that save owns the files.
        return std::nullopt;
    if (beforeSave)
        beforeSave();
    schedule_.beginSave();
    setRecordSaving(true);
    const Outcome outcome = saveAndWait(Purpose::final);
    schedule_.endSave(outcome.ok, platform::clockNow(), true);
    setRecordSaving(false);
    // A recording closed before its first row has nothing that could be lost: no file, no question.
    if (outcome.ok || outcome.noRows)
        return std::nullopt;
    return outcome.silent ? host_.text(151) : outcome.text;
}
