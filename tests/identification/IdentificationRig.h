#pragma once

// A real link to the devicesim program (pseudo-terminal, RS485 bus on a pseudo-terminal, or
// 127.0.0.1) and identifications wired to it as a channel wires its own: requests go out through
// the link from the identification's thread, answers come back on this thread into the mailbox.

#include <CCallback.h>
#include <Interface.h>
#include <classIdentification.h>

#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PortsTable;

// A devicesim process that ends with the rig.
class Simulator {
public:
    explicit Simulator(const QStringList& arguments);
    ~Simulator();
    QString readLine();
    // Sends one control line ("fault none") and returns the device's reply.
    QString command(const QString& line);
    QProcess process;
};

// What one identification did, as its channel would see it.
class Probe : public CCallback {
public:
    Probe(Interface* link, unsigned channel, int interfaceType);

    // Set-up as the channel does it, with the identification window hung on `owner`.
    std::unique_ptr<Identification> makeIdentification(int address, QWidget* owner);

    void receiveMessage(unsigned channel, QString answer, qint64 elapsedMs) override;
    void receiveTimeout(unsigned) override {}
    void receiveTrace(unsigned, QString) override {}

    // The requests sent so far, shortened to the letter and the data ("V", "ZU0003", "T03B1").
    QStringList requests() const;
    int requestCount() const;

    // Called on the run's thread with each request, before the link gets it.
    std::function<void(const QString& request)> beforeSend;

    Identification* identification = nullptr;
    int reports = 0;
    bool reportedOk = false;
    std::vector<QString> reportedGroups;
    std::vector<VariableDescription> reportedSelection;
    int reportedVerifiedCount = -1;
    bool reportedState = false;
    QString remembered;

private:
    Interface* link;
    unsigned channel;
    int interfaceType;
    mutable std::mutex mutex;
    QStringList sent;
};

// The link and its simulator.
class Rig {
public:
    enum Kind { Pty = 0, Bus = 1, Tcp = 2 };

    // extra: further devicesim options ("--no-listing", "--fault", "silent", ...).
    Rig(Kind kind, const QStringList& extra = {}, const QString& busAddresses = QStringLiteral("1"));
    ~Rig();

    bool isReady() const { return ready; }
    Kind kind;
    std::unique_ptr<Simulator> simulator;
    std::unique_ptr<PortsTable> ports;
    std::unique_ptr<Interface> link;
    unsigned channelFor(int address) const { return kind == Bus ? unsigned(address) : 1u; }
    // Opens the channel of this address (RS485: one slot per address).
    bool open(Probe& probe, int address);

private:
    bool ready = false;
};

// Waits (serving hand-overs) until done() or the limit; returns done().
bool waitUntil(const std::function<bool()>& done, int limitMs = 20000);
