// The end of channel windows: the close question, close-all, closes deferred while a handler runs,
// the end of work by kind and state, and the release order before the libraries go.
#include "WindowTestSupport.h"
#include "ChannelRecording.h"

#include "Classcommandinterpreter.h"
#include "ProgramLibraries.h"
#include "Classprogrammer.h"
#include "TmdiSubWindow.h"
#include "RecordingSession.h"

#include "Colors.h"
#include "Clock.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

using namespace windowtest;

class TestWindowClose : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(windowtest::ProgramFolder().copied); }

    void closeAnsweredNoKeepsEverything()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        p.prompts.yesNoAnswers.push_back(false);
        QVERIFY(!w->close());
        flushDeletes();
        QCOMPARE(channelWindow(1), w);
        QCOMPARE(w->kind(), int(WindowKind::dataRecord));
        QVERIFY(p.main->isChannelInUse(1));
    }

    void closeAllAsksOnce()
    {
        Program p;
        for (int kind : {0, 1, 2, 3, 4})
            openKind(*p.main, kind);
        // The view window's open asked for a file (cancelled).
        p.prompts.clear();
        p.prompts.yesNoAnswers.push_back(true);
        QVERIFY(p.main->close());
        flushDeletes();
        QCOMPARE(int(p.prompts.asked.size()), 1);
        QCOMPARE(p.prompts.asked[0].text, p.text(123));
        for (int n = 1; n <= 10; ++n)
            QVERIFY(!p.main->isChannelInUse(n));
        QCOMPARE(p.main->mdiChildCount(), 0);
    }

    void closeAllAnsweredNo()
    {
        Program p;
        p.main->actDataRecordExecute();
        p.main->actServiceRecordExecute();
        p.prompts.yesNoAnswers.push_back(false);
        QVERIFY(!p.main->close());
        QVERIFY(channelWindow(1) && channelWindow(2));
    }

    // A close that arrives while a handler of the window runs (a modal box, a nested loop) waits
    // until the handler has returned; the window is never freed under it.
    void closeDuringHandlerIsDeferred_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("user close") << false;
        QTest::newRow("close-all") << true;
    }

    void closeDuringHandlerIsDeferred()
    {
        QFETCH(bool, forced);
        Program p;
        p.main->actDataRecordExecute();
        QPointer<TmdiSubWindow> w = channelWindow(1);
        {
            const TmdiSubWindow::HandlerScope handler(w);
            p.prompts.yesNoAnswers.push_back(true);
            if (forced)
                w->closeWithoutQuestion();
            else
                w->close();
            flushDeletes();
            QVERIFY(!w.isNull());
            QVERIFY(w->isClosePending());
            QVERIFY(p.main->isChannelInUse(1));
            QVERIFY(p.prompts.asked.empty());
            // A second request while still busy changes nothing.
            w->close();
            flushDeletes();
            QVERIFY(!w.isNull());
        }
        QVERIFY(!w.isNull());
        QTRY_VERIFY(w.isNull());
        QVERIFY(!p.main->isChannelInUse(1));
        QCOMPARE(int(p.prompts.asked.size()), forced ? 0 : 1);
    }

    // The program's close while a channel window is busy: the window closes after its handler, then
    // the program without asking again.
    void closeAllWhileBusy()
    {
        Program p;
        p.main->actDataRecordExecute();
        p.main->actDataRecordExecute();
        QPointer<TmdiSubWindow> busy = channelWindow(2);
        {
            const TmdiSubWindow::HandlerScope handler(busy);
            p.prompts.yesNoAnswers.push_back(true);
            QVERIFY(!p.main->close());
            flushDeletes();
            QVERIFY(!channelWindow(1));
            QVERIFY(!busy.isNull());
            QVERIFY(p.main->isVisible());
        }
        QTRY_VERIFY(busy.isNull());
        QTRY_VERIFY(!p.main->isVisible());
        QCOMPARE(int(p.prompts.asked.size()), 1);
    }

    // The main window going away with windows still open: frames and record-file objects are
    // released before the libraries are unloaded (AddressSanitizer reports any use after).
    void releaseOrderOnMainWindowEnd()
    {
        Program p;
        for (int kind : {0, 1, 2, 3, 4})
            openKind(*p.main, kind);
        QPointer<TmdiSubWindow> view = channelWindow(2);
        QVERIFY(view->dataProcess());
        const QList<QWidget*> frameList = view->tabPage(TmdiSubWindow::Tab::scope)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(frameList.size(), 1);
        QPointer<QWidget> frame = frameList.front();
        // One of them already closed, its deletion still pending.
        p.prompts.yesNoAnswers.push_back(true);
        QVERIFY(channelWindow(3)->close());
        p.main.reset();
        QVERIFY(view.isNull());
        QVERIFY(frame.isNull());
        QVERIFY(!chartViewLibrary && !recordFileLibrary);
    }

    void slotEntryClearedWhenWindowGoes()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        delete w;  // even without its close
        QVERIFY(channelWindows[0].isNull());
        // The slot is still marked used (the close never ran) but reads as no window.
        QVERIFY(p.main->isChannelInUse(1));
        QVERIFY(!channelWindow(1));
        p.main->updateControls();
        p.main->showChannel(1);
        p.main->setChannelInUse(1, false);
    }

    // The editor asks for each unsaved program, slot by slot, with that program selected.
    void editorCloseAsksPerUnsavedProgram()
    {
        Program p;
        p.main->actSegmoraExecute();
        TmdiSubWindow* w = channelWindow(1);
        QStringList saved;
        w->editorPage().setActProgSaveExecute(
            [w, &saved] { saved << w->editorPage().treeTProgram()->currentItem()->text(0); });
        QList<QTreeWidgetItem*> items;
        for (int slot : {2, 5}) {
            auto* item = new QTreeWidgetItem(w->editorPage().treeTProgram(), {QStringLiteral("P%1").arg(slot)});
            w->editorPage().programmer()->addProgram(slot, item, item->text(0));
            items << item;
        }
        auto* savedItem = new QTreeWidgetItem(w->editorPage().treeTProgram(), {QStringLiteral("P7")});
        w->editorPage().programmer()->addProgram(7, savedItem, QStringLiteral("P7"));
        w->editorPage().programmer()->markProgramSaved(7);
        p.prompts.yesNoAnswers = {true, true, false};
        QVERIFY(w->close());
        flushDeletes();
        QCOMPARE(int(p.prompts.asked.size()), 3);
        QCOMPARE(p.prompts.asked[1].text, p.text(261));
        QCOMPARE(p.prompts.asked[2].text, p.text(261));
        QCOMPARE(saved, QStringList{QStringLiteral("P2")});
        QVERIFY(!p.main->isEditorWindowOpen());
        QCOMPARE(channelPanel(*p.main, 1)->Tag, 0);
        QVERIFY(!channelWindow(1));
    }

    // A connected acquisition window stops its timers and clears an armed calendar start; a
    // programmer frees its programs in every state.
    void acquisitionCloseByState()
    {
        Program p;
        p.main->actProgrammerExecute();
        TmdiSubWindow* w = channelWindow(1);
        w->recording().setConnected(true);
        // Armed as the main window hands a calendar start over, without recording.
        w->applyCalendarStart(true, platform::clockNow() + 3600.0, "P.xml", false);
        QVERIFY(w->isCalendarStartArmed());
        QVERIFY(!w->channelRecording().programs().calendarStart().recording);
        w->channelRecording().startTicks();
        auto* item = new QTreeWidgetItem(w->editorPage().treeTProgram(), {QStringLiteral("P")});
        w->editorPage().programmer()->addProgram(0, item, QStringLiteral("P"));
        w->closeSession();
        QVERIFY(!w->channelRecording().isTicking());
        QVERIFY(!w->isCalendarStartArmed());
        QCOMPARE(w->channelRecording().programs().calendarStart().file, QByteArray("none"));
        QVERIFY(w->channelRecording().programs().calendarStart().recording);
        QVERIFY(!w->editorPage().programmer()->programHead(0));
        QVERIFY(!p.main->isChannelInUse(1));
        QCOMPARE(channelPanel(*p.main, 1)->Tag, 1);
        w->recording().setConnected(false);
    }
};

QTEST_MAIN(TestWindowClose)
#include "tst_window_close.moc"
