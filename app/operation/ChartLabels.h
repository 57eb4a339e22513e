#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>

// The optional chart labels file "Labels.txt" of the program folder: German and English titles of
// the two vertical axes and names of the standard value rows. The file is outside input: it is
// read in bounded chunks, never more than maxLabelsFileBytes, and a broken file gives empty
// entries, never a failure. UI thread (no shared state).
namespace operation {

inline constexpr int labelEntryCount = 100;   // entries of each array; only 0..5 and 0..49 are filled
inline constexpr int axisBlockLines = 6;
inline constexpr int seriesBlockLines = 50;
inline constexpr int maxLabelsLineChunk = 498; // a longer line is read in chunks of this many bytes
inline constexpr qint64 maxLabelsFileBytes = 1 << 20;  // the rest of a larger file is not read

struct ChartLabels {
    std::array<QString, labelEntryCount> axes;    // line k + 1 of the "[AXES LABELS]" block in entry k
    std::array<QString, labelEntryCount> series;  // line k + 1 of the "[VALUE SERIES]" block in entry k
    bool axesRead = false;
    bool seriesRead = false;
    // Both blocks were found: only then are the labels applied.
    bool complete() const { return axesRead && seriesRead; }
};

// Parses the bytes of a labels file. A header is a line that holds "[AXES LABELS]" or
// "[VALUE SERIES]" in any case and no "#"; the 6 or 50 lines after it are taken as they are, less
// their first CR and first LF. Line ends are CR LF or LF. Each chunk is Windows-1252 text unless it
// is valid UTF-8 with non-ASCII characters in it (a file written on this system).
ChartLabels parseChartLabels(QByteArrayView bytes);

// Reads and parses the file; a file that cannot be opened gives empty, incomplete labels.
ChartLabels readChartLabels(const QString& path);

// The file's path in a program folder (with or without its trailing separator).
QString chartLabelsPath(const QString& programFolder);

// What applying the labels does in a window of a given chart-label mode.
inline constexpr int chartLabelModeFileView = 1;
inline constexpr int chartLabelModeRecording = 7;

struct AppliedChartLabels {
    bool setAxisTitles = false;        // the window sets the two axis titles
    bool defaultAxisTitles = false;    // ... to its default texts (88 and 445) instead of y1/y2
    QString y1, y2;
    bool renameRows = false;           // rows 0 .. rowNames.size()-1 get these names
    std::array<QString, 20> rowNames;  // one per standard value row; the block's 21st name has no row
};

// language: 0 German, anything else English (as the text table counts it).
AppliedChartLabels chartLabelsToApply(const ChartLabels& labels, int language, int chartLabelMode);

} // namespace operation
