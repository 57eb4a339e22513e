#include "MemoEdit.h"

#include "Prompts.h"

#include <Classlanguage.h>

#include <QAccessible>
#include <QEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

// The document's layout hears of every change (whatever made it: a key, a paste, a drop, an input
// method, the accessibility interface, setPlainText) after the document holds it and before any line
// of it is laid out. A change beyond the limits is undone there; undoing it is a change of its own,
// whose call lays out the memo as it was, so the refused text is never laid out.
class MemoEdit::GuardedLayout final : public QPlainTextDocumentLayout {
public:
    GuardedLayout(QTextDocument* document, MemoEdit* memo)
        : QPlainTextDocumentLayout(document)
        , memo_(memo)
    {
    }

    // The memo is going: the document outlives its members by a moment.
    void release() { memo_ = nullptr; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        if (memo_)
            memo_->cutControlRelay();
        if (memo_ && !memo_->fits(from, charsAdded)) {
            const int before = laidOut_;
            memo_->revert(from, charsRemoved);
            if (laidOut_ != before)
                return;
        }
        ++laidOut_;
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        if (memo_)
            memo_->accepted(from, charsRemoved, charsAdded);
    }

private:
    MemoEdit* memo_;
    int laidOut_ = 0;
};

namespace {

// How long the start and the end are that two texts share, the end not reaching into the start.
std::pair<qsizetype, qsizetype> sharedEnds(const QString& a, const QString& b)
{
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    return {head, tail};
}

MemoEdit::AccessibleReport& reportSlot()
{
    static MemoEdit::AccessibleReport report;
    return report;
}

QString cutLine(const QString& line, qsizetype length)
{
    if (line.size() <= length)
        return line;
    qsizetype keep = length - 1;
    // Never half a character beyond the first plane.
    if (keep > 0 && line[keep - 1].isHighSurrogate())
        --keep;
    return line.left(keep) + QChar(0x2026);
}

} // namespace

MemoEdit::MemoEdit(QWidget* parent)
    : PlainTextField(parent)
{
    QTextDocument* const shipped = document();
    auto* guarded = new QTextDocument(this);
    layout_ = new GuardedLayout(guarded, this);
    guarded->setDocumentLayout(layout_);
    guarded->setDefaultFont(shipped->defaultFont());
    guarded->setDocumentMargin(shipped->documentMargin());
    setDocument(guarded);
    for (QObject* child : children()) {
        if (child->inherits("QWidgetTextControl"))
            control_ = child;
    }
    cutControlRelay();

    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { keepCursor(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { keepCursor(); });
    // The end of every operation taken: assistive technology hears of it first, and a clear is no longer
    // part of one that may be refused.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        tell();
        beforeClear_.reset();
    });
}

MemoEdit::~MemoEdit()
{
    layout_->release();
}

void MemoEdit::setMemo(const QString& text)
{
    // Line breaks as the memo would give the text back; a document without a layout lays out nothing.
    QTextDocument plain;
    plain.setPlainText(text);
    const QString whole = plain.toPlainText();
    const QStringList lines = whole.split(QLatin1Char('\n'));
    const bool fitsWhole = whole.size() <= maxLength &&
                           std::all_of(lines.cbegin(), lines.cend(),
                                       [](const QString& line) { return line.size() <= maxLineLength; });
    QString shown;
    if (fitsWhole) {
        shown = whole;
    } else {
        // The first lines, each cut to the longest line, as far as the memo takes them; "…" ends a
        // line cut and stands for the lines left out.
        QStringList kept;
        qsizetype length = 0;
        const qsizetype room = maxLength - 2;
        for (const QString& line : lines) {
            const QString cut = cutLine(line, maxLineLength);
            if (length + (kept.isEmpty() ? 0 : 1) + cut.size() > room) {
                kept << QString(QChar(0x2026));
                break;
            }
            length += (kept.isEmpty() ? 0 : 1) + cut.size();
            kept << cut;
        }
        shown = kept.join(QLatin1Char('\n'));
    }
    whole_.reset();
    setPlainText(shown);
    // A new text begins with a clear, held back as a possible half of a refused change: an empty text is
    // all there is, so it is told now, as setPlainText tells.
    if (held_ && !refusalPending_) {
        release();
        tell();
        emit textChanged();
    }
    cutControlRelay();
    if (!fitsWhole)
        whole_ = whole;
    setReadOnly(!fitsWhole);
}

