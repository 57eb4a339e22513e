#include "SerialLine.h"

#include <Ports.h>

#include <QMetaObject>

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>

namespace {

// Ports buffer 4096 bytes, like the serial components the program was written against.
constexpr qint64 kPortBufferBytes = 4096;
// Reads in a row that found nothing on a line that has not hung up, before the port counts as failed.
constexpr int kEmptyReadsAllowed = 8;

QSerialPort::DataBits dataBitsFrom(int bits)
{
    switch (bits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

QSerialPort::StopBits stopBitsFrom(int count)
{
    return count == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

} // namespace

QSerialPort::Parity parityFromCode(int code)
{
    switch (code) {
    case 1: return QSerialPort::OddParity;
    case 2: return QSerialPort::EvenParity;
    case 3: return QSerialPort::MarkParity;
    default: return QSerialPort::NoParity;
    }
}

SerialLine::SerialLine(const SerialSettings& settings, std::function<void(const QByteArray&)> onBytes,
                       std::function<void()> onClosed)
    : settings_(settings), onBytes_(std::move(onBytes)), onClosed_(std::move(onClosed))
{
    port_.setReadBufferSize(kPortBufferBytes);
    QObject::connect(&port_, &QSerialPort::readyRead, [this] { readIn(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { onError(error); });
}

SerialLine::~SerialLine()
{
    port_.disconnect();
    if (port_.isOpen())
        port_.close();
    releaseHeld();
}

void SerialLine::readWaiting()
{
    // A look without waiting: what the system holds for the port is read and handed on (readyRead) now.
    if (port_.isOpen())
        port_.waitForReadyRead(0);
}

void SerialLine::releaseHeld()
{
    if (heldKey_.isEmpty())
        return;
    platform::releasePortHeld(heldKey_);
    heldKey_.clear();
}

bool SerialLine::open()
{
    if (port_.isOpen())
        return true;
    const QString path = platform::serialDevicePath(settings_.comNumber);
    if (path.isEmpty())
        return false;
    port_.setPortName(path);
    port_.setBaudRate(settings_.baud);
    port_.setDataBits(dataBitsFrom(settings_.dataBits));
    port_.setParity(parityFromCode(settings_.parity));
    port_.setStopBits(stopBitsFrom(settings_.stopBits));
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite))
        return false;
    // The port probe must not touch a port a link holds.
    heldKey_ = platform::markPortHeld(path);
    ++session_;
    emptyReads_ = 0;
    if (settings_.rs485Mode)
        enableRs485();
    return true;
}

void SerialLine::enableRs485()
{
    // Adapters that switch the line direction in the driver want to be told; plain UARTs and
    // pseudo-terminals refuse, and then the adapter switches by itself.
    serial_rs485 conf {};
    conf.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    ::ioctl(int(port_.handle()), TIOCSRS485, &conf);
}

void SerialLine::close()
{
    if (!port_.isOpen())
        return;
    port_.close();
    releaseHeld();
    port_.clearError();
    if (onClosed_)
        onClosed_();
}

bool SerialLine::write(const QByteArray& bytes)
{
    if (!port_.isOpen() && !open())
        return false;
    if (port_.write(bytes) != bytes.size()) {
        close();
        return false;
    }
    // Hand the bytes to the driver now rather than on the next pass of the event loop.
    port_.flush();
    return true;
}

bool SerialLine::hungUp()
{
    pollfd look{int(port_.handle()), POLLIN, 0};
    if (::poll(&look, 1, 0) < 0)
        return true;
    return (look.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void SerialLine::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::OpenError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::UnsupportedOperationError:
        // Nothing is open, or the port still works.
        return;
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        // A wake of the port whose read finds nothing is reported as an error, or as the device gone:
        // readWaiting() may have taken the bytes the wake was for. A line that has not hung up keeps its
        // port (a close and open drops the modem lines, which resets some devices), and a read turns the
        // port's reading back on. Many in a row with nothing read between are a fault after all.
        if (port_.isOpen() && !hungUp() && ++emptyReads_ <= kEmptyReadsAllowed) {
            laterInThisSession([this] {
                port_.clearError();
                readIn();
            });
            return;
        }
        break;
    default:
        break;
    }
    // Closed on the next pass of the event loop: the port must not be closed from inside its own
    // notification.
    laterInThisSession([this] { close(); });
}

void SerialLine::readIn()
{
    const QByteArray bytes = port_.readAll();
    if (bytes.isEmpty())
        return;
    emptyReads_ = 0;
    onBytes_(bytes);
}

void SerialLine::laterInThisSession(std::function<void()> step)
{
    // A session opened meanwhile (a close and a new open) is left alone.
    const quint64 current = session_;
    QMetaObject::invokeMethod(&port_, [this, current, step = std::move(step)] {
        if (current == session_ && port_.isOpen())
            step();
    }, Qt::QueuedConnection);
}
