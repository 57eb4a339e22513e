#pragma once

#include <QWidget>

class QLabel;

// The one wait box of the program: a single line shown while a data file loads or a temperature
// program is being stopped. Users set the line, show the box, let the loop paint it, work, hide it.
class TfrmWait : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWait(QWidget* owner);

    // Shows the box centred on its owner without a modal loop.
    void showCentred();

    QLabel* txtWait = nullptr;
};

// The wait box, made by the main window and destroyed with it.
extern TfrmWait* frmWait;
