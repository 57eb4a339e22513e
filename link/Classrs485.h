#pragma once

#include "AnswerFraming.h"
#include "Classinterface.h"
#include "DeliveryGate.h"
#include "SerialLine.h"
#include "Supervision.h"

#include <Export.h>

#include <QObject>

#include <array>
#include <memory>

// The one link of the RS485 bus, shared by every RS485 channel. Each channel uses its own bus slot 1..10
// (the channel argument) with its own device address; a slot's answers are the frames that start with "[S"
// and its address, passed on without the CR. Every request gets the link's own checksum. The port stays open
// while any slot uses it.
//
// Threads: the port, its reads, writes and the slots' time-out watches live on the thread that built the link
// (home); requests from other threads are handed to home for writing. A request sent from another thread while
// home is handing the previous answer of its slot to the callback waits for that hand-over to end (at most the
// response time-out, ended at once by closing the slot) instead of being dropped.
class RS485 : public Interface {
public:
    static constexpr unsigned kSlots = 10;

    RS485(int id, int comNumber, int baud, int dataBits, int parity, int stopBits, int responseTimeoutMs);
    ~RS485() override;

    CALDI_EXPORT void initCallback(unsigned slot, unsigned busAddress, CCallback* callback) override;
    CALDI_EXPORT bool openDevice(unsigned slot) override;
    CALDI_EXPORT void closeDevice(unsigned slot) override;
    // Any thread, several at once for different slots.
    CALDI_EXPORT void sendMessage(unsigned slot, QString text) override;
    // Raw bytes are never sent on the bus.
    CALDI_EXPORT void sendData(unsigned slot, QByteArray data) override;
    // Any thread but home: as sendMessage, timed out at the end of the sender's life for it.
    CALDI_EXPORT void sendRequest(unsigned slot, QString text, int firstLookMs, QStringList* answers,
                                  qint64* elapsedMs, RequestLife* life) override;
    // Home: reads what waits in the port, so that answers the device sent are reported now (a late tick
    // takes them for the rows their requests belong to).
    CALDI_EXPORT void deliverReadAnswers(unsigned channel) override;
    // Home: why the constructor could not set up the port, once.
    std::optional<QString> takeConstructionFailure() override { return constructionFailure_.take(); }

    // The text followed by its checksum (sum of its UTF-16 code units modulo 256, two upper-case hex digits)
    // and CR.
    CALDI_EXPORT static QString appendChecksum(const QString& text);

    // For tests.
    bool portOpen() const { return line_ && line_->isOpen(); }
    bool watching(unsigned slot) const;
    bool senderWaits(unsigned slot) const { return valid(slot) && slots_[slot].gate.waiting() > 0; }

private:
    struct Slot {
        CCallback* callback = nullptr;
        PacketFramer framer;
        bool listening = false; // set up by initCallback
        bool inUse = false;     // opened or sent on, and not closed since
        std::unique_ptr<Supervision> supervision;
        DeliveryGate gate;
    };

    static bool valid(unsigned slot) { return slot >= 1 && slot <= kSlots; }
    void writeRequest(unsigned slot, const QByteArray& bytes, quint64 ticket);
    void onBytes(const QByteArray& bytes);
    void onTimeout(unsigned slot);
    bool anySlotInUse() const;

    QObject home_;
    ConstructionFailure constructionFailure_;
    std::array<Slot, kSlots + 1> slots_; // entry 0 unused
    std::unique_ptr<SerialLine> line_;
};
