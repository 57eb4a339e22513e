#pragma once

// What a channel needs of the window that owns it, without any widget. The channel window implements
// it; tests implement it with a plain recorder.
//
// Every operation is called on the user-interface thread only (the answer handling and the
// identification hand-over run there). The owner outlives its channel: the window deletes the channel
// before it goes.

#include <Classcommandinterpreter.h>

#include <QByteArray>
#include <QString>

// The kind of a channel window; kinds 0, 2 and 4 own a device channel.
struct WindowKind {
    enum : int {
        dataRecord = 0,
        fileView = 1,
        programmer = 2,
        programEditor = 3,
        serviceRecord = 4,
        closed = 5,
    };
};

class ChannelOwner {
public:
    virtual ~ChannelOwner() = default;

    // The channel number n (1..10): the slot of the window.
    virtual int channelNumber() const = 0;
    // A WindowKind value.
    virtual int windowKind() const = 0;
    virtual bool programmerMode() const = 0;
    // The acquisition timer learns its channel number when the connection starts.
    virtual void setDataTimerTag(int /*n*/) {}

    // Texts of the text table: 176 "Unknown" in the main window's language, 177 "Device name / interface:"
    // in the current language.
    virtual QString unknownDeviceText() const = 0;
    virtual QString deviceInterfaceLabel() const = 0;

    // A message box of the channel (createConnection's error, or why its link could not set up its port,
    // caption "Fehler").
    virtual void showMessage(const QString& caption, const QString& text) = 0;

    // Written by the answer handling.
    virtual void setIdentifiedDevice(const QByteArray& deviceText, int n) = 0;
    virtual void setConnectionText(const QString& text) = 0;
    virtual void addChartTitle(const QString& caption) = 0;
    virtual void appendConnectionLine(const QString& line) = 0; // memConnections
    virtual void appendInfoLine(const QString& line) = 0;       // memInfo
    virtual void setDeviceControlState(const QByteArray& letter) = 0;
    virtual void setSetpointLimits(double minimum, double maximum) = 0;
    // Also marks the serial number as known.
    virtual void setDeviceSerialNumber(int serialNumber) = 0;
    virtual void setHasPumpControl() = 0;
    virtual void setPumpControlCapabilities(quint16 bits) = 0;

    // The identification hand-over.
    virtual void enableValueRows(const QString& group) = 0;
    virtual void addDeviceValue(const VariableDescription& variable, bool hidden) = 0;
    virtual void identificationFinished(int n, bool ok) = 0;
};
