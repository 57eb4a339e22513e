/*
 * Moves whole programs between the plain data that file readers and writers use and the linked
 * nodes of the store. Loading resolves the settings first, then adds the program to a slot
 * together with its tree items; saving walks the slot's nodes back into plain data. Opening a file
 * and reading its bytes is shared here too.
 */
#include "ProgramFile.h"

#include "Classprogrammer.h"
#include "Cp1252.h"
#include "ReadFile.h"

#include <QFile>

namespace programs {

// Cycles come from the file regardless of the editor. A flag present in the file wins even when it
// is false; only an absent one falls back.
ProgramSettings settingsForLoadedProgram(const ProgramFileData& data, const ProgramSettings& editorNow)
{
    ProgramSettings s;
    s.cycles = data.cycles;
    s.endActionContinue = data.endActionContinue.value_or(editorNow.endActionContinue);
    s.analogueOutUsed = data.analogueOutUsed.value_or(editorNow.analogueOutUsed);
    s.contactUsed = data.contactUsed.value_or(editorNow.contactUsed);
    return s;
}

bool addProgramToStore(Programmer& store, int slot, const ProgramFileData& data, const ProgramSettings& settings,
                       const MakeTreeNode& makeTreeNode)
{
    // Checked before makeTreeNode is called, so a refused slot leaves no stray tree item.
    if (slot < 0 || slot >= Programmer::slotCount || !store.isSlotFree(slot) || !makeTreeNode)
        return false;
    const TreeNodeRef root = makeTreeNode(nullptr, data.name);
    store.addProgram(slot, root, data.name);
    store.setProgramVersion(slot, data.version);
    store.setProgramSettings(slot, settings.cycles, settings.endActionContinue, settings.analogueOutUsed,
                             settings.contactUsed);
    for (const ProgramSegmentData& s : data.segments) {
        const TreeNodeRef node = makeTreeNode(root, s.name);
        store.addSegment(node, s.name, slot);
        store.setSegmentParameters(node, s.parameters);
    }
    return true;
}

ProgramFileData programFromStore(const Programmer& store, TreeNodeRef firstSegment, const QString& programName,
                                 int slot, const ProgramSettings& settings)
{
    ProgramFileData data;
    data.version = store.getProgramVersion(slot);
    data.name = programName;
    data.cycles = settings.cycles;
    data.endActionContinue = settings.endActionContinue;
    data.analogueOutUsed = settings.analogueOutUsed;
    data.contactUsed = settings.contactUsed;
    const ProgramNode* head = store.programHead(slot);
    const ProgramNode* n = head ? head->next : nullptr;
    // A null or unknown firstSegment runs to the end of the list, leaving the segments empty.
    while (n && (!firstSegment || n->treeNode != firstSegment))
        n = n->next;
    for (; n; n = n->next)
        data.segments.push_back({platform::fromCp1252(n->name), n->parameters});
    return data;
}

bool readProgramBytes(const QString& path, qint64 limit, QByteArray& bytes, ProgramLoadResult& failure)
{
    QFile f(path);
    if (!platform::openRegularFile(f, &failure.detail)) {
        failure.textId = 152;
        return false;
    }
    bytes = f.read(limit + 1);
    return true;
}

} // namespace programs
