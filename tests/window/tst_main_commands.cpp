// The main window's commands by the kind of the active channel window: what each enables and what
// it does, the channel label, the mark toggles, and printing of protocol and memo to PDF.
#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include "ProtocolPrinting.h"

#include <QAction>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTreeWidget>

using namespace windowtest;

// The channelLabel rows carry a std::optional<QString> column, and a QTest column holds its values
// as QVariant, which needs the type declared as a metatype. The optional keeps an empty answer
// apart from a cancelled dialog.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Counts the page objects in the raw bytes of a PDF instead of parsing it, so it relies on those
// objects standing uncompressed in the file. A file that cannot be opened gives -1, which matches
// no expected page count and also fails a "at least 2" check.
int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 turns each byte into one character, so the binary streams in the PDF cannot upset
    // the decoding.
    const QString text = QString::fromLatin1(f.readAll());
    // The lookahead keeps the page tree node out of the count: "/Type /Page" followed by a line
    // break counts, "/Type /Pages" does not.
    return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

// numbered("info", 3) gives "info 1", "info 2", "info 3". A count of 0 gives an empty list, which
// joins to an empty text, and the rows for empty memos build on that.
QStringList numbered(const QString& stem, int count)
{
    QStringList l;
    for (int i = 1; i <= count; ++i)
        l << stem + QLatin1Char(' ') + QString::number(i);
    return l;
}

} // namespace

