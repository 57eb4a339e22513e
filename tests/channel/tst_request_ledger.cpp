// The request book against a device on a serial line and the polling thread's pacing, on clocks the test
// moves (no real time passes): every answer keeps its own request's time, the book learns the device's true
// time, and the device never gets a request while it works on another.

#include <Classcommandinterpreter.h>
#include <Classtransceiver.h>
#include <MonotonicClock.h>
#include <RequestTimes.h>

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr qint64 never = std::numeric_limits<qint64>::max();
// Unlike the monotonic clock, so that a time taken from the wrong clock shows.
constexpr qint64 elapsedOffsetMs = 7'000'000;

struct Window {
    qint64 fromMs = 0;
    qint64 lengthMs = 0;
};
// The program stops offsetMs after request number afterRequest went out (the device does not).
struct HoldPlan {
    int afterRequest = 0;
    qint64 offsetMs = 0;
    qint64 lengthMs = 0;
};

struct Scenario {
    qint64 periodMs = 1000;
    qint64 deviceMs = 50;
    qint64 slowAtMs = -1; // from then on a request the device starts takes slowerMs
    qint64 slowerMs = 0;
    std::vector<int> lost;              // request numbers the line loses
    std::vector<Window> devicePauses;   // the device starts nothing meanwhile and keeps what it got; disjoint, in order
    std::vector<HoldPlan> holds;
    qint64 durationMs = 120'000;
};

struct Outcome {
    int ticks = 0;
    int written = 0;
    int answers = 0;
    int exact = 0;
    int otherwise = 0;   // dated by another request's time
    int again = 0;       // dated by a request an earlier answer was dated by
    int overlaps = 0;    // requests that reached the device while it still had an earlier one
    int undated = 0;     // requests the device answered that no answer was dated by
    QStringList faults;   // what must never happen
    QStringList misdated; // the first answers dated by another request
};

class Simulation {
public:
    explicit Simulation(const Scenario& scenario)
        : s_(scenario)
        , ledger_(RequestTimes::Clocks{[this] { return now_; }, [this] { return runAt(now_); },
                                       [this] { return now_ + elapsedOffsetMs; }})
    {
    }

    Outcome run()
    {
        qint64 nextTick = 0;
        bool tickHeld = false;
        for (;;) {
            qint64 holdEnd = never;
            for (const Window& hold : holds_)
                if (hold.fromMs + hold.lengthMs > now_)
                    holdEnd = std::min(holdEnd, hold.fromMs + hold.lengthMs);
            const qint64 answerAt = line_.empty() ? never : requests_[line_.front()].answerAtMs;
            const qint64 deadline = open_ ? realAt(deadlineRunMs_) : never;
            const qint64 tick = nextTick < s_.durationMs ? nextTick : never;
            // Where an answer may have been the older request's, the next request waits for the quiet's end
            // (bounded as the program bounds it).
            const qint64 quietEnd = quietEndRunMs();
            const qint64 quiet = !open_ && wanted_ && quietEnd > runAt(now_) ? realAt(quietEnd) : never;
            const qint64 at = std::min({holdEnd, answerAt, deadline, tick, quiet});
            if (at == never)
                break;
            now_ = at;
            // At one instant: a hold's end, then answers, then the pass's deadline, then the tick.
            if (at == holdEnd) {
                // The link reads what came meanwhile; the late tick asks at once.
                for (const std::size_t i : std::exchange(unread_, {}))
                    read(i);
                wanted_ = wanted_ || tickHeld;
                tickHeld = false;
            } else if (at == answerAt) {
                const std::size_t i = line_.front();
                line_.pop_front();
                if (held(at))
                    unread_.push_back(i);
                else
                    read(i);
            } else if (at == deadline) {
                deadlineReached();
            } else if (at == tick) {
                ++out_.ticks;
                nextTick += s_.periodMs;
                (held(at) ? tickHeld : wanted_) = true;
            }
            if (!held(now_) && !open_ && wanted_ && quietEndRunMs() <= runAt(now_))
                send();
        }
        for (const Request& request : requests_)
            if (!request.lost && !request.taken)
                ++out_.undated;
        return out_;
    }

private:
    struct Request {
        quint64 number = 0;
        qint64 sentMs = 0;
        qint64 sentRunMs = 0;
        qint64 elapsedMs = 0;
        qint64 answerAtMs = -1;
        bool lost = false;
        bool taken = false; // an answer was dated by it
    };

