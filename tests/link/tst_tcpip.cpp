// TCP/IP link against a server on 127.0.0.1.
#include "LinkTestSupport.h"

#include <Classfernolith.h>
#include <Classtcpip.h>
#include <MonotonicClock.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

const QString kRequest = QStringLiteral("[M01V07D5\r");
const QByteArray kAnswer = "[S01V0CDevice7A\r";

// A device on the network: collects what it is sent and may answer.
class TcpPeer : public QObject {
public:
    explicit TcpPeer(quint16 port = 0)
    {
        server.setParent(this); // moves with the peer to a thread of its own
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                client = s;
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    received += s->readAll();
                    qsizetype cr;
                    while ((cr = received.indexOf('\r')) >= 0) {
                        requests << received.left(cr + 1);
                        received.remove(0, cr + 1);
                        ++requestCount;
                        if (onRequest)
                            onRequest(requests.last());
                    }
                });
            }
        });
        listen(port);
    }
    bool listen(quint16 port) { return server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return server.serverPort(); }
    void write(const QByteArray& bytes)
    {
        if (client) {
            client->write(bytes);
            client->flush();
        }
    }

    QTcpServer server;
    QPointer<QTcpSocket> client;
    int connections = 0;
    QByteArray received;
    QList<QByteArray> requests;
    std::atomic<int> requestCount{0};
    std::function<void(const QByteArray&)> onRequest;
};

} // namespace

class TestTCPIP : public QObject {
    Q_OBJECT

private:
    RecordingCallback callback;
    std::unique_ptr<TcpPeer> peer;
    std::unique_ptr<QThread> peerThread;
    std::unique_ptr<Interface> link;

    TCPIP* tcpip() const { return static_cast<TCPIP*>(link.get()); }

    void openLink(unsigned channel = 1, int timeoutMs = 1000, const QString& host = QStringLiteral("127.0.0.1"))
    {
        link.reset(createSocket(0, int(channel), host, peer->port(), timeoutMs, -1));
        link->initCallback(0, 0, &callback);
        QVERIFY(link->openDevice(channel));
        QTRY_VERIFY_WITH_TIMEOUT(tcpip()->isConnected(channel), 5000);
    }

private slots:
    void init()
    {
        callback.clear();
        callback.onMessage = nullptr;
        peer = std::make_unique<TcpPeer>();
        QVERIFY(peer->server.isListening());
    }

    void cleanup()
    {
        link.reset();
        if (peerThread) {
            peerThread->quit();
            QVERIFY(peerThread->wait(30000));
            peerThread.reset();
        }
        peer.reset();
    }

    // The device answers from a thread of its own, so this thread may wait for a sending worker meanwhile.
    void peerOnItsOwnThread()
    {
        peerThread = std::make_unique<QThread>();
        peer->moveToThread(peerThread.get());
        peerThread->start();
    }

    // Runs fn on the peer's thread and waits for it.
    void onPeer(const std::function<void()>& fn)
    {
        QMetaObject::invokeMethod(peer.get(), fn, Qt::BlockingQueuedConnection);
    }

    // A worker thread that sends one request and returns with it.
    std::unique_ptr<QThread> sendFromWorker(unsigned channel)
    {
        std::unique_ptr<QThread> worker(QThread::create([this, channel] { link->sendMessage(channel, kRequest); }));
        worker->start();
        return worker;
    }

