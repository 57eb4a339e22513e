#pragma once

// The single-ramp dialog: a duration and two temperatures, handed to the main window, which lets
// the programmer window run them as a two-segment program.
//
// Threads: user-interface thread only.

#include <QDialog>

#include <functional>

class CLanguage;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmSingleRamp : public QDialog {
    Q_OBJECT

public:
    // The values of a confirmed dialog, in the main window's argument order.
    using StartHandler = std::function<void(int& channel, double& startTemperature, double& endTemperature,
                                            int& duration, bool& processControl)>;

    explicit TfrmSingleRamp(QWidget* parent = nullptr);

    // Captions in the current language, then the dialog through platform::prompter().
    int run();
    void FormShow();

    // Reads the three fields. False, with nothing changed, for a duration that is not "hh:mm" in
    // digits or a temperature that is no number or beyond what a setpoint frame carries.
    static bool readInputs(const QString& durationText, const QString& startText, const QString& endText,
                           int& seconds, double& startTemperature, double& endTemperature);

    int channel = 0;
    int rampDuration = 0;          // s, of the last confirmed dialog
    double startTemperature = 0;   // °C, two decimals
    double endTemperature = 0;
    bool processControl = true;    // both ramp segments run in process control
    StartHandler startSingleRamp;  // the main window's hand-over

    QLabel* pnlDuration = nullptr;
    QLineEdit* edSingleDuration = nullptr;
    QLabel* pnlStartTemperature = nullptr;
    QLineEdit* edStartTemperature = nullptr;
    QLabel* pnlSingleTemperature = nullptr;
    QLineEdit* edSingleTemperature = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOKClick();
    void btnCancelClick();

private:
    CLanguage* language;
};
