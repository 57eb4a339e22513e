#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Opaque reference to the tree item that shows a program or a segment. The store never looks
// inside it; the editor passes its tree items, tests pass any distinct addresses.
using TreeNodeRef = const void*;

// The values of one segment. Thread: user-interface thread only, like the store that holds them.
struct SegmentParameters {
    qint32 duration = 0;            // s
    double endTemperature = 0.0;    // °C
    qint32 analogueOut = 0;         // per mille, -1 unchanged
    qint32 contact = 0;             // 0 off, 1 on, 2 unchanged
    bool processControl = true;     // true "E", false "I"
    qint32 type = 1;                // 0 time, 1 temperature, 2 user controlled
    qint32 setpointChange = 0;      // 0 linear, 1 exponential
    qint32 timeConstant = 60;       // s
    qint32 pumpMode = 0;            // 0 unchanged, 1 revs, 2 pressure, 3 flow, 4 flow with pressure limit
    std::optional<qint32> pumpSetpoint;

    bool operator==(const SegmentParameters&) const = default;
};

// One node of a program list: the head node is the program, each following node a segment.
class ProgramNode {
public:
    ProgramNode() = default;
    ProgramNode(const ProgramNode&) = delete;
    ProgramNode& operator=(const ProgramNode&) = delete;

    void setVersion(const QString& v) { version = v; }
    QString getVersion() const { return version; }

    // Copies every segment value; the pump setpoint with its presence. Links, name, number and
    // version stay as they are.
    void setParameters(const SegmentParameters& p) { parameters = p; }

    // Last node of this node's list (the head itself for a program without segments).
    ProgramNode* lastNode() const;
    // Number of nodes after the head.
    int segmentCount() const;

    ProgramNode* head = nullptr;
    ProgramNode* next = nullptr;
    TreeNodeRef treeNode = nullptr;
    QByteArray name;                 // Windows-1252
    qint32 number = 0;
    QString version = QStringLiteral("2.1");
    SegmentParameters parameters;
};
