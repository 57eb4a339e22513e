#pragma once

#include "Classlanguage.h"
#include "OptionsWidgets.h"
#include "TextBindings.h"

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class ScopeAxis;
class ScopeSeries;
class TframeScope;

// The options frame of a chart frame: the series list, the multipliers, the axis ranges and titles,
// automatic scaling, the time window and the chart's look. It works on exactly one chart frame.
class TframeOptions : public QWidget {
    Q_OBJECT

public:
    explicit TframeOptions(QWidget* owner);
    ~TframeOptions() override;

    // Operations the chart frame calls.
    void setScope(TframeScope* frame);
    void setupLanguage(int language);
    void setupDataVisual();
    void setupDataRecord();
    void fillTimeAxisEdits(double minimum, double maximum);
    // updateOptions of the chart frame: the frame filled from the chart.
    void fillFromChart();

    // Event handlers.
    void enableRefresh();
    void btnBackTempAxisClick();
    void btnBackPowerAxisClick();
    void btnBackTimeAxisClick();
    void chkGradientClick();
    void btnRefreshClick();
    void btnSeriesColorClick();
    void chkAutomaticScaleClick();
    void chkAutomaticScaleYClick();
    void chkAutomaticScaleY2Click();
    void chkAutomaticScaleY3Click();
    void chkPrintValuesClick();
    void btnRenameClick();
    void sbMultiplcatorUpClick();
    void sbMultiplcatorDownClick();
    void clbDataChangeActive();
    void sbMultiplicatorCanResize();
    void sbDataCanResize();
    void edMultiplicatorChange();
    void clbDataDblClickSeries(int row);
    void lbMultiplicatorMouseDown(QObject* sender);
    void clbDataMouseDown(QObject* sender);
    void chkSplitAxesClick();

    // The multiplier row of a series: unit text padded to 10, "x", the multiplier.
    QString multiplierRowText(int tag, double multiplier) const;

    // ---- Components ----
    QGroupBox* grpVariables = nullptr;
    QScrollArea* sbData = nullptr;
    TChartListBox* clbData = nullptr;

    QGroupBox* grpMultiplicator = nullptr;
    QWidget* Panel1 = nullptr;
    QLineEdit* edMultiplicator = nullptr;
    TSpinButton* sbMultiplcator = nullptr;
    QScrollArea* sbMultiplicator = nullptr;
    TPressList* lbMultiplicator = nullptr;

    QGroupBox* grpScale = nullptr;
    QWidget* pnlMinMax = nullptr;
    QWidget* pnlTemp = nullptr;
    QLabel* pnlTempAxis = nullptr;
    QLineEdit* edTempMin = nullptr;
    QLineEdit* edTempMax = nullptr;
    QLabel* pnlTempAxisLabel = nullptr;
    QLineEdit* edTempAxisLabel = nullptr;
    QToolButton* btnBackTempAxis = nullptr;
    QWidget* pnlPower = nullptr;
    QLabel* pnlPowerAxis = nullptr;
    QLineEdit* edPowerMin = nullptr;
    QLineEdit* edPowerMax = nullptr;
    QWidget* pnlPowerMinMax2 = nullptr;
    QLabel* pnlPowerAxis2 = nullptr;
    QLineEdit* edPowerMin2 = nullptr;
    QLineEdit* edPowerMax2 = nullptr;
    QLabel* pnlPowerAxisLabel = nullptr;
    QLineEdit* edPowerAxisLabel = nullptr;
    QToolButton* btnBackPowerAxis = nullptr;
    QLabel* pnlTimeAxis = nullptr;
    QLineEdit* edTimeMin = nullptr;
    QLineEdit* edTimeMax = nullptr;
    QLabel* pnlTimeAxisLabel = nullptr;
    QLineEdit* edTimeAxisLabel = nullptr;
    QToolButton* btnBackTimeAxis = nullptr;
    QWidget* pnlAxes = nullptr;
    QCheckBox* chkAutomaticScale = nullptr;
    QCheckBox* chkAutomaticScaleY = nullptr;
    QCheckBox* chkAutomaticScaleY2 = nullptr;
    QWidget* pnlAutomaticScaleY3 = nullptr;
    QCheckBox* chkAutomaticScaleY3 = nullptr;
    QLabel* txtTimeWindow = nullptr;
    QLineEdit* edTimeWindow = nullptr;
    QCheckBox* chkTimeWindow = nullptr;

    QGroupBox* grpGraphic = nullptr;
    QCheckBox* chkGradient = nullptr;
    QCheckBox* chkPrintValues = nullptr;
    QCheckBox* chkReadableExport = nullptr;
    QCheckBox* chkSplitAxes = nullptr;
    QPushButton* btnSeriesColor = nullptr;
    QPushButton* btnRename = nullptr;
    QPushButton* btnRefresh = nullptr;

    // ---- Members ----
    QPointer<TframeScope> scopeFrame;  // cleared on its own should the chart frame go first
    std::shared_ptr<ScopeLanguage> language;
    std::map<int, double> pendingMultipliers;  // never holds 0
    int timeWindowMinutes = 30;
    bool changed = false;

    static constexpr int kRowHeight = 22;  // one row of the lists and of the scaling panels

private:
    // The frame's four groups, left to right; the scaling group's axis rows come from one table.
    struct ScaleRow;
    void buildComponents();
    // A bold group box with its caption bound to textId, and the column its rows go in (spacing -1:
    // the style's).
    QVBoxLayout* addGroup(QGroupBox*& group, const QString& caption, int textId, int width, const QMargins& margins,
                          int spacing = -1);
    // A label, box or button showing text textId (text until the first language is applied).
    template <typename Widget>
    Widget* boundText(QWidget* parent, const QString& text, int textId);
    void buildSeriesGroup(QHBoxLayout* columns, const QFont& normal);
    void buildMultiplierGroup(QHBoxLayout* columns, const QFont& normal);
    void buildScaleGroup(QHBoxLayout* columns, const QFont& normal);
    QWidget* buildScaleRow(QWidget* section, const ScaleRow& row);
    void buildAutomaticScaleRows(QVBoxLayout* scale);
    void buildTimeWindowRows(QVBoxLayout* scale);
    void buildGraphicGroup(QHBoxLayout* columns, const QFont& normal);
    void connectHandlers();
    QString text(int id) const;
    // The temperature axis title: the prefix and "[°C]".
    static QString degreeTitle(const QString& prefix);
    void warn(int textId);
    // Reads "dd.mm.yyyy hh:nn:ss" by position; false when one of the six numbers is no number.
    static bool readMaskedDateTime(const QString& shown, int parts[6]);
    // A number as the user typed it, with "." or "," as decimal separator.
    static bool readUserNumber(const QString& typed, double& value);
    // One vertical axis range from its two edits; false after a message (the edits then show the axis).
    bool applyYRange(QLineEdit* edMin, QLineEdit* edMax, ScopeAxis* axis);
    ScopeSeries* seriesOfMultiplierRow() const;
    void showPendingMultiplier(int row);

    QWidget* renameGap = nullptr;  // 24 pixels above the rename button in record layout
    platform::TextBindings texts;  // bound where each component is made; setupLanguage replays them
};
