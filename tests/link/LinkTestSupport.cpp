/*
 * Gives the link tests a simulated serial device, a table that points COM numbers at it, and a
 * callback that records what a link reports. Bytes from the link arrive at the master end, where a
 * socket notifier runs readMaster() from the event loop of the peer's thread; complete requests go
 * to onRequest, and answers go back through write(). The recorder guards its event list with a
 * mutex, while the peer has no lock.
 */
#include "LinkTestSupport.h"

#include <IniFile.h>
#include <MonotonicClock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        close();
        return;
    }
    const QString terminal = QString::fromLocal8Bit(::ptsname(master_));
    terminal_ = terminal;
    slave_ = ::open(QFile::encodeName(terminal).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const QString name = nameDir_.filePath(QStringLiteral("tty"));
    if (!nameDir_.isValid() || !QFile::link(terminal, name)) {
        close();
        return;
    }
    // Set only once the link exists, so close() removes no name that was not made here.
    slavePath_ = name;
    if (slave_ >= 0) {
        // Without raw mode the terminal would echo answers back to the master and turn CR into NL.
        termios raw {};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // readMaster() reads until nothing is left, so the master has to be non-blocking or the event
    // loop would hang there.
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readMaster(); });
}

PtyPeer::~PtyPeer()
{
    close();
}

void PtyPeer::close()
{
    // The name goes first: from now on nobody reaches the terminal's number through it.
    if (!slavePath_.isEmpty())
        QFile::remove(slavePath_);
    // The notifier must stop watching before its descriptor is closed.
    notifier_.reset();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

void PtyPeer::write(const QByteArray& bytes)
{
    if (master_ < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

void PtyPeer::lineMode(bool on)
{
    if (slave_ < 0)
        return;
    termios mode {};
    ::tcgetattr(slave_, &mode);
    mode.c_lflag = on ? mode.c_lflag | ICANON : mode.c_lflag & ~tcflag_t(ICANON);
    ::tcsetattr(slave_, TCSANOW, &mode);
}

// In line mode the terminal's VEOF character on an empty line makes a read return 0 bytes. It is
// written to the master, so it counts as typed input.
void PtyPeer::typeEndOfFile()
{
    if (slave_ < 0)
        return;
    lineMode(true);
    termios mode {};
    ::tcgetattr(slave_, &mode);
    write(QByteArray(1, char(mode.c_cc[VEOF])));
}

// Polls with a zero time-out: neither waits nor takes the end of file from the link.
bool PtyPeer::endOfFileWaiting() const
{
    pollfd look{slave_, POLLIN, 0};
    return slave_ >= 0 && ::poll(&look, 1, 0) > 0 && (look.revents & POLLIN) != 0;
}

void PtyPeer::rawAgain()
{
    lineMode(false);
}

int PtyPeer::openOnTerminal() const
{
    int open = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry is a link to what the descriptor has open. The master has another target, so the
    // peer counts once and an open link port makes it 2. QDir::System is needed to list device
    // files.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        open += QFileInfo(fds.filePath(fd)).symLinkTarget() == terminal_ ? 1 : 0;
    return open;
}

void PtyPeer::readMaster()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending_.append(buffer, n);
    }
    // A read can end anywhere: "[M01V07D5\r[M" yields one request and keeps "[M" for the next
    // call. The request leaves pending_ and joins requests before onRequest runs, so the handler
    // sees both up to date.
    qsizetype cr;
    while ((cr = pending_.indexOf('\r')) >= 0) {
        const QByteArray request = pending_.left(cr + 1);
        pending_.remove(0, cr + 1);
        requests.append(request);
        if (onRequest)
            onRequest(request);
    }
}

PortsTable::PortsTable()
{
    file_ = dir_.filePath(QStringLiteral("ports.ini"));
    qputenv("CALDIMOREX_PORTS", QFile::encodeName(file_));
}

void PortsTable::map(int comNumber, const QString& devicePath)
{
    platform::IniFile ini(file_);
    ini.writeString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(comNumber), devicePath);
}

void RecordingCallback::receiveMessage(unsigned channel, QString answer, qint64 elapsedMs)
{
    {
        // The lock ends before onMessage runs: the mutex is not recursive, and a handler calling
        // count() or messages() would otherwise deadlock.
        const std::lock_guard lock(mutex_);
        events_.push_back({Event::Message, channel, answer, elapsedMs, QThread::currentThread(), platform::monotonicMs()});
    }
    if (onMessage)
        onMessage(channel, answer);
}

void RecordingCallback::receiveReadAnswer(unsigned channel, QString answer, qint64 elapsedMs)
{
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(
            {Event::Message, channel, answer, elapsedMs, QThread::currentThread(), platform::monotonicMs(), true});
    }
    if (onMessage)
        onMessage(channel, answer);
}

void RecordingCallback::receiveTimeout(unsigned channel)
{
    const std::lock_guard lock(mutex_);
    events_.push_back({Event::Timeout, channel, QString(), 0, QThread::currentThread(), platform::monotonicMs()});
}

void RecordingCallback::receiveTrace(unsigned channel, QString text)
{
    const std::lock_guard lock(mutex_);
    events_.push_back({Event::Trace, channel, text, 0, QThread::currentThread(), platform::monotonicMs()});
}

int RecordingCallback::count(Event::Kind kind) const
{
    const std::lock_guard lock(mutex_);
    return int(std::count_if(events_.begin(), events_.end(), [kind](const Event& e) { return e.kind == kind; }));
}

QStringList RecordingCallback::messages() const
{
    const std::lock_guard lock(mutex_);
    QStringList out;
    for (const Event& e : events_)
        if (e.kind == Event::Message)
            out << e.text;
    return out;
}

QStringList RecordingCallback::traces() const
{
    const std::lock_guard lock(mutex_);
    QStringList out;
    for (const Event& e : events_)
        if (e.kind == Event::Trace)
            out << e.text;
    return out;
}

// Returns a copy, so a test can walk it while further events are recorded.
std::vector<RecordingCallback::Event> RecordingCallback::events() const
{
    const std::lock_guard lock(mutex_);
    return events_;
}

void RecordingCallback::clear()
{
    const std::lock_guard lock(mutex_);
    events_.clear();
}
