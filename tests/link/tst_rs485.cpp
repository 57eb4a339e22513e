// The shared RS485 bus link: two devices with different addresses on one pseudo-terminal.
#include "LinkTestSupport.h"

#include <Classfernolith.h>
#include <Classrs485.h>
#include <MonotonicClock.h>

#include <QtTest>

namespace {

// Drives an RS485 bus object from the test thread while a PtyPeer plays the devices at the other
// end of a pseudo-terminal. Requests leave through sendMessage with a slot number. Answers come
// back as raw bytes and are matched by the address inside the frame, then land in the recording
// callback of that slot. The tests check framing, routing, time-outs and closing by comparing what
// the peer received with what each callback recorded. Event delivery needs this thread's event
// loop, so the tests poll with QTRY macros or qWait.
constexpr int kCom = 5;

// A frame as the device protocol builds it: "[M", address, letter, length, data, checksum, CR.
QString request(int address, char letter)
{
    // For address 7 and letter T this gives "[M07T07", and the checksum and CR follow as "CA\r".
    const QString body = QStringLiteral("[M%1%2").arg(address, 2, 10, QLatin1Char('0')).arg(QLatin1Char(letter)) + "07";
    return RS485::appendChecksum(body);
}

// Answers carry no checksum here: answer(8, "0B22") is "[S08T0B22\r".
QByteArray answer(int address, const QByteArray& data)
{
    return "[S" + QByteArray::number(address).rightJustified(2, '0') + "T" + data + "\r";
}

} // namespace

// Slot and address differ on purpose (3 and 7, 5 and 8), so a mix-up of the two shows up in the
// recorded channel.
class TestRS485 : public QObject {
    Q_OBJECT

private:
    PortsTable ports;
    std::unique_ptr<PtyPeer> peer;
    RecordingCallback first;  // slot 3, address 7
    RecordingCallback second; // slot 5, address 8
    // Holds plain pointers to the two callbacks. Being declared last, it is destroyed before them
    // and before the peer.
    std::unique_ptr<RS485> bus;

    // A failing QVERIFY in here returns only from this helper; the calling test function goes on.
    void openBoth()
    {
        bus->initCallback(3, 7, &first);
        bus->initCallback(5, 8, &second);
        QVERIFY(bus->openDevice(3));
        QVERIFY(bus->openDevice(5));
    }

private slots:
    // Runs before each test function and each data row. The port number has to be mapped to the
    // new terminal before a device is opened, because the terminal is a fresh one every time.
    void init()
    {
        peer = std::make_unique<PtyPeer>();
        QVERIFY(peer->isOpen());
        ports.map(kCom, peer->slavePath());
        first.clear();
        second.clear();
        bus = std::make_unique<RS485>(1, kCom, 19200, 8, 0, 1, kSerialResponseTimeoutMs);
    }

    void cleanup()
    {
        // The bus goes first, so it does not outlive the terminal it talks to.
        bus.reset();
        peer.reset();
    }

