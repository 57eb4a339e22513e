#pragma once

#include <QString>

#include <atomic>

// The program's German/English text table and the one process-wide language setting.
// Every window asks it for its texts by a fixed id; a language switch is a change of the setting
// followed by a fresh assignment of the visible texts.
class CLanguage {
public:
    static constexpr int German = 0;
    static constexpr int English = 1;
    static constexpr int textCount = 553;
    // Texts the program adds to the table, from this id on: the table's own ids stay as they are.
    static constexpr int addedTextFirst = 600;
    static constexpr int addedTextCount = 42;
    static constexpr int textParameterFileRewritten = 600;  // %1 the file
    static constexpr int textSettingsFileKeptAside = 601;   // %1 the file, %2 the name it is kept under
    static constexpr int textPortsTableUnreadable = 602;    // %1 the table, %2 the port
    static constexpr int textTcpPortOutOfRange = 603;
    static constexpr int textClockChanged = 604;            // %1 from, %2 to: a step of the wall clock
    // The link's changes in the event report and the record file's protocol.
    static constexpr int textNoAnswer = 605;
    static constexpr int textAnswersAgain = 606;
    static constexpr int textOtherDevice = 607;             // %1 the serial number that answered
    // Why no record file can be made in a folder; textFolderReason puts the system's text beside it.
    static constexpr int textFolderMissing = 608;
    static constexpr int textNotAFolder = 609;
    static constexpr int textFolderNotWritable = 610;
    static constexpr int textFolderTakesNoFile = 611;
    static constexpr int textFolderReason = 612;            // %1 the reason, %2 the system's text
    // Why a file view's Save writes nothing.
    static constexpr int textFileOfRunningRecording = 613;  // %1 the file, %2 the channel
    static constexpr int textRecordLineTooLong = 614;       // %1 the line's tag, %2 the limit in MiB
    // Why a save failed, after "Error in saving the data!"; the writer's result codes in words.
    static constexpr int textSaveNoSeries = 615;
    static constexpr int textSaveNoRows = 616;
    static constexpr int textSaveNoDevice = 617;
    static constexpr int textSaveNoSerialNumber = 618;
    static constexpr int textSaveSeriesWithoutId = 619;
    static constexpr int textSaveUnitsMissing = 620;
    static constexpr int textSaveExponentsMissing = 621;
    static constexpr int textSaveStartOutsideCalendar = 622;
    static constexpr int textSaveWriterCode = 623;          // %1 the writer's result code
    static constexpr int textSaveNotWritten = 624;          // %1 the file
    static constexpr int textSaveNoLibrary = 625;
    static constexpr int textSaveNoFileName = 626;
    static constexpr int textSaveUnexpected = 627;
    static constexpr int textSaveNoFreeNumber = 628;
    // A record name whose numbered files cannot exist: %1 the longest name allowed there, %2 what the
    // files add to it (both in bytes).
    static constexpr int textRecordNameTooLong = 629;
    // Ticks of the recording that did not come (the program was busy, the computer slept): %1 from, %2 to.
    static constexpr int textNoValuesRead = 630;
    // A text the memo does not take: %1 the longest line, %2 the whole memo (characters).
    static constexpr int textMemoRefused = 631;
    // Ticks the program held itself (a question, a save): %1 from, %2 to.
    static constexpr int textNoValuesReadHeld = 632;
    // A step of the wall clock near an hour, the hour taken as the summer-time change: %1 from, %2 to.
    static constexpr int textClockChangedHourTaken = 633;
    // Beside a memo read from a file that is too long to be shown whole.
    static constexpr int textMemoShownCut = 634;
    // A record name the folder's file system refuses (FAT and exFAT refuse ':' or '?'), told with
    // textFolderReason: %1 the name's characters such media refuse; without such characters, the name alone.
    static constexpr int textRecordNameCharactersRefused = 635;
    static constexpr int textRecordNameRefused = 636;
    // A save that failed because the folder's file system refuses the file's name: %1 the file, %2 the
    // characters such media refuse; without such characters, the file alone.
    static constexpr int textSaveCharactersRefused = 637;
    static constexpr int textSaveNameRefused = 638;
    // Rows the device's slow answers leave without values, told once per stretch: %1 the first such row.
    static constexpr int textSlowDevice = 639;
    // Rows without values told once their stretch ended, too short for "No answer": %1 from, %2 to. The device
    // left requests unanswered (silent a while, gone and back, a request lost on the line), or the program
    // asked late or asked something else in their place.
    static constexpr int textNoValuesReadSilent = 640;
    static constexpr int textNoValuesReadProgram = 641;

    // The one language setting of the process; made on first use (German), never deleted, because
    // windows, channel threads and dialogs keep pointers to it.
    static CLanguage* getInstance();

    // 0 German, 1 English; any other value counts as English.
    void setLanguage(int language);
    int getLanguage() const { return language_.load(std::memory_order_relaxed); }

    // The text of row id in the stored language.
    QString getText(int id) const;
    // The text of row id in the given language; the stored language is not read.
    static QString getTextForLanguage(int language, int id);

    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

private:
    CLanguage() = default;

    // Read by worker threads (device identification) while the UI thread may switch it.
    std::atomic<int> language_{German};
};