// The tests that need the program build one of their own, so channel slots begin at 1 again and no
// prompt, printer or language carries over from one test to the next. What they share is the
// temporary folder and the TMPDIR setting.
class TestMainCommands : public QObject {
    Q_OBJECT
private slots:
    // Runs before the first Program is built. On Unix Qt takes its temporary folder from TMPDIR,
    // so the variable must be set by then for temporary files to land in this test's own folder.
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }

    // Ten channel windows tiled, either way, leave the main window's size as it was: no window asks
    // for more room than its share of the area.
    void tilingTenWindowsKeepsTheMainWindowSize()
    {
        Program p;
        for (int i = 0; i < 10; ++i)
            openKind(*p.main, WindowKind::dataRecord);
        QCOMPARE(part<QMdiArea>(*p.main, "mdiArea")->subWindowList().size(), 10);
        // Layout work left over from opening the windows is served first, so that the size taken
        // next is a settled one and a later difference comes from the tiling.
        QCoreApplication::processEvents();
        const QSize before = p.main->size();
        part<QMdiArea>(*p.main, "mdiArea")->tileSubWindows();
        QCoreApplication::processEvents();
        QCOMPARE(p.main->size(), before);
        // A subwindow's geometry is in the coordinates of the area's viewport, so it is compared
        // with the viewport's rect(), which starts at 0,0, and not with its place in the main
        // window.
        const QRect area = part<QMdiArea>(*p.main, "mdiArea")->viewport()->rect();
        for (QMdiSubWindow* w : part<QMdiArea>(*p.main, "mdiArea")->subWindowList())
            QVERIFY2(area.contains(w->geometry()), qPrintable(w->windowTitle()));
        part<QAction>(*p.main, "actWindowVertical")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(p.main->size(), before);
        part<QAction>(*p.main, "actWindowHorizontal")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(p.main->size(), before);
    }

    // Without a channel window no command asks or shows anything.
    void commandsWithoutWindowDoNothing()
    {
        Program p;
        QVERIFY(!p.main->activeChannelWindow());
        // The test looks at the outcome and not at the enabled state: whether an action is
        // disabled or its handler returns early, no prompt, no printer and no window may come of
        // it.
        for (QAction* a : parts<QAction>(*p.main, {"actFileAppend", "actFileSave", "actFilePrint",
                                                   "actFileExport", "mnuTotalFocus", "mnuSeriesShowLeft",
                                                   "mnuSeriesShowRight", "actFuncShowAll", "actFuncHideAll",
                                                   "actFuncSegments", "actFuncErrors", "actFuncChannelCaption",
                                                   "mnuPrintProtocol", "mnuPrintMemo"}))
            a->trigger();
        QCOMPARE(p.prompts.asked.size(), size_t(0));
        // Two of the triggered commands print. A printer here would mean that one of them had gone
        // ahead without a window to print from.
        QVERIFY(!p.main->printer());
        QCOMPARE(p.main->mdiChildCount(), 0);
    }

    // Enabled state of the file commands and the mark toggles, by the kind of the active window.
    void enablingByKind_data()
    {
        // The kind travels as int, a type QTest columns know already. The file view row stands for
        // a view that has no file yet, which is why append and save are off there while open and
        // the chart commands are on.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("chart");
        QTest::newRow("data record") << int(WindowKind::dataRecord) << false << false << false << false;
        QTest::newRow("file view") << int(WindowKind::fileView) << true << false << false << true;
        QTest::newRow("programmer") << int(WindowKind::programmer) << true << false << false << false;
        QTest::newRow("program editor") << int(WindowKind::programEditor) << true << false << false << false;
        QTest::newRow("service record") << int(WindowKind::serviceRecord) << false << false << false << false;
    }
    void enablingByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, open);
        QFETCH(bool, append);
        QFETCH(bool, save);
        QFETCH(bool, chart);
        Program p;
        openKind(*p.main, kind);
        p.prompts.clear();
        QVERIFY(p.main->activeChannelWindow());
        QCOMPARE(part<QAction>(*p.main, "actFileOpen")->isEnabled(), open);
        QCOMPARE(part<QAction>(*p.main, "actFileAppend")->isEnabled(), append);
        QCOMPARE(part<QAction>(*p.main, "actFileSave")->isEnabled(), save);
        QCOMPARE(part<QAction>(*p.main, "mnuTotalFocus")->isEnabled(), chart);
        QCOMPARE(part<QAction>(*p.main, "actFuncSegments")->isEnabled(), chart);
        // Print and channel caption have no column, as they are expected to be on for each of the
        // five kinds.
        QVERIFY(part<QMenu>(*p.main, "mnuPrint")->menuAction()->isEnabled());
        QVERIFY(part<QAction>(*p.main, "actFuncChannelCaption")->isEnabled());
    }

    // A dialog holding the activation (the record file's save dialog, say) leaves the area without an
    // active child for a moment: the commands still follow the current window, and the activation
    // coming back recomputes them.
    void commandsFollowTheCurrentWindowWhileADialogHoldsTheActivation()
    {
        Program p;
        // The main window must really hold the activation first, or there would be nothing for the
        // dialog to take and nothing to come back at the end.
        QVERIFY(QTest::qWaitForWindowActive(p.main.get()));
        openKind(*p.main, WindowKind::fileView);
        p.prompts.clear();
        QVERIFY(part<QAction>(*p.main, "actFileClose")->isEnabled());
        // A plain widget without a parent is a top-level window of its own and is enough to take
        // the activation from the main window.
        QWidget dialog;
        dialog.resize(200, 100);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The moment the commands went grey: the area reports no active child while the dialog
        // holds the activation (the area's own notice of it recomputes the enabling too).
        part<QMdiArea>(*p.main, "mdiArea")->setActiveSubWindow(nullptr);
        // Makes sure the state under test is reached. If the area still had an active child, the
        // checks below would pass without proving anything.
        QVERIFY(!part<QMdiArea>(*p.main, "mdiArea")->activeSubWindow());
        // Checked twice: here after the recompute that the area's own notice sets off, and below
        // after an explicit updateControls(). Both must fall back to the current window, since
        // activeSubWindow() is null by now.
        QVERIFY(part<QAction>(*p.main, "actFileClose")->isEnabled());
        p.main->updateControls();
        QCOMPARE(p.main->activeChannelWindow(), channelWindow(1));
        QVERIFY(part<QAction>(*p.main, "actFileClose")->isEnabled());
        QVERIFY(part<QMenu>(*p.main, "mnuPrint")->menuAction()->isEnabled());
        QVERIFY(part<QAction>(*p.main, "mnuTotalFocus")->isEnabled());

        // Whatever disabled them meanwhile, the returning activation sets them right.
        part<QAction>(*p.main, "actFileClose")->setEnabled(false);
        part<QMenu>(*p.main, "mnuPrint")->menuAction()->setEnabled(false);
        dialog.hide();
        p.main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.main.get()));
        // Polled, because the recompute may arrive with an event that is served after the window
        // already counts as active.
        QTRY_VERIFY(part<QAction>(*p.main, "actFileClose")->isEnabled());
        QVERIFY(part<QMenu>(*p.main, "mnuPrint")->menuAction()->isEnabled());
    }

    // File › Close closes the window the enabling follows, also while the area has no active child
    // (a maximised recording window while a dialog holds the activation).
    void closeActsOnTheCurrentWindowWhileTheAreaHasNoActiveChild()
    {
        Program p;
        QVERIFY(QTest::qWaitForWindowActive(p.main.get()));
        openKind(*p.main, WindowKind::dataRecord);
        p.prompts.clear();
        // Guards the case the test is about: a recording window that opens maximised.
        QVERIFY(channelWindow(1)->isMaximized());
        QWidget dialog;
        dialog.resize(200, 100);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        part<QMdiArea>(*p.main, "mdiArea")->setActiveSubWindow(nullptr);
        QVERIFY(!part<QMdiArea>(*p.main, "mdiArea")->activeSubWindow());
        p.main->updateControls();
        QVERIFY(part<QAction>(*p.main, "actFileClose")->isEnabled());
        // Closing a recording window by the command may ask first, so the Yes is queued before the
        // trigger.
        p.prompts.yesNoAnswers.push_back(true);
        part<QAction>(*p.main, "actFileClose")->trigger();
        // The closed window is deleted through the event loop. The deferred deletes have to run
        // before the slot and the child count are read.
        flushDeletes();
        QVERIFY(!channelWindow(1));
        QCOMPARE(p.main->mdiChildCount(), 0);
        QVERIFY(!part<QAction>(*p.main, "actFileClose")->isEnabled());
    }

    // File › Export graph is on only where a chart can be exported: off without a window, on for a
    // recording, off for the editor and for a view without a file, and off again once the last
    // chart window has gone.
    void exportGraphFollowsTheChartWindows()
    {
        // The test walks one program through the states in turn. Each window is closed before the
        // next one opens, so the next takes slot 1 again, and a state left over from the previous
        // window would show up as a failed check.
        Program p;
        QVERIFY(!part<QAction>(*p.main, "actFileExport")->isEnabled());
        openKind(*p.main, WindowKind::dataRecord);
        QVERIFY(part<QAction>(*p.main, "actFileExport")->isEnabled());
        closeSlot(p, 1);
        QVERIFY(!p.main->activeChannelWindow());
        QVERIFY(!part<QAction>(*p.main, "actFileExport")->isEnabled());
        openKind(*p.main, WindowKind::programEditor);
        QVERIFY(!part<QAction>(*p.main, "actFileExport")->isEnabled());
        closeSlot(p, 1);
        openKind(*p.main, WindowKind::fileView);
        QVERIFY(!part<QAction>(*p.main, "actFileExport")->isEnabled());
        closeSlot(p, 1);
        QVERIFY(!part<QAction>(*p.main, "actFileExport")->isEnabled());
    }

    // File › Open without any window asks for the file in the new view, also while the main window
    // is not the active one when the view opens.
    void openWithoutWindowAsksAlsoWhileInactive()
    {
        Program p;
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // The handler is called directly with the action as its argument, because that argument
        // tells it which command was meant: actFileOpen here, while actVisualization asks for a
        // new view.
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QCOMPARE(p.main->mdiChildCount(), 1);
        // Exactly one question proves that the new view asked and that the open command did not
        // ask a second time by itself.
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("open"));
        QCOMPARE(p.prompts.asked[0].caption, p.main->dataFileOpenTitle());
        QCOMPARE(p.main->activeChannelWindow(), channelWindow(1));
    }

    // Open and append ask for a file only where a data file can go.
    void openAndAppendByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("openAsks");
        QTest::addColumn<bool>("appendAsks");
        QTest::newRow("data record") << int(WindowKind::dataRecord) << false << false;
        QTest::newRow("file view") << int(WindowKind::fileView) << true << true;
        QTest::newRow("service record") << int(WindowKind::serviceRecord) << false << false;
        // A programmer window loads a temperature program instead (its own open dialog).
        QTest::newRow("programmer") << int(WindowKind::programmer) << true << false;
    }
    void openAndAppendByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, openAsks);
        QFETCH(bool, appendAsks);
        Program p;
        openKind(*p.main, kind);
        p.prompts.clear();
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QCOMPARE(p.prompts.asked.size(), size_t(openAsks ? 1 : 0));
        // The caption tells which dialog came up: the editor page's own one for a programmer
        // window, the data file dialog for the file view.
        if (openAsks)
            QCOMPARE(p.prompts.asked[0].caption, kind == WindowKind::programmer
                                                     ? channelWindow(1)->editorPage().dlgOpenDialog2().title
                                                     : p.main->dataFileOpenTitle());
        // An open in an existing window must not bring up a second one, whether it asked for a
        // file or not.
        QCOMPARE(p.main->mdiChildCount(), 1);
        p.prompts.clear();
        // Called directly and not through the action, which is disabled for a view without a file
        // (see enablingByKind). The handler still has to decide by the window's kind whether to
        // ask.
        p.main->actFileAppendExecute();
        QCOMPARE(p.prompts.asked.size(), size_t(appendAsks ? 1 : 0));
        QVERIFY(!part<QWidget>(*p.main, "pnlBigPanel")->isVisible());
    }

    // The editor's save takes the program of the selected segment.
    void editorSaveTakesTheSegmentsProgram()
    {
        // The tree holds "TP 1" with "Segment 1" below it. The test selects the segment and
        // expects the program item to be current by the time the save handler runs, so the main
        // window's save has to move the selection up to the parent before it calls the handler.
        Program p;
        openKind(*p.main, WindowKind::programEditor);
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        auto* program = new QTreeWidgetItem(w->editorPage().treeTProgram(), {QStringLiteral("TP 1")});
        auto* segment = new QTreeWidgetItem(program, {QStringLiteral("Segment 1")});
        QTreeWidgetItem* saved = nullptr;
        int saves = 0;
        // The handler notes the current item at the moment it is called, which is what the save
        // would work on. It captures locals by reference.
        w->editorPage().setActProgSaveExecute([&] {
            ++saves;
            saved = w->editorPage().treeTProgram()->currentItem();
        });
        p.main->actFileSaveExecute();
        // Adding items to a tree makes none of them current, so this save has no segment to start
        // from and must not reach the handler.
        QCOMPARE(saves, 0);  // nothing selected
        w->editorPage().treeTProgram()->setCurrentItem(segment);
        p.main->actFileSaveExecute();
        QCOMPARE(saves, 1);
        QCOMPARE(saved, program);
        // The handler refers to locals that are destroyed before p, the first one declared. It is
        // taken out so that nothing can call it while the program shuts down.
        w->editorPage().setActProgSaveExecute(nullptr);
    }

    // enablingByKind finds the save action off for a recording window that has just opened. Here
    // the handler is called past the action and must hold back by itself, without a save dialog.
    void recordSaveBeforeAcquisitionDoesNothing()
    {
        Program p;
        openKind(*p.main, WindowKind::dataRecord);
        p.prompts.clear();
        p.main->actFileSaveExecute();
        QCOMPARE(p.prompts.asked.size(), size_t(0));
    }

    // Each action flips its own flag and leaves the other alone: after errors is switched off,
    // segments is still on. Segments is then triggered twice to show that it also comes back.
    void markToggles()
    {
        Program p;
        openKind(*p.main, WindowKind::fileView);
        p.prompts.clear();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w->errorMarksVisible() && w->segmentMarksVisible());
        QVERIFY(part<QAction>(*p.main, "actFuncErrors")->isChecked());
        part<QAction>(*p.main, "actFuncErrors")->trigger();
        QVERIFY(!w->errorMarksVisible());
        QVERIFY(w->segmentMarksVisible());
        part<QAction>(*p.main, "actFuncSegments")->trigger();
        QVERIFY(!w->segmentMarksVisible());
        part<QAction>(*p.main, "actFuncSegments")->trigger();
        QVERIFY(w->segmentMarksVisible());
        QCOMPARE(p.prompts.asked.size(), size_t(0));
    }

    // Three answers to the input dialog: a text, an empty text and no value at all for a cancel.
    // An empty caption column means that the label stays as it was. The empty text brings a
    // complaint, the cancel does not.
    void channelLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("complaint");
        QTest::newRow("new label") << std::optional<QString>(QStringLiteral("Bath 3")) << "Bath 3" << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << "" << true;
        QTest::newRow("cancelled") << std::optional<QString>() << "" << false;
    }
    void channelLabel()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, caption);
        QFETCH(bool, complaint);
        Program p;
        openKind(*p.main, WindowKind::fileView);
        const QString before = channelPanel(*p.main, 1)->text();
        p.prompts.clear();
        p.prompts.inputAnswers.push_back(answer);
        part<QAction>(*p.main, "actFuncChannelCaption")->trigger();
        // The input dialog is the first prompt. A complaint comes after it, which is why its
        // caption is read from the back of the list below.
        QCOMPARE(p.prompts.asked.at(0).kind, QStringLiteral("input"));
        QCOMPARE(p.prompts.asked.at(0).caption, p.text(320));
        QCOMPARE(channelPanel(*p.main, 1)->text(), caption.isEmpty() ? before : caption);
        QCOMPARE(p.prompts.messages(), complaint ? QStringList{p.text(326)} : QStringList());
        if (complaint)
            QCOMPARE(p.prompts.asked.back().caption, p.text(130));
    }

    // The language commands relabel every open channel window, a loaded view included, and keep
    // what the view shows.
    void languageSwitchRelabelsOpenWindows()
    {
        Program p;
        openKind(*p.main, WindowKind::dataRecord);
        openKind(*p.main, WindowKind::fileView);
        TmdiSubWindow* view = channelWindow(2);
        // Stands for content the user typed. The relabelling must change captions and leave this
        // text alone.
        view->infoPages().memo()->setPlainText(QStringLiteral("kept"));
        // The English captions are noted before the switch, so the way back can be checked against
        // what was really shown and not only against the text table.
        const QString englishOptions = tabText(view, TmdiSubWindow::Tab::options);
        const QString englishConnection = tabText(channelWindow(1), TmdiSubWindow::Tab::dataConnection);
        part<QAction>(*p.main, "mnuGerman")->trigger();
        QCOMPARE(p.main->currentLanguage(), int(CLanguage::German));
        QCOMPARE(part<QAction>(*p.main, "mnuPrintProtocol")->text(),
                 CLanguage::getTextForLanguage(CLanguage::German, 69));
        QCOMPARE(tabText(channelWindow(1), TmdiSubWindow::Tab::dataConnection),
                 CLanguage::getTextForLanguage(CLanguage::German, 65));
        QVERIFY(tabText(view, TmdiSubWindow::Tab::options) != englishOptions);
        QCOMPARE(view->infoPages().memo()->toPlainText(), QStringLiteral("kept"));
        part<QAction>(*p.main, "mnuEnglish")->trigger();
        QCOMPARE(tabText(view, TmdiSubWindow::Tab::options), englishOptions);
        QCOMPARE(tabText(channelWindow(1), TmdiSubWindow::Tab::dataConnection), englishConnection);
    }

    // Closing the program: No leaves every window; Yes closes all without a question each, the
    // windows still identifying cancelled by their own close (their identification ends with them).
    void closeAll()
    {
        // Three windows are open at the close: a recording in the middle of its identification, an
        // empty file view and a program editor. The first round answers No and must change
        // nothing, the second answers Yes.
        Program p;
        recordroad::Road identifying(p, {});
        QVERIFY(identifying.openWindow());
        QVERIFY(identifying.pressStart());
        // Events are served until the identification window is up, so the close below meets a
        // recording that is still identifying and not one that is idle or done.
        QVERIFY(identifying.serveUntil([] { return recordroad::Road::awaitingIdentificationWindow() != nullptr; }));
        openKind(*p.main, WindowKind::fileView);
        openKind(*p.main, WindowKind::programEditor);
        QCOMPARE(p.main->mdiChildCount(), 3);
        p.prompts.clear();
        p.prompts.yesNoAnswers.push_back(false);
        // QWidget::close() returns false when the close event is refused, which is how the No
        // reaches the caller.
        QVERIFY(!p.main->close());
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QCOMPARE(p.prompts.asked[0].text, p.text(123));
        QCOMPARE(p.main->mdiChildCount(), 3);

        p.prompts.clear();
        p.prompts.yesNoAnswers.push_back(true);
        // The QPointer becomes null when the window is deleted, so the wait below can watch the
        // window's end without touching a dead object.
        const QPointer<TmdiSubWindow> w(identifying.window);
        p.main->close();
        // The identifying window may need further events before it can go, so the end state is
        // awaited for up to 10 seconds instead of being expected right after close().
        QVERIFY(identifying.serveUntil([&] { return !w && p.main->mdiChildCount() == 0; }, 10000));
        flushDeletes();
        // One question for three windows: none of them may add its own.
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        for (int n = 1; n <= 3; ++n)
            QVERIFY(!channelWindow(n));
        QVERIFY(identifying.serveUntil([] { return recordroad::Road::awaitingIdentificationWindow() == nullptr; }, 5000));
        QVERIFY(!p.main->isVisible());
    }

    // Protocol and memo to a PDF: pages as the line counter and the page height break them.
    void printToPdf_data()
    {
        // infoLines fills the information text. secondLines goes to the protocol or to the memo,
        // as the first column says. Empty texts still give one page, 50 and 10 lines give two, and
        // a memo of 120 lines gives three.
        QTest::addColumn<bool>("protocol");
        QTest::addColumn<int>("infoLines");
        QTest::addColumn<int>("secondLines");
        QTest::addColumn<int>("pages");
        QTest::newRow("empty memos") << true << 0 << 0 << 1;
        QTest::newRow("50 info, 10 protocol") << true << 50 << 10 << 2;
        QTest::newRow("memo of 120 lines") << false << 0 << 120 << 3;
    }
    void printToPdf()
    {
        QFETCH(bool, protocol);
        QFETCH(int, infoLines);
        QFETCH(int, secondLines);
        QFETCH(int, pages);
        Program p;
        openKind(*p.main, WindowKind::fileView);
        TmdiSubWindow* w = channelWindow(1);
        w->infoPages().info()->setPlainText(numbered(QStringLiteral("info"), infoLines).join(QLatin1Char('\n')));
        (protocol ? w->infoPages().serialData() : w->infoPages().memo())
            ->setPlainText(numbered(QStringLiteral("line"), secondLines).join(QLatin1Char('\n')));
        const QString pdf = temp.filePath(QStringLiteral("print.pdf"));
        // The rows share one file name. Without the removal, a print that wrote nothing would be
        // judged by the pages of the row before.
        QFile::remove(pdf);
        p.main->setPrinter(pdfPrinter(pdf));
        p.prompts.clear();
        (protocol ? part<QAction>(*p.main, "mnuPrintProtocol") : part<QAction>(*p.main, "mnuPrintMemo"))->trigger();
        QCOMPARE(p.prompts.messages(), QStringList());
        // The job flag is already down when trigger() returns, so the print has ended and the file
        // can be counted at once.
        QVERIFY(!w->isPrintJobActive());
        QCOMPARE(pdfPages(pdf), pages);
    }

    // 60 information lines do not fit one page at this size: none is lost.
    void longInformationIsNotLost()
    {
        Program p;
        openKind(*p.main, WindowKind::fileView);
        TmdiSubWindow* w = channelWindow(1);
        w->infoPages().info()->setPlainText(numbered(QStringLiteral("info"), 60).join(QLatin1Char('\n')));
        const QString pdf = temp.filePath(QStringLiteral("long.pdf"));
        QFile::remove(pdf);
        p.main->setPrinter(pdfPrinter(pdf));
        // Set on the printer after the main window has taken it over, and before the command,
        // which lays out its lines at this resolution. The exact page count depends on the font,
        // so the check below asks for at least two pages.
        p.main->printer()->setResolution(96);
        part<QAction>(*p.main, "mnuPrintProtocol")->trigger();
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY2(pdfPages(pdf) >= 2, qPrintable(QString::number(pdfPages(pdf))));
    }

    // The flag set by hand plays a job that is still running. A second print must then be refused
    // with a message and must leave the flag up, since it belongs to the first job.
    void pendingAndFailingJobs()
    {
        Program p;
        openKind(*p.main, WindowKind::fileView);
        TmdiSubWindow* w = channelWindow(1);
        p.main->setPrinter(pdfPrinter(temp.filePath(QStringLiteral("x.pdf"))));
        w->setPrintJobActive(true);
        p.prompts.clear();
        part<QAction>(*p.main, "mnuPrintMemo")->trigger();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(317)});
        QCOMPARE(p.prompts.asked.back().caption, p.text(265));
        QVERIFY(w->isPrintJobActive());

        // A printer that cannot write: reported, and the next attempt starts a new job.
        w->setPrintJobActive(false);
        // The folders in this path do not exist, so the printer cannot open its output once the
        // job starts.
        p.main->setPrinter(pdfPrinter(temp.filePath(QStringLiteral("no/such/folder/x.pdf"))));
        p.prompts.clear();
        part<QAction>(*p.main, "mnuPrintProtocol")->trigger();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(289)});
        QVERIFY(!w->isPrintJobActive());
        p.prompts.clear();
        // The same message a second time shows that a new job was tried. A flag left up by the
        // failed one would have brought text 317 instead.
        part<QAction>(*p.main, "mnuPrintProtocol")->trigger();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(289)});
    }

    // The pages of a protocol print as the printer gets them, for looking at.
    void printPreviewScreenshot()
    {
        // The first list holds labels and values in turn, three pairs here. The 70 protocol lines
        // are enough to run over onto a second page, which the page count below relies on.
        const printing::PrintSections sections = printing::protocolSections(
            {QStringLiteral("Device name / interface:"), QStringLiteral("Tobrina 300 / /dev/ttyS0"),
             QStringLiteral("File name:"), QStringLiteral("/data/day.csv"), QStringLiteral("Serial number:"),
             QStringLiteral("815")},
            numbered(QStringLiteral("05.03.2024 14:03:07  Segment"), 70), CLanguage::English);
        // A4 at 150 dpi.
        const QSize page(1240, 1754);
        // Two pages side by side with a gap of 20 pixels: 2 * 1240 + 20 = 2500 pixels wide.
        QImage image(page.width() * 2 + 20, page.height(), QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        // 150 dpi is 150 / 0.0254 = 5905.5 dots per metre, rounded to 5906. It is set before the
        // painter opens on the image, because the font's point size is turned into pixels by this
        // resolution.
        image.setDotsPerMeterX(5906);
        image.setDotsPerMeterY(5906);
        QPainter painter(&image);
        QFont font = painter.font();
        font.setPointSize(printing::fontPointSize);
        painter.setFont(font);
        // The metrics are bound to the image, so heights are measured at its resolution and not at
        // the screen's. Otherwise the page breaks would not fit the text as painted.
        const QFontMetrics metrics(font, &image);
        const auto lines = printing::layoutLines(
            sections, [&](const QString& t) { return metrics.boundingRect(t).height(); }, page.height());
        QCOMPARE(printing::pageCount(lines), 2);
        for (int pg = 0; pg < 2; ++pg) {
            painter.save();
            // Page 0 starts at x = 0, page 1 at 1240 + 20 = 1260. save() and restore() keep the
            // offset and the pen of one page from reaching the next.
            painter.translate(pg * (page.width() + 20), 0);
            painter.fillRect(QRect(QPoint(0, 0), page), Qt::white);
            painter.setPen(Qt::black);
            printing::paintPage(painter, lines, pg);
            painter.restore();
        }
        // Painting is ended before the image is scaled and written.
        painter.end();
        // Saving an image does not create folders. mkpath() also succeeds when the folder is
        // already there, so repeated runs pass.
        QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
        // Scaled from 2500 x 1754 to a height of 900, about 1283 pixels wide. CALDI_SCREENSHOT_DIR
        // has to be defined as a string literal, since it is joined to the file name by literal
        // concatenation.
        QVERIFY(image.scaledToHeight(900, Qt::SmoothTransformation)
                    .save(QStringLiteral(CALDI_SCREENSHOT_DIR "/print_preview_protocol.png")));
    }

private:
    // The caller gets sole ownership and hands it on to the main window through setPrinter(). The
    // path is only stored here, so one that cannot be written shows when a job starts, which
    // pendingAndFailingJobs uses.
    static std::unique_ptr<QPrinter> pdfPrinter(const QString& path)
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return printer;
    }

    // Removed with its contents when the test object is destroyed, so the PDFs need no clean-up of
    // their own.
    QTemporaryDir temp;
};

// Creates the application object before the test object, as the widgets and printers need one. The
// moc output is included below it because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestMainCommands)
#include "tst_main_commands.moc"
