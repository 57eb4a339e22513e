// devicesim: a simulated temperature-control unit for the device protocol.
//
//   devicesim --tcp PORT          listen on 127.0.0.1:PORT (0 picks a free port)
//   devicesim --pty               serve a new pseudo-terminal
//   devicesim --pty --rs485 1,2,5 several devices on one bus, each answering its own address
//   ... --fault late --fault-from 9  the fault starts with the device's 9th request, the ones before are answered
//   ... --fault inorder --late-ms 300  one request at a time, in order, 300 ms each, as a serial unit serves them
//   ... --miss 5                  the device's 5th request is lost: never answered, whatever the fault
//   ... --name "Kühler X"         the name of the 'V' answer (sent in UTF-8, as every answer)
//   ... --count-bytes             length digits and checksums count the bytes sent, not the characters
//
// The first line on stdout is the endpoint (the pseudo-terminal's path, then "127.0.0.1:PORT").
// Commands on stdin, one per line, change the behaviour at run time; "@N " in front selects
// the device with bus address N:
//   fault none|silent|late|busy|inorder|garbage|badchecksum|error|drop [LETTERS]
//   late MS | listing on|off | setpoint C | mode O|C|I|E | serial N | state | drop | quit
//   miss N      the N-th request from now on is lost (0: none); replies "ok miss N"
//   overlaps    requests that came while an answer to an earlier one was still to go out; "ok overlaps N"

#include "SimLinks.h"
#include "SimulatedDevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>
#include <cstdio>

