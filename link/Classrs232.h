#pragma once

#include "AnswerFraming.h"
#include "Classinterface.h"
#include "DeliveryGate.h"
#include "SerialLine.h"
#include "Supervision.h"

#include <Export.h>

#include <QObject>

#include <memory>

// The link to one device on its own serial port. One request in flight; the answer is the frame from "[S" to
// CR (both kept); no answer within the response time-out gives receiveTimeout. The channel argument of every
// operation is ignored: callbacks carry the id given to the factory.
//
// Threads: the port, its reads, writes and time-out watch live on the thread that built the link (home). A
// request sent from another thread is handed to home for writing. One sent from another thread while home is
// handing the previous answer to the callback waits for that hand-over to end (at most the response time-out,
// ended at once by closeDevice) instead of being dropped.
class RS232 : public Interface {
public:
    RS232(int id, int comNumber, int baud, int dataBits, int parity, int stopBits, int responseTimeoutMs);
    ~RS232() override;

    CALDI_EXPORT void initCallback(unsigned channel, unsigned busAddress, CCallback* callback) override;
    CALDI_EXPORT bool openDevice(unsigned channel) override;
    CALDI_EXPORT void closeDevice(unsigned channel) override;
    // Any thread. Dropped while a request is pending (see above for one sent during a hand-over); the write
    // itself is done on the link's thread.
    CALDI_EXPORT void sendMessage(unsigned channel, QString text) override;
    CALDI_EXPORT void sendData(unsigned channel, QByteArray data) override;
    // Any thread but home: as sendMessage, timed out at the end of the sender's life for it.
    CALDI_EXPORT void sendRequest(unsigned channel, QString text, int firstLookMs, QStringList* answers,
                                  qint64* elapsedMs, RequestLife* life) override;
    // Home: reads what waits in the port, so that answers the device sent are reported now (a late tick
    // takes them for the rows their requests belong to).
    CALDI_EXPORT void deliverReadAnswers(unsigned channel) override;
    // Home: why the constructor could not set up the port, once.
    std::optional<QString> takeConstructionFailure() override { return constructionFailure_.take(); }

    // For tests: whether the supervision watch runs (it must not while idle).
    bool watching() const { return supervision_ && supervision_->watching(); }
    // For tests: a sending thread waits for a hand-over to end.
    bool senderWaits() const { return gate_.waiting() > 0; }

private:
    void send(const QByteArray& bytes, RequestLife* life = nullptr);
    void writeRequest(const QByteArray& bytes, quint64 ticket);
    void onBytes(const QByteArray& bytes);
    void onTimeout();

    QObject home_; // the thread the link lives on; queued writes die with it
    ConstructionFailure constructionFailure_;
    const unsigned id_;
    CCallback* callback_ = nullptr;
    PacketFramer framer_;
    std::unique_ptr<Supervision> supervision_;
    DeliveryGate gate_;
    std::unique_ptr<SerialLine> line_;
};
