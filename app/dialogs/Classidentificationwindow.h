#pragma once

// The identification window: shows what the identification learns about a device, then either the
// value series to choose from or the failure hints, and collects the user's OK.
//
// Threads: user-interface thread only. The identification thread hands every call over
// (IdentificationView) and is woken by the OK; the window itself never blocks.
//
// It is modal to its own channel window only: while it lives, the channel window takes no input,
// and other channel windows (and their identification windows) stay usable.

#include <IdentificationView.h>

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class CLanguage;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

class TIdentificationWindow : public QDialog, public IdentificationView {
    Q_OBJECT

public:
    // owner: the channel window the identification belongs to (may be null).
    explicit TIdentificationWindow(QWidget* owner = nullptr);
    ~TIdentificationWindow() override;

    // The window provider an Identification needs for the channel window `owner`.
    static std::shared_ptr<IdentificationViews> viewsFor(QWidget* owner);

    // IdentificationView
    void showPumpControl() override;
    void setDeviceName(const QString& name) override;
    void setSerialNumber(int serialNumber) override;
    void setSetpointLimits(double high, double low) override;
    void setLimitsUnknown() override;
    void setExpectedSeriesCount(int total) override;
    void addVariable(const VariableDescription& variable, bool fixed) override;
    void addFixedSeries(const QString& name) override;
    void setPumpControlMode(int mode) override;
    void stepProgress(int delta) override;
    void setSelectionLimit(int limit) override;
    void showResult(bool failed, int interfaceType, const QString& recordedSignals) override;
    void present() override;
    bool isConfirmed() const override { return okPressed; }
    std::vector<VariableDescription> getSelection() const override { return selection; }
    void dispose() override;
    QObject* lifetimeObject() override { return this; }

    void updateSeriesCount();

    // Components, named as the form names them; tests reach them here.
    QLabel* pnlDeviceNameValue = nullptr;
    QLabel* pnlSerialNumberValue = nullptr;
    QGroupBox* grpLimits = nullptr;
    QLabel* pnlHigherLimitValue = nullptr;
    QLabel* pnlLowerLimitValue = nullptr;
    QGroupBox* grpPumpControl = nullptr;
    QLabel* stPumpControl = nullptr;
    QGroupBox* grpSeries = nullptr;
    QWidget* pnlSelectAll = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QListWidget* clbSeries = nullptr;
    QPlainTextEdit* memIdentification = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* button = nullptr;

public slots:
    void buttonClick();
    void clbSeriesClickCheck();
    // Widens the list's scroll range so that the widest entry text fits (plus 40 pixels).
    void fitSeriesScrollWidth();
    void btnSelectAllClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* addRow(QWidget* parent, int captionId, bool bold, int pixelSize);
    int checkedCount() const;
    void confirmChoice();
    void blockOwner(bool block);

    std::vector<VariableDescription> listedVariables;
    std::vector<VariableDescription> selection;
    bool okPressed = false;
    bool failureShown = false;
    int expectedSeriesCount = 0;
    int seriesCount = 0;
    int selectionLimit = seriesChoice::maxVerifiedVariables - 1;
    bool centred = false;
    CLanguage* language;
    QPointer<QWidget> owner;
    bool ownerBlocked = false;
    bool disposePending = false;
};