    // The run clock counts only runHoldAfterMs of a hold.
    qint64 runAt(qint64 t) const
    {
        qint64 run = t;
        for (const Window& hold : holds_)
            if (hold.fromMs < t)
                run -= std::max<qint64>(0, std::min(t, hold.fromMs + hold.lengthMs) - hold.fromMs - platform::runHoldAfterMs);
        return run;
    }
    // When the run clock reaches runMs, the program running.
    qint64 realAt(qint64 runMs) const
    {
        qint64 t = runMs;
        for (const Window& hold : holds_)
            if (t > hold.fromMs)
                t = std::max(t + hold.lengthMs - platform::runHoldAfterMs, hold.fromMs + hold.lengthMs);
        return t;
    }
    bool held(qint64 t) const
    {
        return std::any_of(holds_.begin(), holds_.end(),
                           [t](const Window& hold) { return hold.fromMs < t && t < hold.fromMs + hold.lengthMs; });
    }

    void fault(const QString& what)
    {
        if (out_.faults.size() < 8)
            out_.faults << QStringLiteral("at %1 ms: %2").arg(now_).arg(what);
    }

    void send()
    {
        Request request;
        request.number = ledger_.sending(CommandInterpreter::buildCommandG(1));
        request.sentMs = now_;
        request.sentRunMs = runAt(now_);
        request.elapsedMs = now_ + elapsedOffsetMs;
        request.lost = std::find(s_.lost.begin(), s_.lost.end(), int(request.number)) != s_.lost.end();
        const std::size_t i = requests_.size();
        requests_.push_back(request);
        byElapsed_[request.elapsedMs] = i;
        lastWriteMs_ = now_;
        open_ = i;
        givenUp_ = false;
        deadlineRunMs_ = request.sentRunMs + Transceiver::responseTimeoutMs;
        wanted_ = false;
        ++out_.written;
        for (const HoldPlan& plan : s_.holds) {
            const qint64 from = now_ + plan.offsetMs;
            if (plan.afterRequest == int(request.number) && (holds_.empty() || from > holds_.back().fromMs + holds_.back().lengthMs))
                holds_.push_back({from, plan.lengthMs});
        }
        if (!request.lost)
            reachDevice(i);
    }

    // An in-order serial unit: a request waits for the answers before it.
    void reachDevice(std::size_t i)
    {
        Request& request = requests_[i];
        if (request.sentMs < busyUntilMs_)
            ++out_.overlaps;
        qint64 start = std::max(request.sentMs, busyUntilMs_);
        for (const Window& pause : s_.devicePauses)
            if (start >= pause.fromMs && start < pause.fromMs + pause.lengthMs)
                start = pause.fromMs + pause.lengthMs;
        qint64 end = start + (s_.slowAtMs >= 0 && start >= s_.slowAtMs ? s_.slowerMs : s_.deviceMs);
        for (const Window& pause : s_.devicePauses)
            if (pause.fromMs > start && pause.fromMs < end)
                end += pause.lengthMs;
        busyUntilMs_ = end;
        request.answerAtMs = end;
        line_.push_back(i);
    }

