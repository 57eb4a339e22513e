#pragma once

#include <QDialog>

class QPlainTextEdit;

// The About window: the program's information text from "Caldimorex_About.txt" in the working
// folder, read-only.
class TfrmInformation : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInformation(QWidget* owner);

    // Fills the text box from the file and shows the window modally. Throws std::runtime_error,
    // naming the file, when the file cannot be read; the window is then not shown.
    void showAboutText();

    // Fills the text box from the file (the part of showAboutText before the window is shown).
    void loadAboutText();

    QPlainTextEdit* reInfo = nullptr;
};
