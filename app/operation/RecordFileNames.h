#pragma once

#include <QString>

#include <optional>

// Names of the numbered record files of a recording. All paths use '/' and are built with Qt's
// path functions; nothing here touches a window. Called on the UI thread.
namespace operation {

// base + "_" + channel + counter + ".csv", channel and counter in decimal with nothing between
// them: ("/rec/815", 3, 12) gives "/rec/815_312.csv".
QString recordFileName(const QString& basePath, int channel, int counter);

// The coded copy of a service recording: the record file's final extension replaced by ".zyk";
// a name without extension gets ".zyk" appended. Folders are never touched, so a folder named
// "data.csv" stays as it is.
QString codedCopyName(const QString& recordFile);

// Whether two paths name one file: links followed where the file (or else its folder) exists, so
// "/rec/./a.csv" or a link to the folder names the file "/rec/a.csv" too.
bool sameFilePath(const QString& a, const QString& b);

// The file-name proposal of the save dialog: "517_31" for serial 517 on channel 3, "default"
// without a serial number.
QString recordNameProposal(int serialNumber, int channel);

// What the start of a recording takes from the name the user confirmed in the save dialog.
struct RecordNames {
    QString basePath;   // folder and base name, without extension
    QString baseName;   // base name alone, for the chart title
    QString firstPath;  // the first record file
};

// The chosen path loses a trailing ".csv" (exact case, only at the very end). When the proposal is
// the serial-number form and the name ends with it, the name is the first file itself and the base
// drops the "_" + channel + "1" tail; otherwise the name is the base.
RecordNames recordNamesFromChoice(const QString& chosenPath, const QString& proposal, int channel);

// True when a file of this recording's numbering would meet an existing file:
// base + "_" + channel + <digits> + ".csv" or ".zyk" in the base's folder.
bool recordBaseInUse(const QString& basePath, int channel);

// Where a recording goes when the save dialog is cancelled: a base in folder (normally
// platform::userTempFolder()) whose numbered files do not exist yet, starting from the proposal's
// stem ("815" or "default") and adding "-2", "-3", ... Empty when folder is empty (no safe
// place) or no free base was found within a bounded number of tries.
std::optional<RecordNames> freeRecordNamesIn(const QString& folder, const QString& proposal, int channel);

// Why no record file can be made in folder, as a save makes its temporary file there (one is made and
// removed again): what it means for the user (in German or English), the system's text in brackets; empty
// when one can.
QString recordFolderProblem(const QString& folder, bool german);

// Why the numbered files of base cannot all exist: the longest name a recording makes (its highest file
// number, and the temporary file a save writes first beside it) is longer than the folder's file system
// takes, or its path longer than the system takes. The reason with the longest name the user may give
// there, in German or English; empty when every file can exist.
QString recordNameProblem(const QString& basePath, int channel, bool german);

// The same with the folder's limits as pathconf states them (the longest name, the longest path with its
// zero byte). A name never gets more than 255 bytes, whatever the file system states: vfat and exFAT state
// 1530 but take 255 UTF-16 units.
QString recordNameProblem(const QString& basePath, int channel, bool german, long nameMax, long pathMax);

// The number of the next file of a rotation: the smallest number above current whose record file
// (and, for a service recording, whose coded copy) does not exist, so rotation never overwrites
// an older file. Empty when none was found within a bounded number of tries.
std::optional<int> nextFreeRecordCounter(const QString& basePath, int channel, int current, bool codedCopy);

} // namespace operation
