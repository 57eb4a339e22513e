/*
 * Keeps the temperature programs of one channel in a fixed set of slots. A program is a linked
 * list: the head node stands for the program itself and the nodes after it are its segments,
 * numbered in order. Callers address programs by slot and segments by their tree item, which is
 * looked up by walking the lists. Arrays parallel to the heads hold the settings and the free and
 * saved flags, so they must move together with the heads. The nodes are owned here through raw
 * pointers, and currentSegment is a tree item that is cleared when its segment is deleted.
 */
#include "Classprogrammer.h"

#include "Cp1252.h"
#include "ProgramValues.h"

Programmer::Programmer(int channelNumber_, ProgrammerHost* host)
    : channelNumber(channelNumber_), host_(host)
{
    slotFree.fill(true);
    saved.fill(false);
}

Programmer::~Programmer()
{
    freeAllPrograms();
}

// --- slots ---

int Programmer::findFreeSlot() const
{
    for (int i = 0; i < slotCount; ++i)
        if (slotFree[i])
            return i;
    return -1;
}

// A slot number out of range counts as free, so true does not mean that the number can be used as
// an index.
bool Programmer::isSlotFree(int slot) const
{
    return slot < 0 || slot >= slotCount || slotFree[slot];
}

// Puts a program without segments into the slot, deleting the nodes of a program already there.
// Cycles, end action and the two usage flags are not touched; setProgramSettings writes those.
void Programmer::addProgram(int slot, TreeNodeRef node, const QString& name)
{
    if (slot < 0 || slot >= slotCount)
        return;
    if (slotHeads[slot])
        freeNodes(slot);
    auto* head = new ProgramNode;
    // The head refers to itself, so slotOfSegment can compare the head pointer of any node in the
    // list.
    head->head = head;
    head->treeNode = node;
    // Names are held as Cp1252 bytes and converted back when they are read, so comparisons on the
    // stored form need converted text too.
    head->name = platform::toCp1252(name);
    slotHeads[slot] = head;
    slotFree[slot] = false;
    saved[slot] = false;
}

void Programmer::setProgramVersion(int slot, const QString& version)
{
    if (isUsed(slot))
        slotHeads[slot]->setVersion(version);
}

QString Programmer::getProgramVersion(int slot) const
{
    return isUsed(slot) ? slotHeads[slot]->getVersion() : QString();
}

QString Programmer::getProgramName(int slot) const
{
    return isUsed(slot) ? platform::fromCp1252(slotHeads[slot]->name) : QString();
}

void Programmer::renameProgram(int slot, const QString& name)
{
    if (!isUsed(slot))
        return;
    slotHeads[slot]->name = platform::toCp1252(name);
    saved[slot] = false;
}

TreeNodeRef Programmer::getProgramNode(int slot) const
{
    return isUsed(slot) ? slotHeads[slot]->treeNode : nullptr;
}

const ProgramNode* Programmer::programHead(int slot) const
{
    return isUsed(slot) ? slotHeads[slot] : nullptr;
}

void Programmer::setProgramSettings(int slot, int cycles_, bool endContinue, bool analogueUsed, bool contactUsed_)
{
    if (slot < 0 || slot >= slotCount)
        return;
    cycles[slot] = cycles_;
    endActionContinue[slot] = endContinue;
    analogueOutUsed[slot] = analogueUsed;
    contactUsed[slot] = contactUsed_;
    saved[slot] = false;
}

int Programmer::getCycles(int slot) const { return slot >= 0 && slot < slotCount ? cycles[slot] : 0; }
bool Programmer::getEndAction(int slot) const { return slot >= 0 && slot < slotCount && endActionContinue[slot]; }
bool Programmer::isAnalogueOutUsed(int slot) const { return slot >= 0 && slot < slotCount && analogueOutUsed[slot]; }
bool Programmer::isContactUsed(int slot) const { return slot >= 0 && slot < slotCount && contactUsed[slot]; }
bool Programmer::isProgramSaved(int slot) const { return slot >= 0 && slot < slotCount && saved[slot]; }