    void requestAndAnswerWithTraces()
    {
        openLink();
        peer->onRequest = [this](const QByteArray&) {
            QTimer::singleShot(40, Qt::PreciseTimer, peer.get(), [this] { peer->write(kAnswer); });
        };
        link->sendMessage(1, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(peer->requests, QList<QByteArray>{kRequest.toLatin1()}); // sent unchanged
        QCOMPARE(callback.messages(), QStringList{"[S01V0CDevice7A"});     // without the CR
        QCOMPARE(callback.traces(), (QStringList{"Anfrage >>> " + kRequest, "Antwort <<< [S01V0CDevice7A"}));
        const auto events = callback.events();
        QCOMPARE(events.back().channel, 1u);
        QVERIFY(events.back().elapsedMs >= 40);
        for (const auto& e : events)
            QCOMPARE(e.thread, QThread::currentThread());
        QVERIFY(!tcpip()->watching(1));
    }

    void firstRequestBeforeTheConnectionStands()
    {
        link.reset(createSocket(0, 2, QStringLiteral("127.0.0.1"), peer->port(), 1000, -1));
        link->initCallback(0, 0, &callback);
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        QVERIFY(link->openDevice(2));
        link->sendMessage(2, kRequest); // the connection is still being made
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(peer->connections, 1);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
    }

    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("in pieces") << QList<QByteArray>{"[S01", "V0CDev", "ice7A\r"} << QStringList{"[S01V0CDevice7A"};
        QTest::newRow("two in one read") << QList<QByteArray>{"[S01A\r[S01B\r"} << QStringList{"[S01A", "[S01B"};
        QTest::newRow("answer, CR and the start of the next")
            << QList<QByteArray>{"[S01A\r[S01", "B\r"} << QStringList{"[S01A", "[S01B"};
        QTest::newRow("noise in front of a frame") << QList<QByteArray>{"\x02zz[S01A\r"} << QStringList{"[S01A"};
        QTest::newRow("lone CR") << QList<QByteArray>{"\r"} << QStringList{""};
        QTest::newRow("over-long line dropped")
            << QList<QByteArray>{QByteArray(3000, 'x'), "\r[S01C\r"} << QStringList{"[S01C"};
        // The device sends UTF-8: a degree sign arrives as one character, also when its two bytes come
        // in two reads; a byte that is no UTF-8 is read in the code page.
        QTest::newRow("UTF-8 unit") << QList<QByteArray>{"[S01Z\"\xC2\xB0" "C\"\r"} << QStringList{"[S01Z\"°C\""};
        QTest::newRow("UTF-8 umlaut") << QList<QByteArray>{"[S01Z\"K\xC3\xA4lte\"\r"} << QStringList{"[S01Z\"Kälte\""};
        QTest::newRow("UTF-8 in two reads")
            << QList<QByteArray>{"[S01Z\"\xC2", "\xB0" "C\"\r"} << QStringList{"[S01Z\"°C\""};
        QTest::newRow("code page byte") << QList<QByteArray>{"[S01Z\"\xB0" "C\"\r"} << QStringList{"[S01Z\"°C\""};
    }

    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, answers);
        openLink();
        for (const QByteArray& chunk : chunks) {
            peer->write(chunk);
            QTest::qWait(30);
        }
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), answers.size(), 5000);
        QCOMPARE(callback.messages(), answers);
        QCOMPARE(callback.traces().size(), answers.size());
    }

    void timeoutIsTheOneGivenToTheFactory()
    {
        openLink(1, 300);
        // The other object's time-out is far beyond the wait below: a time-out within it is the link's own.
        std::unique_ptr<Interface> other(createSocket(0, 1, QStringLiteral("127.0.0.1"), peer->port(), 600000, -1));
        const qint64 sent = platform::monotonicMs();
        link->sendMessage(1, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        const qint64 after = callback.events().back().atMs - sent;
        QVERIFY2(after > 300, qPrintable(QString::number(after)));
        QVERIFY(!tcpip()->watching(1));
    }

    void sendWhileWaitingIsDroppedWithoutTrace()
    {
        openLink();
        link->sendMessage(1, kRequest);
        link->sendMessage(1, QStringLiteral("[M01F07D5\r"));
        link->sendMessage(1, QString());
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
        QTest::qWait(100);
        QCOMPARE(peer->requests.size(), 1);
        QCOMPARE(callback.traces(), QStringList{"Anfrage >>> " + kRequest});
    }

    void sendFromInsideReceiveMessageIsDropped()
    {
        openLink();
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        callback.onMessage = [this](unsigned, const QString&) { link->sendMessage(1, kRequest); };
        link->sendMessage(1, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QTest::qWait(100);
        QCOMPARE(peer->requests.size(), 1);
    }

    void channelsAboveThree()
    {
        openLink(7);
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        link->sendMessage(7, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(callback.events().back().channel, 7u);
        link->sendMessage(3, kRequest); // a channel the object was not built for: ignored
        QVERIFY(!link->openDevice(3));
        QTest::qWait(50);
        QCOMPARE(peer->requests.size(), 1);
        link->closeDevice(7);
    }

    void workerThreadSendAnswersOnTheUiThread()
    {
        openLink(10);
        peerOnItsOwnThread();
        onPeer([this] {
            peer->onRequest = [this](const QByteArray&) {
                QTimer::singleShot(40, Qt::PreciseTimer, peer.get(), [this] { peer->write(kAnswer); });
            };
        });
        const auto worker = sendFromWorker(10);
        // The worker's send returns with the request written and its answer read, though this thread has not
        // served a single event meanwhile; the reports follow on this thread, in order.
        QVERIFY(worker->wait(30000));
        QCOMPARE(peer->requestCount.load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(callback.messages(), QStringList{"[S01V0CDevice7A"});
        QCOMPARE(callback.traces(), (QStringList{"Anfrage >>> " + kRequest, "Antwort <<< [S01V0CDevice7A"}));
        for (const auto& e : callback.events())
            QCOMPARE(e.thread, QThread::currentThread());
        QVERIFY(callback.events().back().elapsedMs >= 40);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
        QVERIFY(!tcpip()->watching(10));
    }

    // A paced request: its answer is looked for at the first look, returned to the sender with the time it
    // came, and the link is ready for the next request before the home thread has reported anything.
    void pacedRequestReturnsItsAnswer_data()
    {
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<int>("firstLookMs");
        QTest::newRow("before the first look") << 40 << 150;
        QTest::newRow("after the first look") << 250 << 100;
    }

    void pacedRequestReturnsItsAnswer()
    {
        QFETCH(int, answerAfterMs);
        QFETCH(int, firstLookMs);
        openLink(4);
        peerOnItsOwnThread();
        onPeer([this, answerAfterMs] {
            peer->onRequest = [this, answerAfterMs](const QByteArray&) {
                QTimer::singleShot(answerAfterMs, Qt::PreciseTimer, peer.get(), [this] { peer->write(kAnswer); });
            };
        });
        QStringList answers;
        qint64 elapsedMs = -1;
        qint64 sentAt = 0;
        qint64 returnedAt = 0;
        int requestsAfterSecond = 0;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            sentAt = platform::monotonicMs();
            link->sendRequest(4, kRequest, firstLookMs, &answers, &elapsedMs, nullptr);
            returnedAt = platform::monotonicMs();
            // Ready again at once: this request goes out, though home has served nothing yet.
            QStringList more;
            qint64 moreElapsed = -1;
            link->sendRequest(4, kRequest, firstLookMs, &more, &moreElapsed, nullptr);
            requestsAfterSecond = peer->requestCount.load();
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QCOMPARE(answers, QStringList{"[S01V0CDevice7A"});
        QVERIFY2(elapsedMs >= answerAfterMs && elapsedMs <= returnedAt - sentAt,
                 qPrintable(QStringLiteral("%1 of %2").arg(elapsedMs).arg(returnedAt - sentAt)));
        QVERIFY(returnedAt - sentAt >= std::min(firstLookMs, answerAfterMs));
        QCOMPARE(requestsAfterSecond, 2);
        // Home is not woken for them: it reports them when it asks, both as read on the sending thread, with
        // their traces.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(callback.events().empty());
        link->deliverReadAnswers(4);
        QCOMPARE(callback.messages().size(), 2);
        for (const auto& e : callback.events()) {
            QCOMPARE(e.thread, QThread::currentThread());
            QVERIFY(e.kind != RecordingCallback::Event::Message || e.readHere);
        }
        QCOMPARE(callback.events().front().kind, RecordingCallback::Event::Trace);
        QCOMPARE(callback.traces().size(), 4);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
    }

    // A paced request's answer that is not whole at the first look is read on until its CR, and counts from
    // the arrival of its last part; a device that goes away in the middle of it leaves nothing of it: no
    // answer returned or reported, one time-out once the request is old enough, and the next request, on a
    // new connection, gets its whole answer.
    void pacedRequestWithAnAnswerInTwoParts_data()
    {
        QTest::addColumn<bool>("closeInside");
        QTest::newRow("the rest after the first look") << false;
        QTest::newRow("the device goes away after the first part") << true;
    }

    void pacedRequestWithAnAnswerInTwoParts()
    {
        QFETCH(bool, closeInside);
        openLink(7, 500);
        peerOnItsOwnThread();
        std::atomic<qint64> requestSeenAt{0};
        std::atomic<qint64> restWrittenAt{0};
        onPeer([this, closeInside, &requestSeenAt, &restWrittenAt] {
            peer->onRequest = [this, closeInside, &requestSeenAt, &restWrittenAt](const QByteArray&) {
                if (peer->connections > 1) {
                    peer->write(kAnswer);
                    return;
                }
                requestSeenAt = platform::monotonicMs();
                peer->write(kAnswer.left(7));
                QTimer::singleShot(300, Qt::PreciseTimer, peer.get(), [this, closeInside, &restWrittenAt] {
                    if (closeInside) {
                        peer->client->abort();
                        return;
                    }
                    restWrittenAt = platform::monotonicMs();
                    peer->write(kAnswer.mid(7));
                });
            };
        });
        QStringList answers;
        qint64 elapsedMs = -1;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            link->sendRequest(7, kRequest, 20, &answers, &elapsedMs, nullptr);
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        if (!closeInside) {
            QCOMPARE(answers, QStringList{"[S01V0CDevice7A"});
            // Whole milliseconds of two threads' clock reads: one may round the other way.
            QVERIFY2(elapsedMs >= restWrittenAt.load() - requestSeenAt.load() - 1,
                     qPrintable(QStringLiteral("%1 < %2").arg(elapsedMs).arg(restWrittenAt - requestSeenAt)));
            link->deliverReadAnswers(7);
            QCOMPARE(callback.messages(), QStringList{"[S01V0CDevice7A"});
            QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
            return;
        }
        QVERIFY(answers.isEmpty());
        QCOMPARE(elapsedMs, qint64(-1));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        QVERIFY(!tcpip()->isConnected(7));
        QCOMPARE(callback.messages(), QStringList());
        QStringList next;
        worker.reset(QThread::create([&] { link->sendRequest(7, kRequest, 20, &next, &elapsedMs, nullptr); }));
        worker->start();
        QVERIFY(worker->wait(30000));
        // The first request of a new connection is written and watched on home.
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(callback.messages(), QStringList{"[S01V0CDevice7A"});
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 1);
        QCOMPARE(peer->requestCount.load(), 2);
    }

    // Answers held for home come before any report the link hands over by itself (here a time-out), in the
    // order the requests ended; a close drops what is still held.
    void heldAnswersComeFirstAndACloseDropsThem_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("time-out after a held answer") << false;
        QTest::newRow("close with a held answer") << true;
    }

    void heldAnswersComeFirstAndACloseDropsThem()
    {
        QFETCH(bool, close);
        openLink(6, 300);
        peerOnItsOwnThread();
        onPeer([this] {
            peer->onRequest = [this](const QByteArray&) {
                if (peer->requestCount == 1)
                    peer->write(kAnswer);
            };
        });
        QStringList answers;
        qint64 elapsedMs = -1;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            link->sendRequest(6, kRequest, 50, &answers, &elapsedMs, nullptr);
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QCOMPARE(answers, QStringList{"[S01V0CDevice7A"});
        if (close) {
            link->closeDevice(6);
            link->deliverReadAnswers(6);
            QCoreApplication::processEvents();
            QVERIFY(callback.events().empty());
            return;
        }
        QStringList none;
        worker.reset(QThread::create([&] { link->sendRequest(6, kRequest, 50, &none, &elapsedMs, nullptr); }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QVERIFY(none.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        const auto events = callback.events();
        QCOMPARE(events.size(), std::size_t(5));
        QCOMPARE(events[0].kind, RecordingCallback::Event::Trace);
        QCOMPARE(events[1].kind, RecordingCallback::Event::Trace);
        QCOMPARE(events[2].kind, RecordingCallback::Event::Message);
        QVERIFY(events[2].readHere);
        QCOMPARE(events[3].kind, RecordingCallback::Event::Trace);
        QCOMPARE(events[4].kind, RecordingCallback::Event::Timeout);
        // Nothing is left to report twice.
        link->deliverReadAnswers(6);
        QCOMPARE(callback.events().size(), std::size_t(5));
    }

    // A sender whose home never asks for its answers: they wait for home only up to the limit; the one
    // that reaches it has home report them all, in order, by itself. One fewer waits for the asking.
    void heldAnswersAreHandedOverAtTheLimit_data()
    {
        QTest::addColumn<int>("requests");
        QTest::newRow("one below the limit") << int(TCPIP::kHeldAnswersLimit) - 1;
        QTest::newRow("at the limit") << int(TCPIP::kHeldAnswersLimit);
        QTest::newRow("past the limit") << int(TCPIP::kHeldAnswersLimit) + 5;
    }

    void heldAnswersAreHandedOverAtTheLimit()
    {
        QFETCH(int, requests);
        openLink(3);
        peerOnItsOwnThread();
        std::atomic<int> answered{0};
        onPeer([this, &answered] {
            peer->onRequest = [this, &answered](const QByteArray&) {
                const int n = answered++;
                peer->write(QByteArray("[S01V0CDevice") + QByteArray::number(n % 10) + "\r");
            };
        });
        int returned = 0;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            for (int i = 0; i < requests; ++i) {
                QStringList answers;
                qint64 elapsedMs = -1;
                link->sendRequest(3, kRequest, 20, &answers, &elapsedMs, nullptr);
                returned += int(answers.size());
            }
        }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QCOMPARE(returned, requests);
        const std::size_t limit = TCPIP::kHeldAnswersLimit;
        if (std::size_t(requests) < limit) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY(callback.messages().isEmpty());
            link->deliverReadAnswers(3);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), requests, 30000);
        }
        const QStringList messages = callback.messages();
        QCOMPARE(messages.size(), requests);
        for (int i = 0; i < requests; ++i)
            QCOMPARE(messages[i], QStringLiteral("[S01V0CDevice%1").arg(i % 10));
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
    }

    // Until its first look a paced request waits for nothing but a close, which ends the wait at once;
    // nothing of the request is returned or reported.
    void closeEndsThePacedWait()
    {
        openLink(5);
        QStringList answers;
        qint64 elapsedMs = -1;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            link->sendRequest(5, kRequest, 600000, &answers, &elapsedMs, nullptr);
        }));
        worker->start();
        QTRY_COMPARE_WITH_TIMEOUT(peer->requestCount.load(), 1, 5000);
        peer->write(kAnswer); // read only at the look, which the close comes before
        QTest::qWait(50);
        link->closeDevice(5);
        QVERIFY(worker->wait(30000));
        QVERIFY(answers.isEmpty());
        QCOMPARE(elapsedMs, qint64(-1));
        QTest::qWait(100);
        QCOMPARE(callback.messages().size(), 0);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
    }

    void workerRequestDuringTheDeliveryWaitsForIt()
    {
        // A thread told of its answer from inside the callback sends at once, before the link has marked the
        // request done: that request waits for the delivery to end instead of being dropped.
        openLink();
        peerOnItsOwnThread();
        onPeer([this] { peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); }; });
        std::unique_ptr<QThread> second;
        std::mutex mutex;
        std::condition_variable returned;
        bool secondReturned = false;
        bool returnedInside = true;
        callback.onMessage = [&](unsigned, const QString&) {
            if (second)
                return;
            second.reset(QThread::create([&] {
                link->sendMessage(1, kRequest);
                {
                    const std::lock_guard lock(mutex);
                    secondReturned = true;
                }
                returned.notify_all();
            }));
            second->start();
            // A dropped request returns at once; one that waits for this delivery cannot return before it ends.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            std::unique_lock lock(mutex);
            while (!secondReturned && !tcpip()->senderWaits(1) && std::chrono::steady_clock::now() < giveUp)
                returned.wait_for(lock, std::chrono::milliseconds(1));
            returnedInside = secondReturned;
        };
        const auto first = sendFromWorker(1);
        QVERIFY(first->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 2, 5000);
        QVERIFY(!returnedInside);
        QVERIFY(second && second->wait(30000));
        QCOMPARE(peer->requestCount.load(), 2);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
        callback.onMessage = nullptr;
    }

    void closeDuringTheDeliveryWaitDropsTheRequest()
    {
        // The response time-out is far away: only the close ends the waiting request's wait, and the request
        // is dropped, also once the delivery has ended.
        openLink(1, 600000);
        peerOnItsOwnThread();
        onPeer([this] { peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); }; });
        std::unique_ptr<QThread> second;
        bool waited = false;
        callback.onMessage = [&](unsigned, const QString&) {
            if (second)
                return;
            second.reset(QThread::create([this] { link->sendMessage(1, kRequest); }));
            second->start();
            // A dropped request returns at once and never waits.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!second->isFinished() && !tcpip()->senderWaits(1) && std::chrono::steady_clock::now() < giveUp)
                QThread::msleep(1);
            waited = tcpip()->senderWaits(1);
            if (waited)
                link->closeDevice(1);
        };
        const auto first = sendFromWorker(1);
        QVERIFY(first->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QVERIFY(waited);
        QVERIFY(second->wait(30000));
        // Nothing of the dropped request goes out or is reported, not even later.
        QCoreApplication::sendPostedEvents();
        QTest::qWait(100);
        QCOMPARE(callback.traces(), (QStringList{"Anfrage >>> " + kRequest, "Antwort <<< [S01V0CDevice7A"}));
        QVERIFY(!tcpip()->watching(1));
        QVERIFY(!tcpip()->isConnected(1));
        QCOMPARE(peer->requestCount.load(), 1);
        // The link works again after the next opening.
        callback.onMessage = nullptr;
        QVERIFY(link->openDevice(1));
        QTRY_VERIFY_WITH_TIMEOUT(tcpip()->isConnected(1), 5000);
        const auto next = sendFromWorker(1);
        QVERIFY(next->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 2, 5000);
        QCOMPARE(peer->requestCount.load(), 2);
    }

    void responseTimeCountsFromTheTransmission()
    {
        // A request sent by a worker while this thread is busy is answered in time: the worker writes it and
        // reads its answer itself.
        openLink();
        peerOnItsOwnThread();
        onPeer([this] {
            peer->onRequest = [this](const QByteArray&) {
                QTimer::singleShot(150, peer.get(), [this] { peer->write(kAnswer); });
            };
        });
        const auto worker = sendFromWorker(1);
        QThread::msleep(1300);
        QVERIFY(worker->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
    }

    void workerTimeOutIsReportedOnce()
    {
        openLink(1, 300);
        peerOnItsOwnThread();
        const qint64 sent = platform::monotonicMs();
        const auto worker = sendFromWorker(1);
        QVERIFY(worker->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        QVERIFY(callback.events().back().atMs - sent > 300);
        QCOMPARE(callback.traces(), QStringList{"Anfrage >>> " + kRequest});
        QCOMPARE(callback.messages(), QStringList());
        // Ready again: the next request goes out.
        const auto next = sendFromWorker(1);
        QVERIFY(next->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 2, 5000);
        QCOMPARE(peer->requestCount.load(), 2);
    }

    void answerAfterTheTimeOutIsDeliveredAsItComes()
    {
        // A worker's request times out; its answer comes later, while no request is out. It reaches the callback
        // as it comes (a waiting identification still takes it), not held back until the next request.
        openLink(1, 300);
        peerOnItsOwnThread();
        onPeer([this] {
            peer->onRequest = [this](const QByteArray&) {
                if (peer->requestCount == 1)
                    QTimer::singleShot(700, peer.get(), [this] { peer->write(kAnswer); });
                else
                    peer->write(kAnswer);
            };
        });
        const auto worker = sendFromWorker(1);
        QVERIFY(worker->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 30000);
        QCOMPARE(peer->requestCount.load(), 1);
        // The next request takes the connection back and is answered on its own thread.
        const auto next = sendFromWorker(1);
        QVERIFY(next->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 2, 5000);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 1);
    }

    void answerAfterTheTimeOutIsReadWhenHomeAsks()
    {
        // Home is busy while a worker's request times out and its late answer comes: when home asks for what has
        // come (a row being cut), the time-out and the answer are reported before the call returns, not when the
        // event loop next looks at the socket.
        openLink(1, 300);
        peerOnItsOwnThread();
        std::atomic<bool> answered{false};
        onPeer([this, &answered] {
            peer->onRequest = [this, &answered](const QByteArray&) {
                QTimer::singleShot(600, peer.get(), [this, &answered] {
                    peer->write(kAnswer);
                    answered = true;
                });
            };
        });
        QStringList answers;
        qint64 elapsedMs = -1;
        std::unique_ptr<QThread> worker(QThread::create(
            [&] { link->sendRequest(1, kRequest, 100, &answers, &elapsedMs, nullptr); }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QVERIFY(answers.isEmpty());
        // Home serves no event meanwhile.
        while (!answered.load())
            QThread::msleep(5);
        // Written on the loopback: it is in the socket once the peer's write returned.
        link->deliverReadAnswers(1);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 1);
        QCOMPARE(callback.messages(), QStringList{"[S01V0CDevice7A"});
        const auto events = callback.events();
        const auto firstOf = [&](RecordingCallback::Event::Kind kind) {
            return std::find_if(events.begin(), events.end(), [kind](const auto& e) { return e.kind == kind; });
        };
        QVERIFY(firstOf(RecordingCallback::Event::Timeout) < firstOf(RecordingCallback::Event::Message));
        // Nothing is reported twice when the event loop looks.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(callback.messages().size(), 1);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 1);
    }

    void closeEndsAWorkersWait_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("closeDevice") << false;
        QTest::newRow("link destroyed") << true;
    }

    void closeEndsAWorkersWait()
    {
        // The device never answers and the time-out is far away: only the close can end the wait.
        QFETCH(bool, destroy);
        openLink(1, 600000);
        peerOnItsOwnThread();
        const auto worker = sendFromWorker(1);
        QTRY_COMPARE_WITH_TIMEOUT(peer->requestCount.load(), 1, 5000);
        if (destroy)
            link.reset();
        else
            link->closeDevice(1);
        QVERIFY(worker->wait(30000));
        // Nothing of the closed request is reported, not even later.
        QCoreApplication::sendPostedEvents();
        QVERIFY(callback.events().empty());
        if (destroy)
            return;
        QVERIFY(!tcpip()->isConnected(1));
        // The link works again after the next opening.
        onPeer([this] { peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); }; });
        QVERIFY(link->openDevice(1));
        QTRY_VERIFY_WITH_TIMEOUT(tcpip()->isConnected(1), 5000);
        const auto next = sendFromWorker(1);
        QVERIFY(next->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
    }

    void textBetweenRequestsIsNotTakenForTheNextAnswer()
    {
        openLink();
        peerOnItsOwnThread();
        onPeer([this] {
            peer->onRequest = [this](const QByteArray&) {
                peer->write(peer->requestCount == 1 ? QByteArray("[S01A\r") : QByteArray("[S01B\r"));
            };
        });
        auto worker = sendFromWorker(1);
        QVERIFY(worker->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        // A late answer arrives while no request is out; on the loopback it is queued once written.
        onPeer([this] { peer->write("[S01X\r"); });
        worker = sendFromWorker(1);
        QVERIFY(worker->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 3, 5000);
        QCOMPARE(callback.messages(), (QStringList{"[S01A", "[S01X", "[S01B"}));
        QCOMPARE(callback.traces(), (QStringList{"Anfrage >>> " + kRequest, "Antwort <<< [S01A", "Antwort <<< [S01X",
                                                 "Anfrage >>> " + kRequest, "Antwort <<< [S01B"}));
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
    }

    void deviceDropsWhileAWorkerWaits()
    {
        openLink(1, 500);
        peerOnItsOwnThread();
        onPeer([this] {
            peer->onRequest = [this](const QByteArray&) {
                if (peer->connections == 1)
                    peer->client->abort(); // the device goes away with the request
                else
                    peer->write(kAnswer);
            };
        });
        auto worker = sendFromWorker(1);
        QVERIFY(worker->wait(30000));
        // Reported as one time-out, once the request is old enough.
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        QVERIFY(!tcpip()->isConnected(1));
        QCOMPARE(callback.messages(), QStringList());
        // The next request connects again and is answered.
        worker = sendFromWorker(1);
        QVERIFY(worker->wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 1);
        QCOMPARE(peer->requestCount.load(), 2);
    }

    void partialAnswerBeforeCloseIsForgotten()
    {
        openLink();
        peer->write("[S01Vhalf");
        QTest::qWait(100);
        link->closeDevice(1);
        QVERIFY(link->openDevice(1));
        QTRY_VERIFY_WITH_TIMEOUT(tcpip()->isConnected(1), 5000);
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        link->sendMessage(1, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(callback.messages(), QStringList{"[S01V0CDevice7A"});
    }

    void connectionRefusedThenTheDeviceComesBack()
    {
        const quint16 port = peer->port();
        peer->server.close();
        link.reset(createSocket(0, 1, QStringLiteral("127.0.0.1"), port, 500, -1));
        link->initCallback(0, 0, &callback);
        QVERIFY(link->openDevice(1));
        // The refused connection is reported as a time-out.
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        // Requests meanwhile end by time-out, each once.
        link->sendMessage(1, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 2, 5000);
        QTest::qWait(700);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 2);

        QVERIFY(peer->listen(port));
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        link->sendMessage(1, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
    }

    void connectionResetThenReconnect()
    {
        openLink(1, 500);
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        link->sendMessage(1, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        peer->client->abort(); // the device drops the connection
        QTRY_VERIFY_WITH_TIMEOUT(!tcpip()->isConnected(1), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        link->sendMessage(1, kRequest); // connects again and is sent once connected
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 2, 5000);
        QCOMPARE(peer->connections, 2);
    }

    void hostNameIsLookedUp()
    {
        openLink(4, 1000, QStringLiteral("localhost"));
        QCOMPARE(link->getIPAddress(4), QStringLiteral("127.0.0.1"));
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        link->sendMessage(4, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
    }

    void failedLookupEndsRequestsByTimeout()
    {
        link.reset(createSocket(0, 1, QStringLiteral("no-such-device.invalid"), peer->port(), 300, -1));
        link->initCallback(0, 0, &callback);
        QVERIFY(link->openDevice(1));
        link->sendMessage(1, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 10000);
        QCOMPARE(link->getIPAddress(1), QString());
        QCOMPARE(peer->connections, 0);
    }

    void zeroPaddedAddress()
    {
        openLink(1, 1000, QStringLiteral("127.000.000.001"));
        QCOMPARE(link->getIPAddress(1), QStringLiteral("127.0.0.1"));
    }

    void ipv4Test_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("address");
        QTest::newRow("plain") << "192.168.0.10" << true;
        QTest::newRow("leading zero") << "010.1.1.1" << true;
        QTest::newRow("inside a name") << "host-10.1.2.3" << true;
        QTest::newRow("five groups") << "10.0.0.1.5" << true;
        QTest::newRow("256") << "256.1.1.1" << false;
        QTest::newRow("three groups") << "1.2.3" << false;
        QTest::newRow("trailing letter") << "1.2.3.4x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("name") << "localhost" << false;
    }

    void ipv4Test()
    {
        QFETCH(QString, text);
        QFETCH(bool, address);
        TCPIP bare(9, 0, QString(), 0, 1000);
        QCOMPARE(bare.isIPAddress(text), address);
    }

    void modeOne()
    {
        link.reset(createSocket(1, 0, QStringLiteral("ignored"), peer->port(), 1000, -1));
        link->initCallback(0, 0, &callback);
        QVERIFY(link->openDevice(2)); // no host yet: nothing to connect to
        QCOMPARE(link->getIPAddress(2), QStringLiteral("0.0.0.0"));
        link->setHostname(2, QStringLiteral("127.0.0.1"));
        QCOMPARE(link->getHostname(2), QStringLiteral("127.0.0.1"));
        QTest::qWait(TCPIP::kReLookupMs + 300);
        QVERIFY(link->openDevice(2));
        QTRY_VERIFY_WITH_TIMEOUT(tcpip()->isConnected(2), 5000);
        QCOMPARE(link->getIPAddress(2), QStringLiteral("127.0.0.1"));
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        link->sendMessage(2, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QVERIFY(!link->getChannelFlag(2));
        QVERIFY(!link->openDevice(4)); // mode 1 serves channels 1 to 3
    }

    void modeOneWithoutAddressNeitherSendsNorReconnects()
    {
        link.reset(createSocket(1, 0, QString(), peer->port(), 300, -1));
        link->initCallback(0, 0, &callback);
        link->setHostname(2, QStringLiteral("127.0.0.1"));
        QTest::qWait(TCPIP::kReLookupMs + 300);
        QVERIFY(link->openDevice(2));
        QTRY_VERIFY_WITH_TIMEOUT(tcpip()->isConnected(2), 5000);
        // The device's host is taken away (the factory-default name counts as no host).
        link->setHostname(2, QString());
        QTest::qWait(TCPIP::kReLookupMs + 300);
        link->sendMessage(2, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        peer->client->abort();
        QTRY_VERIFY_WITH_TIMEOUT(!tcpip()->isConnected(2), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 2, 5000);
        link->sendMessage(2, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 3, 5000);
        QCOMPARE(callback.traces(), (QStringList{"Anfrage >>> " + kRequest, "Anfrage >>> " + kRequest}));
        QVERIFY(peer->requests.isEmpty());
        QCOMPARE(peer->connections, 1);
    }

    void otherModesBuildNothing()
    {
        link.reset(createSocket(2, 1, QStringLiteral("127.0.0.1"), peer->port(), 1000, -1));
        link->initCallback(0, 0, &callback);
        QVERIFY(!link->openDevice(1));
        link->sendMessage(1, kRequest);
        link->sendData(1, "x");
        link->closeDevice(1);
        QCOMPARE(link->getIPAddress(1), QString());
        QTest::qWait(50);
        QVERIFY(callback.events().empty());
    }
};

QTEST_GUILESS_MAIN(TestTCPIP)
#include "tst_tcpip.moc"
