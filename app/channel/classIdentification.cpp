#include "classIdentification.h"

#include "AnswerText.h"
#include "ValueGroups.h"

#include <Classlanguage.h>
#include <UiThread.h>


#include <exception>
#include <stdexcept>

namespace {

const QString fatalErrorText = QStringLiteral(
    "A fatal error (thread exception) has been detected. Save your data and restart the application.");
const QString fatalErrorCaption = QStringLiteral("Warning");

// Shortest frame the answer handling takes for one: "[S", address, letter, checksum.
constexpr int minimumAnswerLength = 7;

// Judged as the channel judges every answer, on the text as the link delivered it.
bool frameIntact(const QString& rawText)
{
    if (rawText.size() < minimumAnswerLength || rawText.size() > CommandInterpreter::maxAnswerLength
        || !rawText.startsWith(QLatin1String("[S")))
        return false;
    return answertext::frameIntact(rawText);
}

} // namespace

Identification::Identification(bool)
    : language(CLanguage::getInstance())
{
}

Identification::~Identification()
{
    terminate();
    if (isRunning()) {
        // The run may be inside a hand-over to this thread: keep serving until it has ended.
        while (!platform::waitWhileServing([this] { return isFinished(); }, 1000)) {
        }
    }
    wait();
    failureWaiting = false;
    closeWindow();
}

void Identification::setViews(std::shared_ptr<IdentificationViews> provider)
{
    views = std::move(provider);
}

void Identification::setAddress(int value)
{
    address = value;
}

void Identification::setInterfaceType(int type)
{
    interfaceType = type;
}

void Identification::setCommandInterpreter(std::shared_ptr<CommandInterpreter> value)
{
    interpreter = std::move(value);
}

void Identification::setRecordedSignals(const QString& selection)
{
    recordedSignals = selection;
}

void Identification::setCallbacks(SendFunction send, FinishedFunction finished, RememberFunction rememberLast)
{
    sendRequest = std::move(send);
    reportFinished = std::move(finished);
    rememberLastCommand = std::move(rememberLast);
}

void Identification::setProgrammerMode()
{
    programmerMode = true;
}

void Identification::enableSeriesQueries()
{
    // The fixed value groups are asked of every device without a listing; kept for the channel's set-up.
    seriesQueries = true;
}

void Identification::setServiceMode()
{
    serviceMode = true;
}

void Identification::start()
{
    QThread::start();
}

void Identification::terminate()
{
    {
        std::lock_guard lock(answerMutex);
        cancelRequested = true;
    }
    answerWake.notify_all();
    // showFailure's wait has no thread to wake: it ends from the event loop.
    if (failureWaiting)
        platform::postTo(this, [this] { endFailureWait(); });
}

// ---- mailbox ----

void Identification::putAnswer(const QString& answer)
{
    putAnswer(answer, answer);
}

void Identification::putAnswer(const QString& answer, const QString& rawText)
{
    // A damaged frame would scale or decode a variable wrongly for the whole recording.
    if (!frameIntact(rawText))
        return;
    // The link takes the next request only once its answer call has returned: deliver from the
    // event loop, after the channel and the link are done with this answer.
    platform::postTo(this, [this, answer] {
        {
            std::lock_guard lock(answerMutex);
            answerText = answer;
            answerArrived = true;
        }
        answerWake.notify_all();
    });
}

void Identification::clearAnswer()
{
    std::lock_guard lock(answerMutex);
    answerArrived = false;
    answerText.clear();
}

QString Identification::takeAnswer()
{
    std::lock_guard lock(answerMutex);
    return answerArrived ? answerText : QString();
}

bool Identification::waitForAnswer(qint64 waitMs)
{
    {
        std::unique_lock lock(answerMutex);
        if (answerWake.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, waitMs)),
                                [this] { return answerArrived || cancelRequested.load(); }))
            return answerArrived;
    }
    // The user-interface thread reads the answer and hands it over in queued steps: an answer that thread
    // already holds (it was busy past the wait, a paint on a loaded machine) still counts. Each hand-over lets
    // its event loop go round at least once.
    for (int round = 0; round < catchUpRounds && !cancelRequested; ++round) {
        onUiThread([] {});
        std::lock_guard lock(answerMutex);
        if (answerArrived)
            return true;
    }
    std::lock_guard lock(answerMutex);
    return answerArrived;
}

// ---- results ----

std::vector<VariableDescription> Identification::getSelectedVariables() const
{
    return chosenVariables;
}

std::vector<int> Identification::getListedNumbers() const
{
    return serviceVariableNumbers;
}

std::vector<int> Identification::getReadList() const
{
    std::lock_guard lock(readListMutex);
    return readList;
}

void Identification::setReadList(std::vector<int> numbers)
{
    std::lock_guard lock(readListMutex);
    readList = std::move(numbers);
}

int Identification::getVerifiedCount() const
{
    return verifiedCount;
}

bool Identification::readsDeviceState() const
{
    return readCommandSupported;
}

// ---- the run ----

void Identification::run()
{
    try {
        execute();
    } catch (...) {
        // A fault outside the query steps: say so, then end like a failed run so the channel
        // does not stay "identifying".
        failed = true;
        ok = false;
        try {
            onUiThread([this] {
                if (views)
                    views->showFatalError(fatalErrorCaption, fatalErrorText);
            });
        } catch (...) {
        }
        try {
            onUiThread([this] { closeWindow(); });
        } catch (...) {
        }
        if (!cancelRequested)
            platform::postTo(this, [this] { finish(); });
        else
            ended = true;
    }
}

