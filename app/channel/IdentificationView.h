#pragma once

// The identification's window as the identification thread sees it, without any widget. The dialog
// (TIdentificationWindow) implements it; HeadlessIdentificationView stands in where no window can be
// shown. Every operation runs on the user-interface thread: the thread hands each call over and waits.

#include <Classcommandinterpreter.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IdentificationView {
public:
    virtual ~IdentificationView() = default;

    virtual void showPumpControl() = 0;
    virtual void setDeviceName(const QString& name) = 0;
    virtual void setSerialNumber(int serialNumber) = 0;
    virtual void setSetpointLimits(double high, double low) = 0;
    // The device did not tell its limits: the rows say so instead of keeping "-".
    virtual void setLimitsUnknown() = 0;
    virtual void setExpectedSeriesCount(int total) = 0;
    virtual void addVariable(const VariableDescription& variable, bool fixed) = 0;
    virtual void addFixedSeries(const QString& name) = 0;
    virtual void setPumpControlMode(int mode) = 0;
    virtual void stepProgress(int delta) = 0;
    // Most series the user may choose: more do not fit one verification request.
    virtual void setSelectionLimit(int limit) = 0;
    virtual void showResult(bool failed, int interfaceType, const QString& recordedSignals) = 0;
    virtual void present() = 0;
    virtual bool isConfirmed() const = 0;
    virtual std::vector<VariableDescription> getSelection() const = 0;
    // Hides the view and frees it once control is back in the event loop; the caller forgets it.
    virtual void dispose() = 0;
    // The object that dies with the view, if the view can be freed by others (a parent window).
    virtual QObject* lifetimeObject() { return nullptr; }

    // Who waits for the user's OK: called once the view counts as confirmed, so the wait ends on the
    // OK itself instead of asking the view over and over.
    void setConfirmedHandler(std::function<void()> handler) { confirmedHandler = std::move(handler); }

protected:
    void notifyConfirmed()
    {
        if (confirmedHandler)
            confirmedHandler();
    }

private:
    std::function<void()> confirmedHandler;
};

// Where an identification gets its window from, and where its thread-fault message goes.
// Both operations run on the user-interface thread.
class IdentificationViews {
public:
    virtual ~IdentificationViews() = default;
    virtual IdentificationView* createView() = 0;
    virtual void showFatalError(const QString& caption, const QString& text) = 0;
};

// The window's choice rules, shared by the dialog and the headless stand-in.
namespace seriesChoice {

// Verification requests carry at most 59 variable numbers; one is taken by the device state when
// the device answers the read probe.
constexpr int maxVerifiedVariables = 59;

// "name  -  description part" in the given language (0 German, else English).
QString entryText(const VariableDescription& variable, int language);
// The name of an entry: its text before the first "  -  ".
QString entryName(const QString& entryText);
// The stored selection split at every ';' (empty fields kept; they match no name).
QStringList selectionNames(const QString& recordedSignals);
// Caption while entries are added: "Value series" or "Value series 3 / 12".
QString listingCaption(const QString& title, int count, int expected);
// Caption after a change of the checks: "Value series: 10" or "Value series: 10 / 12".
QString checkedCaption(const QString& title, int checked, int expected);

enum class Verdict { Accept, NoneChecked, TooMany };
// OK with `checked` listed variables chosen out of `listed`.
Verdict judge(int listed, int checked, int limit);

} // namespace seriesChoice

// Stands in for the window where none can be shown (headless channel tests, no UI provider):
// it keeps the entries as the window would, preselects from the stored selection and counts as
// confirmed as soon as the result is shown.
class HeadlessIdentificationView : public IdentificationView {
public:
    void showPumpControl() override {}
    void setDeviceName(const QString& name) override { deviceName = name; }
    void setSerialNumber(int number) override { serialNumber = number; }
    void setSetpointLimits(double high, double low) override;
    void setLimitsUnknown() override { limitsKnown = false; }
    void setExpectedSeriesCount(int total) override { expected = total; }
    void addVariable(const VariableDescription& variable, bool fixed) override;
    void addFixedSeries(const QString& name) override;
    void setPumpControlMode(int mode) override { pumpModes.push_back(mode); }
    void stepProgress(int delta) override;
    void setSelectionLimit(int value) override { limit = value; }
    void showResult(bool failed, int interfaceType, const QString& recordedSignals) override;
    void present() override {}
    bool isConfirmed() const override { return confirmed; }
    std::vector<VariableDescription> getSelection() const override { return selection; }
    void dispose() override { delete this; }

    struct Entry {
        QString text;
        bool checked = true;
        bool fixed = false;
    };
    QString deviceName;
    int serialNumber = -1;
    bool limitsKnown = true;
    double high = 0.0;
    double low = 0.0;
    int expected = 0;
    int progress = 0;
    int limit = seriesChoice::maxVerifiedVariables - 1;
    bool failedShown = false;
    bool confirmed = false;
    std::vector<int> pumpModes;
    std::vector<Entry> entries;
    std::vector<VariableDescription> listed;
    std::vector<VariableDescription> selection;
};
