#pragma once

// The library's entry points: one factory per kind of link.

#include <Export.h>
#include <Interface.h>

#include <QString>

// A new RS232 link on every call; the response time-out is 1000 ms. The caller owns it.
CALDI_EXPORT Interface* createRS232(int id, int comNumber, int baud, int dataBits, int parity, int stopBits);

// The library's one RS485 link, built by the first call with its arguments; later calls return the same object
// and their arguments change nothing. The library owns it.
CALDI_EXPORT Interface* createRS485(int id, int comNumber, int baud, int dataBits, int parity, int stopBits);

// A new TCP/IP link on every call (mode 0 or 1, see TCPIP); the last argument is not used. The caller owns it.
CALDI_EXPORT Interface* createSocket(int mode, int channel, QString host, int port, int responseTimeoutMs, int unused);

inline constexpr int kSerialResponseTimeoutMs = 1000;