bool Identification::skipping() const
{
    return failed || cancelRequested.load();
}

void Identification::execute()
{
    failed = false;
    ok = false;
    confirmed = false;
    if (address == 0) {
        platform::postTo(this, [this] { finish(); });
        return;
    }
    onUiThread([this] { openWindow(); });

    queryVersion();
    if (!failed) {
        sendQuery(QStringLiteral("F"), false);
        // Without limits the window says they are unknown; the run goes on.
        sendQuery(QStringLiteral("L"), false);
        if (serviceMode)
            listAllVariables();
        else
            listVariables();
        if (!listingDevice && !cancelRequested) {
            failed = false;
            // Every value group but G, which the status query asks for.
            for (const valuegroups::ValueGroup& group : valuegroups::groups())
                if (QLatin1String(group.code) != QLatin1String("G"))
                    sendQuery(QString::fromLatin1(group.code), false);
        }
        queryStatus();
        probeReadCommand();
        if (programmerMode)
            queryPumpControlMode();
    }

    if (!cancelRequested) {
        onUiThread([this] { showResult(); });
        waitForConfirmation();
    }
    if (listingDevice && !failed && !cancelRequested) {
        applySelection();
        verifySelection();
        sendQuery(QStringLiteral("Y"), true);
        if (failed && !cancelRequested) {
            confirmed = false;
            onUiThread([this] { showResult(); });
            waitForConfirmation();
        }
    }

    if (cancelRequested) {
        onUiThread([this] { closeWindow(); });
        ended = true;
        return;
    }
    onUiThread([this] { closeWindow(); });
    // Reported from the event loop, so the channel may end this thread from inside the report.
    platform::postTo(this, [this] { finish(); });
}

void Identification::waitForConfirmation()
{
    while (!confirmed && !cancelRequested) {
        {
            std::unique_lock lock(answerMutex);
            answerWake.wait(lock, [this] { return confirmationPending || cancelRequested.load(); });
            confirmationPending = false;
        }
        if (cancelRequested)
            return;
        onUiThread([this] { pollConfirmed(); });
    }
}

void Identification::onUiThread(const std::function<void()>& fn)
{
    std::exception_ptr error;
    platform::runBlockingOn(this, [&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
}

void Identification::onWindow(const std::function<void(IdentificationView&)>& fn)
{
    onUiThread([&] {
        if (windowAlive())
            fn(*window);
    });
}

// ---- user-interface thread ----

IdentificationView* Identification::newView()
{
    IdentificationView* view = views ? views->createView() : nullptr;
    return view ? view : new HeadlessIdentificationView;
}

bool Identification::windowAlive()
{
    if (window && windowGuarded && windowLife.isNull())
        window = nullptr; // freed with its parent
    return window != nullptr;
}

void Identification::openWindow()
{
    closeWindow();
    window = newView();
    window->setConfirmedHandler([this] { confirmationArrived(); });
    windowLife = window->lifetimeObject();
    windowGuarded = !windowLife.isNull();
    // Freed with its parent, the view can no longer say OK: whoever waits must look again.
    if (windowGuarded)
        QObject::connect(windowLife.data(), &QObject::destroyed, this, [this] { confirmationArrived(); });
    if (programmerMode)
        window->showPumpControl();
    window->present();
    commandGroups.clear();
    chosenVariables.clear();
    serviceVariables.clear();
    serviceVariableNumbers.clear();
    verifiedCount = 0;
    if (!interpreter)
        failed = true;
}

void Identification::closeWindow()
{
    if (windowGuarded && windowLife)
        QObject::disconnect(windowLife.data(), &QObject::destroyed, this, nullptr);
    if (windowAlive()) {
        window->setConfirmedHandler({});
        window->dispose();
    }
    window = nullptr;
    windowLife.clear();
    windowGuarded = false;
}

void Identification::showResult()
{
    {
        std::lock_guard lock(answerMutex);
        confirmationPending = false;
    }
    if (!listingDevice || serviceMode)
        recordedSignals.clear();
    ok = !failed;
    if (!windowAlive())
        return;
    window->setSelectionLimit(seriesChoice::maxVerifiedVariables - (readCommandSupported ? 1 : 0));
    window->showResult(failed, interfaceType, failed ? QString() : recordedSignals);
    window->present();
}

void Identification::pollConfirmed()
{
    if (windowAlive()) {
        confirmed = window->isConfirmed();
        return;
    }
    // The window went with its channel window: nobody can answer it any more.
    if (windowGuarded) {
        failed = true;
        ok = false;
    }
    confirmed = true;
}

void Identification::finish()
{
    closeWindow();
    if (reportFinished) {
        try {
            reportFinished(ok, &commandGroups);
        } catch (...) {
        }
    }
    ended = true;
}

void Identification::confirmationArrived()
{
    {
        std::lock_guard lock(answerMutex);
        confirmationPending = true;
    }
    answerWake.notify_all();
    if (failureWaiting)
        // Not inside the view's own click: the report may end the channel.
        platform::postTo(this, [this] { endFailureWait(); });
}

void Identification::endFailureWait()
{
    if (!failureWaiting)
        return;
    if (!cancelRequested) {
        pollConfirmed();
        if (!confirmed)
            return;
    }
    failureWaiting = false;
    if (cancelRequested) {
        closeWindow();
        ended = true;
        return;
    }
    finish();
}

void Identification::showFailure()
{
    if (isRunning() || failureWaiting)
        return;
    ended = false;
    confirmed = false;
    openWindow();
    failed = true;
    failureWaiting = true;
    showResult();
    // A view that confirms at once (the headless one) has already asked for the end.
}
