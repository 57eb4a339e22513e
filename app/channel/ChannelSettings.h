#pragma once

#include <QString>

// The connection-tab values of one channel slot, as kept in the per-channel settings file
// (section "Communication Parameters"). A plain record, copied by value.
struct ChannelSettings {
    int interfacePage = 0;  // page of the connection tab: 0 TCP/IP, 1 RS232, 2 RS485 (not the link type)
    QString port = QStringLiteral("COM1");
    int baudrateIndex = 2;  // item indexes of the line lists: 9600, 8, 1, NO
    int databitsIndex = 0;
    int stopbitsIndex = 0;
    int parityIndex = 0;
    QString update = QStringLiteral("3");  // record rate text in seconds
    int timeAxis = 1;       // 0 relative, 1 absolute
    int slaveIndex = 0;     // RS485 client number - 1, counted in the full list 1..30
    QString ipAddress = QStringLiteral("192.168.010.122");
    QString ipPort = QStringLiteral("8101");
    QString fileSize;       // the record-size item text ("12 hours"), in the language it was written in
    bool log = false;       // save segment data
};
