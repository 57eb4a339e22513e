#include "Classrs232.h"

#include "classDLLSynchronizer.h"

#include <Cp1252.h>

#include <QThread>

RS232::RS232(int id, int comNumber, int baud, int dataBits, int parity, int stopBits, int responseTimeoutMs)
    : id_(unsigned(id))
{
    try {
        supervision_ = std::make_unique<Supervision>(responseTimeoutMs, [this] { onTimeout(); });
        line_ = std::make_unique<SerialLine>(SerialSettings{comNumber, baud, dataBits, parity, stopBits},
                                             [this](const QByteArray& bytes) { onBytes(bytes); },
                                             [this] { framer_.reset(); });
    } catch (...) {
        line_.reset();
        constructionFailure_.keep(std::current_exception());
    }
}

RS232::~RS232()
{
    // A sending thread waiting for a hand-over leaves first; then the port: nothing may arrive for a
    // half-destroyed link.
    gate_.close();
    line_.reset();
    supervision_.reset();
}

void RS232::initCallback(unsigned, unsigned, CCallback* callback)
{
    callback_ = callback;
}

bool RS232::openDevice(unsigned)
{
    if (!line_)
        return false;
    try {
        return line_->open();
    } catch (...) {
        return false;
    }
}

void RS232::closeDevice(unsigned)
{
    if (!line_)
        return;
    try {
        line_->close();
        // A partial answer from before the close must not be glued to the next one.
        framer_.reset();
        supervision_->reset();
        // A request waiting for a hand-over is dropped.
        gate_.close();
    } catch (...) {
    }
}

void RS232::sendMessage(unsigned, QString text)
{
    if (text.isEmpty())
        return;
    send(platform::toCp1252(text));
}

void RS232::sendRequest(unsigned, QString text, int, QStringList*, qint64*, RequestLife* life)
{
    if (text.isEmpty() || !line_) {
        if (life)
            life->dropped();
        return;
    }
    send(platform::toCp1252(text), life);
}

void RS232::sendData(unsigned, QByteArray data)
{
    if (data.isEmpty())
        return;
    send(data);
}

void RS232::send(const QByteArray& bytes, RequestLife* life)
{
    if (!line_)
        return;
    quint64 ticket = 0;
    if (!gate_.claim(*supervision_, &ticket, QThread::currentThread() != home_.thread(), life))
        return;
    DLLSynchronizer::handOver(&home_, [this, bytes, ticket] { writeRequest(bytes, ticket); });
}

void RS232::writeRequest(const QByteArray& bytes, quint64 ticket)
{
    try {
        if (!supervision_->isCurrent(ticket))
            return; // closed while the request was on its way
        // A failed write leaves the port closed; the request then ends by its time-out and the next one
        // opens the port again.
        if (line_->write(bytes))
            supervision_->markSent();
        supervision_->arm();
    } catch (...) {
    }
}

void RS232::onBytes(const QByteArray& bytes)
{
    for (const QByteArray& frame : framer_.feed(bytes)) {
        try {
            const QString text = platform::fromCp1252(frame);
            const qint64 elapsed = supervision_->elapsedMs();
            // The request this answers, if one is pending: a late answer to one that timed out ends no
            // request another thread has sent since.
            const std::optional<quint64> pending = supervision_->pendingTicket();
            const DeliveryGate::Delivery delivery(gate_);
            if (callback_)
                callback_->receiveMessage(id_, text, elapsed);
            // Ready only now, so a request sent from inside receiveMessage is dropped; one from another
            // thread meanwhile waits for this.
            if (pending)
                supervision_->answered(*pending);
        } catch (...) {
            // The request stays pending and ends by its time-out.
        }
    }
}

void RS232::onTimeout()
{
    if (callback_)
        callback_->receiveTimeout(id_);
}

void RS232::deliverReadAnswers(unsigned)
{
    if (line_)
        line_->readWaiting();
}
