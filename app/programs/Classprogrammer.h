#pragma once

#include "ProgramNode.h"
#include "ProgramProfile.h"

#include <QString>

#include <array>
#include <deque>
#include <optional>


// What the store needs of the channel window that owns it: run flags, the run protocol, the
// profile, and the end of a run. The window implements it; tests give a recording one.
class ProgrammerHost {
public:
    virtual ~ProgrammerHost() = default;
    virtual bool isProgramRunning() const = 0;
    virtual bool isSegmentHeld() const = 0;
    virtual void programFinished() = 0;
    virtual void setSegmentMarkCountdown(int ticks) = 0;
    virtual void armTargetCheck() = 0;
    virtual void addProtocolLine(const QString& line) = 0;
    virtual void showProfile(const ProgramProfile& profile) = 0;
    // A text of the window's language (the segment protocol's lines).
    virtual QString text(int id) const = 0;
};

// The program store of one programmer or program-editor window: ten slots, each a program of
// segments, every program and segment bound to a tree item by TreeNodeRef. Also computes the
// run's setpoints tick by tick.
// Thread: user-interface thread only (editor actions, file readers and writers, programmer timer).
class Programmer {
public:
    static constexpr int slotCount = 10;

    explicit Programmer(int channelNumber, ProgrammerHost* host = nullptr);
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    void setHost(ProgrammerHost* host) { host_ = host; }
    int getChannelNumber() const { return channelNumber; }

    // --- slots (slot 0..9; operations on a program's head need a used slot) ---
    int findFreeSlot() const;
    bool isSlotFree(int slot) const;
    void addProgram(int slot, TreeNodeRef node, const QString& name);
    void setProgramVersion(int slot, const QString& version);
    QString getProgramVersion(int slot) const;
    QString getProgramName(int slot) const;
    void renameProgram(int slot, const QString& name);
    TreeNodeRef getProgramNode(int slot) const;
    void setProgramSettings(int slot, int cycles, bool endActionContinue, bool analogueOutUsed, bool contactUsed);
    int getCycles(int slot) const;
    bool getEndAction(int slot) const;
    bool isAnalogueOutUsed(int slot) const;
    bool isContactUsed(int slot) const;
    void setAnalogueOutUsed(int slot);
    void setContactUsed(int slot);
    void clearAnalogueOuts(int slot);
    void clearContacts(int slot);
    bool isProgramSaved(int slot) const;
    void markProgramSaved(int slot);
    void freeProgram(int slot);
    void removeSlot(int slot);
    void freeAllPrograms();
    QString makeProgramName() const;
    // False when a used slot already holds the program of that file.
    bool isFileNotLoaded(const QString& fileName) const;
    // The program's head node (nullptr for a free slot); for the file writers.
    const ProgramNode* programHead(int slot) const;

    // --- segments, found by their tree item ---
    void addSegment(TreeNodeRef node, const QString& name, int slot);
    void insertSegmentBefore(TreeNodeRef existing, TreeNodeRef node, const QString& name, int slot);
    void deleteSegment(TreeNodeRef node);
    void renameSegment(TreeNodeRef node, const QString& name);
    // False (nothing changed) for a block outside the ranges of isValidSegment.
    bool setSegmentParameters(TreeNodeRef node, const SegmentParameters& p);
    int slotOfNode(TreeNodeRef node) const;
    int segmentCountOfNode(TreeNodeRef node) const;
    QString makeSegmentName(int slot) const;

    QString getSegmentName(TreeNodeRef node) const;
    double getSegmentEndTemperature(TreeNodeRef node) const;
    int getSegmentDuration(TreeNodeRef node) const;
    int getSegmentAnalogueOut(TreeNodeRef node) const;
    int getSegmentContact(TreeNodeRef node) const;
    bool isSegmentProcessControl(TreeNodeRef node) const;
    int getSegmentType(TreeNodeRef node) const;
    int getSegmentSetpointChange(TreeNodeRef node) const;
    int getSegmentTimeConstant(TreeNodeRef node) const;
    int getSegmentPumpMode(TreeNodeRef node) const;
    std::optional<int> getSegmentPumpSetpoint(TreeNodeRef node) const;
    // The segment's whole block; the not-found defaults of the getters above when it is no segment.
    SegmentParameters getSegmentParameters(TreeNodeRef node) const;

    // --- the running segment ---
    TreeNodeRef getCurrentSegmentNode() const { return currentSegment; }
    QString currentSegmentName() const;
    double currentEndTemperature() const;
    int currentAnalogueOut() const;
    int currentContact() const;
    bool isCurrentProcessControl() const;
    int currentSegmentType() const;
    int currentSetpointChange() const;
    int currentTimeConstant() const;
    int currentPumpMode() const;
    std::optional<int> currentPumpSetpoint() const;
    QString currentControlLetter() const;

    // --- the run (setpoints are computed when a tick asks for them) ---
    void runTick(int interval, int slot);
    void buildRamp(int ticks, int interval, double start, double target);
    double computeSetpoint(int interval, double start, double target, double k) const;
    double nextSetpoint();
    int remainingTicks() const;
    void clearRamp();
    bool isTargetReached(double processTemperature, double internalTemperature, double target) const;
    void setCycleLimit(int cycles) { cycleLimit = cycles; }
    void setStartTemperature(double t);
    int getCycleLimit() const { return cycleLimit; }
    int getSegmentTicks() const { return segmentTicks; }
    // The seven protocol lines of the current segment (the run start writes the first one).
    void writeSegmentProtocol();

    // --- the profile ---
    ProgramProfile profileOf(int slot, bool running, bool held) const;
    void drawProgram(int slot);

    // Run state the window writes directly.
    TreeNodeRef currentSegment = nullptr;
    bool rampActive = false;
    bool waitForTarget = false;
    int cycleCount = 0;
    bool finalCycle = false;

private:
    // The setpoints of one segment's ramp, handed out one per tick.
    struct RampPiece {
        int ticks = 0;
        int interval = 1;
        double start = 0, target = 0;
        int setpointChange = 0;
        int timeConstant = 1;
        int taken = 0;
    };

    const ProgramNode* findSegment(TreeNodeRef node) const;
    ProgramNode* findSegment(TreeNodeRef node);
    ProgramNode* findSegmentInSlot(TreeNodeRef node, int slot) const;
    int slotOfSegment(const ProgramNode* segment) const;
    bool isUsed(int slot) const { return slot >= 0 && slot < slotCount && !slotFree[slot] && slotHeads[slot]; }
    void freeNodes(int slot);
    static double rampValue(const RampPiece& piece, double k);
    void appendRamp(int ticks, int interval, double start, double target);

    std::array<ProgramNode*, slotCount> slotHeads{};
    std::array<bool, slotCount> slotFree{};
    std::array<bool, slotCount> saved{};
    std::array<int, slotCount> cycles{};
    std::array<bool, slotCount> endActionContinue{};
    std::array<bool, slotCount> analogueOutUsed{};
    std::array<bool, slotCount> contactUsed{};
    int cycleLimit = 0;
    int segmentTicks = 0;
    std::deque<RampPiece> ramp;
    int channelNumber = 0;
    double startTemperature = 20.0;
    ProgrammerHost* host_ = nullptr;
};
