#pragma once

#include "MemoEdit.h"

#include <QObject>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace platform {
class TextBindings;
}

// The info and status tabs of a channel window: the user's memo beside the file and device lines
// (memMemo, memInfo) and the event report (memSerialData). The memo-changed mark says whether the
// memo goes into the record file.
//
// Threads: UI thread only.
class InfoPages : public QObject {
    Q_OBJECT
public:
    // Adds the two sheets to the end of pages, the info sheet first.
    InfoPages(QTabWidget* pages, QObject* parent);
    void bindTexts(platform::TextBindings& texts);

    QWidget* infoTab() const { return infoTab_; }
    QWidget* statusTab() const { return statusTab_; }
    MemoEdit* memo() const { return memMemo_; }
    QPlainTextEdit* info() const { return memInfo_; }
    QPlainTextEdit* serialData() const { return memSerialData_; }

    // A memo read from a file: one too long to be shown whole is shown cut, with a word that it is,
    // and memoText() keeps it whole.
    void setMemo(const QString& text);
    // What a save writes and an append keeps: the whole memo.
    QString memoText() const;
    bool memoShownCut() const;

    // Set by every change the memo takes (never by one it refuses), by the user or by a file's memo shown
    // in it.
    bool memoChanged() const { return memoChanged_; }
    void setMemoChanged(bool changed) { memoChanged_ = changed; }

    // The whole pages as a new view shows them: every memo empty, the memo not changed.
    void clear();

private:
    QWidget* infoTab_ = nullptr;
    QWidget* statusTab_ = nullptr;
    MemoEdit* memMemo_ = nullptr;
    QLabel* memoCut_ = nullptr;
    QPlainTextEdit* memInfo_ = nullptr;
    QPlainTextEdit* memSerialData_ = nullptr;
    bool memoChanged_ = false;
};
