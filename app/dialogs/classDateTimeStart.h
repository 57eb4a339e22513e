#pragma once

// The calendar-start dialog: one row per channel slot; for an identified programmer window that
// runs no program the user picks a program file, a start date and time and whether recording goes
// on until then. Leaving hands every row to the main window, which arms or clears the channel.
//
// Threads: user-interface thread only.

#include "DateTime.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class CLanguage;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmDateTimePicker : public QDialog {
    Q_OBJECT

public:
    static constexpr int channelCount = 10;
    static constexpr int programmerKind = 2;
    static constexpr int closedKind = 5;

    explicit TfrmDateTimePicker(QWidget* parent = nullptr);

    // Captions in the current language, then the dialog through platform::prompter().
    int run();
    void FormShow();

    void clearOverview();
    void setChannelState(int n, bool identified, int kind, bool running, const QString& file, bool armed);
    void addOverviewRow(int n, const QString& kindText, const QString& statusText);
    void addProgrammerRow(int n, const QString& file, bool running);
    void setProgramFile(const QString& path);

    // A press on row index (the check box already toggled), as a mouse press on the list does.
    void lstOverviewMouseDown(int row);
    void refreshSelectedRow();

    // Per channel, entry 0 unused.
    std::array<QString, channelCount + 1> programFile{};
    std::array<platform::TDateTime, channelCount + 1> startDate{};
    std::array<platform::TDateTime, channelCount + 1> startTime{};
    std::array<bool, channelCount + 1> continueRecording{};
    std::array<bool, channelCount + 1> rowChecked{};
    std::array<bool, channelCount + 1> deviceIdentified{};
    std::array<int, channelCount + 1> windowKind{};
    std::array<bool, channelCount + 1> programRunning{};
    std::array<bool, channelCount + 1> calendarStartActive{};
    int selectedChannel = 0;

    // The main window's side (slot n).
    std::function<void(int)> loadCalendarProgram;
    std::function<void(int)> applyCalendarStart;
    std::function<void(int)> clearCalendarStart;

    QGroupBox* grpNotice = nullptr;
    QLabel* txtHint = nullptr;
    std::array<QLabel*, 7> txtHints{};  // txtHint1 .. txtHint7
    QLabel* txtChannels = nullptr;
    QTreeWidget* lstOverview = nullptr;
    QLabel* txtTProgram = nullptr;
    QLineEdit* edTProgram = nullptr;
    QPushButton* btnDirectory = nullptr;
    QLabel* txtStartDate = nullptr;
    QDateEdit* dtpDate = nullptr;
    QLabel* txtStartTime = nullptr;
    QTimeEdit* dtpTime = nullptr;
    QGroupBox* rgpOptions = nullptr;
    QRadioButton* optStopRecord = nullptr;
    QRadioButton* optContinueRecord = nullptr;
    QPushButton* btnExit = nullptr;

public slots:
    void btnDirectoryClick();
    void optStopRecordClick();
    void optContinueRecordClick();
    void dtpDateChange();
    void dtpTimeChange();
    void btnExitClick();

private:
    QTreeWidgetItem* appendRow(int n, const QString& kindText, bool checked);
    QTreeWidgetItem* rowOf(int n) const;
    void enableEditors(bool on);
    void loadEditors(int n);
    void limitDateRange();
    platform::TDateTime pickedDateTime() const;
    QString startText(platform::TDateTime t) const;
    bool schedulable(int n) const;

    CLanguage* language;
    bool filling = false;  // rows are being filled by the program, not toggled by the user
};
