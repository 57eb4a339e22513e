// The program's text fields on the X11 platform, where users run it: the test starts an X server of
// its own (Xvfb on a free display) and runs on the xcb platform.
// - Ctrl+V while nothing owns the clipboard (a fresh X server's state) leaves every editable
//   plain-text field as it was; Qt 6.4 alone ends the program there.
// - The memo's own selection dragged within it (a real drag, as the text control starts it, with the
//   drop delivered while it runs) moves when the memo takes the result, and leaves the memo whole
//   when it refuses it.
// Without an X server the tests are skipped and say why.
#include "MemoEdit.h"
#include "ScopeTitlesEditor.h"
#include "classFrameScope.h"

#include "Prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

// An Xvfb of the test's own. It picks a free display itself (-displayfd) and names it once it takes
// connections; it ends with the test, also when the test dies.
class XServer {
public:
    XServer()
    {
        int ready[2];
        if (pipe(ready) != 0) {
            error_ = QStringLiteral("no pipe: %1").arg(qt_error_string(errno));
            return;
        }
        const QByteArray fd = QByteArray::number(ready[1]);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen", "0",
                   "1280x1024x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        if (pid_ < 0) {
            error_ = QStringLiteral("no process: %1").arg(qt_error_string(errno));
            close(ready[0]);
            return;
        }
        // The server writes its display number when it takes connections, or ends (no Xvfb, no
        // display free): either ends this wait. The bound only catches a server that hangs.
        QByteArray number;
        pollfd p{ready[0], POLLIN, 0};
        while (!number.endsWith('\n') && poll(&p, 1, 120000) > 0) {
            char c[16];
            const ssize_t n = read(ready[0], c, sizeof c);
            if (n <= 0)
                break;
            number.append(c, n);
        }
        close(ready[0]);
        bool ok = false;
        number.trimmed().toInt(&ok);
        if (!ok) {
            error_ = QStringLiteral("Xvfb did not start (is it installed?)");
            stop();
            return;
        }
        display_ = ':' + number.trimmed();
    }
    ~XServer() { stop(); }

    bool started() const { return !display_.isEmpty(); }
    QByteArray display() const { return display_; }
    QString error() const { return error_; }

    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    QByteArray display_;
    QString error_;
};

QString skipReason;

// A line of n copies of c.
QString run(int n, char c)
{
    return QString(n, QLatin1Char(c));
}

} // namespace

class TestFieldsX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!skipReason.isEmpty())
            QSKIP(qPrintable(skipReason));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        platform::setPrompter(&prompts);
    }
    void init() { prompts.clear(); }
    void cleanupTestCase() { platform::setPrompter(nullptr); }

    // First in this program: nothing has been copied yet, so nothing owns the clipboard, and X11
    // hands a paste data without any format.
    void pasteWithNothingCopied_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("the memo") << QStringLiteral("memo");
        QTest::newRow("the chart title") << QStringLiteral("0");
        QTest::newRow("the chart sub-title") << QStringLiteral("1");
        QTest::newRow("the chart foot") << QStringLiteral("2");
        QTest::newRow("the chart sub-foot") << QStringLiteral("3");
    }
    void pasteWithNothingCopied()
    {
        QFETCH(QString, field);
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        QVERIFY(offered);
        QCOMPARE(offered->formats(), QStringList());

        QWidget chartTab;
        auto* frame = new TframeScope(&chartTab);
        ScopeTitlesEditor titles(frame);
        MemoEdit memo;
        QPlainTextEdit* edit = field == QLatin1String("memo") ? &memo : titles.edit(field.toInt());
        QWidget* window = edit->window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        edit->setPlainText(QStringLiteral("kept"));
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(prompts.messages(), QStringList());
    }

    // The memo's first line dragged to the start of its second, as a move or (Ctrl) a copy.
    void dragWithinTheMemo_data()
    {
        QTest::addColumn<Qt::DropAction>("action");
        QTest::addColumn<int>("second");  // length of the second line
        QTest::addColumn<QString>("after");
        const QString first = run(300, 'a');
        QTest::newRow("a move to the limit")
            << Qt::MoveAction << MemoEdit::maxLineLength - 300 << QLatin1Char('\n') + first + run(MemoEdit::maxLineLength - 300, 'b');
        QTest::newRow("a move past the limit") << Qt::MoveAction << 8000 << QString();
        QTest::newRow("a copy to the limit") << Qt::CopyAction << MemoEdit::maxLineLength - 300
                                             << first + QLatin1Char('\n') + first + run(MemoEdit::maxLineLength - 300, 'b');
        QTest::newRow("a copy past the limit") << Qt::CopyAction << MemoEdit::maxLineLength - 299 << QString();
    }
    void dragWithinTheMemo()
    {
        QFETCH(Qt::DropAction, action);
        QFETCH(int, second);
        QFETCH(QString, after);
        MemoEdit memo;
        memo.resize(640, 400);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        const QString before = run(300, 'a') + QLatin1Char('\n') + run(second, 'b');
        memo.setPlainText(before);
        QTextCursor line = memo.textCursor();
        line.setPosition(0);
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        memo.setTextCursor(line);
        QTextCursor target(memo.document()->findBlockByNumber(1));
        const QPoint at = memo.cursorRect(target).center();

        // The text control starts the drag of a selection with its viewport as the source; the drop
        // comes while the drag runs, and Escape ends it then.
        QWidget* viewport = memo.viewport();
        auto* drag = new QDrag(viewport);
        auto* data = new QMimeData;
        data->setText(line.selectedText());
        drag->setMimeData(data);
        const Qt::KeyboardModifiers keys = action == Qt::CopyAction ? Qt::ControlModifier : Qt::NoModifier;
        bool dropped = false;
        QTimer::singleShot(0, viewport, [&] {
            QDragEnterEvent enter(at, action, data, Qt::LeftButton, keys);
            QApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(at, action, data, Qt::LeftButton, keys);
            QApplication::sendEvent(viewport, &move);
            QDropEvent drop(at, action, data, Qt::LeftButton, keys);
            dropped = drop.source() == viewport;
            QApplication::sendEvent(viewport, &drop);
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&memo, &escape);
        });
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        QVERIFY2(dropped, "the drop came while the drag ran");
        QCoreApplication::sendPostedEvents(&memo);
        if (after.isEmpty()) {
            QCOMPARE(memo.toPlainText(), before);
            QCOMPARE(prompts.messages().size(), 1);
            QVERIFY(prompts.messages().front().contains(QString::number(MemoEdit::maxLineLength)));
        } else {
            QCOMPARE(memo.toPlainText(), after);
            QCOMPARE(prompts.messages(), QStringList());
        }
    }

private:
    platform::ScriptedPrompter prompts;
};

int main(int argc, char** argv)
{
    XServer x;
    if (x.started()) {
        qputenv("DISPLAY", x.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        skipReason = x.error();
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TestFieldsX11 test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    // The server goes after the program's last connection to it.
    x.stop();
    return result;
}

#include "tst_fields_x11.moc"