void Programmer::setAnalogueOutUsed(int slot)
{
    if (slot >= 0 && slot < slotCount)
        analogueOutUsed[slot] = true;
}

void Programmer::setContactUsed(int slot)
{
    if (slot >= 0 && slot < slotCount)
        contactUsed[slot] = true;
}

// Sets the output of each segment to -1 before the usage flag drops, so flag and segments agree.
// The head is skipped because it is no segment.
void Programmer::clearAnalogueOuts(int slot)
{
    if (!isUsed(slot))
        return;
    for (ProgramNode* n = slotHeads[slot]->next; n; n = n->next)
        n->parameters.analogueOut = -1;
    analogueOutUsed[slot] = false;
}

// Works like clearAnalogueOuts, but the value written is 2, not the 0 that notFoundDefaults
// answers for an unknown item.
void Programmer::clearContacts(int slot)
{
    if (!isUsed(slot))
        return;
    for (ProgramNode* n = slotHeads[slot]->next; n; n = n->next)
        n->parameters.contact = 2;
    contactUsed[slot] = false;
}

void Programmer::markProgramSaved(int slot)
{
    if (slot >= 0 && slot < slotCount)
        saved[slot] = true;
}

// Deletes the head and its segments but leaves the free and saved flags to the caller. The slot
// must be in range; an empty one is harmless because the loop does not run.
void Programmer::freeNodes(int slot)
{
    ProgramNode* n = slotHeads[slot];
    while (n) {
        // The link is read before the node is deleted.
        ProgramNode* next = n->next;
        // Without the reset the current segment would go on naming a tree item whose segment no
        // longer exists. The head is left out because only segments can be current.
        if (currentSegment && n->treeNode == currentSegment && n != slotHeads[slot])
            currentSegment = nullptr;
        delete n;
        n = next;
    }
    slotHeads[slot] = nullptr;
}

// Frees the nodes but leaves slotFree false, so findFreeSlot does not hand the slot out until
// removeSlot, freeAllPrograms or a shift of the slots changes the flag.
void Programmer::freeProgram(int slot)
{
    if (!isUsed(slot))
        return;
    freeNodes(slot);
    saved[slot] = false;
}

// Closes the gap by moving the later slots down by one, so the slot numbers of the programs behind
// it change. With slots 0 to 2 used, removing slot 0 puts the programs of 1 and 2 into 0 and 1 and
// leaves slot 2 free.
void Programmer::removeSlot(int slot)
{
    if (slot < 0 || slot >= slotCount)
        return;
    // Counted before the shift, so the removed slot is included as long as it is still marked
    // used.
    int used = 0;
    for (int i = 0; i < slotCount; ++i)
        if (!slotFree[i])
            ++used;
    if (slotHeads[slot])  // a slot that was not freed first keeps no orphaned nodes
        freeNodes(slot);
    // Only head pointers move, not nodes. The old pointer in the last slot is then cleared, since
    // otherwise two slots would own the same list.
    for (int i = slot; i < slotCount - 1; ++i) {
        slotHeads[i] = slotHeads[i + 1];
        slotFree[i] = slotFree[i + 1];
        saved[i] = saved[i + 1];
        cycles[i] = cycles[i + 1];
        endActionContinue[i] = endActionContinue[i + 1];
        analogueOutUsed[i] = analogueOutUsed[i + 1];
        contactUsed[i] = contactUsed[i + 1];
    }
    slotHeads[slotCount - 1] = nullptr;
    slotFree[slotCount - 1] = true;
    saved[slotCount - 1] = false;
    if (used > 0) {
        slotFree[used - 1] = true;
        slotHeads[used - 1] = nullptr;
        saved[used - 1] = false;
    }
}

void Programmer::freeAllPrograms()
{
    // Every slot becomes free as well: a slot marked used without a head would hide from
    // findFreeSlot and the loaders for good.
    for (int i = 0; i < slotCount; ++i) {
        if (slotHeads[i])
            freeNodes(i);
        slotFree[i] = true;
        saved[i] = false;
    }
}

