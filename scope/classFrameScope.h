#pragma once

#include "Classlanguage.h"
#include "Export.h"
#include "Helperfunctions.h"
#include "ScopeAxis.h"
#include "ScopeInterface.h"
#include "ScopeLegend.h"
#include "ScopePlot.h"
#include "ScopeSeries.h"
#include "ScopeStatusBar.h"
#include "ScopeTools.h"

#include <qcustomplot.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QPrinter;
class QRubberBand;
class TframeOptions;
class TfrmAddOns;
class SlidePoints;
namespace platform {
struct ChartStreamAxis;
struct ChartStreamData;
class ChartFill;
class ChartSnapshot;
}

// Controls of the options frame that the chart frame reads (classFrameScopeOptionsLink.cpp).
enum class OptionBox { AutomaticScale, AutomaticScaleY, AutomaticScaleY2, AutomaticScaleY3, TimeWindow, SplitAxes,
                       ReadableExport };
enum class OptionEdit { TempAxisLabel, PowerAxisLabel, TimeAxisLabel };

// One title block of the chart (title, sub-title, foot, sub-foot): lines shown centred.
struct ScopeTitle {
    QStringList lines;
    bool visible = true;
    QFont font;
    QColor colour = Qt::black;
};
enum class ScopeTitleId { Title, SubTitle, Foot, SubFoot };

// A vertical or horizontal line tool of the chart (current-values line, marks, barriers).
// The chart owns the drawn item; the tool only steers it.
class TColorLineTool {
public:
    TColorLineTool(QCustomPlot* plot, ScopeAxis* axis);
    ~TColorLineTool();
    TColorLineTool(const TColorLineTool&) = delete;
    TColorLineTool& operator=(const TColorLineTool&) = delete;

    ScopeAxis* axis() const { return axis_; }  // bottom axis: vertical line at a time; else horizontal
    double value() const { return value_; }
    void setValue(double v);
    bool active() const { return active_; }
    void setActive(bool on);
    QColor colour() const { return colour_; }
    void setColour(const QColor& c);
    int penWidth() const { return penWidth_; }
    void setPenWidth(int w);
    bool allowDrag = false;
    bool limitDrag = true;                           // a drag stays within the axis range
    std::function<void(TColorLineTool*)> onEndDrag;  // the user let go of the line
    // Drawn behind the series (marks) or in front of them (barriers, current-values line).
    void setDrawBehind(bool behind);
    bool drawBehind() const;
    QString text;  // free text for the owner (mark text)
    void place();  // re-attaches the item after the axes moved between axis rects

private:
    QCustomPlot* plot_;
    ScopeAxis* axis_;
    QCPItemStraightLine* item_ = nullptr;
    QCPItemStraightLine* lowerItem_ = nullptr;  // the same time line in the lower axis rect
    double value_ = 0.0;
    bool active_ = true;
    QColor colour_ = Qt::black;
    int penWidth_ = 1;
};

// The chart frame: a QCustomPlot filling the tab page, a status bar below it, and the chart model
// (series in creation order, the chart pack's seven axes, titles, tools) that every operation works on.
class TframeScope : public QWidget, public ScopeInterface {
    Q_OBJECT

public:
    // A live frame counts among the library's frames; a printable copy (liveFrame false) does not.
    explicit TframeScope(QWidget* owner, bool liveFrame = true);
    ~TframeScope() override;

