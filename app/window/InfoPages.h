#pragma once

#include <QObject>

class QPlainTextEdit;
class QTabWidget;
class QWidget;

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

    QWidget* infoTab() const { return infoTab_; }
    QWidget* statusTab() const { return statusTab_; }
    QPlainTextEdit* memo() const { return memMemo_; }
    QPlainTextEdit* info() const { return memInfo_; }
    QPlainTextEdit* serialData() const { return memSerialData_; }

    // Set by any edit of the memo, by the user or by a file's memo shown in it.
    bool memoChanged() const { return memoChanged_; }
    void setMemoChanged(bool changed) { memoChanged_ = changed; }

    // The whole pages as a new view shows them: every memo empty, the memo not changed.
    void clear();

private:
    QWidget* infoTab_ = nullptr;
    QWidget* statusTab_ = nullptr;
    QPlainTextEdit* memMemo_ = nullptr;
    QPlainTextEdit* memInfo_ = nullptr;
    QPlainTextEdit* memSerialData_ = nullptr;
    bool memoChanged_ = false;
};
