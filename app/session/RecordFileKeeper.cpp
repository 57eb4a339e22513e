#include "RecordFileKeeper.h"

#include "Classlanguage.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "RecordFileNames.h"

#include <QFile>

#include <exception>

RecordFileKeeper::RecordFileKeeper(Host& host, QObject* parent)
    : QObject(parent)
    , host_(host)
    , worker_(*this)
{
}

// The worker joins its thread when it goes; the result it posted here goes nowhere.
RecordFileKeeper::~RecordFileKeeper() = default;

void RecordFileKeeper::setNames(const QByteArray& basePath, const QByteArray& baseName, const QByteArray& firstPath)
{
    basePath_ = basePath;
    baseName_ = baseName;
    firstPath_ = firstPath;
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
    const Running run{purpose, input->points};
    return worker_.start(std::move(*input), fileName, host_.serviceRecording(), texts,
                         [this, run](Outcome result) { saveDone(std::move(result), run); }, outcome);
}

void RecordFileKeeper::waitForSave()
{
    worker_.wait();
}

RecordFileKeeper::Outcome RecordFileKeeper::saveAndWait(Purpose purpose)
{
    Outcome outcome;
    if (!startSave(purpose, outcome))
        return outcome;
    waitForSave();
    return worker_.result().value_or(Outcome{});
}

void RecordFileKeeper::saveDone(Outcome outcome, const Running& run)
{
    // The entries made meanwhile belong to rows after the saved ones: a rotation carries those rows
    // into the next file, perhaps at other chart times, and the entries go with them.
    const bool rotation = run.purpose == Purpose::rotation;
    if (!rotation)
        flushProtocolEntries();
    if (run.purpose == Purpose::scheduled || rotation)
        finishScheduled(std::move(outcome), run);
    if (rotation)
        flushProtocolEntries();
}

void RecordFileKeeper::addProtocolEntry(double time, const QString& text)
{
    if (worker_.running()) {
        protocol_.hold(time, text);
        return;
    }
    if (const auto record = host_.recordObject())
        protocol_.give(*record, time, text);
}

void RecordFileKeeper::replaceProtocolEntry(double time, const QString& oldText, const QString& newText)
{
    if (worker_.running()) {
        protocol_.holdReplacement(time, oldText, newText);
        return;
    }
    if (const auto record = host_.recordObject())
        protocol_.replace(*record, time, oldText, newText);
}

void RecordFileKeeper::forgetSavedProtocol()
{
    protocol_.forgetGiven(host_.recordObject().get());
}

void RecordFileKeeper::flushProtocolEntries()
{
    // Each as if it came now: a save started meanwhile would hold it again.
    for (const RecordProtocolEntries::Entry& entry : protocol_.takeHeld()) {
        if (entry.replaces)
            replaceProtocolEntry(entry.time, *entry.replaces, entry.text);
        else
            addProtocolEntry(entry.time, entry.text);
    }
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
    protocol_.moveHeld(moved);
    emit recordFileBegun(counter_, fileStart_);
}

bool RecordFileKeeper::saveFile()
{
    // A save on the worker ends first; this one follows it, never runs beside it.
    waitForSave();
    if (worker_.running())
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