    // ---- ScopeInterface (classFrameScope*.cpp; see the section comments for the file) ----
    void setupLanguage(int language) override;
    void setupDataRecord() override;
    void setupDataVisual() override;
    void setupSeries(std::vector<series>* list) override;
    void updateChart(datarecord* row) override;
    bool loadChartFromStream(std::shared_ptr<QBuffer> stream, bool append) override;
    void cleanChart() override;
    void setUpChart() override;
    void activateSeries(int count) override;
    void showSelectedSeries(std::vector<int>* tags) override;
    void showAllSeries(bool active) override;
    void totalFocus() override;
    void alignSeriesLeft() override;
    void alignSeriesRight() override;
    void setExportAufNr(int number) override;
    void exportChart() override;
    void previewChart() override;
    int getSeriesCount() override;
    bool checkEmptyGraph() override;
    int getValueCount() override;
    double getGraphStart() override;
    double getGraphEnd() override;
    void clearSeries() override;
    void setVerticalAxesTitles(QString y1Title, QString y2Title) override;
    void addChartTitle(QString text, bool clearFirst) override;
    void updateScope() override;
    void updateOptions() override;
    void hideRefreshOption() override;
    void printStatusInfo(QString text) override;
    void createVerticalMark(QString text, unsigned int type, bool useTime, double time) override;
    void createVerticalMarks() override;
    void showVerticalLines(linetooltype type, bool show) override;
    void showHorizontalLines(bool show, int type) override;
    void clearMarks() override;
    bool emptySign() override;
    bool emptyUnt() override;
    void showBitfields(bool show) override;
    void showCrosshairs(bool show) override;
    void saveChartToStream(QBuffer* stream) override;
    double getSeriesYValue(int index) override;
    void filePrintSeries(std::FILE* file, int number) override;
    int getSecondsBetween() override;
    void setControlDescriptions(const std::map<QString, QString>* descriptions) override;
    QString getTitleDevice() override;
    void deactivateTimeWindow() override;
    void setTimeWindow(int minutes) override;
    void setCaldimorex() override;
    void addBarriers() override;
    void hideBarriers() override;
    bool checkBarriersActive() override;
    bool checkAllBarriersActive() override;
    void setupVerticalMarks(std::vector<double>* times, std::vector<QString>* texts, linetooltype type) override;
    void setupHorizontalMarks(std::vector<double>* values, std::vector<QString>* texts) override;
    void highlightMark(double time, linetooltype type) override;
    void resetHighlightMark() override;
    void restoreGraph() override;
    void export2file(bool readableTimes) override;
    void saveChartToTemp() override;
    void cutArea(bool shift) override;
    void currentValues() override;
    void editTitles() override;
    bool appendAbort() override;
    void setUnits(const std::map<int, QString>* units) override;
    void setElementTitle(QString text) override;
    void setHintOnTop(bool onTop) override;
    void statisticCalculation(StatisticKind kind) override;
    void setSignalDescriptions(const std::map<int, QString>* descriptions) override;
    void correctHeader(bool useSubTitle) override;
    void setupMultiplicator() override;
    void deactivateSelectedSeries() override;
    void showSeriesID() override;
    QString createFileName() override;
    void setSlideMode(bool on) override;
    void setTempDir(QString dir, std::optional<int> number) override;
    void registerStateDescriptionCallbacks(StateQueryCallback query, StateTextCallback germanText,
                                           StateTextCallback otherText) override;
    void registerBitfieldDescriptionCallback(BitfieldDescriptionCallback describe) override;

