#pragma once

#include "PlainTextField.h"

class QKeyEvent;
class QMimeData;

// The user's memo: a plain-text box that takes no text it could not lay out at once. The layout of
// one line grows faster than the line (a pasted line of a megabyte held the program for minutes),
// so a paste, a drop or a key that would make a line or the whole memo longer than its limit is
// refused with a message, and nothing of it goes in. Whatever the memo holds, a record file keeps
// and its reader reads back: each line is far below the longest record line the reader takes.
//
// Threads: UI thread only.
class MemoEdit : public platform::PlainTextField {
public:
    // Characters (UTF-16 units) of one line, and of the whole memo.
    static constexpr int maxLineLength = 8192;
    static constexpr int maxLength = 262144;

    explicit MemoEdit(QWidget* parent = nullptr);

    // Whether text in place of the selection keeps every line and the whole memo within the limits.
    bool takes(const QString& text) const;

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refuse();
};
