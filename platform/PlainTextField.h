#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace platform {

// A plain-text box that takes typing; every such box of the program is one. Qt 6.4's text control
// reads the first format of pasted data without looking whether there is one, and X11 hands a paste
// data without any format while nothing owns the clipboard (after a reboot, or once the program that
// copied has quit): Ctrl+V would end the program. Data without a format holds nothing to insert and
// is not passed on.
//
// Threads: UI thread only.
class PlainTextField : public QPlainTextEdit {
public:
    explicit PlainTextField(QWidget* parent = nullptr);

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace platform
