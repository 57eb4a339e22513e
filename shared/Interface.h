#pragma once

#include <QByteArray>
#include <QString>

class CCallback;

// The abstract device link. The slot order is the contract between program and link library.
class Interface {
public:
    virtual ~Interface() = default;
    virtual void initCallback(unsigned channel, unsigned busAddress, CCallback* callback) = 0;
    virtual bool openDevice(unsigned channel) = 0;
    virtual void closeDevice(unsigned channel) = 0;
    virtual void sendMessage(unsigned channel, QString text) = 0;
    virtual void sendData(unsigned channel, QByteArray data) = 0;
    virtual QString getIPAddress(unsigned) { return QString(); }
    virtual QString getHostname(unsigned) { return QString(); }
    virtual bool getChannelFlag(unsigned) { return false; }
    virtual void setHostname(unsigned, QString) {}
};
