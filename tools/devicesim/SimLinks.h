#pragma once

// The simulated thermostat's transports: a TCP listener on 127.0.0.1, a pseudo-terminal, and
// control commands on stdin. All of them feed one DeviceBus.

#include "SimulatedDevice.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace devicesim {

class SimLinks : public QObject {
    Q_OBJECT
public:
    explicit SimLinks(DeviceBus& devices, QObject* parent = nullptr);
    ~SimLinks() override;

    bool listenTcp(quint16 port, QString& endpoint);
    // Every request as it comes and every answer as it goes out, one line each ("R <ms> <frame>",
    // "A <ms> <frame>", ms on the system's monotonic clock, which other processes read too), appended to
    // path: a test sees when the device was asked and what it answered. An answer's line is written right
    // before the answer, so that a client that has the answer finds its line, stamped no later than it.
    bool logTo(const QString& path);
    bool openPty(QString& devicePath);
    void watchStdin();

private:
    qint64 now() const { return clock.elapsed(); }
    void acceptTcp();
    void readTcp(QTcpSocket* socket);
    void readPty();
    void readStdin();
    void runControl(const QString& line);
    void dropConnections();
    void closePty();
    void writePty(const QByteArray& bytes, int generation);
    void log(char kind, const QByteArray& frame);

    DeviceBus& bus;
    QElapsedTimer clock;
    QTcpServer* server = nullptr;
    std::map<QTcpSocket*, RequestFramer> tcpFramers;
    int ptyMaster = -1;
    int ptySlave = -1;  // kept open so the master never sees a hang-up between clients
    int ptyGeneration = 0;
    QSocketNotifier* ptyNotifier = nullptr;
    RequestFramer ptyFramer;
    QSocketNotifier* stdinNotifier = nullptr;
    QByteArray stdinPending;
    int logFd = -1;
};

} // namespace devicesim