QString MemoEdit::wholeText() const
{
    return whole_ ? *whole_ : toPlainText();
}

bool MemoEdit::fits(int from, int added) const
{
    if (reverting_)
        return true;
    const QTextDocument* doc = document();
    // A memo shown cut stands for a text it does not hold: any edit of it would lose that text (a
    // new font is laid out as a change too, of nothing).
    if (whole_)
        return doc->toRawText() == accepted_;
    if (doc->characterCount() - 1 > maxLength)
        return false;
    const QTextBlock last = doc->findBlock(from + added);
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        if (block.length() - 1 > maxLineLength)
            return false;
        if (block == last)
            break;
    }
    return true;
}

void MemoEdit::accepted(int from, int removed, int added)
{
    const QString now = document()->toRawText();
    if (!reverting_) {
        // A clear inside setPlainText is laid out at once, before the text that follows it is checked.
        if (now.isEmpty() && !accepted_.isEmpty())
            beforeClear_ = accepted_;
        // The accessibility interface replaces text by a removal and an insertion, two changes: a
        // removal followed at its place by a refused insertion, with no event between them and no
        // input reaching the memo, is refused with it. Until that is known, no listener hears of it.
        if (added == 0 && removed > 0) {
            removal_ = Removal{from, accepted_, inputs_};
            if (inInput_ == 0)
                hold();
            QMetaObject::invokeMethod(
                this,
                [this] {
                    removal_.reset();
                    if (!refusalPending_)
                        tellHeld();
                },
                Qt::QueuedConnection);
        } else {
            removal_.reset();
            release();
        }
        // setPlainText and clear() begin with a clear, and end by handing the document's changes to the
        // text control's report again.
        if (now.isEmpty())
            QMetaObject::invokeMethod(this, [this] { cutControlRelay(); }, Qt::QueuedConnection);
    }
    accepted_ = now;
}

void MemoEdit::revert(int from, int removed)
{
    QTextDocument* doc = document();
    const bool withRemoval = removed == 0 && removal_ && removal_->from == from && removal_->inputs == inputs_;
    const QString target = beforeClear_ ? *beforeClear_ : withRemoval ? removal_->before : accepted_;
    const bool undoable = doc->isUndoRedoEnabled();
    // The rest of the edit that brought the change, and the undoing, tell no listener.
    hold();
    reverting_ = true;
    // Undoing keeps the undo history as it was. The step undone may also hold typing that went
    // before (Qt merges typed characters into one step): that is put back below.
    for (int step = withRemoval ? 2 : 1; step > 0 && undoable && doc->isUndoAvailable(); --step)
        doc->undo();
    const QString now = doc->toRawText();
    if (now != target) {
        const auto [head, tail] = sharedEnds(now, target);
        QTextCursor cursor(doc);
        cursor.setPosition(int(head));
        cursor.setPosition(int(now.size() - tail), QTextCursor::KeepAnchor);
        cursor.insertText(target.mid(head, target.size() - head - tail));
    }
    if (undoable)
        doc->clearUndoRedoStacks(QTextDocument::RedoStack);
    reverting_ = false;
    beforeClear_.reset();
    removal_.reset();

    if (refusalPending_)
        return;
    refusalPending_ = true;
    // Told once the edit that was refused has returned: a box opened in the middle of it would run
    // events while the text control is still at work.
    QMetaObject::invokeMethod(this, [this] { tellRefusal(); }, Qt::QueuedConnection);
}

