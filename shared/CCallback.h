#pragma once

#include <QString>
#include <QtGlobal>

// How a link reports to its owner. The slot order is part of the contract between program and library.
class CCallback {
public:
    virtual void receiveMessage(unsigned channel, QString answer, qint64 elapsedMs) = 0;
    virtual void receiveTimeout(unsigned channel) = 0;
    virtual void receiveTrace(unsigned channel, QString text) = 0;
    virtual ~CCallback() = default;
};
