// RS232 link against a device on a pseudo-terminal.
#include "LinkTestSupport.h"

#include <Classfernolith.h>
#include <Classrs232.h>
#include <MonotonicClock.h>
#include <RequestLife.h>

#include <QtTest>

#include <atomic>
#include <cerrno>


namespace {

constexpr int kCom = 3;
const QByteArray kRequest = "[M01V07D5\r";
const QByteArray kAnswer = "[S01V0CDevice7A\r";

} // namespace

class TestRS232 : public QObject {
    Q_OBJECT

private:
    PortsTable ports;
    std::unique_ptr<PtyPeer> peer;
    RecordingCallback callback;
    std::unique_ptr<Interface> link;

    void openLink(int parity = 0)
    {
        link.reset(createRS232(4, kCom, 9600, 8, parity, 1));
        link->initCallback(99, 7, &callback);
        QVERIFY(link->openDevice(0));
    }
    RS232* rs232() const { return static_cast<RS232*>(link.get()); }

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
        if (link)
            link->closeDevice(0);
        link.reset();
        peer.reset();
    }

    // The library shows no message of its own: a link keeps why it could not set up, for its creator.
    void constructionFailureIsKeptForTheCreator_data()
    {
        QTest::addColumn<int>("raised");
        QTest::addColumn<QString>("text");
        QTest::newRow("standard exception") << 0 << QStringLiteral("Port fehlt");
        QTest::newRow("standard exception without a text") << 1 << QString();
        QTest::newRow("anything else") << 2 << QStringLiteral("Unbekannter Fehler");
    }

    void constructionFailureIsKeptForTheCreator()
    {
        QFETCH(int, raised);
        QFETCH(QString, text);
        const std::exception_ptr failures[] = {std::make_exception_ptr(std::runtime_error("Port fehlt")),
                                               std::make_exception_ptr(std::runtime_error("")),
                                               std::make_exception_ptr(42)};
        ConstructionFailure failure;
        failure.keep(failures[raised]);
        const std::optional<QString> taken = failure.take();
        QVERIFY(taken.has_value());
        QCOMPARE(*taken, text);
        QVERIFY(!failure.take().has_value()); // told once
    }

    void linkThatSetsUpHasNoFailure()
    {
        openLink();
        QVERIFY(!link->takeConstructionFailure().has_value());
    }

    void answerKeepsStartAndCrWithElapsedTime()
    {
        openLink();
        peer->onRequest = [this](const QByteArray&) {
            QTimer::singleShot(60, Qt::PreciseTimer, peer.get(), [this] { peer->write(kAnswer); });
        };
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Message), 1, 5000);
        QCOMPARE(peer->requests, QList<QByteArray>{kRequest});
        const auto event = callback.events().front();
        QCOMPARE(event.channel, 4u); // the factory's id, whatever the channel arguments
        QCOMPARE(event.text, QString::fromLatin1(kAnswer));
        QVERIFY(event.elapsedMs >= 60);
        QCOMPARE(event.thread, QThread::currentThread());
        QVERIFY(!rs232()->watching()); // idle again: no supervision ticking
    }

    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("in pieces") << QList<QByteArray>{"[S", "01V0", "CDevice7", "A\r"}
                                   << QStringList{QString::fromLatin1(kAnswer)};
        QTest::newRow("two in one read") << QList<QByteArray>{"[S01A\r[S01B\r"} << QStringList{"[S01A\r", "[S01B\r"};
        QTest::newRow("garbage between frames") << QList<QByteArray>{"xx\r[S01A\rnoise\n\r", "zz[S01B\r"}
                                                << QStringList{"[S01A\r", "[S01B\r"};
        QTest::newRow("start compared without case") << QList<QByteArray>{"[s01A\r"} << QStringList{"[s01A\r"};
        QTest::newRow("cut-off frame, then a whole one") << QList<QByteArray>{"[S01AB", "[S01C\r"} << QStringList{"[S01C\r"};
        QTest::newRow("over-long frame is garbage")
            << QList<QByteArray>{"[S" + QByteArray(2000, '7') + "\r", "[S01D\r"} << QStringList{"[S01D\r"};
        QTest::newRow("cp1252 bytes") << QList<QByteArray>{"[S01\xb0" "C\r"} << QStringList{QStringLiteral("[S01°C\r")};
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
    }

    void timeoutAfterMoreThanTheResponseTime()
    {
        openLink();
        const qint64 sent = platform::monotonicMs();
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        const auto event = callback.events().front();
        QVERIFY2(event.atMs - sent > 1000, qPrintable(QString::number(event.atMs - sent)));
        QCOMPARE(event.channel, 4u);
        QCOMPARE(event.thread, QThread::currentThread());
        QVERIFY(!rs232()->watching());
        QTest::qWait(200);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 1); // once only

        // The next request is accepted and supervised again.
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 2, 5000);
        QVERIFY(rs232()->watching());
    }

    // A sender sends its next request as soon as the link has given the last one up: by then the time-out is
    // reported and the link takes the next one (a request sent earlier would find the link still busy).
    void theNextRequestGoesOutOnceTheLastIsGivenUp()
    {
        openLink();
        RequestLife life(&platform::runMs);
        RequestLife next(&platform::runMs);
        // What the link had reported when it let the request go.
        std::atomic<int> timeoutsThen{-1};
        life.setOnChange([&] {
            if (life.isGivenUp() && timeoutsThen < 0)
                timeoutsThen = callback.count(RecordingCallback::Event::Timeout);
        });
        std::unique_ptr<QThread> sender(QThread::create([&] {
            life.begin(1, 300);
            link->sendRequest(0, QString::fromLatin1(kRequest), 0, nullptr, nullptr, &life);
            while (!life.isGivenUp())
                QThread::usleep(200);
            next.begin(2, 300);
            link->sendRequest(0, QStringLiteral("[M01G07D5\r"), 0, nullptr, nullptr, &next);
        }));
        sender->start();
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 2, 10000);
        QVERIFY(sender->wait(10000));
        QCOMPARE(timeoutsThen.load(), 1);
        QCOMPARE(peer->requests.last(), QByteArray("[M01G07D5\r"));
        QVERIFY(!next.isEnded());
        QVERIFY(rs232()->watching());
    }

    void lateAnswerStillDelivered()
    {
        openLink();
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        peer->write(kAnswer);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages(), QStringList{QString::fromLatin1(kAnswer)}, 5000);
    }

    // A late answer, its request timed out, is handed over while another thread sends the next request:
    // that request goes out and is supervised, the late answer does not end it.
    void lateAnswerEndsNoRequestSentSince()
    {
        openLink();
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        const QString next = QStringLiteral("[M01G07D5\r");
        callback.onMessage = [this, next](unsigned, const QString&) {
            std::unique_ptr<QThread> worker(QThread::create([this, next] { link->sendMessage(0, next); }));
            worker->start();
            worker->wait();
        };
        peer->write(kAnswer);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        callback.onMessage = nullptr;
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 2, 5000);
        QCOMPARE(peer->requests.last(), next.toLatin1());
        QVERIFY(rs232()->watching());
    }

    void sendWhileBusyIsDropped()
    {
        openLink();
        link->sendMessage(0, QString::fromLatin1(kRequest));
        link->sendMessage(0, QStringLiteral("[M01F07D5\r"));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
        QTest::qWait(100);
        QCOMPARE(peer->requests, QList<QByteArray>{kRequest});
        peer->write(kAnswer);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        link->sendMessage(0, QStringLiteral("[M01F07D5\r"));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 2, 5000);
        QCOMPARE(peer->requests.last(), QByteArray("[M01F07D5\r"));
    }

    void sendFromInsideReceiveMessageIsDropped()
    {
        openLink();
        callback.onMessage = [this](unsigned, const QString&) { link->sendMessage(0, QStringLiteral("[M01G07D5\r")); };
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
        peer->write(kAnswer);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QTest::qWait(100);
        QCOMPARE(peer->requests.size(), 1);
        callback.onMessage = nullptr;
        link->sendMessage(0, QStringLiteral("[M01G07D5\r"));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 2, 5000);
    }

    void emptyTextIsNotSent()
    {
        openLink();
        link->sendMessage(0, QString());
        link->sendData(0, QByteArray());
        QVERIFY(!rs232()->watching());
        link->sendMessage(0, QString::fromLatin1(kRequest)); // still ready
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
    }

    void sendDataWritesTheBytes()
    {
        openLink();
        link->sendData(0, kRequest);
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests, QList<QByteArray>{kRequest}, 5000);
    }

    void workerThreadSendAnswersOnTheUiThread()
    {
        openLink();
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        std::unique_ptr<QThread> worker(QThread::create([this] {
            link->sendMessage(0, QString::fromLatin1(kRequest));
        }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Message), 1, 5000);
        QCOMPARE(callback.events().front().thread, QThread::currentThread());

        // And a time-out after a worker's send.
        peer->onRequest = nullptr;
        worker.reset(QThread::create([this] { link->sendMessage(0, QString::fromLatin1(kRequest)); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);
        QCOMPARE(callback.events().back().thread, QThread::currentThread());
    }

    void responseTimeCountsFromTheWrite()
    {
        // A worker sends while the user-interface thread is busy: the request goes out only afterwards, and
        // its time-out must count from then, not from the call.
        openLink();
        peer->onRequest = [this](const QByteArray&) {
            QTimer::singleShot(150, peer.get(), [this] { peer->write(kAnswer); });
        };
        std::unique_ptr<QThread> worker(QThread::create([this] { link->sendMessage(0, QString::fromLatin1(kRequest)); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QThread::msleep(1300);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Message), 1, 5000);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
    }

    void closeWhilePendingReportsNoTimeout()
    {
        openLink();
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
        link->closeDevice(0);
        QTest::qWait(1300);
        QCOMPARE(callback.count(RecordingCallback::Event::Timeout), 0);
        QVERIFY(link->openDevice(0));
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 2, 5000);
    }

    void partialAnswerBeforeCloseIsForgotten()
    {
        openLink();
        peer->write("[S01Vhalf an ans");
        QTest::qWait(100);
        link->closeDevice(0);
        QVERIFY(link->openDevice(0));
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
        peer->write("wer\r" + kAnswer);
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QTest::qWait(50);
        QCOMPARE(callback.messages(), QStringList{QString::fromLatin1(kAnswer)});
    }

    void sendOnAClosedLinkOpensThePort()
    {
        link.reset(createRS232(4, kCom, 9600, 8, 0, 1));
        link->initCallback(0, 0, &callback);
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
    }

    void deviceGoesAwayAndComesBack()
    {
        openLink();
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
        peer->close(); // the device is unplugged with a request pending
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 1, 5000);

        // While it is away every request ends by time-out.
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 2, 5000);
        // And reaches no other line: the kernel gives the unplugged terminal's number to the next
        // pseudo-terminal, here one that is not the device.
        PtyPeer bystander;
        QVERIFY(bystander.isOpen());
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(RecordingCallback::Event::Timeout), 3, 5000);
        QCoreApplication::processEvents();
        QVERIFY2(bystander.requests.isEmpty(), bystander.requests.join('|').constData());
        bystander.close();

        // Plugged in again (a new terminal behind the same COM number): the next request opens it.
        peer = std::make_unique<PtyPeer>();
        ports.map(kCom, peer->slavePath());
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        // On a loaded machine the first answer can miss the response time; the link then reports a
        // time-out and the next request goes out as usual. What counts is that the new terminal is reached.
        for (int attempt = 0; attempt < 5 && callback.messages().isEmpty(); ++attempt) {
            const int timeouts = callback.count(RecordingCallback::Event::Timeout);
            link->sendMessage(0, QString::fromLatin1(kRequest));
            QTRY_VERIFY_WITH_TIMEOUT(!callback.messages().isEmpty()
                                         || callback.count(RecordingCallback::Event::Timeout) > timeouts,
                                     5000);
        }
        QVERIFY(!callback.messages().isEmpty());
        for (const QString& message : callback.messages())
            QCOMPARE(message, QString::fromLatin1(kAnswer));
    }

    // A wake of the port whose read finds nothing (here an end of file typed into the terminal; in the
    // program, bytes a look at the port took first) is reported by the port as a read error, or as the
    // device gone, by the error the thread last left: no hang-up. The port stays open and goes on reading.
    void anEmptyReadKeepsThePort_data()
    {
        QTest::addColumn<int>("leftError");
        QTest::newRow("read error") << ENOENT;
        QTest::newRow("device gone") << EAGAIN;
    }
    void anEmptyReadKeepsThePort()
    {
        QFETCH(int, leftError);
        openLink();
        peer->onRequest = [this](const QByteArray&) { peer->write(kAnswer); };
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 1, 5000);
        QCOMPARE(peer->openOnTerminal(), 2);

        peer->typeEndOfFile();
        errno = leftError;
        QTRY_VERIFY_WITH_TIMEOUT(!peer->endOfFileWaiting(), 5000);
        peer->rawAgain();
        // What the port's error queued runs.
        QCoreApplication::processEvents();
        QCOMPARE(peer->openOnTerminal(), 2);
        link->sendMessage(0, QString::fromLatin1(kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(callback.messages().size(), 2, 5000);
        QCOMPARE(peer->openOnTerminal(), 2);
    }

    void openFailsOnAMissingPort()
    {
        ports.map(kCom, QStringLiteral("/dev/caldimorex-no-such-port"));
        link.reset(createRS232(1, kCom, 9600, 8, 0, 1));
        QVERIFY(!link->openDevice(0));
        ports.map(kCom, peer->slavePath());
        QVERIFY(link->openDevice(0));
        QVERIFY(link->openDevice(0)); // already open
    }

    // Pseudo-terminals ignore parity settings, so the mapping is checked where the port is set up.
    void parity_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QSerialPort::Parity>("setting");
        QTest::newRow("0 none") << 0 << QSerialPort::NoParity;
        QTest::newRow("1 odd") << 1 << QSerialPort::OddParity;
        QTest::newRow("2 even") << 2 << QSerialPort::EvenParity;
        QTest::newRow("3 mark") << 3 << QSerialPort::MarkParity;
        QTest::newRow("4 none") << 4 << QSerialPort::NoParity;
        QTest::newRow("7 none") << 7 << QSerialPort::NoParity;
        QTest::newRow("-1 none") << -1 << QSerialPort::NoParity;
    }

    void parity()
    {
        QFETCH(int, code);
        QFETCH(QSerialPort::Parity, setting);
        QCOMPARE(parityFromCode(code), setting);
        openLink(code); // and a port opens with it
    }

    void factoryAndSerialDefaults()
    {
        std::unique_ptr<Interface> a(createRS232(1, kCom, 9600, 8, 0, 1));
        std::unique_ptr<Interface> b(createRS232(1, kCom, 9600, 8, 0, 1));
        QVERIFY(a.get() != b.get());
        QCOMPARE(a->getIPAddress(1), QString());
        QCOMPARE(a->getHostname(1), QString());
        QVERIFY(!a->getChannelFlag(1));
        a->setHostname(1, QStringLiteral("host"));
        QCOMPARE(a->getHostname(1), QString());
    }
};

QTEST_GUILESS_MAIN(TestRS232)
#include "tst_rs232.moc"
