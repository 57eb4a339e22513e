/*
 * Runs up to ten bus slots over one serial line. A request claims its slot's gate, gets a fresh
 * checksum and is handed to the home thread, where writeRequest sends it and starts the slot's
 * time-out watch. Received bytes go to the framer of every listening slot, and the start string
 * set by initCallback decides whose answer it is. A slot therefore hears nothing until
 * initCallback has run, and again after closeDevice.
 */
#include "Classrs485.h"

#include "classDLLSynchronizer.h"

#include <Cp1252.h>

#include <QThread>

RS485::RS485(int, int comNumber, int baud, int dataBits, int parity, int stopBits, int responseTimeoutMs)
{
    try {
        for (unsigned slot = 1; slot <= kSlots; ++slot)
            slots_[slot].supervision = std::make_unique<Supervision>(responseTimeoutMs, [this, slot] { onTimeout(slot); });
        const auto dropPartialAnswers = [this] {
            for (Slot& s : slots_)
                s.framer.reset();
        };
        line_ = std::make_unique<SerialLine>(SerialSettings{comNumber, baud, dataBits, parity, stopBits, true},
                                             [this](const QByteArray& bytes) { onBytes(bytes); }, dropPartialAnswers);
    } catch (...) {
        // The other methods test line_ before they touch a supervision, so a link that failed
        // halfway refuses requests instead of using a slot without one.
        line_.reset();
        constructionFailure_.keep(std::current_exception());
    }
}

RS485::~RS485()
{
    // Waiting senders leave first, then the port goes, because its bytes lead to onBytes, which
    // uses the supervisions destroyed last.
    for (unsigned slot = 1; slot <= kSlots; ++slot)
        slots_[slot].gate.close();
    line_.reset();
    for (unsigned slot = kSlots; slot >= 1; --slot)
        slots_[slot].supervision.reset();
}

bool RS485::watching(unsigned slot) const
{
    return valid(slot) && slots_[slot].supervision && slots_[slot].supervision->watching();
}

QString RS485::appendChecksum(const QString& text)
{
    unsigned sum = 0;
    // For "[S01" the sum is 91 + 83 + 48 + 49 = 271, and 271 % 256 = 15 gives "0F", so the result
    // is "[S010F" and CR. Only the digits are upper-cased, not the text.
    for (const QChar c : text)
        sum = (sum % 256) + c.unicode();
    return text + QStringLiteral("%1").arg(sum % 256, 2, 16, QLatin1Char('0')).toUpper() + QLatin1Char('\r');
}

void RS485::initCallback(unsigned slot, unsigned busAddress, CCallback* callback)
{
    if (!valid(slot) || !callback)
        return;
    Slot& s = slots_[slot];
    s.callback = callback;
    // The address is padded to two digits: 7 gives the start string "[S07", 12 gives "[S12".
    s.framer.setStart("[S" + QByteArray::number(busAddress).rightJustified(2, '0'));
    s.listening = true;
}

bool RS485::openDevice(unsigned slot)
{
    if (!line_ || !valid(slot))
        return false;
    try {
        // Set before the port is opened, so the slot counts as a user even if opening fails, until
        // closeDevice.
        slots_[slot].inUse = true;
        return line_->open();
    } catch (...) {
        return false;
    }
}

void RS485::closeDevice(unsigned slot)
{
    if (!line_ || !valid(slot))
        return;
    try {
        Slot& s = slots_[slot];
        // The channel behind the slot may be gone after this: nothing may reach its callback any more.
        s.inUse = false;
        s.listening = false;
        s.callback = nullptr;
        s.framer.reset();
        s.supervision->reset();
        s.gate.close();
        // The other slots keep their port.
        if (!anySlotInUse())
            line_->close();
    } catch (...) {
    }
}

bool RS485::anySlotInUse() const
{
    for (unsigned slot = 1; slot <= kSlots; ++slot) {
        if (slots_[slot].inUse)
            return true;
    }
    return false;
}

void RS485::sendMessage(unsigned slot, QString text)
{
    sendRequest(slot, std::move(text), 0, nullptr, nullptr, nullptr);
}

void RS485::sendRequest(unsigned slot, QString text, int, QStringList*, qint64*, RequestLife* life)
{
    // The last three characters are replaced below, so a shorter text would leave fewer than two
    // to send.
    if (!line_ || !valid(slot) || text.size() < 5) {
        if (life)
            life->dropped();
        return;
    }
    quint64 ticket = 0;
    Slot& s = slots_[slot];
    if (!s.gate.claim(*s.supervision, &ticket, QThread::currentThread() != home_.thread(), life))
        return;
    // The caller's checksum and CR give way to the link's own.
    const QByteArray bytes = platform::toCp1252(appendChecksum(text.chopped(3)));
    DLLSynchronizer::handOver(&home_, [this, slot, bytes, ticket] { writeRequest(slot, bytes, ticket); });
}

void RS485::sendData(unsigned, QByteArray)
{
}

void RS485::writeRequest(unsigned slot, const QByteArray& bytes, quint64 ticket)
{
    try {
        Slot& s = slots_[slot];
        // The slot may have been closed between the claim and this call; its old request must not
        // reach the bus.
        if (!s.supervision->isCurrent(ticket))
            return;
        // Sending counts as use even without openDevice; otherwise closing another slot could
        // close the port under this request.
        s.inUse = true;
        if (line_->write(bytes))
            s.supervision->markSent();
        // Armed after a failed write too, so that the request still ends by its time-out.
        s.supervision->arm();
    } catch (...) {
    }
}

void RS485::onBytes(const QByteArray& bytes)
{
    for (unsigned slot = 1; slot <= kSlots; ++slot) {
        Slot& s = slots_[slot];
        if (!s.listening)
            continue;
        for (QByteArray frame : s.framer.feed(bytes)) {
            // A callback may close this slot while its answers are handed out.
            if (!s.listening || !s.callback)
                break;
            try {
                frame.chop(1); // the CR
                const QString text = platform::fromCp1252(frame);
                // As on RS232: a late answer ends no request sent since its own timed out.
                const std::optional<quint64> pending = s.supervision->pendingTicket();
                // Lives to the end of the try block, so a sender on another thread waits until the
                // request is marked answered.
                const DeliveryGate::Delivery delivery(s.gate);
                s.callback->receiveMessage(slot, text, s.supervision->elapsedMs());
                // Comes after the callback: if that throws, this is skipped and the request ends
                // by its time-out.
                if (pending)
                    s.supervision->answered(*pending);
            } catch (...) {
            }
        }
    }
}

void RS485::onTimeout(unsigned slot)
{
    // closeDevice clears the callback, so a closed slot reports no time-out.
    if (CCallback* callback = slots_[slot].callback)
        callback->receiveTimeout(slot);
}

void RS485::deliverReadAnswers(unsigned)
{
    if (line_)
        line_->readWaiting();
}
