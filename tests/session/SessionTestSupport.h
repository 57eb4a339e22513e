#pragma once

// The simulated device for the session tests: the devicesim program on 127.0.0.1 or on a
// pseudo-terminal that a ports table of the object names COM5, with the link settings a channel
// window would hand to its session. Every wait is bounded.

#include "ConnectionParameters.h"
#include "LinkTestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

namespace sessiontest {

enum class Link { Tcp, Pty };

// The devicesim program on 127.0.0.1 (a free port) or on a pseudo-terminal named COM5 in a ports
// table of this object; ended with the object.
class SimDevice {
public:
    // extra: further devicesim options, e.g. {"--no-listing"}, {"--mode", "O"}, {"--fault", "silent"}.
    SimDevice(Link kind, const QStringList& extra)
        : link(kind)
    {
        process.setProgram(QStringLiteral(CALDI_BIN_DIR "/devicesim"));
        process.setArguments((link == Link::Tcp ? QStringList{QStringLiteral("--tcp"), QStringLiteral("0")}
                                                : QStringList{QStringLiteral("--pty")})
                             + extra);
        process.start();
        if (!process.waitForStarted(10000))
            return;
        const QString endpoint = readLine(10000);
        if (link == Link::Tcp) {
            if (endpoint.startsWith(QLatin1String("127.0.0.1:")))
                port = endpoint.mid(10).toInt();
        } else if (endpoint.startsWith(QLatin1Char('/'))) {
            ports = std::make_unique<PortsTable>();
            ports->map(5, endpoint);
            port = 5;
        }
    }
    ~SimDevice()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.write("quit\n");
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    bool started() const { return port > 0; }
    // The channel window's link settings for this device.
    ConnectionParameters parameters() const
    {
        ConnectionParameters p;
        if (link == Link::Tcp) {
            p.interfaceType = 2;
            p.host = QStringLiteral("127.0.0.1");
            p.port = QString::number(port);
        } else {
            p.interfaceType = 0;
            p.port = QStringLiteral("COM%1").arg(port);
            p.baudRate = 9600;
            p.dataBits = 8;
            p.stopBits = 1;
            p.parity = 0;
        }
        return p;
    }
    QString control(const QByteArray& command)
    {
        process.readAll();  // nothing stale before the reply
        process.write(command + '\n');
        process.waitForBytesWritten(3000);
        return readLine(5000);
    }
    // "state" parsed: the value of key ("internal", "setpoint", ...); NaN when absent.
    double stateValue(const QString& key)
    {
        for (const QString& word : control("state").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word.startsWith(key + QLatin1Char('=')))
                return word.mid(key.size() + 1).toDouble();
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    Link link;
    int port = 0;

private:
    QString readLine(int limitMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!process.canReadLine() && waited.elapsed() < limitMs) {
            if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
                break;
        }
        return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
    }

    QProcess process;
    std::unique_ptr<PortsTable> ports;
};


// Rows after the "[DATA]" line of a record file; -1 without a readable file.
inline int dataRows(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int rows = -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (rows >= 0 && !line.trimmed().isEmpty())
            ++rows;
        else if (line.startsWith("[DATA]"))
            rows = 0;
    }
    return rows;
}

} // namespace sessiontest