    // ---- Chart model (classFrameScope.cpp) ----
    int seriesCount() const { return int(chartSeries.size()); }
    ScopeSeries* seriesAt(int index) const;  // nullptr outside 0..count-1
    ScopeSeries* seriesByTag(int tag) const;  // first series with that tag, or nullptr
    int indexOfSeries(const ScopeSeries* s) const;
    // New empty series at the end (vertical axis left, horizontal bottom, active, in the legend).
    ScopeSeries* addSeries();
    void removeSeries(ScopeSeries* s);
    void removeAllSeries();
    ScopeAxis* axis(ScopeAxisId id) const { return axes[size_t(id)].get(); }
    ScopeAxis* bottomAxis() const { return axis(ScopeAxisId::Bottom); }
    ScopeAxis* topAxis() const { return axis(ScopeAxisId::Top); }
    ScopeAxis* leftAxis() const { return axis(ScopeAxisId::Left); }
    ScopeAxis* rightAxis() const { return axis(ScopeAxisId::Right); }
    ScopeAxis* customAxis(int index) const;  // 0 (Y3), 1 (bit fields), 2 (split Y2); else nullptr
    QCPAxisRect* mainRect() const { return rectMain; }    // upper (or only) axis rect
    QCPAxisRect* lowerRect() const { return rectLower; }  // lower half while the axes are split
    // Moves a series onto another vertical / horizontal axis.
    void setSeriesVertAxis(ScopeSeries* s, ScopeAxisId id);
    void setSeriesHorizAxis(ScopeSeries* s, ScopeAxisId id);
    // Title blocks; refreshTitles() after changing them.
    const ScopeTitle& titleBlock(ScopeTitleId id) const;
    void setTitleBlock(ScopeTitleId id, const ScopeTitle& block);
    void setTitleLines(ScopeTitleId id, const QStringList& lines);
    void setTitleFont(ScopeTitleId id, const QFont& font);
    void refreshTitles();
    bool legendVisible() const;
    void setLegendVisible(bool on);
    QString legendTitle() const { return legendTitleText; }
    bool legendTitleVisible() const { return legendTitleElement && legendTitleElement->visible(); }
    void setLegendTitle(const QString& text);
    void refreshLegend();    // legend membership and names follow the series
    void requestReplot();    // merges bursts of changes into one repaint
    // While a record file's fill runs, the read's other changes to the chart (series, titles, marks)
    // wait for it: the chart is drawn once, after the hand-over, not with the old points meanwhile.
    void holdReplots();
    void releaseReplots();
    void replotNow();        // immediate, for copies, tests and benchmarks
    // Lays the chart out at a picture's size (label density included) before it is painted off screen,
    // with its fonts in screen pixels so that they keep their size on a printer or PDF page.
    void layOutAt(const QSize& size);
    bool isZoomed() const { return zoomed; }
    void clearZoomHistory(); // chart zoom history and the Y3 history; no longer zoomed
    // Extremes of the points of the given series whose time lies within [t0, t1]; false without one.
    static bool extremesInTimeRange(const std::vector<ScopeSeries*>& list, double t0, double t1, double& lo, double& hi);

    // ---- Series set-up, live data and fits (classFrameScopeSeries.cpp) ----
    // Rows at times[0] .. times[count - 1] that share one row of values, taken as updateChart takes
    // each of them; the axes are fitted once, after the last (a hole's run of gap rows).
    void updateChartRows(const double* times, std::size_t count, const std::vector<double>& values);
    void autoScaleAxes();
    void fitThirdAxis();
    void seriesMouseLeave(ScopeSeries* s);
    void computeLegendNameWidth();
    // Current-values table (series tag -> value text), formatted when read.
    std::map<int, QString> currentValueTexts() const;
    void clearCurrentValues() { currentValueNumbers.clear(); }

    // ---- Pointer read-out, legend and zoom (classFrameScopeReadout.cpp, classFrameScopeZoom.cpp) ----
    ScopeLegend* chartLegend() const { return legend; }
    QString legendText(ScopeSeries* s) const;                       // a legend row of this chart
    QString exportLegendText(ScopeSeries* copySeries) const;        // a legend row of the export copy
    void chartDataMouseMove(QMouseEvent* event);
    void chartDataMouseDown(QMouseEvent* event);
    void chartDataMouseUp(QMouseEvent* event);
    void chartDataClickLegend(QMouseEvent* event);
    void chartDataZoom(const QRectF& pixelRect);
    void chartDataUndoZoom();
    void zoomTo(const QRectF& pixelRect);   // the chart's zoom onto a pixel rectangle, then chartDataZoom
    void undoZoom();                        // one zoom level back, then chartDataUndoZoom
    void panBy(const QPointF& pixelDelta);  // right-button panning of the standard axes
    void seriesMouseEnter(ScopeSeries* s, int pointIndex);
    void showSeriesReadout(ScopeSeries* s);
    void collectMarksNearTime(const std::vector<std::pair<double, QString>>& list, double time,
                              std::vector<std::pair<double, QString>>& out) const;
    static QString wrapHintText(const QString& text, int n);
    void updateLineReadouts();
    // The first active series whose line passes within a few pixels of pos; the nearest point's index.
    ScopeSeries* seriesUnderPointer(const QPointF& pos, int* pointIndex) const;
    QRectF plotRect() const;                // the axis rects together
    static std::map<QString, QString>& bitfieldDescriptionCache();
    bool isMouseDown() const { return mouseDown; }
    void setMouseDown(bool down) { mouseDown = down; }  // a held button freezes the read-out
    bool isMouseOverSeries() const { return mouseOverSeries; }

