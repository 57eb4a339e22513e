#pragma once

#include <QString>

// The link settings a channel window hands to ChannelInterface::createConnection.
struct ConnectionParameters {
    int interfaceType = -1; // 0 RS232, 1 RS485, 2 TCP/IP
    QString port;           // "COM" and a number on serial links; the IP port as decimal text on TCP/IP
    int baudRate = 0;       // the numbers chosen, not item indexes
    int dataBits = 0;
    int stopBits = 0;
    int parity = 0;         // 0 none, 1 odd, 2 even, 3 mark
    int slaveNumber = 1;    // the RS485 client address; 1 on the other links
    QString host;           // TCP/IP host
    int timeAxisStyle = 0;  // carried for the window; the channel does not read it
};
