// A box never outlives the window it speaks for: with the box open, that window is closed (File ›
// Close, or File › Exit for the main window's own box, as a screen reader reaches the menu behind a
// modal box) or the program is told to end (SIGTERM, as at a logout). The box ends first as if
// escaped, the close goes on, the program lives (or ends), and every recording keeps all its rows in
// its file. The boxes are the real Qt ones (the dialog prompter, in the program and in the chart
// library alike) running their own event loops under the offscreen platform; AddressSanitizer reports
// any box or window freed under its caller.
#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include "ChannelRecording.h"
#include "InfoPages.h"
#include "MemoEdit.h"
#include "RecordFileKeeper.h"
#include "RecordFileRows.h"
#include "RecordingSession.h"

#include "EndRequests.h"
#include "OpenBoxes.h"

#include "classSerialNumberWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QMdiArea>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>

#include <csignal>
#include <functional>
#include <map>
#include <optional>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;

namespace {

enum class Box {
    memoRefusal, saveError, closeQuestion, quickQuestion, fileDialog, serialNumber,
    pageSetup,                                                   // the main window's
    chartExport, chartTitles, chartStatistics,  // the chart library's
};
enum class End { closeWindow, quit };

// The boxes that come while the recording starts: the recording with the box has no rows before.
bool boxOfTheStart(Box box)
{
    return box == Box::fileDialog || box == Box::serialNumber;
}

// The chart library's boxes, by class: their types are the library's own.
bool isChartBox(const QDialog* d, Box box)
{
    const char* names[] = {"ScopeExportDialog", "ScopeTitlesEditor", "TfrmMemoGrid"};
    const int k = int(box) - int(Box::chartExport);
    return k >= 0 && k < 3 && qstrcmp(d->metaObject()->className(), names[k]) == 0;
}

QString describe(const QDialog* box)
{
    if (const auto* m = qobject_cast<const QMessageBox*>(box))
        return m->windowTitle() + QLatin1String(": ") + m->text();
    return QString::fromLatin1(box->metaObject()->className()) + QLatin1String(": ") + box->windowTitle();
}

// As the Escape key: a message box's escape button, any other box's reject.
void pressEscape(QDialog* box)
{
    if (auto* m = qobject_cast<QMessageBox*>(box); m && m->escapeButton())
        m->escapeButton()->click();
    else
        box->reject();
}

void pressYes(QMessageBox* box)
{
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::YesRole)
            b->click();
}

// Someone at the program while its boxes are open. The row's box gets the row's end; the close
// questions that follow (the window's, the main window's) are answered yes; any other box is
// unexpected and escaped, and so is a box still open once its end has been served, so that no run
// waits on a box.
class BoxHand : public QObject {
public:
    explicit BoxHand(QStringList questions)
        : closeQuestions_(std::move(questions))
    {
        qApp->installEventFilter(this);
    }
    ~BoxHand() override { qApp->removeEventFilter(this); }

    std::function<bool(const QDialog*)> isRowBox;
    std::function<void()> end;
    bool ended = false;
    QStringList unexpected;
    QStringList outlived;

    // The row's box has been answered (ended) and is gone: its event loop returned and its caller let
    // it go.
    bool rowBoxGone() const { return ended && !rowBox_; }

    // The end has been served (the close returned, the end request ran): the row's box is gone. One
    // still open is escaped from its own loop a moment later, as a person would at last.
    void endServed()
    {
        if (rowBox_ && rowBox_->isVisible()) {
            outlived << describe(rowBox_);
            QMetaObject::invokeMethod(this, [box = rowBox_] { if (box) pressEscape(box); }, Qt::QueuedConnection);
        }
    }

    // The row's box, still open, answered yes from its own loop.
    void answerRowBoxYes()
    {
        QMetaObject::invokeMethod(this, [this] {
            if (auto* m = qobject_cast<QMessageBox*>(rowBox_.data()); m && m->isVisible())
                pressYes(m);
            else
                unexpected << QStringLiteral("the question ended unanswered");
        }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Answered from the box's own event loop, as a person would answer it.
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QDialog*>(watched); box && box->isModal())
                QMetaObject::invokeMethod(this, [this, box = QPointer<QDialog>(box)] { answer(box); },
                                          Qt::QueuedConnection);
        return false;
    }

private:
    void answer(const QPointer<QDialog>& box)
    {
        if (!box || !box->isVisible())
            return;
        if (!ended && isRowBox(box)) {
            rowBox_ = box;
            ended = true;
            end();
            return;
        }
        if (auto* m = qobject_cast<QMessageBox*>(box.data()); ended && m && closeQuestions_.contains(m->text())) {
            pressYes(m);
            return;
        }
        unexpected << describe(box);
        pressEscape(box);
    }