    // ---- Temporary slides (classFrameScopeSlides.cpp) ----
    QString tempSlideFileName() const;
    bool slideFolderUsable() const;
    static int nextSlideSerial();
    // Threads: a loaded chart's slide is encoded and written by a worker thread (a small one at once), from
    // a snapshot that only shares the chart's adopted points (read-only on both sides) and nothing else of
    // the frame. Writes follow one another in the order they were started. The UI thread waits for them
    // before it reads or writes the slide itself, when the slide's name changes and when the frame goes;
    // the worker hands nothing to the UI thread, so that wait cannot block a hand-over.
    void writeSlideInBackground(std::shared_ptr<const platform::ChartStreamData> chart);
    // The same from the chart's description (no points) and a snapshot of its points.
    void writeSlideInBackground(std::shared_ptr<const platform::ChartStreamData> chart,
                                std::shared_ptr<const SlidePoints> points);
    // Whether a slide of this many points is written here and now (no thread): a small one, with no
    // write still running before it.
    bool slideWrittenAtOnce(std::size_t points);
    // The series' points as they stand: shares what still lies in loaded arrays, copies the rest.
    std::shared_ptr<SlidePoints> slidePointsSnapshot() const;
    // The chart's slide for a chart just built from a stream's points: the points are shared, not copied.
    void saveLoadedChartToTemp(std::shared_ptr<platform::ChartStreamData> points);

    // ---- Printable copy, export and print preview (classFrameScopeExport.cpp) ----
    // A copy of the chart with the print look (and, readable, larger lines and fonts).
    std::unique_ptr<TframeScope> makePrintableCopy(bool readable);
    // Renders a copy onto a printer's page; false when the printer cannot be painted on.
    static bool printCopy(TframeScope* copy, QPrinter* printer);
    // Paints a copy into a page area of that size on an open painter (the printer's and the tests' path).
    static void paintCopyOnPage(TframeScope* copy, QCPPainter* painter, const QSizeF& page);
    bool exportDialogOpen() const { return exportCopy != nullptr; }

    // ---- Vertical axes and increments (classFrameScopeAxes.cpp) ----
    void updateAxes();
    void setLeftAxisIncrement();
    void setRightAxisIncrement();
    void setThirdAxisIncrement();
    void setBitfieldAxisIncrement();
    void fitBitfieldAxis();
    bool splitView() const { return splitLayout; }
    // Two stacked axis rects while a visible vertical axis starts in the lower half (the split axes).
    void relayoutAxisRects();
    void placeSeries(ScopeSeries* s);   // onto the drawing axes of its logical axes

    // ---- The options frame as the chart frame sees it (classFrameScopeOptionsLink.cpp) ----
    // Without an options frame the boxes count as checked and enabled (split unchecked) and the
    // edits hold their stored texts.
    bool optionChecked(OptionBox box) const;
    bool optionEnabledChecked(OptionBox box) const;
    void setOptionChecked(OptionBox box, bool on);
    QString optionText(OptionEdit edit) const;
    void setOptionText(OptionEdit edit, const QString& text);
    void setOptionsLanguage(int language);   // captions of the options frame
    void optionsRecordLayout();
    void optionsVisualLayout();
    void applyPendingOptions();              // the options frame's apply button, when it has changes
    void hideOptionControlsForProduct();     // the five controls setCaldimorex hides
    void optionsManualScaling();             // after a zoom in record mode
    void optionsRestoreAutoScaling();        // after the last un-zoom in record mode
    void prepareMultipliersForRestore();     // multiplier rows rebuilt after a restored slide
    void optionsAfterRestore();              // time edits and default titles after a restored slide
    void clearMultiplierList();              // the options frame's multiplier rows
    // The chart side of splitting the Y axes: series of the right axis move to custom axis 2, which
    // becomes Y2 in the lower half (and back); then the axes are re-arranged and everything shown.
    void applySplitAxes(bool split);

