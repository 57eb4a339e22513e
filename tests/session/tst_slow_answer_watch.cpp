// The watch over rows without values on its own: a script of ticks (what each tick's poll found, whether its
// row holds values) and the stretches it tells, with the tick that tells each. Rate 1: a period of 1000 ms.
#include "SlowAnswerWatch.h"

#include <QtTest>

namespace {

// One tick: "P:R". P, the poll: t an answer in time, s an answer slower than a period, n no answer, u no
// answer and a request left unanswered, L a tick 600 ms late with an answer in time, h a hole's late tick,
// x answers stopped (the link tells them). R, the row: V holds values, E holds none.
QString run(const QString& script)
{
    SlowAnswerWatch watch;
    QStringList told;
    int tick = 0;
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        SlowAnswerWatch::Poll poll;
        poll.atMs = qint64(tick) * 1000;
        poll.lateMs = 0;
        poll.periodMs = 1000;
        switch (step.at(0).toLatin1()) {
        case 't': poll.slowestAnswerMs = 100; break;
        case 's': poll.slowestAnswerMs = 1500; break;
        case 'n': break;
        case 'u': poll.unanswered = 1; break;
        case 'L': poll.lateMs = 600; poll.slowestAnswerMs = 100; break;
        case 'h': poll.hole = true; break;
        case 'x': poll.silent = true; break;
        default: qFatal("no such poll");
        }
        for (const SlowAnswerWatch::Stretch& s : watch.polled(poll)) {
            const char* cause = s.cause == SlowAnswerWatch::Cause::slowDevice ? "slow"
                                : s.cause == SlowAnswerWatch::Cause::deviceSilent ? "silent"
                                                                                  : "program";
            told << (s.cause == SlowAnswerWatch::Cause::slowDevice
                         ? QStringLiteral("%1:%2 %3").arg(tick).arg(QLatin1String(cause)).arg(s.first)
                         : QStringLiteral("%1:%2 %3-%4").arg(tick).arg(QLatin1String(cause)).arg(s.first).arg(s.last));
        }
        watch.rowTaken(double(tick), step.endsWith(QLatin1Char('E')));
        ++tick;
    }
    return told.join(QStringLiteral("; "));
}

} // namespace

class TestSlowAnswerWatch : public QObject {
    Q_OBJECT

private slots:
    void stretches_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("told");
        QTest::newRow("a request lost on the line") << "t:V u:E t:V t:V" << "3:silent 1-1";
        QTest::newRow("silent a few ticks, the re-setup's row with them")
            << "t:V u:E u:E t:E t:V t:V" << "5:silent 1-3";
        QTest::newRow("the row after a late tick") << "t:V L:V t:E t:V t:V" << "4:program 2-2";
        QTest::newRow("a slow device, told at the second slow answer") << "t:V s:E s:V t:V" << "2:slow 1";
        QTest::newRow("a told slow stretch keeps its later rows") << "t:V s:E s:V t:E t:V t:V" << "2:slow 1";
        QTest::newRow("in time after it: the row was the program's") << "t:V s:E t:V t:V" << "3:program 1-1";
        QTest::newRow("an outage is the link's") << "t:V n:E x:E x:E x:V t:V t:V" << "";
        QTest::newRow("a hole's row is the hole's") << "t:V h:E t:V t:V t:V" << "";
        QTest::newRow("what ended before an outage is told at it") << "t:V u:E t:V x:E x:V t:V" << "3:silent 1-1";
        QTest::newRow("no answer judges it: told after four polls")
            << "t:V n:E n:V n:V n:V n:V n:V n:V" << "7:program 1-1";
        QTest::newRow("two stretches, each told once") << "t:V u:E t:V t:V L:V t:E t:V t:V" << "3:silent 1-1; 7:program 5-5";
    }

    void stretches()
    {
        QFETCH(QString, script);
        QFETCH(QString, told);
        QCOMPARE(run(script), told);
    }
};

QTEST_GUILESS_MAIN(TestSlowAnswerWatch)
#include "tst_slow_answer_watch.moc"
