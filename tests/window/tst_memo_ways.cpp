// Every way text enters the memo keeps its limits: a key, Tab, Enter, an input method's commit, the
// accessibility interface, a paste and a drop each take a text that reaches a limit and refuse one
// that goes one past it, with the message, leaving the memo as it was. A refused text tells no
// listener: the memo's textChanged, assistive technology and the info pages' changed mark hear only
// of the text taken.
#include "Classlanguage.h"
#include "InfoPages.h"
#include "MemoEdit.h"

#include "Prompts.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QtTest>

namespace {

enum class Way {
    key,
    tab,
    enter,
    inputMethod,
    accessibleInsert,
    accessibleReplace,
    accessibleSetText,
    paste,
    dropCopy,
};

// A text of exactly length characters in lines of lineLength, no line break at its end.
QString filled(qsizetype length, qsizetype lineLength)
{
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString(std::min(lineLength, length - text.size()), QLatin1Char('b'));
    }
    return text;
}

// Drops source on the memo at the end of its text, as a drag from elsewhere does.
void dropAtEnd(MemoEdit& memo, const QString& text)
{
    QMimeData data;
    data.setText(text);
    QTextCursor end = memo.textCursor();
    end.movePosition(QTextCursor::End);
    memo.setTextCursor(end);
    const QPointF at = memo.cursorRect().center();
    QWidget* viewport = memo.viewport();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

// A change of text as assistive technology hears it.
struct Heard {
    QAccessible::Event type;
    int position;
    QString inserted;
};

QList<Heard>& heard()
{
    static QList<Heard> events;
    return events;
}

void hear(QAccessibleEvent* event)
{
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        heard().append({e->type(), e->changePosition(), e->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard().append({e->type(), e->changePosition(), QString()});
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard().append({e->type(), e->changePosition(), e->textInserted()});
        break;
    }
    default:
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Way)

class TestMemoWays : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        platform::setPrompter(&prompts);
        prompts.clear();
        heard().clear();
        // What the memo reports to assistive technology, and whatever else reaches it (Qt's text
        // control reports too while assistive technology is active).
        MemoEdit::installAccessibleReport(hear);
        QAccessible::installUpdateHandler(hear);
    }
    void cleanup()
    {
        QAccessible::installUpdateHandler(nullptr);
        MemoEdit::installAccessibleReport({});
        platform::setPrompter(nullptr);
    }

    void waysKeepTheLimits_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<bool>("past");
        const std::pair<const char*, Way> ways[] = {
            {"a key", Way::key},
            {"Tab", Way::tab},
            {"Enter", Way::enter},
            {"an input method's commit", Way::inputMethod},
            {"the accessible insert", Way::accessibleInsert},
            {"the accessible replace", Way::accessibleReplace},
            {"the accessible text", Way::accessibleSetText},
            {"a paste", Way::paste},
            {"a drop from elsewhere", Way::dropCopy},
        };
        for (const auto& [name, way] : ways) {
            QTest::addRow("%s at the limit", name) << way << false;
            QTest::addRow("%s past the limit", name) << way << true;
        }
    }
    void waysKeepTheLimits()
    {
        QFETCH(Way, way);
        QFETCH(bool, past);
        QTabWidget pages;
        InfoPages info(&pages, nullptr);
        pages.setCurrentWidget(info.infoTab());
        pages.resize(960, 360);
        pages.show();
        MemoEdit& memo = *info.memo();
        // Enter makes no line longer: it meets the limit of the whole memo. Every other way lengthens
        // the last line by one character.
        const QString before = way == Way::enter
                                   ? filled(MemoEdit::maxLength - 1 + past, 8000)
                                   : QStringLiteral("first line\n") + QString(MemoEdit::maxLineLength - 1 + past, 'b');
        memo.setPlainText(before);
        memo.moveCursor(QTextCursor::End);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&memo);
        QVERIFY(accessible && accessible->editableTextInterface());
        QCoreApplication::sendPostedEvents(&memo);
        info.setMemoChanged(false);
        heard().clear();
        QSignalSpy textChanges(&memo, &QPlainTextEdit::textChanged);
        const int end = int(before.size());
        QString after = before + QLatin1Char('x');
        // What a screen reader hears of a change taken: where, and the text that came.
        Heard told{QAccessible::TextInserted, end, QStringLiteral("x")};
        switch (way) {
        case Way::key:
            QTest::keyClick(&memo, Qt::Key_X);
            break;
        case Way::tab:
            QTest::keyClick(&memo, Qt::Key_Tab);
            after = before + QLatin1Char('\t');
            told.inserted = QStringLiteral("\t");
            break;
        case Way::enter:
            QTest::keyClick(&memo, Qt::Key_Return);
            after = before + QLatin1Char('\n');
            told.inserted = QString(QChar(QChar::ParagraphSeparator));
            break;
        case Way::inputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("x"));
            QApplication::sendEvent(&memo, &commit);
            break;
        }
        case Way::accessibleInsert:
            accessible->editableTextInterface()->insertText(end, QStringLiteral("x"));
            break;
        case Way::accessibleReplace:
            accessible->editableTextInterface()->replaceText(end - 1, end, QStringLiteral("yx"));
            after = before.left(end - 1) + QStringLiteral("yx");
            told = {QAccessible::TextUpdated, end - 1, QStringLiteral("yx")};
            break;
        case Way::accessibleSetText:
            after = QStringLiteral("new first line\n") + QString(MemoEdit::maxLineLength + past, 'c');
            accessible->setText(QAccessible::Value, after);
            told = {QAccessible::TextUpdated, 0, QString(after).replace(QLatin1Char('\n'), QChar::ParagraphSeparator)};
            break;
        case Way::paste:
            QGuiApplication::clipboard()->setText(QStringLiteral("x"));
            memo.paste();
            break;
        case Way::dropCopy:
            dropAtEnd(memo, QStringLiteral("x"));
            break;
        }
        // The refusal is told once the edit has returned.
        QCoreApplication::sendPostedEvents(&memo);
        QCOMPARE(memo.toPlainText(), past ? before : after);
        QCOMPARE(prompts.messages(), past ? QStringList{refusal()} : QStringList());
        // A refused text tells no listener and marks nothing; a text taken is told once, as it came.
        QCOMPARE(info.memoChanged(), !past);
        QCOMPARE(textChanges.size(), past ? 0 : 1);
        QCOMPARE(heard().size(), past ? 0 : 1);
        if (!past) {
            QCOMPARE(heard().first().type, told.type);
            QCOMPARE(heard().first().position, told.position);
            QCOMPARE(heard().first().inserted, told.inserted);
        }
    }

    // A line of a megabyte through the accessibility interface, into a memo that holds text: refused
    // before its layout is paid for, so the call returns with the memo as it was; the undo history
    // stays as it was.
    void megabyteLineThroughAccessibility_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("inserted") << false;
        QTest::newRow("in place of a word") << true;
    }
    void megabyteLineThroughAccessibility()
    {
        QFETCH(bool, replace);
        MemoEdit memo;
        memo.resize(480, 320);
        memo.show();
        const QString before = QStringLiteral("first line\nsecond");
        memo.setPlainText(QStringLiteral("first line\n"));
        memo.moveCursor(QTextCursor::End);
        QTest::keyClicks(&memo, QStringLiteral("second"));
        QCOMPARE(memo.toPlainText(), before);
        QSignalSpy textChanges(&memo, &QPlainTextEdit::textChanged);
        heard().clear();
        QAccessibleEditableTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->editableTextInterface();
        const QString megabyte(1 << 20, QLatin1Char('m'));
        if (replace)
            text->replaceText(11, 17, megabyte);
        else
            text->insertText(14, megabyte);
        QCOMPARE(memo.toPlainText(), before);
        QCoreApplication::sendPostedEvents(&memo);
        QCOMPARE(prompts.messages(), QStringList{refusal()});
        QCOMPARE(textChanges.size(), 0);
        QCOMPARE(heard().size(), 0);
        // The typed word is one undo step, as it was; nothing is left to redo.
        QVERIFY(!memo.document()->isRedoAvailable());
        memo.undo();
        QCOMPARE(memo.toPlainText(), QStringLiteral("first line\n"));
    }

    // A refused key after typing leaves the typing, its undo step and the cursor as they were.
    void refusalKeepsTheTyping()
    {
        MemoEdit memo;
        memo.resize(480, 320);
        memo.show();
        memo.setPlainText(QString(MemoEdit::maxLineLength - 3, 'b'));
        memo.moveCursor(QTextCursor::End);
        QTest::keyClicks(&memo, QStringLiteral("xyz"));
        QTest::keyClick(&memo, Qt::Key_Left);
        QTest::keyClick(&memo, Qt::Key_Q);
        QCoreApplication::sendPostedEvents(&memo);
        QCOMPARE(memo.toPlainText(), QString(MemoEdit::maxLineLength - 3, 'b') + QStringLiteral("xyz"));
        QCOMPARE(memo.textCursor().position(), MemoEdit::maxLineLength - 1);
        QCOMPARE(prompts.messages(), QStringList{refusal()});
        memo.undo();
        QCOMPARE(memo.toPlainText(), QString(MemoEdit::maxLineLength - 3, 'b'));
    }

private:
    QString refusal() const;

    platform::ScriptedPrompter prompts;
};

QString TestMemoWays::refusal() const
{
    return CLanguage::getInstance()
        ->getText(CLanguage::textMemoRefused)
        .arg(QString::number(MemoEdit::maxLineLength), QString::number(MemoEdit::maxLength));
}

QTEST_MAIN(TestMemoWays)
#include "tst_memo_ways.moc"
