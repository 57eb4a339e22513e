#pragma once

// The serial-number prompt: asked once per channel window when the device did not tell its serial
// number. An entry that is empty or no whole number gives 0, without a message.
//
// Threads: user-interface thread only.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmSerialNumber : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSerialNumber(QWidget* owner = nullptr);

    // Caption and prompt, then the dialog through platform::prompter(); the serial number after it.
    int run(const QString& caption, const QString& prompt);
    int getSerialNumber() const { return serialNumber; }
    // The entry read as a whole number; 0 when it is empty or no whole number.
    static int readSerialNumber(const QString& entry);

    QLabel* txtSerialNumber = nullptr;
    QLineEdit* edSerialNumber = nullptr;
    QPushButton* bitSerialNumber = nullptr;
    int serialNumber = 0;

public slots:
    void bitSerialNumberClick();
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};