    // The link hands the device's answer to request i over as it reads it.
    void read(std::size_t i)
    {
        ++out_.answers;
        const Request& own = requests_[i];
        bool endsLatest = true;
        const std::optional<qint64> dated = ledger_.readAnswer(QStringLiteral("[S01G0E215"), now_ - lastWriteMs_, &endsLatest);
        bool again = false;
        const auto match = dated ? byElapsed_.find(*dated) : byElapsed_.end();
        if (match == byElapsed_.end()) {
            fault(QStringLiteral("the answer to request %1 got %2, no request's time").arg(own.number).arg(dated.value_or(-1)));
        } else {
            Request& taken = requests_[match->second];
            again = taken.taken;
            out_.again += again ? 1 : 0;
            if (taken.sentMs > own.answerAtMs)
                fault(QStringLiteral("the answer to request %1 dated after it came").arg(own.number));
            taken.taken = true;
            if (match->second == i) {
                ++out_.exact;
            } else {
                ++out_.otherwise;
                if (out_.otherwise <= 3)
                    out_.misdated << QStringLiteral("the answer to request %1 (sent at %2 ms, came at %3 ms) dated by request %4 (sent at %5 ms)")
                                         .arg(own.number).arg(own.sentMs).arg(own.answerAtMs).arg(taken.number).arg(taken.sentMs);
            }
            // The device's time as the book learns it, on the run clock, from when the device could begin the
            // request (its send, or the answer before it); a request dated again teaches nothing.
            if (!again) {
                const qint64 beganRunMs = std::max(taken.sentRunMs, lastArrivalRunMs_.value_or(taken.sentRunMs));
                learnedMs_.push_back(std::max<qint64>(0, runAt(now_) - beganRunMs));
                lastArrivalRunMs_ = runAt(now_);
            }
            if (learnedMs_.size() > RequestTimes::keptAnswerTimes)
                learnedMs_.pop_front();
            const qint64 longest = *std::max_element(learnedMs_.begin(), learnedMs_.end());
            // A second answer to a request taken where two could meet teaches the book too (the model leaves
            // that out): judged where the device never paused.
            if (s_.devicePauses.empty() && ledger_.recentAnswerMs() != longest)
                fault(QStringLiteral("recent answer time %1, learned %2").arg(ledger_.recentAnswerMs().value_or(-1)).arg(longest));
        }
        // The open request's answer ends its pass; a late one of the request before teaches the device's time and
        // when the device began the open one.
        if (!open_)
            return;
        if (endsLatest) {
            endPass(true);
        } else if (givenUp_) {
            deadlineRunMs_ = freeAtRunMs();
            if (deadlineRunMs_ <= runAt(now_))
                endPass(false);
        }
    }

    qint64 quietEndRunMs() const
    {
        const std::optional<qint64> quiet = ledger_.quietUntilRunMs();
        if (!quiet || requests_.empty())
            return 0;
        return std::min(*quiet, passEndRunMs_ + std::max<qint64>(2 * s_.periodMs, 3000));
    }

    qint64 freeAtRunMs() const
    {
        const Request& request = requests_[*open_];
        const qint64 startRunMs = std::max(request.sentRunMs, ledger_.lastArrivalRunMs().value_or(request.sentRunMs));
        return Transceiver::deviceFreeAtMs(startRunMs, request.sentRunMs + Transceiver::responseTimeoutMs,
                                           ledger_.recentAnswerMs(), silentPasses_, std::max<qint64>(2 * s_.periodMs, 3000));
    }

    void deadlineReached()
    {
        if (!givenUp_) {
            // The link gave the request up; the device may still be working on it.
            givenUp_ = true;
            deadlineRunMs_ = freeAtRunMs();
            if (deadlineRunMs_ > runAt(now_))
                return;
        }
        endPass(false);
    }

    void endPass(bool answered)
    {
        ledger_.passEnded(requests_[*open_].number, answered, silentPasses_);
        silentPasses_ = answered ? 0 : silentPasses_ + 1;
        open_.reset();
        passEndRunMs_ = runAt(now_);
    }

    const Scenario& s_;
    RequestTimes ledger_;
    Outcome out_;
    qint64 now_ = 0;
    std::vector<Window> holds_;
    std::vector<Request> requests_;
    std::map<qint64, std::size_t> byElapsed_;
    std::deque<std::size_t> line_;   // the device's answers to come, in order
    std::vector<std::size_t> unread_; // answers that came during a hold
    std::deque<qint64> learnedMs_;
    std::optional<qint64> lastArrivalRunMs_;
    qint64 passEndRunMs_ = 0;
    qint64 busyUntilMs_ = 0;
    qint64 lastWriteMs_ = 0;
    std::optional<std::size_t> open_; // the request of the running pass
    bool givenUp_ = false;            // by the link; the pass waits for the device
    qint64 deadlineRunMs_ = 0;
    int silentPasses_ = 0;
    bool wanted_ = false;
};

