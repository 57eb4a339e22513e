#pragma once

#include <CCallback.h>

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A device on a pseudo-terminal: the test holds the master end; the link opens the slave through the ports
// table. Requests (up to CR) are collected; onRequest may answer them. The link is given a name of the
// device's own (a link in a temporary folder) that goes when the device is unplugged, as a USB adapter's
// node does: the kernel gives a closed terminal's number to the next pseudo-terminal on the machine, and
// a link that kept dialling the old number would open and talk on someone else's line.
class PtyPeer : public QObject {
public:
    PtyPeer();
    ~PtyPeer() override;

    bool isOpen() const { return master_ >= 0; }
    // The device's name for the ports table; gone once the device is closed.
    QString slavePath() const { return slavePath_; }
    void write(const QByteArray& bytes);
    // Hangs up: the slave side sees the device go away.
    void close();
    // The terminal in line mode with an end of file typed into it: the link's next read of its port finds
    // nothing, as one after a look at the port that took the bytes first does. rawAgain() ends the line mode.
    void typeEndOfFile();
    bool endOfFileWaiting() const;
    void rawAgain();
    // This process's open descriptors on the terminal: the peer's own and the link's port, while it is open.
    int openOnTerminal() const;

    QList<QByteArray> requests; // each with its CR
    std::function<void(const QByteArray& request)> onRequest;

private:
    void readMaster();
    // Line mode (ICANON) of the terminal on or off.
    void lineMode(bool on);

    int master_ = -1;
    int slave_ = -1; // held so the master never sees a hang-up while the link's port is closed
    QTemporaryDir nameDir_;
    QString slavePath_;
    QString terminal_;
    QByteArray pending_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The ports table of the test: COM numbers pointed at pseudo-terminals.
class PortsTable {
public:
    PortsTable();
    void map(int comNumber, const QString& devicePath);

private:
    QTemporaryDir dir_;
    QString file_;
};

// Records every call of a link, with the thread it came on.
class RecordingCallback : public CCallback {
public:
    struct Event {
        enum Kind { Message, Timeout, Trace } kind;
        unsigned channel;
        QString text;
        qint64 elapsedMs;
        QThread* thread;
        qint64 atMs; // monotonic
        bool readHere = false; // a Message reported with receiveReadAnswer
    };

    void receiveMessage(unsigned channel, QString answer, qint64 elapsedMs) override;
    void receiveTimeout(unsigned channel) override;
    void receiveTrace(unsigned channel, QString text) override;
    void receiveReadAnswer(unsigned channel, QString answer, qint64 elapsedMs) override;

    int count(Event::Kind kind) const;
    QStringList messages() const;
    QStringList traces() const;
    std::vector<Event> events() const;
    void clear();

    // Runs inside receiveMessage, after the event is recorded.
    std::function<void(unsigned channel, const QString& answer)> onMessage;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};