void MemoEdit::insertFromMimeData(const QMimeData* source)
{
    // A text longer than the whole memo is refused whatever it replaces, yet a paste or drop of it
    // in many lines would cost a second per megabyte to go into the document and out again. One
    // line as long goes in in its place: the document's check refuses it, and with it whatever
    // the same edit did before (the removal of a dragged selection).
    if (source && !isReadOnly() && source->hasText()) {
        const QString text = source->text();
        if (text.size() - text.count(QStringLiteral("\r\n")) > maxLength) {
            QMimeData standIn;
            standIn.setText(QString(maxLength + 1, QLatin1Char(' ')));
            PlainTextField::insertFromMimeData(&standIn);
            return;
        }
    }
    PlainTextField::insertFromMimeData(source);
}

bool MemoEdit::event(QEvent* event)
{
    const bool input = countInput(event);
    inInput_ += input;
    const bool handled = PlainTextField::event(event);
    inInput_ -= input;
    return handled;
}

bool MemoEdit::viewportEvent(QEvent* event)
{
    const bool input = countInput(event);
    inInput_ += input;
    const bool handled = PlainTextField::viewportEvent(event);
    inInput_ -= input;
    return handled;
}

bool MemoEdit::countInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        ++inputs_;
        return true;
    default:
        return false;
    }
}

void MemoEdit::keepCursor()
{
    if (reverting_ || refusalPending_)
        return;
    const QTextCursor cursor = textCursor();
    anchor_ = cursor.anchor();
    position_ = cursor.position();
}

void MemoEdit::tellRefusal()
{
    refusalPending_ = false;
    tellHeld();
    cutControlRelay();
    const int end = document()->characterCount() - 1;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(anchor_, 0, end));
    cursor.setPosition(std::clamp(position_, 0, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    if (whole_)
        return;
    const CLanguage& language = *CLanguage::getInstance();
    platform::prompter().message(this, language.getText(265),
                                 language.getText(CLanguage::textMemoRefused)
                                     .arg(QString::number(maxLineLength), QString::number(maxLength)),
                                 platform::MessageIcon::Warning);
}

void MemoEdit::hold()
{
    if (held_)
        return;
    held_ = true;
    blockSignals(true);
}

void MemoEdit::release()
{
    if (!held_)
        return;
    held_ = false;
    blockSignals(false);
}

void MemoEdit::tellHeld()
{
    if (!held_)
        return;
    release();
    beforeClear_.reset();
    if (tell())
        emit textChanged();
}

MemoEdit::AccessibleReport MemoEdit::installAccessibleReport(AccessibleReport report)
{
    std::swap(reportSlot(), report);
    return report;
}

bool MemoEdit::tell()
{
    if (accepted_ == told_)
        return false;
    const AccessibleReport& listener = reportSlot();
    // With no one listening the difference is not worth finding, but the text told moves on.
    if (!listener && !QAccessible::isActive()) {
        told_ = accepted_;
        return true;
    }
    const auto [head, tail] = sharedEnds(told_, accepted_);
    const QString removed = told_.mid(head, told_.size() - head - tail);
    const QString added = accepted_.mid(head, accepted_.size() - head - tail);
    told_ = accepted_;
    const auto report = [&listener](QAccessibleEvent* event) {
        if (listener)
            listener(event);
        else
            QAccessible::updateAccessibility(event);
    };
    const int at = int(head);
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, at, added);
        report(&event);
    } else if (added.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, at, removed);
        report(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, at, removed, added);
        report(&event);
    }
    return true;
}

void MemoEdit::cutControlRelay()
{
    // The text control reports each change to assistive technology as the document announces it, which is
    // before the check: a refused text would be read out. setPlainText connects that report anew.
    if (control_)
        QObject::disconnect(document(), &QTextDocument::contentsChange, control_, nullptr);
}
