#pragma once

// The simulated thermostat's transports: a TCP listener on 127.0.0.1, a pseudo-terminal, and
// control commands on stdin. All of them feed one DeviceBus.

#include "SimulatedDevice.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace devicesim {

// The answers of one link waiting for their time. They leave in the order of their times, in the order they
// were queued where times are equal, and never early: one timer per answer could pass another (Qt's coarse
// timers from 2 s on, whole-millisecond rounding), and a unit serving in order must answer in order.
class AnswerQueue {
public:
    AnswerQueue(std::function<qint64()> clock, std::function<void(const QByteArray&)> send);

    // Sends at once what is due by now, this answer too when dueMs has come.
    void add(qint64 dueMs, const QByteArray& bytes);

    static constexpr std::size_t maxWaiting = 4096;  // beyond this an answer is lost, as on a real wire

private:
    void sendDue();

    std::function<qint64()> now;
    std::function<void(const QByteArray&)> send;
    std::multimap<qint64, QByteArray> waiting;
    QTimer timer;
};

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
    void writePty(const QByteArray& bytes);
    void writeTcp(QTcpSocket* socket, const QByteArray& bytes);
    void log(char kind, const QByteArray& frame);

    DeviceBus& bus;
    QElapsedTimer clock;
    QTcpServer* server = nullptr;
    struct TcpPeer {
        RequestFramer framer;
        std::unique_ptr<AnswerQueue> answers;
    };
    std::map<QTcpSocket*, TcpPeer> tcpPeers;
    int ptyMaster = -1;
    int ptySlave = -1;  // kept open so the master never sees a hang-up between clients
    QSocketNotifier* ptyNotifier = nullptr;
    RequestFramer ptyFramer;
    std::unique_ptr<AnswerQueue> ptyAnswers;
    QSocketNotifier* stdinNotifier = nullptr;
    QByteArray stdinPending;
    int logFd = -1;
};

} // namespace devicesim