    // ---- Queries and commands (classFrameScopeQueries.cpp) ----
    void readValuesAtLine(TColorLineTool* line);
    // A new line tool on the given axis, owned by the frame until freeChartTools or deleteLineTool.
    TColorLineTool* makeLineTool(ScopeAxis* onAxis);
    void deleteLineTool(TColorLineTool* tool);
    void freeChartTools();   // removes every chart tool the frame made

    // ---- Barrier lines and statistics (classFrameScopeBarriers.cpp, classFrameScopeStatistics.cpp) ----
    void keepRedBarriersOnly();
    // The span between two line times as the result table shows it ("00:01:30", "1 Tag 02:00:00").
    static QString barrierSpanText(double t1, double t2);
    // A figure rounded to hundredths (halves to even) in the library's general number text.
    static QString statisticFigureText(double figure);
    // Moves a window of the given length over [s0, s1] in steps of a minute until its stability is at
    // most limit; shows that window on the time axis and returns its figure (else the last figure tested).
    double searchStableWindow(const SeriesData& points, double s0, double s1, double limit, double window,
                              bool& found);
    bool searchHasRange() const;  // the red pair stands apart and a series is shown
    // Barrier line 0..11 (red pair 0 and 1), or nullptr outside that range or before the tools are made.
    TColorLineTool* barrierLine(int index) const;

    // ---- Marks (classFrameScopeMarks.cpp) ----
    void createMarkTools(int type);
    void createHorizontalMarkTools();
    TColorLineTool* createLineTool(bool vertical, int colourType);
    void createHintTool();
    static bool compareMarkTimes(const std::pair<double, QString>& a, const std::pair<double, QString>& b);

    // ---- Chart look and chart streams (classFrameScopeLook.cpp, classFrameScopeStreams.cpp) ----
    void setBackgroundGradient(bool on);
    void applyBackWall();
    // The chart with every point (or without the points) as the chart stream carries it, and back. The
    // series adopt the stream's points without copying them; the points, taken out of data, are returned.
    platform::ChartStreamData chartToStreamData(bool withPoints = true) const;
    // The chart's layout as its stream writes it (a file view's rescaled series named so), no points.
    platform::ChartStreamData chartLayoutForStream() const;
    std::shared_ptr<platform::ChartStreamData> chartFromStreamData(platform::ChartStreamData&& data);
    class SeriesPoints;  // the series' points as the stream encoder reads them
    quint32 panelColour() const { return panelColour_; }        // TColor
    quint32 backWallColour() const { return backWallColour_; }  // TColor
    bool isBackWallTransparent() const { return backWallTransparent; }
    void setBackWallTransparent(bool on) { backWallTransparent = on; }  // applyBackWall() shows it
    bool hasBackgroundGradient() const { return backgroundGradient; }

    // ---- Components and tools (null while the chart has none) ----
    ScopePlot* plot() const { return chartData; }
    ScopeStatusBar* statusBar() const { return statBar; }
    const QTimer* infoTimer() const { return tmrInfo; }
    TframeOptions* options() const { return optionsFrame; }
    void attachOptions(TframeOptions* options) { optionsFrame = options; }  // the pair of createFrames
    void detachOptions(const TframeOptions* options);  // the options frame goes before the chart frame
    ScopeLanguage* textTable() const { return language.get(); }
    TLegendScrollBar* legendScroller() const { return legendScrollBar; }
    TAxisScrollTool* topAxisScroller() const { return topAxisScroll; }
    TAxisScrollTool* bottomAxisScroller() const { return bottomAxisScroll; }
    TAnnotationTool* readoutHint() const { return readoutAnnotation; }
    TCursorTool* crosshairTool() const { return crosshair; }
    TColorLineTool* currentValuesTool() const { return currentValuesLine; }
    // A line tool made by makeLineTool becomes the current-values line.
    void setCurrentValuesTool(TColorLineTool* line) { currentValuesLine = line; }
    ScopeAxis* y2Axis() const { return y2Axis_; }  // the right axis; custom axis 2 while the axes are split