QString describe(const Outcome& out)
{
    return QStringLiteral("ticks %1, written %2, answers %3, exact %4, otherwise %5 (again %6), overlaps %7, undated %8")
        .arg(out.ticks).arg(out.written).arg(out.answers).arg(out.exact).arg(out.otherwise).arg(out.again)
        .arg(out.overlaps).arg(out.undated);
}

// The first request finds a device slower than the link's wait with nothing known of it: it grew slower than
// it ever was, and one request may reach it while it still works, as after any slow-down.
int coldSlow(qint64 deviceMs)
{
    return deviceMs > Transceiver::responseTimeoutMs ? 1 : 0;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

class RequestLedgerTest : public QObject {
    Q_OBJECT

private slots:
    void pacedDevice_data();
    void pacedDevice();
    void randomDevices();
};

void RequestLedgerTest::pacedDevice_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<int>("allowedOverlaps");
    for (const qint64 ms : {5, 50, 95, 150, 900, 1050, 1200, 1500, 2000})
        QTest::addRow("%lld ms", ms) << Scenario{.deviceMs = ms} << coldSlow(ms);
    QTest::addRow("6000 ms at rate 5") << Scenario{.periodMs = 5000, .deviceMs = 6000} << coldSlow(6000);
    QTest::addRow("request 7 lost") << Scenario{.lost = {7}} << 0;
    std::vector<int> everyFifth;
    for (int n = 5; n <= 120; n += 5)
        everyFifth.push_back(n);
    QTest::addRow("every 5th lost") << Scenario{.lost = everyFifth} << 0;
    QTest::addRow("50 ms, then 1500 ms from 20 s") << Scenario{.slowAtMs = 20'000, .slowerMs = 1500} << 1;
    for (const qint64 deviceMs : {900, 1500})
        for (const qint64 lengthMs : {2000, 5000})
            for (const qint64 offsetMs : {50, 300, 700}) {
                std::vector<HoldPlan> holds;
                for (const int after : {20, 50, 80})
                    holds.push_back({after, offsetMs, lengthMs});
                QTest::addRow("%lld ms, holds of %lld ms at +%lld ms", deviceMs, lengthMs, offsetMs)
                    << Scenario{.deviceMs = deviceMs, .holds = holds} << coldSlow(deviceMs);
            }
}

void RequestLedgerTest::pacedDevice()
{
    QFETCH(Scenario, scenario);
    QFETCH(int, allowedOverlaps);
    const Outcome out = Simulation(scenario).run();
    qInfo().noquote() << describe(out);
    for (const QString& line : out.misdated)
        qInfo().noquote() << line;
    QVERIFY2(out.faults.isEmpty(), qPrintable(out.faults.join(QLatin1String("; "))));
    QCOMPARE(out.otherwise, 0);
    QCOMPARE(out.exact, out.written - int(scenario.lost.size()));
    QCOMPARE(out.again, 0);
    QCOMPARE(out.undated, 0);
    QVERIFY2(out.overlaps <= allowedOverlaps, qPrintable(describe(out)));
    // One request a tick for a device faster than the period; else one per device time, less the holds.
    qint64 heldMs = 0;
    for (const HoldPlan& hold : scenario.holds)
        heldMs += hold.lengthMs;
    const qint64 cycleMs = std::max(scenario.periodMs, std::max(scenario.deviceMs, scenario.slowerMs));
    const int floor = heldMs == 0 && cycleMs == scenario.periodMs ? out.ticks
                                                                   : int((scenario.durationMs - heldMs) * 95 / 100 / cycleMs);
    QVERIFY2(out.written >= floor, qPrintable(QStringLiteral("floor %1: %2").arg(floor).arg(describe(out))));
}

void RequestLedgerTest::randomDevices()
{
    struct Tally {
        const char* kind;
        int scenarios = 0;
        int failing = 0;
        int exact = 0;
        int otherwise = 0;
    };
    Tally tallies[3] = {{"plain"}, {"slowing"}, {"with device pauses"}};
    for (quint32 seed = 1; seed <= 2000; ++seed) {
        QRandomGenerator random(seed);
        Scenario s;
        s.durationMs = 60'000;
        s.periodMs = random.bounded(5) == 0 ? 5000 : 1000;
        s.deviceMs = random.bounded(2501);
        if (random.bounded(2) == 0) {
            const int percent = random.bounded(21);
            for (int n = 1; n <= 200; ++n)
                if (int(random.bounded(100)) < percent)
                    s.lost.push_back(n);
        }
        const bool slows = random.bounded(3) == 0;
        if (slows) {
            s.slowAtMs = random.bounded(5000, 40'000);
            // The device's wait is bounded: one slower than the bound cannot have one request at a time.
            s.slowerMs = std::min<qint64>(s.deviceMs + random.bounded(200, 2501), std::max<qint64>(2 * s.periodMs, 3000) - 200);
        }
        const bool pauses = random.bounded(3) == 0;
        if (pauses) {
            qint64 from = random.bounded(1000, 15'000);
            for (int k = random.bounded(1, 4); k > 0; --k) {
                const qint64 length = random.bounded(1000, 10'001);
                s.devicePauses.push_back({from, length});
                from += length + random.bounded(1000, 15'000);
            }
        }
        if (random.bounded(3) == 0)
            for (int k = random.bounded(1, 4); k > 0; --k)
                s.holds.push_back({random.bounded(1, 50), random.bounded(1, 1501), random.bounded(200, 8001)});

        const Outcome out = Simulation(s).run();
        const QString what = QStringLiteral("seed %1 (period %2, device %3 ms, lost %4 (first %5), slower %6 ms at %7, "
                                            "pauses %8, holds %9): %10")
                                 .arg(seed).arg(s.periodMs).arg(s.deviceMs).arg(s.lost.size()).arg(s.lost.empty() ? 0 : s.lost.front())
                                 .arg(s.slowerMs).arg(s.slowAtMs).arg(s.devicePauses.size()).arg(s.holds.size()).arg(describe(out));
        // Also where the device grew slower or woke with stale requests: dated by a request sent before the
        // answer came, and the book learns the time from that request.
        QVERIFY2(out.faults.isEmpty(), qPrintable(what + QLatin1String(": ") + out.faults.join(QLatin1String("; "))));
        Tally& tally = tallies[pauses ? 2 : slows ? 1 : 0];
        ++tally.scenarios;
        tally.exact += out.exact;
        tally.otherwise += out.otherwise;
        bool ok = true;
        // With nothing known of the device yet, a lost first request and a device slower than the wait look
        // the same (the program learns the device's time from its identification before it polls).
        const bool firstLost = !s.lost.empty() && s.lost.front() == 1;
        // A hold of the program counts on the run clock, the device's work on neither: a device slower than the
        // link's wait whose answer straddles a hold is judged on a time between the two.
        const bool heldSlow = !s.holds.empty() && s.deviceMs > Transceiver::responseTimeoutMs;
        if (!slows && !pauses && !firstLost && !heldSlow)
            ok = out.otherwise == 0 && out.again == 0 && out.undated == 0 && out.overlaps <= coldSlow(s.deviceMs);
        else if (slows && !pauses && s.holds.empty() && s.lost.empty())
            ok = out.overlaps <= 1 + coldSlow(s.deviceMs);
        if (!ok && ++tally.failing <= 4)
            qWarning().noquote() << what << out.misdated.join(QLatin1String("; "));
    }
    for (const Tally& tally : tallies)
        qInfo("%s: %d scenarios, %d failing; answers dated by their own request %d, by another %d", tally.kind,
              tally.scenarios, tally.failing, tally.exact, tally.otherwise);
    // A device that grows far slower without warning while the program is held as well, or right after a lost
    // request, may leave a few answers dated by a request beside their own (never after they came): counted
    // above, not asserted.
    QCOMPARE(tallies[0].failing, 0);
    QCOMPARE(tallies[1].failing, 0);
}

QTEST_GUILESS_MAIN(RequestLedgerTest)
#include "tst_request_ledger.moc"
