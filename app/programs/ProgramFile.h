#pragma once

#include "ProgramNode.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Programmer;

// A whole program as the files carry it. Readers fill one completely before anything reaches the
// store, so a faulty file leaves no partial program behind.
struct ProgramSegmentData {
    QString name;
    SegmentParameters parameters;
};

struct ProgramFileData {
    QString version = QStringLiteral("2.1");
    QString name;
    int cycles = 1;                              // 0 endless
    std::optional<bool> endActionContinue;       // absent: the editor keeps its choice ("infinite")
    std::optional<bool> analogueOutUsed;         // absent: the editor keeps its choice
    std::optional<bool> contactUsed;
    std::vector<ProgramSegmentData> segments;
};

// The per-slot settings, as the editor panel shows them.
struct ProgramSettings {
    int cycles = 1;
    bool endActionContinue = false;
    bool analogueOutUsed = false;
    bool contactUsed = false;
};

// The outcome of reading a program file: textId 0 when it was read, else the message to show
// (152 the file cannot be opened, 153 faulty data); detail says what was wrong, for the curious.
struct ProgramLoadResult {
    int textId = 0;
    QString detail;
    ProgramFileData program;
    bool ok() const { return textId == 0; }
};

namespace programs {

// The bytes of a program file, at most limit + 1 of them (so a reader can tell an over-long file);
// false with failure set to 152 when the file cannot be opened.
bool readProgramBytes(const QString& path, qint64 limit, QByteArray& bytes, ProgramLoadResult& failure);

// The settings a loaded program takes: what the file holds, else what the editor shows.
ProgramSettings settingsForLoadedProgram(const ProgramFileData& data, const ProgramSettings& editorNow);

// Creates the tree item for a program (parent nullptr) or a segment and returns its reference.
using MakeTreeNode = std::function<TreeNodeRef(TreeNodeRef parent, const QString& text)>;

// Puts a completely read program into a free slot: its tree items, head, version, settings and
// segments. The slot stays unsaved. False (nothing added) for a slot that is not free.
bool addProgramToStore(Programmer& store, int slot, const ProgramFileData& data, const ProgramSettings& settings,
                       const MakeTreeNode& makeTreeNode);

// The program of a slot as the writer saves it: name and cycles from the editor, segments from
// firstSegment on (none when it is no segment of the slot).
ProgramFileData programFromStore(const Programmer& store, TreeNodeRef firstSegment, const QString& programName,
                                 int slot, const ProgramSettings& settings);

} // namespace programs
