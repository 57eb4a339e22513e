#include "MemoEdit.h"

#include "Prompts.h"

#include <Classlanguage.h>

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The text cursor begins a new line at each of these, "\r\n" counting as one.
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

} // namespace

MemoEdit::MemoEdit(QWidget* parent)
    : PlainTextField(parent)
{
}

bool MemoEdit::takes(const QString& text) const
{
    const QTextCursor cursor = textCursor();
    const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
    // The first line of the text joins what stands before the selection on its line, the last line
    // what stands after it.
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    qsizetype line = cursor.selectionStart() - first.position();
    const qsizetype after = last.position() + last.length() - 1 - cursor.selectionEnd();
    qsizetype inserted = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        ++inserted;
        if (!isLineBreak(text[i])) {
            ++line;
            continue;
        }
        if (line > maxLineLength)
            return false;
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        line = 0;
    }
    return line + after <= maxLineLength && document()->characterCount() - 1 - selected + inserted <= maxLength;
}

void MemoEdit::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source || !source->hasText() || takes(source->text())) {
        PlainTextField::insertFromMimeData(source);
        return;
    }
    refuse();
}

void MemoEdit::keyPressEvent(QKeyEvent* event)
{
    // A key that types into a line at its limit; deleting and moving keys always work.
    const QString text = event->text();
    if (!isReadOnly() && !text.isEmpty() && text.front().isPrint() && !takes(text)) {
        event->accept();
        refuse();
        return;
    }
    PlainTextField::keyPressEvent(event);
}

void MemoEdit::refuse()
{
    const CLanguage& language = *CLanguage::getInstance();
    platform::prompter().message(this, language.getText(265),
                                 language.getText(CLanguage::textMemoRefused)
                                     .arg(QString::number(maxLineLength), QString::number(maxLength)),
                                 platform::MessageIcon::Warning);
}
