#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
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
// takes, or its path longer than the system takes (the reason with the longest name the user may give
// there); or the folder's file system refuses the name where Linux takes it (a USB stick's FAT or exFAT
// refuses ':' or '?'), as a probe of the first file's temporary file finds (the reason with the characters
// such media refuse, and the system's text). In German or English; empty when every file can exist.
QString recordNameProblem(const QString& basePath, int channel, bool german);

// The same with the folder's limits as pathconf states them (the longest name, the longest path with its
// zero byte). A name never gets more than 255 bytes, whatever the file system states: vfat and exFAT state
// 1530 but take 255 UTF-16 units.
QString recordNameProblem(const QString& basePath, int channel, bool german, long nameMax, long pathMax);

// Makes a new file at path (never over one that is there) and removes it again: 0 when the folder took it,
// else the system's error number (EEXIST when a file of that name is there already).
int probeNewFile(const QByteArray& path);

// How the name probes below make their file: probeNewFile, unless a test stands another medium in for it.
// Called on any thread.
using FileProbe = std::function<int(const QByteArray& path)>;
// Installs probe for every thread and returns the one it replaces; an empty one puts probeNewFile back.
FileProbe installFileProbe(FileProbe probe);

// Installs a probe for the lifetime of the object and puts the previous one back after it.
class ScopedFileProbe {
public:
    explicit ScopedFileProbe(FileProbe probe) : previous_(installFileProbe(std::move(probe))) {}
    ~ScopedFileProbe() { installFileProbe(std::move(previous_)); }
    ScopedFileProbe(const ScopedFileProbe&) = delete;
    ScopedFileProbe& operator=(const ScopedFileProbe&) = delete;

private:
    FileProbe previous_;
};

// The characters of name that FAT and exFAT media refuse in a file name (" * / : < > ? \ | and the control
// characters), each once, in the order they first come, separated by spaces; a control character as "U+0009".
QString mediaRefusedCharacters(const QString& name);

// Whether the folder of file refuses file's name: the temporary file a save writes first for it is made
// there (through the installed probe) and removed again. The system's error number when the file system
// refuses the name itself (EINVAL, ENOENT or EILSEQ while the folder is there), else 0: the folder takes the
// name, or the folder itself is the trouble, which recordFolderProblem tells. Called on any thread.
int recordNameRefusal(const QString& file);

// The number of the next file of a rotation: the smallest number above current whose record file
// (and, for a service recording, whose coded copy) does not exist, so rotation never overwrites
// an older file. Empty when none was found within a bounded number of tries.
std::optional<int> nextFreeRecordCounter(const QString& basePath, int channel, int current, bool codedCopy);

} // namespace operation