    // ---- The chart's state as the interface operations leave it ----
    int frameNumber() const { return frameNumber_; }
    static int liveFrames() { return liveFrameCount; }
    bool isRecordMode() const { return recordMode; }
    bool isVisualMode() const { return visualMode; }
    bool isCaldimorex() const { return caldimorexFlag; }
    bool isSlideMode() const { return slideMode; }
    // The flag alone, without what setSlideMode does on a change.
    void setSlideModeFlag(bool on) { slideMode = on; }
    int firstLiveSeries() const { return firstLiveSeries_; }
    void setFirstLiveSeries(int index) { firstLiveSeries_ = index; }  // the slides lie before it
    const QString& tempDir() const { return tempDir_; }
    std::optional<int> exportOrderNumber() const { return exportOrderNumber_; }
    std::optional<int> selectedSeries() const { return selectedSeries_; }
    void setSelectedSeries(std::optional<int> index) { selectedSeries_ = index; }
    const std::map<int, QString>& signalDescriptions() const { return signalDescriptions_; }
    const std::map<int, QString>& unitTexts() const { return unitTexts_; }
    // Per series tag the factor of the shown values to the recorded ones; never 0, which would lose
    // the recorded values, nor a number that is none.
    const std::map<int, double>& multipliers() const { return multipliers_; }
    void setMultiplier(int tag, double factor)
    {
        if (factor != 0.0 && std::isfinite(factor))
            multipliers_[tag] = factor;
    }
    const StateQueryCallback& stateQuery() const { return stateQuery_; }
    const StateTextCallback& stateTextGerman() const { return stateTextGerman_; }
    const StateTextCallback& stateTextOther() const { return stateTextOther_; }
    const BitfieldDescriptionCallback& bitfieldDescription() const { return bitfieldDescription_; }
    double timeWindow() const { return timeWindow_; }  // days
    void setTimeWindowDays(double days) { timeWindow_ = days; }
    bool isTimeWindowActive() const { return timeWindowActive; }
    void setTimeWindowActive(bool on) { timeWindowActive = on; }
    int legendNameWidth() const { return legendNameWidth_; }  // computeLegendNameWidth sets it
    void setLegendNameWidth(int width) { legendNameWidth_ = width; }
    // The automatic scaling kept while a zoom holds it: 0 time, 1 Y1, 2 Y2.
    bool savedAutoScale(int axis) const { return savedAutoScale_.at(size_t(axis)); }
    void setSavedAutoScale(int axis, bool on) { savedAutoScale_.at(size_t(axis)) = on; }
    bool printsValues() const { return printValues; }  // the legend shows the current values
    void setPrintValues(bool on) { printValues = on; }
    bool isHintOnTop() const { return hintOnTop; }
    bool showsDates() const { return showDates; }
    bool currentValuesVisible() const { return currentValuesShown; }
    bool markLinesVisible(int kind) const { return markLinesShown.at(size_t(kind)); }  // segment, type 3, error
    bool bitfieldsVisible() const { return bitfieldsShown; }
    bool crosshairVisible() const { return crosshairShown; }
    // Zoomed without a zoom step of its own, as a restored view is.
    void setZoomedFlag(bool on) { zoomed = on; }
    const std::vector<std::pair<double, double>>& y3ZoomHistory() const { return y3ZoomHistory_; }

    // Marks and their line tools: segment, type 3, error and horizontal marks.
    const std::vector<std::pair<double, QString>>& segmentMarks() const { return segmentMarks_; }
    const std::vector<std::pair<double, QString>>& type3Marks() const { return type3Marks_; }
    const std::vector<std::pair<double, QString>>& errorMarks() const { return errorMarks_; }
    const std::vector<std::pair<double, QString>>& horizontalMarks() const { return horizontalMarks_; }
    const std::vector<TColorLineTool*>& segmentMarkLines() const { return segmentMarkLines_; }
    const std::vector<TColorLineTool*>& type3MarkLines() const { return type3MarkLines_; }
    const std::vector<TColorLineTool*>& errorMarkLines() const { return errorMarkLines_; }
    const std::vector<TColorLineTool*>& horizontalMarkLines() const { return horizontalMarkLines_; }

