/*
 * Plays both ends of a channel for tests. On the sending side a worker thread issues scripted
 * requests one by one, and putAnswer wakes it through a shared mutex and condition variable. The
 * outcome is handed to the user-interface thread, which must keep serving events meanwhile. On the
 * device side a simulated bus answers behind a pseudo-terminal, or a child process is steered by
 * text lines.
 */
#include "ChannelTestSupport.h"

#include <Classcommandinterpreter.h>
#include <MonotonicClock.h>
#include <UiThread.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <dlfcn.h>

void* linkLibraryHandle()
{
    // Initialised once, so a failed load stays null for the rest of the program.
    static void* handle = ::dlopen(CALDI_BIN_DIR "/libFernolith.so", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

QString answerFrame(int address, QChar letter, const QString& data, int checksumOffset)
{
    // The length counts everything up to the end of the data, itself included, but not the
    // checksum or CR: letter G at address 1 with one data character starts [S01G08.
    const QString text = QStringLiteral("[S") + CommandInterpreter::formatAddress(address) + letter
        + QStringLiteral("%1").arg(7 + data.size(), 2, 16, QLatin1Char('0')).toUpper() + data;
    // The mask keeps a spoiled checksum at two digits: FF with offset 1 becomes 00.
    const int sum = (CommandInterpreter::calcChecksum(text).toInt(nullptr, 16) + checksumOffset) & 0xFF;
    return text + QStringLiteral("%1").arg(sum, 2, 16, QLatin1Char('0')).toUpper() + QLatin1Char('\r');
}

bool serveUntil(const std::function<bool()>& done, int timeoutMs)
{
    return platform::waitWhileServing(done, timeoutMs);
}

// --- ScriptedIdentification

ScriptedIdentification::ScriptedIdentification(QObject* uiContext)
    : ui(uiContext)
{
}

ScriptedIdentification::~ScriptedIdentification()
{
    terminate();
    if (worker.joinable()) {
        // The run may wait in its hand-over to this thread.
        serveUntil([this] { return !running.load(); }, 30000);
        worker.join();
    }
}

void ScriptedIdentification::start()
{
    // The thread stays joinable after its run ends, so the steps run once per object and later
    // calls do nothing.
    if (worker.joinable())
        return;
    running = true;
    worker = std::thread([this] { run(); });
}

void ScriptedIdentification::terminate()
{
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
}

void ScriptedIdentification::showFailure()
{
    if (finished)
        finished(false, &codes);
}

void ScriptedIdentification::putAnswer(const QString& text)
{
    // Called before the mutex is taken, so the hook may use setReadList or getReadList, which lock
    // it too.
    if (onPutAnswer)
        onPutAnswer(text);
    {
        std::lock_guard lock(mutex);
        answer = text;
        arrived = true;
        received << text;
    }
    changed.notify_all();
}

std::vector<int> ScriptedIdentification::getReadList() const
{
    std::lock_guard lock(mutex);
    return readList;
}

QStringList ScriptedIdentification::mailboxAnswers() const
{
    std::lock_guard lock(mutex);
    return received;
}

void ScriptedIdentification::run()
{
    bool ok = true;
    for (const Step& step : steps) {
        {
            std::lock_guard lock(mutex);
            if (stop)
                break;
            // Cleared before sending: an answer that arrives while send still runs counts for this
            // step, and the wait below returns at once.
            arrived = false;
            if (!step.readList.empty())
                readList = step.readList;
        }
        const QString frame = step.frame();
        if (frame.startsWith(QLatin1String("[M")) && frame.mid(4, 1) == QLatin1String("X") && remember)
            remember(frame);
        send(frame);
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(2100), [this] { return arrived || stop; });
        if (arrived)
            codes.push_back(step.code);
        else if (failWhenUnanswered)
            ok = false;
    }
    bool stopped = false;
    {
        std::lock_guard lock(mutex);
        stopped = stop;
    }
    // The mutex is free during this blocking call, so finished may use methods that lock it.
    if (!stopped && finished)
        platform::runBlockingOn(ui, [this, ok] { finished(ok, &codes); });
    running = false;
}

// --- SimPty

SimPty::SimPty(const std::vector<int>& busAddresses)
    : bus(busAddresses, platform::monotonicMs())
{
    pty.onRequest = [this](const QByteArray& request) {
        requests << request;
        if (silent)
            return;
        QByteArray bytes;
        int delayMs = 0;
        // No value falls through to the simulated bus, an empty one sends nothing, and other bytes
        // go out without delay.
        if (overrideAnswer) {
            if (const auto answer = overrideAnswer(request)) {
                bytes = *answer;
                if (bytes.isEmpty())
                    return;
            }
        }
        if (bytes.isEmpty()) {
            const devicesim::Reply reply = bus.handleRequest(request, platform::monotonicMs());
            bytes = reply.bytes;
            delayMs = reply.delayMs;
        }
        if (bytes.isEmpty())
            return;
        // A delayed reply needs this thread's event loop to run, and is dropped if this object
        // goes first.
        if (delayMs > 0)
            QTimer::singleShot(delayMs, this, [this, bytes] { pty.write(bytes); });
        else
            pty.write(bytes);
    };
}

// --- SimProcess

SimProcess::SimProcess(const QStringList& arguments)
{
    process.setProgram(QStringLiteral(CALDI_BIN_DIR "/devicesim"));
    process.setArguments(arguments);
    process.start();
    for (int i = 0; i < 3 && port == 0; ++i) {
        const QString line = readLine();
        if (line.startsWith(QLatin1String("127.0.0.1:")))
            port = line.mid(10).toInt();
    }
}

SimProcess::~SimProcess()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.write("quit\n");
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString SimProcess::readLine()
{
    QElapsedTimer waited;
    waited.start();
    while (!process.canReadLine() && waited.elapsed() < 10000 && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(100);
    // After a timeout or an exit this gives whatever is buffered, possibly an empty string.
    return QString::fromUtf8(process.readLine()).trimmed();
}

QString SimProcess::control(const QByteArray& command)
{
    process.write(command + '\n');
    // The next output line is taken as the reply, so each command's line must be read before
    // another is sent.
    return readLine();
}
