#pragma once

#include "PlainTextField.h"

#include <QString>

#include <functional>
#include <optional>

class QAccessibleEvent;
class QEvent;
class QMimeData;

// The user's memo: a plain-text box that takes no text it could not lay out at once. The layout of
// one line grows faster than the line (a line of a megabyte held the program for minutes), so a
// change that would make a line or the whole memo longer than its limit is refused with a message
// and the memo stays as it was. Keys, paste, drop, input method and the accessibility interface all
// edit the document, so the check sits where every change of it passes before it is laid out: the
// document's layout. Whatever the memo holds, a record file keeps and its reader reads back: each
// line is far below the longest record line the reader takes.
//
// A memo read from a file made elsewhere may be longer: it is shown cut and cannot be edited here,
// and wholeText() keeps it whole for the next save.
//
// A refused change tells no listener: the document holds it for a moment before the check sees it,
// so the memo's textChanged and what assistive technology hears (the memo tells it each change itself)
// follow the changes taken only. A removal made outside the user's input (through the accessibility
// interface, or the clear a new text begins with) may be the first half of a change refused with its
// second: it is told with the next change taken, or once the call that made it has returned. While a
// change is held back, the memo's other signals are quiet too. Listen to the memo, not to its
// document, whose own signals come before the check.
//
// Threads: UI thread only.
class MemoEdit : public platform::PlainTextField {
public:
    // Characters (UTF-16 units) of one line, and of the whole memo.
    static constexpr int maxLineLength = 8192;
    static constexpr int maxLength = 262144;

    explicit MemoEdit(QWidget* parent = nullptr);
    ~MemoEdit() override;

    // Shows text in place of what the memo holds. A text beyond the limits is shown with its long
    // lines and its end cut, marked "…", and the memo is read-only until the next setMemo.
    void setMemo(const QString& text);
    // What the memo stands for, line breaks as toPlainText() gives them: the whole text of a memo
    // shown cut, else toPlainText().
    QString wholeText() const;
    bool shownCut() const { return whole_.has_value(); }

    // Where every memo's reports to assistive technology go: QAccessible::updateAccessibility (which
    // passes them on only while assistive technology is active), unless a test listens in its place.
    // Returns the one replaced; an empty one puts the default back.
    using AccessibleReport = std::function<void(QAccessibleEvent* event)>;
    static AccessibleReport installAccessibleReport(AccessibleReport report);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    class GuardedLayout;
    GuardedLayout* layout_ = nullptr;

    bool fits(int from, int added) const;
    void accepted(int from, int removed, int added);
    void revert(int from, int removed);
    // Counts an input event; true for one.
    bool countInput(const QEvent* event);
    void keepCursor();
    void tellRefusal();
    // Listeners hear nothing until release(); release() lets them hear again, tellHeld() also tells them
    // what they have not heard yet.
    void hold();
    void release();
    void tellHeld();
    // Tells assistive technology how the text changed since it was last told; false when it did not.
    bool tell();
    void cutControlRelay();

    // The document's text (block separators U+2029) after the last change taken.
    QString accepted_;
    // The text before a clear inside one operation: a refused setPlainText goes back to it.
    std::optional<QString> beforeClear_;
    // The last change taken, when it removed text only, with the text before it.
    struct Removal {
        int from = 0;
        QString before;
        unsigned inputs = 0;
    };
    std::optional<Removal> removal_;
    // Keys, mouse presses, input-method events and drops the memo has had, and how deep the memo is in
    // handling one now.
    unsigned inputs_ = 0;
    int inInput_ = 0;
    // The text as listeners were last told it (block separators U+2029).
    QString told_;
    bool held_ = false;
    // The text control that edits the document (Qt's own): its report of changes to assistive
    // technology is cut off, the memo tells instead.
    QObject* control_ = nullptr;
    std::optional<QString> whole_;
    bool reverting_ = false;
    bool refusalPending_ = false;
    // The cursor before the change being refused.
    int anchor_ = 0;
    int position_ = 0;
};
