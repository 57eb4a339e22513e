#pragma once

#include <QBuffer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ProcessInterface;

// What a file-view window decides when it opens or appends a recorded data file, without widgets.
// Everything here runs on the UI thread; FileViewState belongs to one window.
//
// The window's openDataFile, in this order:
//   1. no chart view or no record-file object: return.
//   2. fresh open: state.beginOpen(), then the chart's cleanChart and setUpChart.
//   3. result = convertCSVToChart(stream, append).
//   4. openResultMessage(result, language): when set, show it (error icon) through the prompter.
//   5. state.recordResult(result, append); totalFocus; empty memInfo and memSerialData.
//   6. result 0: content = readFileViewContent(...); shown = state.accept(content, append, memo text);
//      memInfo := content.infoLines, memSerialData := content.eventReport, memMemo := shown.memo
//      (memoChanged when shown.memoFilled); deviceText, connectionText (when set) and
//      deviceSerialNumber from shown; setupVerticalMarks with shown.errorMarks (type 1) and
//      shown.segmentMarks (type 2), each only when not empty (they hold every mark so far);
//      showVerticalLines for both types.
//   7. showDataFileTabs.
// The main window enables Append/Export by appendEnabled()/exportEnabled() and Save by saveEnabled().
namespace operation {

// The message for a result of ProcessInterface::convertCSVToChart; nullopt for 0.
struct OpenMessage {
    QString caption;
    QString text;
};
std::optional<OpenMessage> openResultMessage(int result, int language);

// The file's "[DEVICE]" value split at "/". Only exactly two pieces give a device and a connection.
struct DeviceSplit {
    bool split = false;
    QString deviceText;      // first piece, trimmed; the whole text when not split
    QString connectionText;  // second piece, trimmed; empty when not split
};
DeviceSplit splitHeaderDevice(const QString& device);

// Protocol entries that become chart marks, as the chart view takes them (two parallel lists).
struct MarkList {
    std::vector<double> times;
    QStringList texts;
    bool isEmpty() const { return times.empty(); }
};

// Everything read back from the record-file object after a result-0 read.
struct FileViewContent {
    int format = 0;           // ProcessInterface::CSVFormat
    QString device;           // "[DEVICE]" exactly as read
    int serialNumber = 0;
    QString memo;             // the file's memo text
    QStringList infoLines;    // lines of memInfo
    QStringList eventReport;  // lines of memSerialData (a legacy recording: its old protocol text)
    std::vector<std::pair<double, QString>> protocol;  // as the library lists it
};
FileViewContent readFileViewContent(ProcessInterface& process, const QString& fileName, int language);

// What the window shows after accept(): the memo (merged on append) and every mark so far.
struct FileViewShown {
    QString memo;
    bool memoFilled = false;  // set memoChanged
    QString deviceText;
    std::optional<QString> connectionText;  // nullopt: the window keeps its connection text
    int serialNumber = 0;
    MarkList errorMarks;
    MarkList segmentMarks;
};

class FileViewState {
public:
    // A fresh open clears the loaded mark before the library reads.
    void beginOpen();
    // After convertCSVToChart: a failed append leaves a half-appended chart that must not be saved
    // until the next clean open.
    void recordResult(int result, bool append);
    // After a result-0 read: merges an append into what is shown (the first file's memo and marks
    // stay), and marks the file loaded.
    FileViewShown accept(const FileViewContent& content, bool append, const QString& currentMemo);

    bool fileLoaded() const { return loaded; }
    int dataFileFormat() const { return format; }
    bool appendEnabled() const { return loaded; }
    bool exportEnabled() const { return loaded; }
    bool saveEnabled() const { return loaded && format == 0 && !saveBlocked; }
    bool saveBlockedByFailedAppend() const { return saveBlocked; }

    // The "[DEVICE]" value a Save of this view writes: the file's own text when it did not split
    // into device and connection, so it never grows from save to save.
    QString headerDeviceForSave(const QString& deviceText, const QString& connectionText) const;

private:
    bool loaded = false;
    int format = -1;
    bool saveBlocked = false;
    bool deviceSplit = true;
    QString device;
    MarkList errorMarks, segmentMarks;
    // What the library returned at the last accept: it may keep the earlier files' memo lines and
    // protocol entries across an append, so only what follows them is the appended file's.
    QString libraryMemo;
    std::vector<std::pair<double, QString>> libraryProtocol;
};

// Reads a whole data file into a stream for openDataFile, by its name as the user chose it (no
// 8-bit detour, so any name the file system holds works). nullopt with errorText on failure; an
// empty file gives an empty stream. Files above maxDataFileBytes are refused. It is
// openDataFileForReading and readDataFileStream in one.
constexpr qint64 maxDataFileBytes = qint64(1) << 30;
std::optional<std::shared_ptr<QBuffer>> loadDataFileStream(const QString& fileName, QString* errorText = nullptr);

// Opens a data file for readDataFileStream: cheap, so the UI thread can do it and tell a file that
// does not open or is too large (nullptr with errorText) or is empty (size 0) at once.
std::shared_ptr<QFile> openDataFileForReading(const QString& fileName, QString* errorText = nullptr);

// Reads an opened data file into a stream, dataFileChunkBytes at a time, and stops after the piece
// that holds the first zero byte, or that makes a line longer than any record line: the reader stops
// at that line and whatever follows it need not be read (a valid head before gigabytes of zeros, or a
// gigabyte in one line, costs no more than such a line).
// Safe on any thread that owns file. nullopt with errorText on a read failure.
constexpr qint64 dataFileChunkBytes = qint64(1) << 20;
std::optional<std::shared_ptr<QBuffer>> readDataFileStream(QFile& file, QString* errorText = nullptr);

} // namespace operation
