#pragma once

#include "datarecord.h"
#include "series.h"

#include <QBuffer>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Which list of vertical marks an operation works on.
enum linetooltype : int {
    ltNone = 0,
    ltError = 1,
    ltSegment = 2,
    ltThird = 3,
};

// Kind of statistic between the barrier pairs, 0 to 6.
using StatisticKind = short;

using StateQueryCallback = std::function<bool(int)>;
using StateTextCallback = std::function<void(int, int, char*, unsigned int)>;
using BitfieldDescriptionCallback = std::function<QString(int, QString)>;

// The chart frame as the program sees it. The order of the virtual operations is the contract
// between program and library: never reorder, insert or remove an entry.
// Lifetime belongs to createFrames/deleteFrames alone, hence no public destructor here.
//
// Threads: a frame is a set of widgets and lives on the user-interface thread; every operation, and the
// createFrames and deleteFrames exports, is called there only, and the registered callbacks (state texts,
// bit-field descriptions) are called there too, from the frame's read-outs. A worker never calls the frame:
// a read that runs on one hands its series, titles, marks and rows to the user-interface thread. Work on
// other threads goes through what the snapshotChart and chartFill exports give out on the user-interface
// thread: a snapshot holds the chart as it was taken and is encoded on a save's worker without touching
// the frame again; a fill takes a read's rows on the reading worker into storage of its own, and only its
// hand-over, back on the user-interface thread, reaches the frame. The frame's own helper threads (drawing,
// slide files) are its business and never call out.
class ScopeInterface {
public:
    // Three inert entries in the places a component object model keeps for its own use.
    virtual int inertQueryInterface(const void*, void**) { return -1; }
    virtual int inertAddRef() { return 0; }
    virtual int inertRelease() { return 0; }

    virtual void setupLanguage(int language) = 0;                                        // 3
    virtual void setupDataRecord() = 0;                                                  // 4
    virtual void setupDataVisual() = 0;                                                  // 5
    virtual void setupSeries(std::vector<series>* list) = 0;                             // 6
    virtual void updateChart(datarecord* row) = 0;                                       // 7
    virtual bool loadChartFromStream(std::shared_ptr<QBuffer> stream, bool append) = 0;  // 8
    virtual void cleanChart() = 0;                                                       // 9
    virtual void setUpChart() = 0;                                                       // 10
    virtual void activateSeries(int count) = 0;                                          // 11
    virtual void showSelectedSeries(std::vector<int>* tags) = 0;                         // 12
    virtual void showAllSeries(bool active) = 0;                                         // 13
    virtual void totalFocus() = 0;                                                       // 14
    virtual void alignSeriesLeft() = 0;                                                  // 15
    virtual void alignSeriesRight() = 0;                                                 // 16
    virtual void setExportAufNr(int number) = 0;                                         // 17
    virtual void exportChart() = 0;                                                      // 18
    virtual void previewChart() = 0;                                                     // 19
    virtual int getSeriesCount() = 0;                                                    // 20
    virtual bool checkEmptyGraph() = 0;                                                  // 21
    virtual int getValueCount() = 0;                                                     // 22
    virtual double getGraphStart() = 0;                                                  // 23
    virtual double getGraphEnd() = 0;                                                    // 24
    virtual void clearSeries() = 0;                                                      // 25
    virtual void setVerticalAxesTitles(QString y1Title, QString y2Title) = 0;            // 26
    virtual void addChartTitle(QString text, bool clearFirst) = 0;                       // 27
    virtual void updateScope() = 0;                                                      // 28
    virtual void updateOptions() = 0;                                                    // 29
    virtual void hideRefreshOption() = 0;                                                // 30
    virtual void printStatusInfo(QString text) = 0;                                      // 31
    virtual void createVerticalMark(QString text, unsigned int type, bool useTime, double time) = 0; // 32
    virtual void createVerticalMarks() = 0;                                              // 33
    virtual void showVerticalLines(linetooltype type, bool show) = 0;                    // 34
    virtual void showHorizontalLines(bool show, int type) = 0;                           // 35
    virtual void clearMarks() = 0;                                                       // 36
    virtual bool emptySign() = 0;                                                        // 37
    virtual bool emptyUnt() = 0;                                                         // 38
    virtual void showBitfields(bool show) = 0;                                           // 39
    virtual void showCrosshairs(bool show) = 0;                                          // 40
    virtual void saveChartToStream(QBuffer* stream) = 0;                                 // 41
    virtual double getSeriesYValue(int index) = 0;                                       // 42
    virtual void filePrintSeries(std::FILE* file, int number) = 0;                       // 43
    virtual int getSecondsBetween() = 0;                                                 // 44
    virtual void setControlDescriptions(const std::map<QString, QString>* descriptions) = 0; // 45
    virtual QString getTitleDevice() = 0;                                                // 46
    virtual void deactivateTimeWindow() = 0;                                             // 47
    virtual void setTimeWindow(int minutes) = 0;                                         // 48
    virtual void setCaldimorex() = 0;                                                    // 49
    virtual void addBarriers() = 0;                                                      // 50
    virtual void hideBarriers() = 0;                                                     // 51
    virtual bool checkBarriersActive() = 0;                                              // 52
    virtual bool checkAllBarriersActive() = 0;                                           // 53
    virtual void setupVerticalMarks(std::vector<double>* times, std::vector<QString>* texts,
                                    linetooltype type) = 0;                              // 54
    virtual void setupHorizontalMarks(std::vector<double>* values, std::vector<QString>* texts) = 0; // 55
    virtual void highlightMark(double time, linetooltype type) = 0;                      // 56
    virtual void resetHighlightMark() = 0;                                               // 57
    virtual void restoreGraph() = 0;                                                     // 58
    virtual void export2file(bool readableTimes) = 0;                                    // 59
    virtual void saveChartToTemp() = 0;                                                  // 60
    virtual void cutArea(bool shift) = 0;                                                // 61
    virtual void currentValues() = 0;                                                    // 62
    virtual void editTitles() = 0;                                                       // 63
    virtual bool appendAbort() = 0;                                                      // 64
    virtual void setUnits(const std::map<int, QString>* units) = 0;                      // 65
    virtual void setElementTitle(QString text) = 0;                                      // 66
    virtual void setHintOnTop(bool onTop) = 0;                                           // 67
    virtual void statisticCalculation(StatisticKind kind) = 0;                           // 68
    virtual void setSignalDescriptions(const std::map<int, QString>* descriptions) = 0;  // 69
    virtual void correctHeader(bool useSubTitle) = 0;                                    // 70
    virtual void setupMultiplicator() = 0;                                               // 71
    virtual void deactivateSelectedSeries() = 0;                                         // 72
    virtual void showSeriesID() = 0;                                                     // 73
    virtual QString createFileName() = 0;                                                // 74
    virtual void setSlideMode(bool on) = 0;                                              // 75
    virtual void setTempDir(QString dir, std::optional<int> number) = 0;                 // 76
    virtual void registerStateDescriptionCallbacks(StateQueryCallback query, StateTextCallback germanText,
                                                   StateTextCallback otherText) = 0;     // 77
    virtual void registerBitfieldDescriptionCallback(BitfieldDescriptionCallback describe) = 0; // 78

protected:
    ~ScopeInterface() = default;
};