    // Waits until the slide of the last load is on disk (a load writes it in the background).
    void finishSlideWrite();

    // Library-wide values, shared by every frame of the process (user-interface thread only).
    static std::map<QString, QString>& controlDescriptions();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // At a tile's size the plot keeps most of the frame: the legend narrows, then folds away.
    void fitLayoutToWidth();
    // One row's points for the live series; false when the row is refused (a value short).
    bool appendLivePoints(double time, const std::vector<double>& values);
    // After the rows: the current values are those of the last row, and the axes follow.
    void liveRowsTaken(const std::vector<double>& lastValues);

    // ---- Components ----
    ScopeStatusBar* statBar = nullptr;
    ScopePlot* chartData = nullptr;
    QTimer* tmrInfo = nullptr;

    // ---- Members (in the order the frame declares them) ----
    std::shared_ptr<ScopeLanguage> language;
    bool hasSeriesGroup = false;              // series group 0 exists (series carry their membership)
    // The custom axes a loaded chart carries: how many of the frame's three, and those past them as stored.
    int customAxesInChart = 3;
    std::vector<platform::ChartStreamAxis> customAxesPastOwn;
    TframeOptions* optionsFrame = nullptr;
    std::array<TColorLineTool*, 12> barrierLines{};
    TColorLineTool* currentValuesLine = nullptr;
    TCursorTool* crosshair = nullptr;
    ScopeAxis* y2Axis_ = nullptr;
    std::map<int, QString> signalDescriptions_;
    std::map<int, QString> unitTexts_;
    std::map<int, double> multipliers_;
    // Mark lists: segment-mark tools, segment marks, type-3 tools, type-3 marks,
    // horizontal-mark tools, error marks, error-mark tools, horizontal marks.
    std::vector<TColorLineTool*> segmentMarkLines_;
    std::vector<std::pair<double, QString>> segmentMarks_;
    std::vector<TColorLineTool*> type3MarkLines_;
    std::vector<std::pair<double, QString>> type3Marks_;
    std::vector<TColorLineTool*> horizontalMarkLines_;
    std::vector<std::pair<double, QString>> errorMarks_;
    std::vector<TColorLineTool*> errorMarkLines_;
    std::vector<std::pair<double, QString>> horizontalMarks_;
    std::vector<std::pair<double, double>> y3ZoomHistory_;
    StateQueryCallback stateQuery_;
    StateTextCallback stateTextGerman_;
    StateTextCallback stateTextOther_;
    BitfieldDescriptionCallback bitfieldDescription_;
    QString tempDir_;
    double timeWindow_ = 0.0;                 // days
    std::optional<int> exportOrderNumber_;
    std::optional<int> slideNumber;
    std::optional<int> selectedSeries_;
    int frameNumber_ = 0;
    int legendNameWidth_ = 0;
    int firstLiveSeries_ = 0;
    // The times of the live rows, shared by the live series that are in step with them.
    SeriesTimes liveTimes;
    bool visualMode = false;
    bool recordMode = false;
    bool caldimorexFlag = false;
    bool slideMode = false;
    std::array<bool, 3> savedAutoScale_{true, true, true};  // time, Y1, Y2
    bool printValues = false;
    bool hintOnTop = false;
    bool appendAborted = false;
    bool showDates = false;
    bool currentValuesShown = false;
    bool timeWindowActive = false;
    std::array<bool, 3> markLinesShown{false, false, false};  // segment, type 3, error
    bool bitfieldsShown = false;
    bool crosshairShown = false;
    bool mouseDown = false;
    bool mouseOverSeries = false;

    // Chart zoom state: the ranges of the standard axes before each zoom.
    struct ZoomStep {
        QCPRange bottom, top, left, right;
    };
    std::vector<ZoomStep> zoomHistory;
    bool zoomed = false;

