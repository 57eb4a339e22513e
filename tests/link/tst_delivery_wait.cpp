// A request a worker sends while a serial link hands the previous answer of its channel to the callback:
// it waits for that hand-over instead of being dropped. Against a device on a pseudo-terminal.
#include "LinkTestSupport.h"

#include <Classrs232.h>
#include <Classrs485.h>
#include <DeliveryGate.h>

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

constexpr int kCom = 6;
constexpr unsigned kSlot = 3;   // RS485
constexpr int kAddress = 7;     // RS485
// Beyond every wait of the tests: only the close or the hand-over's end can end a sender's wait in time.
constexpr int kFarAwayMs = 60000;

enum class Serial { Rs232, Rs485 };

// A worker thread that sends one request; the test can wait until it has returned.
class Sender {
public:
    explicit Sender(std::function<void()> send)
    {
        thread_.reset(QThread::create([this, send = std::move(send)] {
            send();
            {
                const std::lock_guard lock(mutex_);
                returned_ = true;
            }
            changed_.notify_all();
        }));
        thread_->start();
    }
    ~Sender() { thread_->wait(); }

    // Waits until the send has returned or stop() says so; a send that hangs fails the test after 30 s.
    bool waitUntil(const std::function<bool()>& stop)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::unique_lock lock(mutex_);
        while (!returned_ && !stop() && std::chrono::steady_clock::now() < giveUp)
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        return returned_;
    }
    bool finish() { return thread_->wait(30000); }

private:
    std::unique_ptr<QThread> thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool returned_ = false;
};

} // namespace

Q_DECLARE_METATYPE(Serial)
Q_DECLARE_METATYPE(DeliveryGate::Wait)

class TestDeliveryWait : public QObject {
    Q_OBJECT

private:
    PortsTable ports;
    std::unique_ptr<PtyPeer> peer;
    RecordingCallback callback;
    std::unique_ptr<Interface> link;
    Serial kind = Serial::Rs232;

    // The channel the link's operations name.
    unsigned channel() const { return kind == Serial::Rs485 ? kSlot : 0; }
    QString request() const
    {
        return kind == Serial::Rs485 ? RS485::appendChecksum(QStringLiteral("[M07T07")) : QStringLiteral("[M01V07D5\r");
    }
    QByteArray answer() const { return kind == Serial::Rs485 ? "[S07T0B55\r" : "[S01V0CDevice7A\r"; }

    void openLink(int responseTimeoutMs)
    {
        QFETCH(Serial, serial);
        kind = serial;
        if (kind == Serial::Rs485)
            link = std::make_unique<RS485>(1, kCom, 19200, 8, 0, 1, responseTimeoutMs);
        else
            link = std::make_unique<RS232>(4, kCom, 9600, 8, 0, 1, responseTimeoutMs);
        link->initCallback(channel(), kAddress, &callback);
        QVERIFY(link->openDevice(channel()));
        peer->onRequest = [this](const QByteArray&) { peer->write(answer()); };
    }
    bool senderWaits() const
    {
        if (kind == Serial::Rs485)
            return static_cast<RS485*>(link.get())->senderWaits(kSlot);
        return static_cast<RS232*>(link.get())->senderWaits();
    }
    std::unique_ptr<Sender> sendFromWorker()
    {
        return std::make_unique<Sender>([this] { link->sendMessage(channel(), request()); });
    }

private slots:
    void init()
    {
        peer = std::make_unique<PtyPeer>();
        QVERIFY(peer->isOpen());
        ports.map(kCom, peer->slavePath());
        callback.clear();
        callback.onMessage = nullptr;
    }

    void cleanup()
    {
        callback.onMessage = nullptr;
        link.reset();
        peer.reset();
    }

