#pragma once

#include <QByteArray>
#include <QSerialPort>

#include <functional>

// The serial settings handed to a link's factory, in the order of its arguments.
struct SerialSettings {
    int comNumber = 1;
    int baud = 9600;
    int dataBits = 8;
    int parity = 0;   // 0 none, 1 odd, 2 even, 3 mark; any other code: none
    int stopBits = 1; // a count: 1 or 2
    bool rs485Mode = false;
};

// Parity code of the factories to the port setting.
QSerialPort::Parity parityFromCode(int code);

// One serial port as the links use it: opened by COM number (through the ports table, looked up at every
// opening), opened by itself when written to while closed, closed when the device goes away (hang-up, read or
// write error), so the next write opens it again. Lives on the thread that built it.
class SerialLine {
public:
    // onBytes gets every received chunk; onClosed runs whenever the port closes (also by close()).
    SerialLine(const SerialSettings& settings, std::function<void(const QByteArray&)> onBytes,
               std::function<void()> onClosed);
    ~SerialLine();

    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the port if it is not open. True when it is open afterwards.
    bool open();
    void close();
    bool isOpen() const { return port_.isOpen(); }
    // Opens a closed port first. False when the bytes could not be handed to the port; the port is then closed.
    bool write(const QByteArray& bytes);
    // Reads what waits in the port now (onBytes gets it) rather than when the event loop next looks.
    void readWaiting();

    const SerialSettings& settings() const { return settings_; }

private:
    void onError(QSerialPort::SerialPortError error);
    // The line reports a hang-up or an error: the device went away.
    bool hungUp();
    // What waits in the port, handed on.
    void readIn();
    // step on the next pass of the event loop, unless the port was closed (or closed and opened) meanwhile.
    void laterInThisSession(std::function<void()> step);
    void enableRs485();
    void releaseHeld();

    SerialSettings settings_;
    std::function<void(const QByteArray&)> onBytes_;
    std::function<void()> onClosed_;
    QSerialPort port_;
    quint64 session_ = 0; // counts openings, so a late close request cannot close a newer session
    int emptyReads_ = 0;  // reads that found nothing since bytes last came
    QString heldKey_;     // the port's entry in the list of held ports while it is open
};
