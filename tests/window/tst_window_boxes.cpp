// A box of a recording window never outlives it: with the box open, the window is closed (File ›
// Close, as a screen reader reaches the menu behind a modal box) or the program is told to end
// (SIGTERM, as at a logout). The box ends first as if escaped, the close goes on, the program lives
// (or ends), and every recording keeps all its rows in its file. The boxes are the real Qt ones (the
// dialog prompter) running their own event loops under the offscreen platform; AddressSanitizer
// reports any box or window freed under its caller.
#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include "ChannelRecording.h"
#include "InfoPages.h"
#include "MemoEdit.h"
#include "RecordFileKeeper.h"
#include "RecordFileRows.h"
#include "RecordingSession.h"

#include "EndRequests.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>

#include <csignal>
#include <functional>
#include <map>
#include <optional>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;

namespace {

enum class Box { memoRefusal, saveError, closeQuestion, quickQuestion, fileDialog };
enum class End { closeWindow, quit };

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
// question that follows is answered yes; any other box is unexpected and escaped, and so is a box
// still open once its end has been served, so that no run waits on a box.
class BoxHand : public QObject {
public:
    explicit BoxHand(QString question)
        : closeQuestion_(std::move(question))
    {
        qApp->installEventFilter(this);
    }
    ~BoxHand() override { qApp->removeEventFilter(this); }

    std::function<bool(const QDialog*)> isRowBox;
    std::function<void()> end;
    bool ended = false;
    QStringList unexpected;
    QStringList outlived;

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
        if (auto* m = qobject_cast<QMessageBox*>(box.data()); ended && m && m->text() == closeQuestion_) {
            pressYes(m);
            return;
        }
        unexpected << describe(box);
        pressEscape(box);
    }

    QString closeQuestion_;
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
    void cleanup() { platform::setPrompter(nullptr); }

    void boxEndsBeforeItsWindow_data()
    {
        QTest::addColumn<Box>("box");
        QTest::addColumn<End>("end");
        const std::pair<const char*, Box> boxes[] = {
            {"memo refusal", Box::memoRefusal},     {"save error", Box::saveError},
            {"close question", Box::closeQuestion}, {"quick command question", Box::quickQuestion},
            {"file dialog", Box::fileDialog},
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
        Road boxed(p, com1);
        Road other(p, Options{});
        QVERIFY(boxed.device.started() && other.device.started());

        // The window with the box records from COM1 (in the file dialog's row the box is part of that
        // recording's start), the other one from 127.0.0.1.
        std::map<int, Kept> kept;
        QVERIFY(boxed.openWindow());
        QPointer<TmdiSubWindow> w = boxed.window;
        keepOnClose(w, kept, this);
        if (box != Box::fileDialog) {
            QVERIFY(boxed.startAndIdentify());
            QVERIFY(boxed.tick(3));
        }
        QVERIFY(other.startAndIdentify());
        QVERIFY(other.tick(3));
        if (box == Box::fileDialog)
            QVERIFY(boxed.pressStart());
        QPointer<TmdiSubWindow> otherWindow = other.window;
        keepOnClose(otherWindow, kept, this);
        part<QMdiArea>(*p.main, "mdiArea")->setActiveSubWindow(w);

        const QString blocked = w->recordFiles().currentFileName();
        QString question = p.text(122);
        question.replace(QLatin1Char('$'), QString::number(boxed.slot));
        BoxHand hand(question);
        hand.isRowBox = [&](const QDialog* d) {
            const auto* m = qobject_cast<const QMessageBox*>(d);
            switch (box) {
            case Box::memoRefusal: return m && m->text().contains(QString::number(MemoEdit::maxLineLength));
            case Box::saveError: return m && m->text().contains(QFileInfo(blocked).fileName());
            case Box::closeQuestion: return m && m->text() == question;
            case Box::quickQuestion: return m && m->text() == p.text(194);
            case Box::fileDialog: return qobject_cast<const QFileDialog*>(d) != nullptr;
            }
            return false;
        };
        std::optional<platform::EndRequests> endRequests;
        if (end == End::quit) {
            endRequests.emplace([&] {
                p.main->endOnSystemRequest();
                hand.endServed();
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
            part<QAction>(*p.main, "actFileClose")->trigger();
            if (box == Box::closeQuestion)
                // A close while the window's close asks is that same close (Qt merges the two): its
                // question stays and decides.
                hand.answerRowBoxYes();
            else
                hand.endServed();
        };
        platform::setPrompter(&platform::dialogPrompter());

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
            QVERIFY(boxed.confirmIdentification());
            break;
        }
        QVERIFY(boxed.serveUntil([&] {
            return kept.count(boxed.slot) && (end == End::closeWindow || (kept.size() == 2 && !p.main->isVisible()));
        }));
        flushDeletes();
        QVERIFY(w.isNull());
        QVERIFY(hand.ended);
        QVERIFY2(hand.outlived.isEmpty(), qPrintable(hand.outlived.join(QLatin1Char('\n'))));
        QVERIFY2(hand.unexpected.isEmpty(), qPrintable(hand.unexpected.join(QLatin1Char('\n'))));

        platform::setPrompter(&p.prompts);
        if (end == End::closeWindow) {
            // The other recording went on meanwhile; its own close saves it.
            QVERIFY(otherWindow);
            QVERIFY(other.tick(1));
            closeSlot(p, other.slot);
            QVERIFY(otherWindow.isNull());
        } else {
            QVERIFY(!p.main->isVisible());
        }
        QCOMPARE(int(kept.size()), 2);
        // A recording closed before its first row (the file dialog's) has nothing to keep: no file.
        for (const auto& [slot, k] : kept)
            QCOMPARE(dataRows(k.file), k.rows > 0 ? k.rows : -1);
        QVERIFY(kept[boxed.slot].rows >= (box == Box::fileDialog ? 0 : 3));
        QVERIFY(kept[other.slot].rows >= 3);
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestWindowBoxes)
#include "tst_window_boxes.moc"