// Proposes the lowest number from 1 to 10 that no loaded program bears: with 1 and 3 taken the
// result is "Temperature program 2". The string is null when all ten are taken.
QString Programmer::makeProgramName() const
{
    const QString base = QStringLiteral("Temperature program ");
    for (int n = 1; n <= 10; ++n) {
        const QByteArray candidate = platform::toCp1252(base + QString::number(n));
        bool taken = false;
        for (int i = 0; i < slotCount && !taken; ++i)
            taken = isUsed(i) && slotHeads[i]->name == candidate;
        if (!taken)
            return base + QString::number(n);
    }
    return QString();
}

// Compares the loaded names, ignoring case, with two readings of the file name; a match with
// either counts as loaded.
bool Programmer::isFileNotLoaded(const QString& fileName) const
{
    const QString base = programs::fileNameOf(fileName);
    // The cut is at the first dot, so a base of "Ramp.v2.tp" is compared as "Ramp".
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    const QString withoutExtension = dot >= 0 ? base.left(dot) : base;
    const QString tpName = programs::programNameOfTpFile(fileName);
    for (int i = 0; i < slotCount; ++i) {
        if (!isUsed(i))
            continue;
        const QString name = platform::fromCp1252(slotHeads[i]->name);
        if (name.compare(withoutExtension, Qt::CaseInsensitive) == 0 || name.compare(tpName, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

// --- segments ---

const ProgramNode* Programmer::findSegment(TreeNodeRef node) const
{
    if (!node)
        return nullptr;
    for (int i = 0; i < slotCount; ++i) {
        if (!isUsed(i))
            continue;
        // The search starts behind the head, so the tree item of a program itself is not found as
        // a segment.
        for (const ProgramNode* n = slotHeads[i]->next; n; n = n->next)
            if (n->treeNode == node)
                return n;
    }
    return nullptr;
}

ProgramNode* Programmer::findSegment(TreeNodeRef node)
{
    // The const search does the work; casting is allowed because the nodes were created as
    // non-const objects.
    return const_cast<ProgramNode*>(std::as_const(*this).findSegment(node));
}

ProgramNode* Programmer::findSegmentInSlot(TreeNodeRef node, int slot) const
{
    if (!node || !isUsed(slot))
        return nullptr;
    for (ProgramNode* n = slotHeads[slot]->next; n; n = n->next)
        if (n->treeNode == node)
            return n;
    return nullptr;
}

// Finds the slot by the head pointer the segment carries. Nodes store no slot number, which is why
// removeSlot can move programs without touching their nodes.
int Programmer::slotOfSegment(const ProgramNode* segment) const
{
    if (!segment)
        return -1;
    for (int i = 0; i < slotCount; ++i)
        if (isUsed(i) && slotHeads[i] == segment->head)
            return i;
    return -1;
}

void Programmer::addSegment(TreeNodeRef node, const QString& name, int slot)
{
    if (!isUsed(slot))
        return;
    ProgramNode* head = slotHeads[slot];
    auto* n = new ProgramNode;
    n->head = head;
    n->treeNode = node;
    n->name = platform::toCp1252(name);
    // The number is taken before the node is linked, so the new node is not part of the count.
    n->number = head->segmentCount() + 1;
    head->lastNode()->next = n;
    saved[slot] = false;
}

void Programmer::insertSegmentBefore(TreeNodeRef existing, TreeNodeRef node, const QString& name, int slot)
{
    if (!isUsed(slot))
        return;
    ProgramNode* head = slotHeads[slot];
    ProgramNode* prev = head;
    // Stops at the node in front of the wanted one, since a singly linked list can only be changed
    // from there. If existing is not in this slot, the end is reached and nothing is inserted.
    while (prev->next && prev->next->treeNode != existing)
        prev = prev->next;
    if (!prev->next || !existing)
        return;
    auto* n = new ProgramNode;
    n->head = head;
    n->treeNode = node;
    n->name = platform::toCp1252(name);
    n->number = prev->number + 1;
    n->next = prev->next;
    prev->next = n;
    // The followers move up by one: inserting before segment 3 gives the new node 3 and the old
    // one 4.
    for (ProgramNode* f = n->next; f; f = f->next)
        ++f->number;
    saved[slot] = false;
}

void Programmer::deleteSegment(TreeNodeRef node)
{
    ProgramNode* seg = findSegment(node);
    if (!seg)
        return;
    // The slot is determined while the segment still exists, because its head pointer is needed
    // for that.
    const int slot = slotOfSegment(seg);
    ProgramNode* prev = seg->head;
    // The loop has no end check: it relies on every segment being reachable from the head it
    // points to.
    while (prev->next != seg)
        prev = prev->next;
    prev->next = seg->next;
    // Keeps the numbers without gaps: deleting segment 2 of 4 turns 3 and 4 into 2 and 3.
    for (ProgramNode* f = seg->next; f; f = f->next)
        --f->number;
    if (currentSegment == node)
        currentSegment = nullptr;
    delete seg;
    if (slot >= 0)
        saved[slot] = false;
}

// Goes through all slots without stopping at a match, so every segment with this tree item gets
// the name, whereas findSegment answers the first one only.
void Programmer::renameSegment(TreeNodeRef node, const QString& name)
{
    if (!node)
        return;
    const QByteArray bytes = platform::toCp1252(name);
    for (int i = 0; i < slotCount; ++i) {
        if (!isUsed(i))
            continue;
        for (ProgramNode* n = slotHeads[i]->next; n; n = n->next)
            if (n->treeNode == node) {
                n->name = bytes;
                saved[i] = false;
            }
    }
}

// Checks the values before anything changes, so an invalid set leaves segments and saved flags as
// they were. False means either invalid values or no segment with this tree item.
bool Programmer::setSegmentParameters(TreeNodeRef node, const SegmentParameters& p)
{
    if (!node || !programs::isValidSegment(p))
        return false;
    bool found = false;
    for (int i = 0; i < slotCount; ++i) {
        if (!isUsed(i))
            continue;
        for (ProgramNode* n = slotHeads[i]->next; n; n = n->next)
            if (n->treeNode == node) {
                n->setParameters(p);
                saved[i] = false;
                found = true;
            }
    }
    return found;
}

// Accepts the tree item of a program as well as that of a segment; program heads are compared
// first. The result is -1 when neither matches.
int Programmer::slotOfNode(TreeNodeRef node) const
{
    if (!node)
        return -1;
    for (int i = 0; i < slotCount; ++i)
        if (isUsed(i) && slotHeads[i]->treeNode == node)
            return i;
    return slotOfSegment(findSegment(node));
}

int Programmer::segmentCountOfNode(TreeNodeRef node) const
{
    const int slot = slotOfNode(node);
    return isUsed(slot) ? slotHeads[slot]->segmentCount() : 0;
}

// Proposes the lowest number not yet used in the slot: "New segment (1)" and "New segment (3)"
// lead to "New segment (2)".
QString Programmer::makeSegmentName(int slot) const
{
    // Indexes run up to 600, the value at which the search below stops; only 1 to 599 are ever
    // marked, so 600 is the answer when all of those are taken.
    std::array<bool, 601> taken{};
    if (isUsed(slot)) {
        for (const ProgramNode* n = slotHeads[slot]->next; n; n = n->next) {
            const QString name = platform::fromCp1252(n->name);
            // The pattern may stand anywhere in the name, so "Copy of New segment (4)" reserves 4
            // too.
            if (!name.contains(QLatin1String("New segment (")) || !name.contains(QLatin1Char(')')))
                continue;
            QString rest = name.mid(name.indexOf(QLatin1Char('(')) + 1);
            const qsizetype close = rest.indexOf(QLatin1Char(')'));
            // The closing bracket may stand before the opening one, as in "a) New segment (5";
            // then the rest is used whole.
            if (close >= 0)
                rest.truncate(close);
            qint32 number = 0;
            if (programs::parseInteger(rest, number) && number >= 1 && number <= 599)
                taken[number] = true;
        }
    }
    int n = 1;
    while (n < 600 && taken[n])
        ++n;
    return QStringLiteral("New segment (%1)").arg(n);
}

// --- getters by tree item ---

namespace {
// The values a getter answers for a tree item that is no segment.
SegmentParameters notFoundDefaults()
{
    SegmentParameters d;
    d.duration = 0;
    d.endTemperature = 20.0;
    d.analogueOut = -1;
    d.contact = 0;
    d.processControl = false;
    d.type = 0;
    d.setpointChange = 0;
    d.timeConstant = 1;
    d.pumpMode = 0;
    d.pumpSetpoint = 0;
    return d;
}
} // namespace

SegmentParameters Programmer::getSegmentParameters(TreeNodeRef node) const
{
    const ProgramNode* n = findSegment(node);
    return n ? n->parameters : notFoundDefaults();
}

QString Programmer::getSegmentName(TreeNodeRef node) const
{
    const ProgramNode* n = findSegment(node);
    return n ? platform::fromCp1252(n->name) : QString();
}

// These getters fetch the whole parameter set through a search of the lists, so a caller needing
// several values does better with one getSegmentParameters call.
double Programmer::getSegmentEndTemperature(TreeNodeRef node) const { return getSegmentParameters(node).endTemperature; }
int Programmer::getSegmentDuration(TreeNodeRef node) const { return getSegmentParameters(node).duration; }
int Programmer::getSegmentAnalogueOut(TreeNodeRef node) const { return getSegmentParameters(node).analogueOut; }
int Programmer::getSegmentContact(TreeNodeRef node) const { return getSegmentParameters(node).contact; }
bool Programmer::isSegmentProcessControl(TreeNodeRef node) const { return getSegmentParameters(node).processControl; }
int Programmer::getSegmentType(TreeNodeRef node) const { return getSegmentParameters(node).type; }
int Programmer::getSegmentSetpointChange(TreeNodeRef node) const { return getSegmentParameters(node).setpointChange; }
int Programmer::getSegmentTimeConstant(TreeNodeRef node) const { return getSegmentParameters(node).timeConstant; }
int Programmer::getSegmentPumpMode(TreeNodeRef node) const { return getSegmentParameters(node).pumpMode; }
// For a tree item that is no segment this gives 0, not an empty optional.
std::optional<int> Programmer::getSegmentPumpSetpoint(TreeNodeRef node) const { return getSegmentParameters(node).pumpSetpoint; }

// With no current segment the search gets a null item, so these answer an empty name and the
// values of notFoundDefaults.
QString Programmer::currentSegmentName() const { return getSegmentName(currentSegment); }
double Programmer::currentEndTemperature() const { return getSegmentEndTemperature(currentSegment); }
int Programmer::currentAnalogueOut() const { return getSegmentAnalogueOut(currentSegment); }
int Programmer::currentContact() const { return getSegmentContact(currentSegment); }
bool Programmer::isCurrentProcessControl() const { return isSegmentProcessControl(currentSegment); }
int Programmer::currentSegmentType() const { return getSegmentType(currentSegment); }
int Programmer::currentSetpointChange() const { return getSegmentSetpointChange(currentSegment); }
int Programmer::currentTimeConstant() const { return getSegmentTimeConstant(currentSegment); }
int Programmer::currentPumpMode() const { return getSegmentPumpMode(currentSegment); }
std::optional<int> Programmer::currentPumpSetpoint() const { return getSegmentPumpSetpoint(currentSegment); }

QString Programmer::currentControlLetter() const
{
    // "I" is also the answer when there is no current segment, because process control is then
    // false.
    return isCurrentProcessControl() ? QStringLiteral("E") : QStringLiteral("I");
}