using namespace devicesim;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "devicesim: %s\n", message.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devicesim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated temperature-control unit.\n"
        "Prints its endpoints first (pseudo-terminal path, then 127.0.0.1:PORT) and takes commands on stdin,\n"
        "one per line, optionally preceded by @ADDRESS:\n"
        "  fault none|silent|late|busy|inorder|garbage|badchecksum|error|drop [LETTERS]\n"
        "  late MS | listing on|off | setpoint C | mode O|C|I|E | serial N | state | drop | quit\n"
        "  miss N (the N-th request from now on is never answered; 0: none) | overlaps (requests that came\n"
        "  while an answer to an earlier one was still to go out)"));
    parser.addHelpOption();
    const QCommandLineOption tcpOption(QStringLiteral("tcp"), QStringLiteral("Listen on 127.0.0.1:<port> (0: any free port)."),
                                       QStringLiteral("port"));
    const QCommandLineOption ptyOption(QStringLiteral("pty"), QStringLiteral("Serve a new pseudo-terminal."));
    const QCommandLineOption rs485Option(QStringLiteral("rs485"), QStringLiteral("Bus addresses of the devices on the link."),
                                         QStringLiteral("addresses"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("none, silent, late, busy, inorder, garbage, badchecksum, error or drop."),
                                         QStringLiteral("kind"), QStringLiteral("none"));
    const QCommandLineOption lettersOption(QStringLiteral("fault-letters"),
                                           QStringLiteral("Request letters the fault applies to (default: all)."),
                                           QStringLiteral("letters"));
    const QCommandLineOption fromOption(QStringLiteral("fault-from"),
                                        QStringLiteral("The fault starts with the device's n-th request (default: 1)."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption lateOption(QStringLiteral("late-ms"),
                                        QStringLiteral("Delay of late answers, a busy or in-order device's time per request."),
                                        QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption missOption(QStringLiteral("miss"),
                                        QStringLiteral("The device's n-th request is never answered (counted from 1)."),
                                        QStringLiteral("n"));
    const QCommandLineOption noListingOption(QStringLiteral("no-listing"),
                                             QStringLiteral("Do not answer the variable listing (Z)."));
    const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("Initial control mode O, C, I or E."),
                                        QStringLiteral("letter"), QStringLiteral("I"));
    const QCommandLineOption setpointOption(QStringLiteral("setpoint"), QStringLiteral("Initial setpoint in degrees C."),
                                            QStringLiteral("value"), QStringLiteral("25"));
    const QCommandLineOption nameOption(QStringLiteral("name"),
                                        QStringLiteral("Device name of the 'V' answer (default: CaldiSim CX 400 V1.0)."),
                                        QStringLiteral("text"));
    const QCommandLineOption countBytesOption(
        QStringLiteral("count-bytes"),
        QStringLiteral("Length digits and checksums count the bytes sent (UTF-8), not the characters."));
    const QCommandLineOption logOption(
        QStringLiteral("log"),
        QStringLiteral("Append every request and answer with its time (system monotonic clock, ms) to <file>."),
        QStringLiteral("file"));
    parser.addOptions({tcpOption, ptyOption, rs485Option, faultOption, lettersOption, fromOption, lateOption, missOption,
                       noListingOption, modeOption, setpointOption, nameOption, countBytesOption, logOption});
    parser.process(app);

    if (!parser.isSet(tcpOption) && !parser.isSet(ptyOption))
        return fail(QStringLiteral("give --tcp PORT or --pty"));

    std::vector<int> addresses;
    if (parser.isSet(rs485Option)) {
        for (const QString& item : parser.value(rs485Option).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int address = item.trimmed().toInt(&ok);
            if (!ok || address < 1 || address > 99)
                return fail(QStringLiteral("bus addresses are 1 to 99"));
            addresses.push_back(address);
        }
        if (addresses.empty())
            return fail(QStringLiteral("--rs485 needs at least one address"));
    }

    DeviceBus bus(addresses);
    const auto fault = faultKindFromName(parser.value(faultOption));
    bool lateOk = false;
    const int lateMs = parser.value(lateOption).toInt(&lateOk);
    bool fromOk = false;
    const int fromRequest = parser.value(fromOption).toInt(&fromOk);
    bool missOk = !parser.isSet(missOption);
    const int missRequest = missOk ? 0 : parser.value(missOption).toInt(&missOk);
    bool setpointOk = false;
    const double setpoint = parser.value(setpointOption).toDouble(&setpointOk);
    if (!fault)
        return fail(QStringLiteral("unknown fault kind"));
    if (!lateOk || lateMs < 0 || lateMs > 60000)
        return fail(QStringLiteral("--late-ms takes 0 to 60000"));
    if (!fromOk || fromRequest < 1)
        return fail(QStringLiteral("--fault-from takes a request number from 1"));
    if (!missOk || (parser.isSet(missOption) && missRequest < 1))
        return fail(QStringLiteral("--miss takes a request number from 1"));
    if (!setpointOk || !std::isfinite(setpoint))
        return fail(QStringLiteral("--setpoint takes a number in degrees C"));
    for (SimulatedDevice* device : bus.select(0)) {
        device->faults.kind = *fault;
        device->faults.letters = parser.value(lettersOption);
        device->faults.lateMs = lateMs;
        device->faults.fromRequest = fromRequest;
        device->faults.missRequest = missRequest;
        device->faults.listing = !parser.isSet(noListingOption);
        if (parser.value(modeOption).size() != 1 || !device->setMode(parser.value(modeOption).at(0)))
            return fail(QStringLiteral("--mode takes O, C, I or E"));
        if (!device->setSetpoint(setpoint))
            return fail(QStringLiteral("--setpoint out of the device's limits"));
        if (parser.isSet(nameOption) && !device->setName(parser.value(nameOption)))
            return fail(QStringLiteral("--name takes 1 to 40 printable characters"));
        device->setCountsBytes(parser.isSet(countBytesOption));
    }

    SimLinks links(bus);
    if (parser.isSet(logOption) && !links.logTo(parser.value(logOption)))
        return fail(QStringLiteral("cannot write the log %1").arg(parser.value(logOption)));
    QStringList endpoints;
    if (parser.isSet(ptyOption)) {
        QString path;
        if (!links.openPty(path))
            return fail(QStringLiteral("cannot open a pseudo-terminal"));
        endpoints << path;
    }
    if (parser.isSet(tcpOption)) {
        bool ok = false;
        const uint port = parser.value(tcpOption).toUInt(&ok);
        QString endpoint;
        if (!ok || port > 65535)
            return fail(QStringLiteral("--tcp takes a port number"));
        if (!links.listenTcp(quint16(port), endpoint))
            return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
        endpoints << endpoint;
    }
    for (const QString& endpoint : endpoints)
        std::printf("%s\n", endpoint.toLocal8Bit().constData());
    std::fflush(stdout);
    links.watchStdin();
    return app.exec();
}
