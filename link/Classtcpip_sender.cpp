// The TCP/IP link, a request sent from a worker thread: written and answered on that thread.

#include "Classtcpip.h"

#include "TcpSocketIo.h"
#include "classDLLSynchronizer.h"

#include <MonotonicClock.h>

#include <QThread>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tcpsocketio;

namespace {

QStringList decodedAnswers(const QList<QByteArray>& lines)
{
    QStringList answers;
    for (const QByteArray& line : lines) {
        try {
            answers.append(decodeAnswer(line));
        } catch (...) {
        }
    }
    return answers;
}

} // namespace

bool TCPIP::transmitHere(unsigned n, Channel& c, const QString& text, quint64 ticket, const Pacing* pacing,
                         RequestLife* life)
{
    if (mode_ == 1) {
        const std::lock_guard lock(textMutex_);
        if (c.resolvedAddress.isEmpty())
            return false; // home lets it end by its time-out
    }
    QByteArray bytes;
    try {
        bytes = platform::toCp1252(text);
    } catch (...) {
        return false;
    }
    int fd = -1;
    quint64 generation = 0;
    {
        const std::lock_guard lock(c.io);
        if (c.state != LinkState::Up || c.senderBusy)
            return false; // connecting, down or in use: home connects and sends
        c.senderBusy = true;
        c.senderReads = true;
        fd = c.senderFd = c.fd;
        generation = c.generation;
    }

    // What came while no request was out (a late answer, stray text) is delivered as it came, before this
    // request's answer, so it is never taken for it.
    bool closed = false;
    QList<QByteArray> stale;
    const QByteArray early = readAvailable(fd, &closed);
    if (!early.isEmpty()) {
        const std::lock_guard lock(c.io);
        if (c.fd == fd)
            stale = c.framer.feed(early);
    }
    const qint64 staleElapsedMs = stale.isEmpty() ? 0 : c.supervision->elapsedMs();

    const quint64 closes = pacing ? c.gate.closes() : 0;
    Outcome outcome = Outcome::Lost;
    QList<QByteArray> lines;
    QList<QByteArray> earlier;
    qint64 elapsedMs = 0;
    // Taken before the write: the answer may come before this thread runs on after it, and its time is
    // counted from its arrival.
    const qint64 sentAt = platform::monotonicMs();
    if (!closed && sendAll(fd, bytes)) {
        c.supervision->markWritten();
        // Until the first look only a close (or a failed connection) ends the wait: no events asked for. The
        // time-out counts the time the program ran (Supervision::leftMs), looked at every slice: after a hold of
        // the whole program, wherever in the wait it began, the device still has the rest of it.
        qint64 lookAt = pacing ? sentAt + std::max(0, pacing->firstLookMs) : 0;
        const qint64 lookAfterMs = lookAt - sentAt;
        outcome = Outcome::TimedOut;
        for (;;) {
            const qint64 now = platform::monotonicMs();
            // Timed out once strictly more than the time-out has passed.
            const qint64 left = c.supervision->leftMs() + 1;
            const bool looking = lookAt > 0;
            if (!looking && left <= 0)
                break;
            const qint64 untilLook = looking ? std::min(lookAt - now, left) : left;
            if (untilLook > 0) {
                pollfd watch{fd, short(looking ? 0 : POLLIN), 0};
                const int ready = ::poll(&watch, 1, int(std::min(untilLook, platform::runLookMs)));
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready < 0) {
                    outcome = Outcome::Lost;
                    break;
                }
                if (ready == 0)
                    continue;
            }
            const bool atTheLook = looking;
            lookAt = 0;
            qint64 arrivedMs = 0;
            const QByteArray bytesIn = readAvailable(fd, &closed, &arrivedMs);
            if (!bytesIn.isEmpty()) {
                const std::lock_guard lock(c.io);
                // After a close the framer belongs to the next connection.
                if (c.fd == fd)
                    lines = c.framer.feed(bytesIn);
                else
                    closed = true;
            }
            // A late answer of the request before this one, read in its wait, is not its answer: it waits on.
            if (!lines.isEmpty() && pacing && life && !life->ownAnswer(decodedAnswers(lines))) {
                earlier += std::exchange(lines, {});
                continue;
            }
            if (!lines.isEmpty()) {
                elapsedMs = std::max<qint64>(0, arrivedMs - sentAt);
                // Whole milliseconds of two clocks: what the look found came before it.
                if (atTheLook)
                    elapsedMs = std::min(elapsedMs, lookAfterMs);
                outcome = Outcome::Answered;
                break;
            }
            if (closed) {
                outcome = Outcome::Lost;
                break;
            }
        }
    }

    if (outcome != Outcome::Answered)
        c.supervision->gaveUp();

    // A paced request's answers go back to its sender, which may send the next one at once: the request is
    // marked done here, unless a close came first.
    bool readHere = false;
    if (pacing && outcome == Outcome::Answered && c.supervision->answeredHere(ticket)) {
        readHere = true;
        lines = earlier + lines;
        earlier.clear();
        try {
            for (const QByteArray& line : lines) {
                if (pacing->answers)
                    pacing->answers->append(decodeAnswer(line));
            }
        } catch (...) {
        }
        if (pacing->elapsedMs)
            *pacing->elapsedMs = elapsedMs;
    }

    SenderReport report{ticket, generation, text, stale, staleElapsedMs, outcome, lines, earlier, elapsedMs, readHere,
                        closes};
    const std::lock_guard lock(c.io);
    // Queued before letting go, so the destructor cannot take home_ away under it. Answers returned to their
    // sender wait for home to take them, so they wake nobody, until too many wait; every other report is
    // handed over now.
    c.reports.push_back(std::move(report));
    if (!readHere || c.reports.size() == kHeldAnswersLimit)
        QMetaObject::invokeMethod(&home_, [this, n] { deliverReports(n); }, Qt::QueuedConnection);
    c.senderBusy = false;
    c.senderFd = -1;
    if (c.closeOnRelease) {
        ::close(fd);
        c.closeOnRelease = false;
    }
    return true;
}

