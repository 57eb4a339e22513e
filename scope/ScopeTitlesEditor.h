#pragma once

#include <QDialog>

#include <array>

class QPlainTextEdit;
class TframeScope;

// The titles page of the chart editor: title, sub-title, foot and sub-foot, one line per text line.
// It takes the texts when it opens and gives them back only when confirmed.
class ScopeTitlesEditor : public QDialog {
    Q_OBJECT

public:
    explicit ScopeTitlesEditor(TframeScope* frame);
    void load();
    void apply();
    QPlainTextEdit* edit(int block) const { return edits_[size_t(block)]; }

private:
    TframeScope* frame_;
    std::array<QPlainTextEdit*, 4> edits_{};
};