    // The checksum is the low byte of the sum of the character codes in two hex digits: "[M01Y07"
    // adds up to 0x1C9, giving C9. The empty text gives 00, and U+0101 counts as 01.
    void checksum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("request") << "[M01Y07" << "[M01Y07C9\r";
        QTest::newRow("empty") << "" << "00\r";
        QTest::newRow("wide character") << QStringLiteral("\u0101") << QStringLiteral("\u010101\r");
    }

    void checksum()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RS485::appendChecksum(text), expected);
    }

    // sendMessage cuts the last three characters, taken to be checksum and CR, and appends its
    // own. "[M01Y07" therefore shrinks to "[M01", whose sum 0x109 yields "[M0109\r", and "abcde"
    // becomes "ab" plus C3.
    void requestsGetTheLinksChecksum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("well-formed unchanged") << "[M01Y07C9\r" << QByteArray("[M01Y07C9\r");
        QTest::newRow("wrong checksum replaced") << "[M01Y07FF\r" << QByteArray("[M01Y07C9\r");
        QTest::newRow("no checksum: three characters lost") << "[M01Y07" << QByteArray("[M0109\r");
        QTest::newRow("five characters") << "abcde" << QByteArray("abC3\r");
    }

    void requestsGetTheLinksChecksum()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        openBoth();
        bus->sendMessage(3, text);
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests, QList<QByteArray>{sent}, 5000);
    }

    // Four characters are one too few; five is the shortest text the previous test sees sent. A
    // refused request must also leave the slot idle, or it would later time out.
    void shortTextIsNotSent()
    {
        openBoth();
        bus->sendMessage(3, QStringLiteral("abcd"));
        bus->sendData(3, "[M01Y07C9\r"); // raw bytes never go on the bus
        // Absence cannot be polled for, so stray bytes get a fixed time to arrive.
        QTest::qWait(100);
        QVERIFY(peer->requests.isEmpty());
        QVERIFY(!bus->watching(3));
    }

    void answersReachTheSlotOfTheirAddress()
    {
        openBoth();
        bus->sendMessage(3, request(7, 'T'));
        bus->sendMessage(5, request(8, 'T'));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 2, 5000);
        // This pause is what the elapsedMs check of at least 80 below relies on.
        QTest::qWait(80);
        // Both pending at once; the second device answers first, both in one read, with noise between.
        peer->write(answer(8, "0B22") + "\x05noise" + answer(7, "0B11") + answer(9, "0B33"));
        QTRY_COMPARE_WITH_TIMEOUT(first.messages().size() + second.messages().size(), 2, 5000);
        // Leaves time for a wrongly routed third answer; address 9 belongs to no slot.
        QTest::qWait(50);
        QCOMPARE(first.messages(), QStringList{"[S07T0B11"}); // without the CR
        QCOMPARE(second.messages(), QStringList{"[S08T0B22"});
        QCOMPARE(first.events().front().channel, 3u);
        QCOMPARE(second.events().front().channel, 5u);
        QVERIFY(first.events().front().elapsedMs >= 80);
        QVERIFY(!bus->watching(3));
        QVERIFY(!bus->watching(5));
    }

    // No request is out here, so this also shows that an unrequested answer is delivered.
    void answerInPieces()
    {
        openBoth();
        for (const QByteArray& piece : {QByteArray("[S0"), QByteArray("7T0"), QByteArray("B44\r")}) {
            peer->write(piece);
            QTest::qWait(30);
        }
        QTRY_COMPARE_WITH_TIMEOUT(first.messages(), QStringList{"[S07T0B44"}, 5000);
        QVERIFY(second.messages().isEmpty());
    }

    void timeoutPerSlot()
    {
        openBoth();
        // Only address 8 is answered, so slot 3 must time out without disturbing slot 5.
        peer->onRequest = [this](const QByteArray& r) {
            if (r.startsWith("[M08"))
                peer->write(answer(8, "0B22"));
        };
        const qint64 sent = platform::monotonicMs();
        bus->sendMessage(3, request(7, 'T'));
        bus->sendMessage(5, request(8, 'T'));
        QTRY_COMPARE_WITH_TIMEOUT(first.count(RecordingCallback::Event::Timeout), 1, 5000);
        QVERIFY(first.events().front().atMs - sent > 1000);
        QCOMPARE(first.events().front().channel, 3u);
        QCOMPARE(second.count(RecordingCallback::Event::Timeout), 0);
        QCOMPARE(second.messages().size(), 1);
        QVERIFY(!bus->watching(3));
    }

    // As on RS232: a late answer of a slot whose request timed out ends no request sent since from another
    // thread while it was handed over.
    void lateAnswerEndsNoRequestSentSince()
    {
        openBoth();
        bus->sendMessage(3, request(7, 'T'));
        QTRY_COMPARE_WITH_TIMEOUT(first.count(RecordingCallback::Event::Timeout), 1, 5000);
        // Waiting for the worker inside the callback puts the new request in place before the link
        // finishes delivering the late answer. sendMessage must return without help from this
        // blocked thread, otherwise the wait would hang.
        first.onMessage = [this](unsigned, const QString&) {
            std::unique_ptr<QThread> worker(QThread::create([this] { bus->sendMessage(3, request(7, 'G')); }));
            worker->start();
            worker->wait();
        };
        peer->write(answer(7, "0B11"));
        QTRY_COMPARE_WITH_TIMEOUT(first.messages().size(), 1, 5000);
        first.onMessage = nullptr;
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 2, 5000);
        QCOMPARE(peer->requests.last(), request(7, 'G').toLatin1());
        // The peer never answers the G request, so the slot must still be waiting; a false here
        // means the late answer ended it.
        QVERIFY(bus->watching(3));
    }

    void closingOneSlotLeavesTheOthersAlone()
    {
        openBoth();
        bus->sendMessage(5, request(8, 'T'));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
        bus->closeDevice(3);
        QVERIFY(bus->portOpen());
        peer->write(answer(8, "0B22"));
        QTRY_COMPARE_WITH_TIMEOUT(second.messages(), QStringList{"[S08T0B22"}, 5000);
        QCOMPARE(second.count(RecordingCallback::Event::Timeout), 0);
        // The closed slot's channel hears nothing more, even an answer with its address.
        peer->write(answer(7, "0B11"));
        QTest::qWait(100);
        QVERIFY(first.events().empty());
        bus->closeDevice(5);
        QVERIFY(!bus->portOpen()); // the last user closes the port
    }

    void closedSlotGetsNoTimeout()
    {
        openBoth();
        bus->sendMessage(3, request(7, 'T'));
        QTRY_COMPARE_WITH_TIMEOUT(peer->requests.size(), 1, 5000);
        bus->closeDevice(3);
        // Longer than the 1000 ms that timeoutPerSlot requires to pass before a time-out.
        QTest::qWait(1300);
        QVERIFY(first.events().empty());
    }

    void workersOfTwoChannelsSendAtOnce()
    {
        openBoth();
        // The address is read back from the request: "[M07T..." has "07" at position 2, so each
        // worker gets the answer for its own slot.
        peer->onRequest = [this](const QByteArray& r) { peer->write(answer(r.mid(2, 2).toInt(), "0B55")); };
        std::vector<std::unique_ptr<QThread>> workers;
        for (const auto& [slot, address] : {std::pair{3u, 7}, std::pair{5u, 8}})
            // Copies: clang 14 cannot capture structured bindings.
            workers.emplace_back(
                QThread::create([this, s = slot, a = address] { bus->sendMessage(s, request(a, 'T')); }));
        for (auto& w : workers)
            w->start();
        // This thread serves no events while it waits, so both sends must complete without it. The
        // callbacks still have to run on this thread, as checked below.
        for (auto& w : workers)
            QVERIFY(w->wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(first.messages().size() + second.messages().size(), 2, 5000);
        QCOMPARE(first.events().front().thread, QThread::currentThread());
        QCOMPARE(second.events().front().thread, QThread::currentThread());
    }

    // Slot 4 is registered with a null callback for address 9; its answer must neither crash the
    // link nor spill over to slot 3.
    void slotWithoutCallbackHearsNothing()
    {
        bus->initCallback(4, 9, nullptr);
        bus->initCallback(3, 7, &first);
        QVERIFY(bus->openDevice(3));
        peer->write(answer(9, "0B11"));
        QTest::qWait(100);
        QVERIFY(first.events().empty());
    }

    void slotOutsideTheBusIsIgnored()
    {
        // Uses the valid address 7, so only the slot number can be the reason for refusal.
        bus->initCallback(11, 7, &first);
        QVERIFY(!bus->openDevice(0));
        QVERIFY(!bus->openDevice(11));
        bus->sendMessage(11, request(7, 'T'));
        bus->closeDevice(11);
        QTest::qWait(50);
        QVERIFY(peer->requests.isEmpty());
    }

    void factoryReturnsTheOneBus()
    {
        peer->onRequest = [this](const QByteArray&) { peer->write(answer(7, "0B11")); };
        Interface* a = createRS485(1, kCom, 9600, 8, 0, 1);
        Interface* b = createRS485(2, kCom + 1, 4800, 7, 2, 2); // other port: changes nothing
        QCOMPARE(a, b);
        // openDevice is not called: registering and sending must be enough to get the answer.
        a->initCallback(2, 7, &first);
        b->sendMessage(2, request(7, 'T'));
        QTRY_COMPARE_WITH_TIMEOUT(first.messages(), QStringList{"[S07T0B11"}, 5000);
        // Slot 2 is the only one used on this shared bus, so closing it releases the port;
        // cleanup() resets only the fixture's own bus.
        a->closeDevice(2);
    }
};

QTEST_GUILESS_MAIN(TestRS485)
#include "tst_rs485.moc"