    QStringList closeQuestions_;
    QPointer<QDialog> rowBox_;
};

// What a recording window's close left in its file: the file and the rows its chart held.
struct Kept {
    QString file;
    int rows = 0;
};

void keepOnClose(TmdiSubWindow* w, std::map<int, Kept>& kept, QObject* context)
{
    QObject::connect(w, &TmdiSubWindow::windowClosed, context, [w, &kept](int slot) {
        kept[slot] = {w->recordFiles().currentFileName(), w->scope() ? w->scope()->getValueCount() : 0};
    });
}

} // namespace

Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(End)

class TestWindowBoxes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(windowtest::useTempFolderIn(temp)); }
    void init() { QVERIFY(ProgramFolder().copied); }
    void cleanup()
    {
        suppressDialogsAgain();
        platform::setPrompter(nullptr);
    }

    void boxEndsBeforeItsWindow_data()
    {
        QTest::addColumn<Box>("box");
        QTest::addColumn<End>("end");
        const std::pair<const char*, Box> boxes[] = {
            {"memo refusal", Box::memoRefusal},     {"save error", Box::saveError},
            {"close question", Box::closeQuestion}, {"quick command question", Box::quickQuestion},
            {"file dialog", Box::fileDialog},       {"serial-number prompt", Box::serialNumber},
            {"page set-up", Box::pageSetup},        {"chart export", Box::chartExport},
            {"chart titles", Box::chartTitles},     {"chart statistics", Box::chartStatistics},
        };
        for (const auto& [name, box] : boxes) {
            QTest::addRow("%s, window closed", name) << box << End::closeWindow;
            QTest::addRow("%s, program ends", name) << box << End::quit;
        }
    }
    void boxEndsBeforeItsWindow()
    {
        QFETCH(Box, box);
        QFETCH(End, end);
        Program p;
        Options com1;
        com1.link = recordroad::Link::Pty;
        com1.com = 1;
        // A device that does not tell its serial number: the prompt asks for it.
        if (box == Box::serialNumber)
            com1.simArguments = {QStringLiteral("--fault"), QStringLiteral("silent"), QStringLiteral("--fault-letters"),
                                 QStringLiteral("F")};
        Road boxed(p, com1);
        Road other(p, Options{});
        QVERIFY(boxed.device.started() && other.device.started());

        // The window with the box records from COM1 (in the file dialog's and the serial-number prompt's
        // rows the box is part of that recording's start), the other one from 127.0.0.1.
        std::map<int, Kept> kept;
        QVERIFY(boxed.openWindow());
        QPointer<TmdiSubWindow> w = boxed.window;
        keepOnClose(w, kept, this);
        if (!boxOfTheStart(box)) {
            QVERIFY(boxed.startAndIdentify());
            QVERIFY(boxed.tick(3));
        }
        QVERIFY(other.startAndIdentify());
        QVERIFY(other.tick(3));
        if (boxOfTheStart(box))
            QVERIFY(boxed.pressStart());
        QPointer<TmdiSubWindow> otherWindow = other.window;
        keepOnClose(otherWindow, kept, this);
        part<QMdiArea>(*p.main, "mdiArea")->setActiveSubWindow(w);

        const QString blocked = w->recordFiles().currentFileName();
        QString question = p.text(122);
        question.replace(QLatin1Char('$'), QString::number(boxed.slot));
        // The main window's own box speaks for it: its close (File › Exit) asks before it ends the program.
        const bool mainBox = box == Box::pageSetup;
        BoxHand hand({question, p.text(123)});
        hand.isRowBox = [&](const QDialog* d) {
            const auto* m = qobject_cast<const QMessageBox*>(d);
            switch (box) {
            case Box::memoRefusal: return m && m->text().contains(QString::number(MemoEdit::maxLineLength));
            case Box::saveError: return m && m->text().contains(QFileInfo(blocked).fileName());
            case Box::closeQuestion: return m && m->text() == question;
            case Box::quickQuestion: return m && m->text() == p.text(194);
            case Box::fileDialog: return qobject_cast<const QFileDialog*>(d) != nullptr;
            case Box::serialNumber: return qobject_cast<const TfrmSerialNumber*>(d) != nullptr;
            case Box::pageSetup: return qobject_cast<const QPageSetupDialog*>(d) != nullptr;
            case Box::chartExport:
            case Box::chartTitles:
            case Box::chartStatistics: return isChartBox(d, box);
            }
            return false;
        };
        // The program's end and the close of the boxed window go on only once the box is gone, whichever
        // deliverable runs it: never inside its event loop.
        bool goneAtEnd = end != End::quit;
        bool goneAtClose = false;
        connect(w.data(), &TmdiSubWindow::windowClosed, this, [&] { goneAtClose = hand.rowBoxGone(); });
        std::optional<platform::EndRequests> endRequests;
        if (end == End::quit) {
            // As the program serves an end request.
            endRequests.emplace([&] {
                platform::whenBoxesEnded(&hand, [&] {
                    goneAtEnd = hand.rowBoxGone();
                    p.main->endOnSystemRequest();
                    hand.endServed();
                });
            });
            QVERIFY(endRequests->active());
        }
        hand.end = [&] {
            // The save error's folder is writable again: the close's own save must succeed.
            if (box == Box::saveError)
                QDir(blocked).removeRecursively();
            if (end == End::quit) {
                ::raise(SIGTERM);
                return;
            }
            part<QAction>(*p.main, mainBox ? "actFileExit" : "actFileClose")->trigger();
            if (box == Box::closeQuestion)
                // A close while the window's close asks is that same close (Qt merges the two): its
                // question stays and decides.
                hand.answerRowBoxYes();
            else
                hand.endServed();
        };
        // The real boxes in every deliverable: the program's prompter, and the chart library's own.
        platform::setPrompter(&platform::dialogPrompter());
        qunsetenv("CALDIMOREX_NO_DIALOGS");

        switch (box) {
        case Box::memoRefusal: {
            w->showTab(TmdiSubWindow::Tab::info);
            MemoEdit* memo = w->infoPages().memo();
            memo->setPlainText(QString(MemoEdit::maxLineLength, QLatin1Char('b')));
            memo->moveCursor(QTextCursor::End);
            QTest::keyClick(memo, Qt::Key_X);
            break;
        }
        case Box::saveError:
            QVERIFY(QDir().mkpath(blocked));
            w->saveRecordingNow();
            break;
        case Box::closeQuestion:
            part<QAction>(*p.main, "actFileClose")->trigger();
            break;
        case Box::quickQuestion:
            w->sendSetpoint(QStringLiteral("+20,00"));
            break;
        case Box::fileDialog:
        case Box::serialNumber:
            QVERIFY(boxed.confirmIdentification());
            break;
        case Box::pageSetup:
            part<QAction>(*p.main, "actFilePrintSetup")->trigger();
            break;
        case Box::chartExport:
            part<QAction>(*p.main, "actFileExport")->trigger();
            break;
        case Box::chartTitles:
            w->scope()->editTitles();
            break;
        case Box::chartStatistics:
            w->scope()->statisticCalculation(0);
            break;
        }
        const bool allEnd = end == End::quit || mainBox;
        QVERIFY(boxed.serveUntil([&] {
            return kept.count(boxed.slot) && (!allEnd || (kept.size() == 2 && !p.main->isVisible()));
        }));
        flushDeletes();
        QVERIFY(w.isNull());
        QVERIFY(hand.ended);
        QVERIFY2(goneAtEnd, "the program's end went on while the box was open");
        QVERIFY2(goneAtClose, "the window closed while the box was open");
        QVERIFY2(hand.outlived.isEmpty(), qPrintable(hand.outlived.join(QLatin1Char('\n'))));
        QVERIFY2(hand.unexpected.isEmpty(), qPrintable(hand.unexpected.join(QLatin1Char('\n'))));

        suppressDialogsAgain();
        platform::setPrompter(&p.prompts);
        if (!allEnd) {
            // The other recording went on meanwhile; its own close saves it.
            QVERIFY(otherWindow);
            QVERIFY(other.tick(1));
            closeSlot(p, other.slot);
            QVERIFY(otherWindow.isNull());
        } else {
            QVERIFY(!p.main->isVisible());
        }
        QCOMPARE(int(kept.size()), 2);
        // A recording closed before its first row (one whose start had the box) has nothing to keep: no
        // file.
        for (const auto& [slot, k] : kept)
            QCOMPARE(dataRows(k.file), k.rows > 0 ? k.rows : -1);
        QVERIFY(kept[boxed.slot].rows >= (boxOfTheStart(box) ? 0 : 3));
        QVERIFY(kept[other.slot].rows >= 3);
    }

private:
    // The chart library's prompter shows no dialog again (as the test runner has it).
    void suppressDialogsAgain()
    {
        if (noDialogs)
            qputenv("CALDIMOREX_NO_DIALOGS", *noDialogs);
    }

    QTemporaryDir temp;
    const std::optional<QByteArray> noDialogs = qEnvironmentVariableIsSet("CALDIMOREX_NO_DIALOGS")
                                                    ? std::optional<QByteArray>(qgetenv("CALDIMOREX_NO_DIALOGS"))
                                                    : std::nullopt;
};

QTEST_MAIN(TestWindowBoxes)
#include "tst_window_boxes.moc"
