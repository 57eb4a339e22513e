#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The stability search's parameters: the constancy limit K and the window length (hh:mm:ss).
// One per chart frame, living as long as the frame, so a later search proposes the last entries.
// User-interface thread only.
class TfrmAddOns : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAddOns(QWidget* owner);

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;

    void Button1Click();
};
