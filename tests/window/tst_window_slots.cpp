// Channel windows in the main window's ten slots: every kind opened and closed, slot reuse, the limits,
// close-all, missing libraries, deferred closes and the release order before the libraries go.
#include "IdentifiedDevice.h"
#include "WindowTestSupport.h"

#include "Classcommandinterpreter.h"
#include "ProgramLibraries.h"
#include "Classprogrammer.h"
#include "TmdiSubWindow.h"
#include "RecordingSession.h"

#include "Colors.h"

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

// Each test builds its own Program and counts on starting with no channel window open, which is
// why so many checks begin at slot 1. Windows are opened and closed through the main window's own
// actions, and the outcome is read back from the slot table, the channel panel, the tabs and the
// recorded prompts.
class TestWindowSlots : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and again before every data row. When the check fails, Qt
    // Test skips the function itself, so no Program is started without the copied program folder.
    void init() { QVERIFY(windowtest::ProgramFolder().copied); }

    // One row for each window kind. shownTabs lists the object names of the tabs that must show,
    // and a tab left out of it must be hidden. The caption number of the program editor row is
    // carried but not compared, because that kind's caption is a fixed text.
    void openEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("captionText");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("shownTabs");
        QTest::addColumn<bool>("chart");
        QTest::addColumn<bool>("records");
        QTest::addColumn<bool>("coding");
        // The three recording kinds start with the connection tab alone, although they already own
        // a chart: their scope and options tabs stay hidden at first.
        const QStringList base{"tabDataConnection"};
        QTest::newRow("data record") << int(WindowKind::dataRecord) << 135 << "Record data" << base << true << true
                                     << false;
        QTest::newRow("service record") << int(WindowKind::serviceRecord) << 548 << "Record service data" << base
                                        << true << true << true;
        QTest::newRow("programmer") << int(WindowKind::programmer) << 203 << "Programmer" << base << true << true
                                    << false;
        QTest::newRow("file view") << int(WindowKind::fileView) << 136 << "View"
                                   << QStringList{"tabScope", "tabOptions"} << true << true << false;
        QTest::newRow("program editor") << int(WindowKind::programEditor) << 206 << "TPSegmora"
                                        << QStringList{"tabExplorer", "tabProgrammerGraph"} << false << false
                                        << false;
    }

    // Takes one window through its whole life in slot 1: opened, compared with its row, closed,
    // and the slot checked to be free again.
    void openEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(int, captionText);
        QFETCH(QString, panel);
        QFETCH(QStringList, shownTabs);
        QFETCH(bool, chart);
        QFETCH(bool, records);
        QFETCH(bool, coding);
        Program p;
        openKind(*p.main, kind);
        TmdiSubWindow* w = channelWindow(1);
        // Every later check dereferences w, so a window that was not made has to end the test
        // here.
        QVERIFY(w);
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->kind(), kind);
        QCOMPARE(w->tag(), 1);
        QVERIFY(p.main->isChannelInUse(1));
        // The service caption is not re-captioned by language; the others are.
        const QString caption = kind == WindowKind::programEditor ? QStringLiteral("TP Segmora / Channel ")
                                                                  : p.text(captionText);
        // The slot number is the last character of the title. The program editor in slot 1 reads
        // "TP Segmora / Channel 1".
        QCOMPARE(w->windowTitle(), caption + QLatin1Char('1'));
        QCOMPARE(channelPanel(*p.main, 1)->text(), panel);
        QCOMPARE(channelPanel(*p.main, 1)->Tag, 1);
        using Tab = TmdiSubWindow::Tab;
        // Compares all eight tabs in both directions, so a tab that shows without being listed
        // fails just like a missing one. For the file view, scope and options must give true and
        // the other six false.
        for (Tab tab : {Tab::dataConnection, Tab::scope, Tab::options, Tab::info, Tab::status, Tab::explorer,
                        Tab::programmerGraph, Tab::functions})
            QVERIFY2(tabShown(w, tab) == shownTabs.contains(w->tabPage(tab)->objectName()),
                     qPrintable(w->tabPage(tab)->objectName()));
        QCOMPARE(w->scope() != nullptr, chart);
        // Releasing frames goes with the chart: the kinds that own a scope can do it and the
        // program editor cannot.
        QCOMPARE(w->canReleaseFrames(), chart);
        QCOMPARE(bool(w->dataProcess()), records);
        QCOMPARE(w->canEncrypt(), coding);
        QCOMPARE(w->isProgrammer(), kind == WindowKind::programmer);
        QCOMPARE(w->isEditor(), kind == WindowKind::programEditor);
        QCOMPARE(w->isFileView(), kind == WindowKind::fileView);
        // The editor page holds a programmer for two kinds, the programmer and the program editor,
        // so its presence alone does not tell which of them a window is.
        QCOMPARE(bool(w->editorPage().programmer()),
                 kind == WindowKind::programmer || kind == WindowKind::programEditor);
        QCOMPARE(p.main->isEditorWindowOpen(), kind == WindowKind::programEditor);
        // The 20 control descriptions are there for every kind, including the editor that has no
        // chart.
        QCOMPARE(int(w->series().controlDescriptions().size()), 20);
        if (chart) {
            QCOMPARE(tabText(w, TmdiSubWindow::Tab::scope), QStringLiteral("Graph"));
            QCOMPARE(tabText(w, TmdiSubWindow::Tab::options), QStringLiteral("Graph options"));
        }
        // The first record rate on offer depends on the kind: 3 for a programmer, 1 for all the
        // others.
        if (kind == WindowKind::programmer)
            QCOMPARE(connectionTab(w).recordRateList->itemText(0), QStringLiteral("3"));
        else
            QCOMPARE(connectionTab(w).recordRateList->itemText(0), QStringLiteral("1"));
        // The editor works without a device: creating a program is enabled at once, while the
        // start/stop action is not shown and the graph stays hidden inside its titled group.
        if (kind == WindowKind::programEditor) {
            QCOMPARE(part<QGroupBox>(*w, "grpProgrammerGraph")->title(), p.text(263));
            QVERIFY(part<QWidget>(*w, "graProgrammerGraph")->isHidden());
            QCOMPARE(tabText(w, TmdiSubWindow::Tab::explorer), p.text(207));
            QVERIFY(part<QAction>(*w, "actProgCreate")->isEnabled());
            QVERIFY(!w->programmerPage().actProgStartStop()->isVisible());
        }
        // The reverse of the editor: a program can be started but not saved from here, and the
        // choice to record by segment appears for this kind.
        if (kind == WindowKind::programmer) {
            QVERIFY(!part<QAction>(*w, "actProgSave")->isVisible());
            QVERIFY(w->programmerPage().actProgStartStop()->isEnabled());
            QVERIFY(connectionTab(w).recordSegment->isVisibleTo(w));
        }
        if (kind == WindowKind::dataRecord || kind == WindowKind::serviceRecord) {
            QVERIFY(!connectionTab(w).recordSegment->isVisibleTo(w));
            QVERIFY(connectionTab(w).startRecord->isEnabled());
            QCOMPARE(w->series().maps().units.size(), size_t(20));
        }
        // A file view knows 23 units, three more than the 20 of the two record kinds above.
        if (kind == WindowKind::fileView)
            QCOMPARE(w->series().maps().units.size(), size_t(23));

        // Closing asks for this window's own channel and frees the slot.
        QPointer<TmdiSubWindow> guard(w);
        closeSlot(p, 1);
        QVERIFY(guard.isNull());
        // The closing question has to be the last prompt asked. It carries the slot number, so a
        // question about another channel would fail here.
        QCOMPARE(p.prompts.asked.back().text, QStringLiteral("Really close data channel 1?"));
        QVERIFY(!p.main->isChannelInUse(1));
        QVERIFY(!channelWindow(1));
        // The slot table counts from zero while channels count from one: channel 1 lives at index
        // 0.
        QVERIFY(channelWindows[0].isNull());
        QVERIFY(!p.main->isEditorWindowOpen());
        // The panel's Tag goes back to 0 only after a program editor; the other kinds leave it at
        // 1. The grey colour below is the same for all.
        QCOMPARE(channelPanel(*p.main, 1)->Tag, kind == WindowKind::programEditor ? 0 : 1);
        QCOMPARE(panelColour(*p.main, 1), 0xC0C0C0u);
    }

    void slotOrders_data()
    {
        // Each row is an order of the slots 1 to 5 in which every slot occurs exactly once, so all
        // windows are closed by the end.
        QTest::addColumn<QList<int>>("closeOrder");
        QTest::newRow("ascending") << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("descending") << QList<int>{5, 4, 3, 2, 1};
        QTest::newRow("middle first") << QList<int>{3, 1, 5, 2, 4};
        QTest::newRow("even first") << QList<int>{2, 4, 1, 3, 5};
    }

    // All five kinds in slots 1 to 5; closed in the given order, the next open takes the lowest free
    // slot each time, whatever kind it is.
    void slotOrders()
    {
        QFETCH(QList<int>, closeOrder);
        Program p;
        // The order of this list is the expected slot order: the kind at index 0 must land in slot
        // 1, the one at index 4 in slot 5.
        const QList<int> kinds{WindowKind::dataRecord, WindowKind::fileView, WindowKind::programmer,
                               WindowKind::programEditor, WindowKind::serviceRecord};
        for (int k : kinds)
            openKind(*p.main, k);
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(channelWindow(n)->kind(), kinds[n - 1]);
        QVERIFY(p.prompts.messages().isEmpty());

        QList<int> closedSoFar;
        for (int n : closeOrder) {
            closeSlot(p, n);
            closedSoFar << n;
            QVERIFY(!channelWindow(n));
            // All five slots are looked at after each close, so a close that hits or moves a
            // neighbour is noticed at once. In the row "middle first", closing 3 must leave 1, 2,
            // 4 and 5; closing 1 next must leave 2, 4 and 5.
            for (int m = 1; m <= 5; ++m)
                QCOMPARE(channelWindow(m) != nullptr, !closedSoFar.contains(m));
        }
        QCOMPARE(windowtest::openWindowCount(*p.main), 0);
        // Reuse: the lowest free slot again, of any kind.
        p.main->actProgrammerExecute();
        QCOMPARE(channelWindow(1)->kind(), int(WindowKind::programmer));
        // Slot 2 held a file view before and now takes the editor. That an editor opens at all
        // also shows that closing the first one lifted the limit of one editor.
        p.main->actSegmoraExecute();
        QCOMPARE(channelWindow(2)->kind(), int(WindowKind::programEditor));
    }

    // Three records fill slots 1 to 3 and the second is closed. The view opened next must go into
    // the gap at 2 and not into slot 4, and caption and panel must follow the new kind.
    void reuseOfAMiddleSlot()
    {
        Program p;
        for (int i = 0; i < 3; ++i)
            p.main->actDataRecordExecute();
        closeSlot(p, 2);
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        QCOMPARE(channelWindow(2)->kind(), int(WindowKind::fileView));
        QCOMPARE(channelWindow(2)->windowTitle(), p.text(136) + QLatin1Char('2'));
        QCOMPARE(channelPanel(*p.main, 2)->text(), QStringLiteral("View"));
    }

    // A view window is made in steps with the events served in between. A second view opened by an
    // event meanwhile takes a slot of its own; no event ever reaches or sees a window half made.
    void viewMadeWhileEventsServed_data()
    {
        // The column at says on which firing of the probe timer the disturbance happens. Five
        // positions with two disturbances each give ten rows.
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("closeProgram");
        for (int at = 1; at <= 5; ++at) {
            QTest::newRow(qPrintable(QStringLiteral("second view at event %1").arg(at))) << at << false;
            QTest::newRow(qPrintable(QStringLiteral("program closed at event %1").arg(at))) << at << true;
        }
    }

    // A timer fires while openViewWindow serves events. On each firing it looks for unfinished
    // windows, and on the chosen one it opens a second view or closes the program. The state is
    // judged only after the outer call has returned and pending deletions are done.
    void viewMadeWhileEventsServed()
    {
        QFETCH(int, at);
        QFETCH(bool, closeProgram);
        Program p;
        // The measure of a finished view: it has its kind, its chart and a slot number. A window
        // seen with one of these missing counts as half made.
        const auto whole = [](const TmdiSubWindow* w) { return w->isFileView() && w->scope() && w->tag() >= 1; };
        int served = 0;
        bool halfMadeSeen = false;
        bool acted = false;
        QPointer<TmdiSubWindow> second;
        QTimer probe;
        // With interval zero the timer fires each time the event loop is served, so the count
        // follows the steps in which the window is made.
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            ++served;
            for (int n = 1; n <= TfrmMainWindow::channelCount; ++n)
                if (const TmdiSubWindow* w = channelWindow(n); w && !whole(w))
                    halfMadeSeen = true;
            // The slot table cannot show a window that is already visible but has no slot yet, so
            // all widgets of the application are searched as well.
            for (QWidget* widget : QApplication::allWidgets())
                if (const auto* w = qobject_cast<TmdiSubWindow*>(widget); w && w->isVisible() && !whole(w))
                    halfMadeSeen = true;
            if (served != at)
                return;
            // Stopped before acting, because opening the second view serves events too. The action
            // is thus done once, and the inner call runs without the probe.
            probe.stop();
            acted = true;
            if (closeProgram)
                p.main->close();
            else
                second = p.main->openViewWindow();
        });
        // Has to start before the call below, and is stopped right after it, so each firing
        // counted falls inside the making of the first view.
        probe.start();
        // Guarded because closing the program during the call may delete the window before the
        // test looks at it.
        QPointer<TmdiSubWindow> first = p.main->openViewWindow();
        probe.stop();
        // Without this a row would pass unnoticed if fewer events were served than its number asks
        // for and nothing had been disturbed.
        QVERIFY(acted);
        QVERIFY(!halfMadeSeen);
        // Deletions that were only scheduled are carried out now; otherwise closed windows would
        // still be counted in made.
        flushDeletes();
        QVERIFY(!part<QWidget>(*p.main, "pnlBigPanel")->isVisible());
        int made = 0;
        // Counts every channel window in the application, not just those in the main window, so
        // one left behind without a parent is found too.
        for (QWidget* widget : QApplication::allWidgets())
            if (qobject_cast<TmdiSubWindow*>(widget))
                ++made;
        if (closeProgram) {
            // Closed before the window took its slot, the program asks nothing and no window is made
            // into it; closed later, the window goes with the program or, kept, stays whole.
            if (at <= 3)
                QVERIFY(p.main->isHidden());
            if (p.main->isHidden()) {
                QVERIFY(!first);
                QCOMPARE(made, 0);
                QVERIFY(!p.main->isChannelInUse(1));
            } else {
                QVERIFY(first);
                QVERIFY(whole(first));
                QCOMPARE(made, 1);
            }
            QCOMPARE(p.prompts.messages(), QStringList());
            return;
        }
        QVERIFY(first);
        QVERIFY(second);
        QCOMPARE(made, 2);
        QCOMPARE(p.main->mdiChildCount(), 2);
        // Which view gets the lower number is left open; what matters is that they do not share a
        // slot. The loop below then checks each one against its own number.
        QVERIFY(first->tag() != second->tag());
        for (TmdiSubWindow* w : {first.data(), second.data()}) {
            QVERIFY(whole(w));
            QCOMPARE(channelWindow(w->tag()), w);
            QCOMPARE(w->windowTitle(), p.text(136) + QString::number(w->tag()));
            QCOMPARE(channelPanel(*p.main, w->tag())->text(), QStringLiteral("View"));
            QCOMPARE(channelPanel(*p.main, w->tag())->Tag, 1);
            QVERIFY(tabShown(w, TmdiSubWindow::Tab::scope));
            QVERIFY(!tabShown(w, TmdiSubWindow::Tab::dataConnection));
        }
        QCOMPARE(p.prompts.messages(), QStringList());
    }

    // Fills all ten slots and then asks for more, first with every slot taken and later with one
    // window closed but not yet deleted.
    void eleventhWindowRefused()
    {
        Program p;
        for (int i = 0; i < 10; ++i)
            p.main->actDataRecordExecute();
        QCOMPARE(p.main->mdiChildCount(), 10);
        // At the limit the ways to add a window are taken away: the add panel is hidden and the
        // actions are disabled.
        QVERIFY(part<TChannelPanel>(*p.main, "pnlChannelAdd")->isHidden());
        QVERIFY(!part<QAction>(*p.main, "actDataRecord")->isEnabled());
        QVERIFY(!part<QAction>(*p.main, "actSegmora")->isEnabled());
        // One more request for each of the five kinds. All must be turned down silently: the count
        // stays at ten and no message appears.
        for (int kind : {0, 1, 2, 3, 4})
            openKind(*p.main, kind);
        QCOMPARE(p.main->mdiChildCount(), 10);
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(!p.main->isEditorWindowOpen());
        // A closed window still counts while its deletion is pending; after it, slot 4 is free again.
        TmdiSubWindow* fourth = channelWindow(4);
        // The answer must be queued before close(), which asks its question during the call.
        p.prompts.yesNoAnswers.push_back(true);
        QVERIFY(fourth->close());
        // Refused, since ten windows still exist at this moment. After flushDeletes nine are left,
        // and the same action succeeds and lands in slot 4.
        p.main->actDataRecordExecute();
        QVERIFY(!channelWindow(4));
        flushDeletes();
        p.main->actDataRecordExecute();
        QVERIFY(channelWindow(4));
    }

    // Only one program editor may be open at a time. Unlike the limit of ten, this refusal is told
    // to the user, with exactly one message, and no second slot is taken.
    void secondEditorRefused()
    {
        Program p;
        p.main->actSegmoraExecute();
        p.main->actSegmoraExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(490)});
        QCOMPARE(p.prompts.asked.back().caption, p.text(200));
        QCOMPARE(p.main->mdiChildCount(), 1);
        QVERIFY(!channelWindow(2));
        // Once the editor is closed another may open.
        closeSlot(p, 1);
        p.main->actSegmoraExecute();
        QCOMPARE(channelWindow(1)->kind(), int(WindowKind::programEditor));
    }

    // Each row leaves out one library and names what the window must do without. libQuellmira.so
    // takes the chart, libTessaprun.so the data process and libMorvadel.so the encryption; without
    // libFernolith.so the window keeps both chart and data process. windowMessages holds what
    // opening the window reports, apart from the message at program start.
    void missingLibrary_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("windowMessages");
        QTest::addColumn<bool>("chart");
        QTest::addColumn<bool>("records");
        QTest::newRow("chart view, record") << "libQuellmira.so" << int(WindowKind::dataRecord)
                                            << QStringList{"'ScopeObject' could not be loaded!"} << false << true;
        QTest::newRow("chart view, view") << "libQuellmira.so" << int(WindowKind::fileView)
                                          << QStringList{"'ScopeObject' could not be loaded!"} << false << true;
        QTest::newRow("chart view, programmer") << "libQuellmira.so" << int(WindowKind::programmer)
                                                << QStringList{"'ScopeObject' could not be loaded!"} << false << true;
        QTest::newRow("record files, record") << "libTessaprun.so" << int(WindowKind::dataRecord)
                                              << QStringList{"'DataObject' can not be loaded!"} << true << false;
        QTest::newRow("record files, view") << "libTessaprun.so" << int(WindowKind::fileView)
                                            << QStringList{"'DataObject' can not be loaded!"} << true << false;
        QTest::newRow("record files, service") << "libTessaprun.so" << int(WindowKind::serviceRecord)
                                               << QStringList{"'DataObject' can not be loaded!"} << true << false;
        QTest::newRow("coding, service") << "libMorvadel.so" << int(WindowKind::serviceRecord) << QStringList{}
                                         << true << true;
        QTest::newRow("links, record") << "libFernolith.so" << int(WindowKind::dataRecord) << QStringList{} << true
                                       << true;
        // The editor uses neither chart nor data process, so a missing chart library must not
        // produce a message when it opens. Both flags are false because of the kind, not because
        // of the library.
        QTest::newRow("chart view, editor binds nothing") << "libQuellmira.so" << int(WindowKind::programEditor)
                                                          << QStringList{} << false << false;
    }

    // A missing library must cost the window only the matching feature: it still opens, keeps its
    // kind and can be closed.
    void missingLibrary()
    {
        QFETCH(QString, missing);
        QFETCH(int, kind);
        QFETCH(QStringList, windowMessages);
        QFETCH(bool, chart);
        QFETCH(bool, records);
        QStringList libraries = windowtest::allLibraries;
        // Works on a copy of the full list, and before Program is built, because the libraries are
        // loaded at its start.
        libraries.removeAll(missing);
        Program p(libraries);
        // The start message names the library file, such as 'libQuellmira.so', while the message
        // from the window names the object it could not get, such as 'ScopeObject'.
        QCOMPARE(p.startMessages, QStringList{QStringLiteral("'%1' could not be loaded!").arg(missing)});
        openKind(*p.main, kind);
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        QCOMPARE(p.prompts.messages(), windowMessages);
        // The list of prompts can hold questions as well; the caption "Error" is required of the
        // messages only.
        for (const auto& a : p.prompts.asked)
            if (a.kind == QLatin1String("message"))
                QCOMPARE(a.caption, QStringLiteral("Error"));
        QCOMPARE(w->scope() != nullptr, chart);
        QCOMPARE(bool(w->dataProcess()), records);
        // Encryption needs both the service kind and its library. A service record without
        // libTessaprun.so has no data process but can still encrypt; one without libMorvadel.so
        // cannot.
        QCOMPARE(w->canEncrypt(), kind == WindowKind::serviceRecord && missing != QLatin1String("libMorvadel.so"));
        QCOMPARE(w->kind(), kind);
        // Without chart view the chart commands do nothing.
        w->totalFocus();
        w->alignSeriesLeft();
        w->alignSeriesRight();
        w->showAllSeries(true);
        w->previewChart();
        w->exportChart();
        w->tabOptionsShow();
        w->addChartTitle("Device 1");
        w->cleanChart();
        QVERIFY(w->series().rows().empty());
        // No device value has been added yet, so the setpoint must be absent rather than zero.
        QVERIFY(!w->getSetpointValue());
        closeSlot(p, 1);
        QVERIFY(!channelWindow(1));
    }

    // The list of running channels skips a window without chart view.
    void activeConnectionsWithoutChart()
    {
        QStringList libraries = windowtest::allLibraries;
        libraries.removeAll(QStringLiteral("libQuellmira.so"));
        Program p(libraries);
        p.main->actDataRecordExecute();
        p.main->actDataRecordExecute();
        channelWindow(1)->recording().setConnected(true);
        // The list of running channels is filled when the connection tab is shown, so the
        // connected state has to be set before this call.
        channelWindow(2)->tabDataConnectionShow();
        QCOMPARE(connectionTab(channelWindow(2)).memConnections->toPlainText(), QString());
        channelWindow(1)->recording().setConnected(false);
    }

    // The counterpart with a chart: the running channel is listed under its chart title. Channel
    // 2, which asks, is not connected and so does not appear itself.
    void activeConnectionsListed()
    {
        Program p;
        p.main->actDataRecordExecute();
        p.main->actDataRecordExecute();
        TmdiSubWindow* first = channelWindow(1);
        first->addChartTitle("Thermostat A");
        first->recording().setConnected(true);
        channelWindow(2)->tabDataConnectionShow();
        QCOMPARE(connectionTab(channelWindow(2)).memConnections->toPlainText(), QStringLiteral("Thermostat A"));
        first->recording().setConnected(false);
    }

    void panelColoursByKind()
    {
        // The programmer's run against a device of the test's own, its program in a tree of its own.
        QTreeWidget runTree;
        QTreeWidget* runTreeRef = &runTree;
        IdentifiedDeviceHost device(runTreeRef);
        Program p;
        p.main->actDataRecordExecute();
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        p.main->actProgrammerExecute();
        // The colour depends on the kind and on whether the channel is the one shown. Channel 1
        // goes from 0xFFCE31 to 0x87584A when channel 2 is shown, and channel 2 from 0x008000 to
        // 0x00FF00.
        p.main->showChannel(1);
        QCOMPARE(panelColour(*p.main, 1), 0xFFCE31u);
        QCOMPARE(panelColour(*p.main, 2), 0x008000u);
        QCOMPARE(panelColour(*p.main, 3), 0x2994B5u);
        p.main->showChannel(2);
        QCOMPARE(panelColour(*p.main, 1), 0x87584Au);
        QCOMPARE(panelColour(*p.main, 2), 0x00FF00u);
        // File view without a file: no append, save or export; chart commands on.
        QVERIFY(!part<QAction>(*p.main, "actFileAppend")->isEnabled());
        QVERIFY(!part<QAction>(*p.main, "actFileSave")->isEnabled());
        QVERIFY(part<QAction>(*p.main, "mnuTotalFocus")->isEnabled());
        QVERIFY(!part<QAction>(*p.main, "actTempStart")->isEnabled());
        p.main->showChannel(3);
        // A programmer before its acquisition: program buttons off, open on.
        QVERIFY(part<QAction>(*p.main, "actFileOpen")->isEnabled());
        QVERIFY(!part<QToolButton>(*p.main, "cmdTPStartStop")->isEnabled());
        QVERIFY(!part<QAction>(*p.main, "mnuTotalFocus")->isEnabled());
        // Acquiring: the device controls and the program start.
        connectionTab(channelWindow(3)).startRecord->setEnabled(false);
        p.main->updateControls();
        QVERIFY(part<QAction>(*p.main, "actTempStart")->isEnabled());
        QVERIFY(part<QToolButton>(*p.main, "cmdTPStartStop")->isEnabled());
        // The Tag of the start/stop button tells what a click would do: 1 while the program can be
        // started, 0 further down once it is running.
        QCOMPARE(part<QToolButton>(*p.main, "cmdTPStartStop")->property("Tag").toInt(), 1);
        QVERIFY(part<QAction>(*p.main, "actFileSave")->isEnabled());
        ProgramRunControl& run = runAgainst(channelWindow(3), device);
        // The program must be selected before startProgram. It comes from the test's own tree, the
        // same one the device was given.
        selectOneSegmentProgram(*channelWindow(3)->channelRecording().programs().store(), runTree);
        QVERIFY(run.startProgram());
        QVERIFY(channelWindow(3)->isProgramRunning());
        p.main->updateControls();
        QVERIFY(!part<QAction>(*p.main, "actTempStart")->isEnabled());
        QCOMPARE(part<QToolButton>(*p.main, "cmdTPStartStop")->property("Tag").toInt(), 0);
        QVERIFY(part<QToolButton>(*p.main, "cmdHoldSegment")->isEnabled());
        // Ends the run while the window, the device and the tree all still exist.
        run.stopProgram(true);
    }

    // Two kinds are open when the language changes: the programmer's title is translated, while
    // the service title stays as it was made. The panels and tab texts change for both kinds of
    // caption.
    void languageSwitchRecaptions()
    {
        Program p;
        p.main->actProgrammerExecute();
        p.main->actServiceRecordExecute();
        p.main->mnuGermanClick();
        p.main->applyLanguageToChannels();
        QCOMPARE(channelWindow(1)->windowTitle(),
                 CLanguage::getTextForLanguage(CLanguage::German, 203) + QLatin1Char('1'));
        QCOMPARE(channelPanel(*p.main, 1)->text(), QStringLiteral("Programmgeber"));
        // The service caption begins with none of the kinds' words: it keeps its language.
        QCOMPARE(channelWindow(2)->windowTitle(), p.text(548) + QLatin1Char('2'));
        QCOMPARE(channelPanel(*p.main, 2)->text(), QStringLiteral("Servicedatenaufzeichnung"));
        QCOMPARE(tabText(channelWindow(1), TmdiSubWindow::Tab::dataConnection), QStringLiteral("Verbindung"));
        QCOMPARE(channelWindow(1)->series().controlDescriptions().count(QStringLiteral("TProzess")), size_t(1));
        p.main->mnuEnglishClick();
    }

    // Device values through the window, and the standard list built with units keyed by tag.
    void valuesThroughTheWindow()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        // Two optional value rows are switched on before the list is built, which then has five
        // entries. Their units are looked up by tag, 3 and 4, not by position in the list.
        w->enableValueRows(QStringLiteral("G"));
        w->enableValueRows(QStringLiteral("P"));
        w->buildStandardSeriesList();
        QCOMPARE(int(w->series().list().size()), 5);
        QCOMPARE(w->series().maps().units.at(3), QStringLiteral("U/min"));
        QCOMPARE(w->series().maps().units.at(4), QStringLiteral("mbar"));

        p.main->actDataRecordExecute();
        TmdiSubWindow* x = channelWindow(2);
        VariableDescription v;
        v.variable = 100;
        // The literal is split because a hex escape takes in every hex digit that follows: written
        // in one piece, the C would become part of the second escape.
        v.unit = QString::fromUtf8("\xC2\xB0" "C");
        v.name = QStringLiteral("SP");
        x->addDeviceValue(v, false);
        // The same description is used again with a new number and name; the unit set above
        // carries over to the second value.
        v.variable = 3;
        v.name = QStringLiteral("TE");
        x->addDeviceValue(v, false);
        QVERIFY(x->series().isExtended());
        // Indexes follow the order of adding: SP came first and gets 0, TE second and gets 1. The
        // colour below is found by the variable number 100 instead.
        QCOMPARE(x->series().indexes().setpoint, std::optional<int>(0));
        QCOMPARE(x->series().indexes().processTemp, std::optional<int>(1));
        QCOMPARE(x->series().maps().colors.at(100), QStringLiteral("0x800000"));
        // Before the chart has its series, either no setpoint or a plain zero is accepted.
        QVERIFY(!x->getSetpointValue() || *x->getSetpointValue() == 0.0);
        // With the chart's series in place the setpoint is the chart's last value of that series.
        x->scope()->setupDataRecord();
        x->scope()->setupSeries(x->series().listForChart());
        datarecord row;
        // Values stand in series order, so the setpoint at index 0 receives 21.5 and the process
        // temperature at index 1 receives 20.25. Reading back 20.25 would mean the two were
        // swapped.
        row.values = {21.5, 20.25};
        row.time = 46000.5;
        x->scope()->updateChart(&row);
        const std::optional<double> setpoint = x->getSetpointValue();
        QVERIFY(setpoint);
        // qFuzzyCompare is relative and unfit for comparing with zero, which is no concern at
        // 21.5. On failure the value read is printed.
        QVERIFY2(qFuzzyCompare(*setpoint, 21.5), qPrintable(QString::number(*setpoint)));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::newRow("record") << int(WindowKind::dataRecord) << "window_record.png";
        QTest::newRow("service") << int(WindowKind::serviceRecord) << "window_service.png";
        QTest::newRow("programmer") << int(WindowKind::programmer) << "window_programmer.png";
        QTest::newRow("view") << int(WindowKind::fileView) << "window_view.png";
        QTest::newRow("editor") << int(WindowKind::programEditor) << "window_editor.png";
    }

    // Saves one picture of the main window for each kind. Only the saving is checked; the picture
    // is not compared with anything.
    void screenshots()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        Program p;
        openKind(*p.main, kind);
        // Lets the event loop run for 50 ms, so that pending layout and paint events are handled
        // before the grab.
        QTest::qWait(50);
        // mkpath also succeeds when the folder already exists, so repeated runs overwrite their
        // pictures.
        QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
        QVERIFY(p.main->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + file));
    }
};

QTEST_MAIN(TestWindowSlots)
#include "tst_window_slots.moc"
