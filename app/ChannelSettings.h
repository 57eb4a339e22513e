#pragma once

#include <QString>

// The communication settings of one channel, as kept in the per-channel settings file
// (section "Communication Parameters", one key per field of the same name).
struct ChannelSettings {
    int Interface = 0;  // connection page: 0 TCP/IP, 1 RS232, 2 RS485
    QString Port = QStringLiteral("COM1");
    int Baudrate = 2;   // item indexes of the connection lists
    int Databits = 0;
    int Stopbits = 0;
    int Parity = 0;
    QString Update = QStringLiteral("0");
    int TimeAxis = 1;
    int SlaveNumber = 0;
    QString IPAddress = QStringLiteral("192.168.010.122");
    QString IPPort = QStringLiteral("8101");
    QString FileSize = QStringLiteral("12 Stunden");
    bool Log = false;
};
