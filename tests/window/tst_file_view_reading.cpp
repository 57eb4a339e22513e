// A file view's window while its file is read: the UI thread serves its events meanwhile, and what
// they bring (a close of the window, a second open or an append) neither frees the window under
// the read nor mixes a second file into it.
#include "RecordFileSample.h"
#include "WindowTestSupport.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

using namespace windowtest;
using recordsample::RecordSample;
using recordsample::recordFile;

namespace {

// Runs act once, from the UI thread's event serving, as soon as w is reading a file. The returned
// flag says whether it ran.
std::shared_ptr<bool> whileReading(TmdiSubWindow* w, std::function<void()> act)
{
    auto acted = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, target = QPointer<TmdiSubWindow>(w), act, acted] {
        if (!target) {
            timer->deleteLater();
            return;
        }
        if (!target->fileView().reading())
            return;
        timer->stop();
        timer->deleteLater();
        *acted = true;
        act();
    });
    timer->start();
    return acted;
}

RecordSample sampleOf(int rows, const QString& time)
{
    RecordSample s;
    s.seriesCount = 20;
    s.rows = rows;
    s.stepTenths = 10;
    s.time = time;
    s.protocol = {{100, QStringLiteral("Segment 2")}};
    return s;
}

} // namespace

class TestFileViewReading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        program = std::make_unique<Program>();
        firstPath = writeTestFile(temp, QStringLiteral("first.csv"), recordFile(sampleOf(kRows, QStringLiteral("14:00:00.0"))));
        secondPath = writeTestFile(temp, QStringLiteral("second.csv"), recordFile(sampleOf(kRows, QStringLiteral("22:00:00.0"))));
    }
    void init() { program->prompts.clear(); }
    void cleanup() { closeEveryWindow(*program); }
    void cleanupTestCase() { program.reset(); }

    // A close while the file is read waits until the read is done, then ends the window.
    void closeWhileReading_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("closed by the user, who says yes") << true;
        QTest::newRow("closed without a question") << false;
    }
    void closeWhileReading()
    {
        QFETCH(bool, asked);
        Program& p = *program;
        p.main->openViewWindow();
        QPointer<TmdiSubWindow> w = channelWindow(1);
        QVERIFY(w);
        p.prompts.yesNoAnswers.push_back(true);
        bool loadedWhenClosed = false;
        const auto acted = whileReading(w, [w, asked, &loadedWhenClosed] {
            if (asked)
                w->close();
            else
                w->closeWithoutQuestion();
            loadedWhenClosed = bool(w);
        });
        p.prompts.fileAnswers.push_back({firstPath});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QVERIFY(*acted);
        QVERIFY(loadedWhenClosed);
        // The read ended whole in a window that was still there.
        QVERIFY(w);
        QVERIFY(w->fileView().fileLoaded());
        QCOMPARE(w->scope()->getValueCount(), kRows);
        QVERIFY(!w->fileView().reading());
        // Then the window goes.
        QTRY_VERIFY(!w);
        flushDeletes();
        QCOMPARE(p.main->mdiChildCount(), 0);
        QStringList kinds;
        for (const auto& a : p.prompts.asked)
            kinds << a.kind;
        const QStringList expected = asked ? QStringList{"open", "askYesNo"} : QStringList{"open"};
        QCOMPARE(kinds, expected);
    }

    // A second open or an append of the reading window meanwhile is refused; a new view opens.
    void secondOpenWhileReading_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("open into the reading view") << 0;
        QTest::newRow("append to the reading view") << 1;
        QTest::newRow("open into a new view") << 2;
    }
    void secondOpenWhileReading()
    {
        QFETCH(int, command);
        Program& p = *program;
        p.main->openViewWindow();
        QPointer<TmdiSubWindow> w = channelWindow(1);
        QVERIFY(w);
        TfrmMainWindow* main = p.main.get();
        const auto acted = whileReading(w, [main, command, this] {
            program->prompts.fileAnswers.push_back({secondPath});
            if (command == 0)
                main->actFileOpenExecute(part<QAction>(*main, "actFileOpen"));
            else if (command == 1)
                main->actFileAppendExecute();
            else
                main->actFileOpenExecute(part<QAction>(*main, "actVisualization"));
        });
        p.prompts.fileAnswers.push_back({firstPath});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QVERIFY(*acted);
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(w);
        QVERIFY(w->fileView().fileLoaded());
        // The reading view holds its own file alone: the first file's rows and its times.
        QCOMPARE(w->scope()->getValueCount(), kRows);
        const double firstStart = w->scope()->getGraphStart();
        QCOMPARE(w->infoPages().info()->toPlainText().split(QLatin1Char('\n')).value(3), firstPath);
        if (command == 2) {
            TmdiSubWindow* other = channelWindow(2);
            QVERIFY(other);
            QVERIFY(other->fileView().fileLoaded());
            QCOMPARE(other->scope()->getValueCount(), kRows);
            QVERIFY(other->scope()->getGraphStart() > firstStart);
            QCOMPARE(other->infoPages().info()->toPlainText().split(QLatin1Char('\n')).value(3), secondPath);
        } else {
            QCOMPARE(p.main->mdiChildCount(), 1);
        }
        // Once it is done the view takes the next file as ever.
        p.prompts.fileAnswers.push_back({secondPath});
        w->setFocus();
        part<QMdiArea>(*p.main, "mdiArea")->setActiveSubWindow(w.data());
        p.main->actFileAppendExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->scope()->getValueCount(), 2 * kRows);
    }

private:
    static constexpr int kRows = 20000;

    QTemporaryDir temp;
    std::unique_ptr<Program> program;
    QString firstPath, secondPath;
};

QTEST_MAIN(TestFileViewReading)
#include "tst_file_view_reading.moc"
