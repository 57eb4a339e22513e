#pragma once

// A channel owner that keeps nothing the channel tells it: for programs that drive a channel without
// a window (fuzz harnesses, benches). A program overrides what it wants to see.
//
// Threads: as ChannelOwner, user-interface thread only.

#include <ChannelOwner.h>

class QuietChannelOwner : public ChannelOwner {
public:
    explicit QuietChannelOwner(int n = 1) : number_(n) {}

    int channelNumber() const override { return number_; }
    int windowKind() const override { return WindowKind::dataRecord; }
    bool programmerMode() const override { return false; }
    QString unknownDeviceText() const override { return QStringLiteral("Unknown"); }
    QString deviceInterfaceLabel() const override { return QStringLiteral("Device name / interface:"); }
    void showMessage(const QString&, const QString&) override {}
    void setIdentifiedDevice(const QByteArray&, int) override {}
    void setConnectionText(const QString&) override {}
    void addChartTitle(const QString&) override {}
    void appendConnectionLine(const QString&) override {}
    void appendInfoLine(const QString&) override {}
    void setDeviceControlState(const QByteArray&) override {}
    void setSetpointLimits(double, double) override {}
    void setDeviceSerialNumber(int) override {}
    void setHasPumpControl() override {}
    void setPumpControlCapabilities(quint16) override {}
    void enableValueRows(const QString&) override {}
    void addDeviceValue(const VariableDescription&, bool) override {}
    void identificationFinished(int, bool) override {}

private:
    int number_;
};