void TCPIP::deliverReadAnswers(unsigned n)
{
    if (QThread::currentThread() != home_.thread())
        return;
    deliverReports(n);
    // An answer later than its request's time-out is home's to read, and may wait in the socket while home was
    // busy: it is read now, before whoever asked goes on with what has come (a row being cut).
    Channel* c = channel(n);
    if (!c)
        return;
    {
        const std::lock_guard lock(c->io);
        if (c->state != LinkState::Up || c->senderReads)
            return;
    }
    onReadable(n);
}

void TCPIP::deliverReports(unsigned n)
{
    Channel* c = channel(n);
    if (!c)
        return;
    for (;;) {
        SenderReport report;
        {
            const std::lock_guard lock(c->io);
            if (c->reports.empty())
                return;
            report = std::move(c->reports.front());
            c->reports.pop_front();
        }
        deliverFromSender(n, report);
    }
}

void TCPIP::deliverFromSender(unsigned n, const SenderReport& report)
{
    const auto& [ticket, generation, request, stale, staleElapsedMs, outcome, lines, earlier, elapsedMs, readHere,
                 closes] = report;
    Channel& c = *channel(n);
    const DeliveryGate::Delivery delivery(c.gate);
    // Closed meanwhile: nothing of the request is reported. A request answered on its sending thread is done
    // already (the next may be pending): only a close since it began counts.
    bool current = false;
    if (readHere) {
        current = c.gate.closes() == closes;
    } else {
        current = c.supervision->isCurrent(ticket);
    }
    if (outcome == Outcome::Lost) {
        const std::lock_guard lock(c.io);
        if (c.generation == generation && c.fd >= 0) {
            dropSocket(c);
            c.unsent.clear();
        }
    }
    if (!current)
        return;
    for (const QByteArray& line : stale) {
        try {
            const QString answer = decodeAnswer(line);
            trace(n, kAnswerTrace + answer);
            if (callback_)
                callback_->receiveMessage(n, answer, staleElapsedMs);
        } catch (...) {
        }
    }
    trace(n, kRequestTrace + request);
    switch (outcome) {
    case Outcome::Answered:
        deliverLines(n, lines, elapsedMs, readHere);
        break;
    case Outcome::TimedOut: {
        // What the request's wait read that was not its answer was judged on the sending thread already: it is
        // reported as returned there.
        if (!earlier.isEmpty())
            deliverLines(n, earlier, elapsedMs, true);
        // An answer later than the time-out is read here as it comes, as on a serial link: a request still
        // waiting for it (the identification's) takes it. The next request takes the connection back.
        {
            const std::lock_guard lock(c.io);
            if (c.generation == generation && c.fd >= 0 && !c.senderBusy)
                readOnHome(c);
        }
        try {
            onTimeout(n);
        } catch (...) {
            // A failing callback must not keep the channel busy.
        }
        c.supervision->answered(ticket);
        break;
    }
    case Outcome::Lost:
        // The channel hears of the fault as a time-out, once the request is old enough; the next request
        // connects again.
        c.supervision->fault();
        break;
    }
}
