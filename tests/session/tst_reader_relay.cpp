// The file view's relay: a read on a worker whose callbacks' work and rows are carried out on the
// asking thread, in the order the callbacks were made, with whatever went wrong thrown there.
#include "ReaderRelay.h"

#include <QTimer>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the asking thread saw, in order: "w<n>" for posted work, "r<time>:<values>" for rows.
struct Seen {
    std::vector<std::string> events;
    std::thread::id thread;
    bool allOnOneThread = true;
    void note(const std::string& e)
    {
        if (thread == std::thread::id())
            thread = std::this_thread::get_id();
        allOnOneThread = allOnOneThread && thread == std::this_thread::get_id();
        events.push_back(e);
    }
};

datarecord rowOf(int time, int width)
{
    datarecord r;
    r.time = time;
    for (int k = 0; k < width; ++k)
        r.values.push_back(time * 100 + k);
    return r;
}

std::string rowText(const datarecord& r)
{
    std::string t = "r" + std::to_string(int(r.time)) + ":";
    for (double v : r.values)
        t += std::to_string(int(v)) + ",";
    return t;
}

} // namespace

class TestReaderRelay : public QObject {
    Q_OBJECT

private slots:
    void workAndRowsKeepTheirOrder_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("workEvery");
        QTest::newRow("no rows") << 0 << 1;
        QTest::newRow("a few rows, work between each") << 5 << 1;
        QTest::newRow("many rows, more than the buffers hold") << 20000 << 0;
        QTest::newRow("many rows, work now and then") << 20000 << 777;
    }
    void workAndRowsKeepTheirOrder()
    {
        QFETCH(int, rows);
        QFETCH(int, workEvery);
        ReaderRelay relay;
        Seen seen;
        std::vector<std::string> expected;
        bool workerSawItself = true, askerSawWorker = relay.onWorker();
        const int result = relay.run(
            [&] {
                workerSawItself = workerSawItself && relay.onWorker();
                relay.post([&seen] { seen.note("w-start"); });
                expected.push_back("w-start");
                for (int i = 0; i < rows; ++i) {
                    // Rows of changing width, as a file whose row ends early gives them.
                    const datarecord r = rowOf(i, i % 5);
                    relay.postRow(r);
                    expected.push_back(rowText(r));
                    if (workEvery > 0 && i % workEvery == 0) {
                        const std::string w = "w" + std::to_string(i);
                        relay.post([&seen, w] { seen.note(w); });
                        expected.push_back(w);
                    }
                }
                return 42;
            },
            [&seen, &askerSawWorker, &relay](datarecord* r) {
                askerSawWorker = askerSawWorker || relay.onWorker();
                seen.note(rowText(*r));
            });
        QCOMPARE(result, 42);
        QVERIFY(workerSawItself);
        QVERIFY(!askerSawWorker);
        QVERIFY(!relay.onWorker());
        QVERIFY(seen.allOnOneThread);
        QCOMPARE(seen.thread, std::this_thread::get_id());
        QCOMPARE(seen.events.size(), expected.size());
        QVERIFY(seen.events == expected);
    }

    // A relay serves one read after another.
    void readsOneAfterAnother()
    {
        ReaderRelay relay;
        for (int round = 0; round < 3; ++round) {
            int rows = 0;
            const int result = relay.run(
                [&relay, round] {
                    for (int i = 0; i < 3000; ++i)
                        relay.postRow(rowOf(i, 3));
                    return round;
                },
                [&rows](datarecord*) { ++rows; });
            QCOMPARE(result, round);
            QCOMPARE(rows, 3000);
        }
    }

    // What the read throws, or what the asking side's work throws, comes out of run once the worker
    // has ended; what was posted after a failure on the asking side is dropped.
    void failuresComeOutOfRun_data()
    {
        QTest::addColumn<int>("where");
        QTest::newRow("the read") << 0;
        QTest::newRow("posted work") << 1;
        QTest::newRow("the row sink") << 2;
    }
    void failuresComeOutOfRun()
    {
        QFETCH(int, where);
        ReaderRelay relay;
        int rowsAfterFailure = 0;
        bool failed = false;
        bool readEnded = false;
        try {
            relay.run(
                [&] {
                    for (int i = 0; i < 5000; ++i) {
                        relay.postRow(rowOf(i, 2));
                        if (i == 1000 && where == 0)
                            throw std::runtime_error("read");
                        if (i == 1000 && where == 1)
                            relay.post([] { throw std::runtime_error("work"); });
                    }
                    readEnded = true;
                    return 0;
                },
                [&](datarecord* r) {
                    if (where == 2 && r->time == 1000)
                        throw std::runtime_error("sink");
                    if (r->time > 1000 + 2000)
                        ++rowsAfterFailure;
                });
        } catch (const std::runtime_error& e) {
            failed = true;
            QCOMPARE(std::string(e.what()), where == 0 ? std::string("read") : where == 1 ? "work" : "sink");
        }
        QVERIFY(failed);
        QCOMPARE(readEnded, where != 0);  // the worker is never left blocked: it reads to its end
        QCOMPARE(rowsAfterFailure, 0);
        // And the relay serves the next read.
        int rows = 0;
        QCOMPARE(relay.run([&relay] { relay.postRow(rowOf(1, 1)); return 7; }, [&rows](datarecord*) { ++rows; }), 7);
        QCOMPARE(rows, 1);
    }

    // While the asking thread waits for the worker it serves its events: a timer there runs while
    // the read is on, and a second run from it is refused without harm to the first.
    void servesEventsWhileWaiting()
    {
        ReaderRelay relay;
        std::mutex m;
        std::condition_variable cv;
        bool timerRan = false;
        bool runningSeen = false;
        bool secondRefused = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            runningSeen = relay.running();
            try {
                relay.run([] { return 1; }, nullptr);
            } catch (const std::logic_error&) {
                secondRefused = true;
            }
            const std::lock_guard lock(m);
            timerRan = true;
            cv.notify_all();
        });
        timer.start(0);
        int rows = 0;
        const int result = relay.run(
            [&] {
                relay.postRow(rowOf(1, 2));
                // The worker waits for the asking thread's timer; a bound only so that a relay
                // that does not serve events fails here instead of hanging.
                std::unique_lock lock(m);
                const bool ran = cv.wait_for(lock, std::chrono::seconds(60), [&] { return timerRan; });
                lock.unlock();
                relay.postRow(rowOf(2, 2));
                return ran ? 5 : -1;
            },
            [&rows](datarecord*) { ++rows; });
        QCOMPARE(result, 5);
        QVERIFY(timerRan);
        QVERIFY(runningSeen);
        QVERIFY(secondRefused);
        QCOMPARE(rows, 2);
        QVERIFY(!relay.running());
    }
};

QTEST_GUILESS_MAIN(TestReaderRelay)
#include "tst_reader_relay.moc"