    // Chart model, read-out, slides, export and look (see the sections above).
    QCPAxisRect* rectMain = nullptr;
    QCPAxisRect* rectLower = nullptr;
    ScopeTitle title, subTitle, foot, subFoot;
    ScopeLegend* legend = nullptr;
    ScopeSeries* hoveredSeries = nullptr;
    int slideSerial = 0;        // this frame's own number in the default slide name
    bool slideWritten = false;  // the default-named slide file exists and is ours to remove
    std::shared_future<bool> pendingSlide;
    TframeScope* exportCopy = nullptr;  // the copy while an export or preview dialog is open
    TfrmAddOns* addOns = nullptr;       // the stability search's dialog, made with the frame
    QString exportFileName;  // the file chosen in the last export dialog, proposed by the next
    TLegendScrollBar* legendScrollBar = nullptr;
    TAxisScrollTool* topAxisScroll = nullptr;
    TAxisScrollTool* bottomAxisScroll = nullptr;
    TAnnotationTool* readoutAnnotation = nullptr;
    TLineDragger* lineDragger = nullptr;
    quint32 panelColour_ = 0xFFFFFF;
    quint32 backWallColour_ = 0xC0C0C0;
    bool backWallTransparent = true;
    bool backgroundGradient = false;

    static int liveFrameCount;

    friend class ScopeAxis;
    void buildChart();
    void adjustTickCounts();
    // The whole-number fit of Y2 and Y3: 5 % margin, zeroMargin when that rounds to nothing.
    void applyAlignedRange(ScopeAxis* a, const std::vector<ScopeSeries*>& list, double zeroMargin);
    std::vector<ScopeSeries*> activeSeriesOn(ScopeAxisId id) const;

    std::vector<ScopeSeries*> chartSeries;    // creation order; owned by chartData
    std::array<std::unique_ptr<ScopeAxis>, 7> axes;
    QCPLayoutGrid* rectsGrid = nullptr;
    QCPMarginGroup* marginGroup = nullptr;
    QCPLayoutGrid* legendColumn = nullptr;
    QCPTextElement* legendTitleElement = nullptr;
    std::array<QCPTextElement*, 4> titleElements{};
    QString legendTitleText;
    std::array<bool, 7> detachedOptions{true, true, true, true, true, false, false};  // no options frame
    bool splitLayout = false;
    bool replotPending = false;
    bool liveFrame_ = true;
    enum class Drag { None, Zoom, Pan } drag = Drag::None;
    QPoint dragStart;
    QPointF panLast;
    QRubberBand* rubberBand = nullptr;
    std::map<int, double> currentValueNumbers;  // tag -> latest value, text made on demand
    // A legend row's text with what it was made from: a live chart asks for every row each tick.
    struct LegendRowText {
        QString name;
        int width = 0;
        quint64 valueBits = 0;
        QChar separator;
        QString namePart;  // the text before the value
        QString text;
    };
    mutable std::unordered_map<const ScopeSeries*, LegendRowText> legendRows_;
    QList<TColorLineTool*> tools;               // every tool the frame made
    friend class TColorLineTool;
};

// Exports of the library.
CALDI_EXPORT ScopeInterface* createFrames(QWidget* scopeOwner, QWidget* optionsOwner);
CALDI_EXPORT void deleteFrames(ScopeInterface* scope);
// The chart of a frame as it stands, for a save that encodes it on another thread: a few
// milliseconds for a day of points (whole chunks shared, not copied). Null for no frame.
CALDI_EXPORT std::shared_ptr<platform::ChartSnapshot> snapshotChart(ScopeInterface* scope);
// Where a record file read on another thread puts its rows for the frame (see ChartFill), for a file
// view; null for no frame or a live or slide chart, which take their rows through updateChart.
CALDI_EXPORT std::shared_ptr<platform::ChartFill> chartFill(ScopeInterface* scope);
// Rows at count times that share one row of values, for a frame of the library, as updateChart
// takes each of them (the axes fitted once, after the last): a recording's run of gap rows.
CALDI_EXPORT void updateChartRows(ScopeInterface* scope, const double* times, std::size_t count,
                                  const std::vector<double>& values);