    void gateEndsAWait_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<DeliveryGate::Wait>("expected");
        QTest::newRow("hand-over ends") << QStringLiteral("delivered") << kFarAwayMs << DeliveryGate::Wait::Ended;
        QTest::newRow("close") << QStringLiteral("close") << kFarAwayMs << DeliveryGate::Wait::Closed;
        QTest::newRow("time-out") << QString() << 50 << DeliveryGate::Wait::Ended;
    }

    void gateEndsAWait()
    {
        QFETCH(QString, end);
        QFETCH(int, timeoutMs);
        QFETCH(DeliveryGate::Wait, expected);
        DeliveryGate gate;
        // No hand-over under way: nothing to wait for.
        QCOMPARE(gate.await(kFarAwayMs), DeliveryGate::Wait::Idle);
        std::optional<DeliveryGate::Delivery> delivery(std::in_place, gate);
        std::atomic<int> result{-1};
        std::unique_ptr<QThread> waiter(QThread::create([&] { result = int(gate.await(timeoutMs)); }));
        waiter->start();
        if (end == QLatin1String("delivered")) {
            QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 5000);
            delivery.reset();
        } else if (end == QLatin1String("close")) {
            QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 5000);
            gate.close();
        }
        QVERIFY(waiter->wait(30000));
        QCOMPARE(DeliveryGate::Wait(result.load()), expected);
        QCOMPARE(gate.waiting(), 0);
    }

    void workerRequestDuringTheDeliveryIsSent_data()
    {
        QTest::addColumn<Serial>("serial");
        QTest::newRow("rs232") << Serial::Rs232;
        QTest::newRow("rs485") << Serial::Rs485;
    }

    void workerRequestDuringTheDeliveryIsSent()
    {
        // A thread told of its answer from inside the callback sends at once, before the link has marked the
        // request done.
        openLink(kFarAwayMs);
        std::unique_ptr<Sender> second;
        bool returnedInside = true;
        callback.onMessage = [&](unsigned, const QString&) {
            if (second)
                return;
            second = sendFromWorker();
            // A dropped request returns at once; one that waits for this hand-over cannot return before it ends.
            returnedInside = second->waitUntil([this] { return senderWaits(); });
        };
        link->sendMessage(channel(), request());
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 2, 5000);
        QVERIFY(!returnedInside);
        QVERIFY(second->finish());
        QCOMPARE(peer->requests.size(), 2);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
    }

    void closeEndsTheWait_data() { workerRequestDuringTheDeliveryIsSent_data(); }

    void closeEndsTheWait()
    {
        // The response time-out is far away: only the close can end the wait, and the request is dropped.
        openLink(kFarAwayMs);
        std::unique_ptr<Sender> second;
        bool endedByClose = false;
        callback.onMessage = [&](unsigned, const QString&) {
            if (second)
                return;
            second = sendFromWorker();
            if (second->waitUntil([this] { return senderWaits(); }))
                return; // dropped at once: the wait is not there to end
            link->closeDevice(channel());
            endedByClose = second->waitUntil([] { return false; });
        };
        link->sendMessage(channel(), request());
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QVERIFY(endedByClose);
        QVERIFY(second->finish());
        // Nothing of the dropped request goes out or is reported, not even later.
        QCoreApplication::sendPostedEvents();
        QTest::qWait(100);
        QCOMPARE(peer->requests.size(), 1);
        QCOMPARE(callback.events().size(), size_t(1));
        // The link works again after the next opening.
        callback.onMessage = nullptr;
        link->initCallback(channel(), kAddress, &callback);
        QVERIFY(link->openDevice(channel()));
        const auto next = sendFromWorker();
        QVERIFY(next->finish());
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 2, 5000);
    }

    void waitNeverOutlastsTheResponseTimeout_data() { workerRequestDuringTheDeliveryIsSent_data(); }

    void waitNeverOutlastsTheResponseTimeout()
    {
        // A callback that holds its hand-over past the response time-out: the waiting request gives up and
        // is dropped, as one sent while the link waits for its answer is.
        openLink(300);
        std::unique_ptr<Sender> second;
        bool returnedInside = false;
        callback.onMessage = [&](unsigned, const QString&) {
            if (second)
                return;
            second = sendFromWorker();
            returnedInside = second->waitUntil([] { return false; });
        };
        link->sendMessage(channel(), request());
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QVERIFY(returnedInside);
        QVERIFY(second->finish());
        QCoreApplication::sendPostedEvents();
        QTest::qWait(100);
        QCOMPARE(peer->requests.size(), 1);
        QCOMPARE(callback.messages().size(), 1);
        // Ready again once the hand-over is over.
        link->sendMessage(channel(), request());
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 2, 5000);
    }
};

QTEST_GUILESS_MAIN(TestDeliveryWait)
#include "tst_delivery_wait.moc"
