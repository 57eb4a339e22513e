// The identification inside its channel: the channel's link, answer handling and hand-over with the
// real identification run and window, against the simulated device on a pseudo-terminal (and, for a
// device name in UTF-8, on every link: RS485 and the devicesim program on 127.0.0.1 as well).

#include "ChannelTestSupport.h"

#include <Classidentificationwindow.h>
#include <Cp1252.h>
#include <IniFile.h>
#include <MonotonicClock.h>
#include <Prompts.h>
#include <SeriesSelection.h>
#include <classChannelInterface.h>
#include <classIdentification.h>

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

constexpr int waitMs = 20000;

struct IdentifyingChannel {
    explicit IdentifyingChannel(int com = 4)
        : sim(std::make_unique<SimPty>())
    {
        ports.map(com, sim->path());
        ConnectionParameters parameters;
        parameters.interfaceType = 0;
        parameters.port = QStringLiteral("COM%1").arg(com);
        parameters.baudRate = 9600;
        parameters.dataBits = 8;
        parameters.stopBits = 1;
        connect(parameters);
    }
    // Any link: the simulated device behind it is the caller's.
    IdentifyingChannel(const ConnectionParameters& parameters, std::unique_ptr<SimPty> onPty)
        : sim(std::move(onPty))
    {
        if (sim)
            ports.map(parameters.port.mid(3).toInt(), sim->path());
        connect(parameters);
    }

    void connect(const ConnectionParameters& parameters)
    {
        auto made = std::make_unique<Identification>(true);
        identification = made.get();
        made->setViews(TIdentificationWindow::viewsFor(&channelWindow));
        channel = std::make_unique<ChannelInterface>(&owner, linkLibraryHandle(), std::move(made));
        owner.onFinished = [this](int, bool ok) {
            if (ok)
                channel->startPolling();
            else
                channel->controlTransceiver(1);
        };
        connected = channel->createConnection(parameters) && channel->startConnection();
    }

    TIdentificationWindow* window() const
    {
        return dynamic_cast<TIdentificationWindow*>(identification->currentView());
    }
    bool awaitingOk() const
    {
        const TIdentificationWindow* w = window();
        return w && w->button->isEnabled() && !w->isConfirmed();
    }

    std::unique_ptr<SimPty> sim;
    PortsTable ports;
    QWidget channelWindow;
    RecordingOwner owner;
    Identification* identification = nullptr;
    std::unique_ptr<ChannelInterface> channel;
    bool connected = false;
};

} // namespace

class TestChannelIdentification : public QObject {
    Q_OBJECT

private:
    QTemporaryDir temp;
    platform::ScriptedPrompter prompter;

private slots:
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        QVERIFY(linkLibraryHandle());
        platform::setPrompter(&prompter);
    }
    void cleanupTestCase() { platform::setPrompter(nullptr); }

    // The channel records exactly what the run verified: the device state first, then the choice.
    void verifiedListReachesThePolling()
    {
        IdentifyingChannel c;
        QVERIFY(c.connected);
        c.channel->startIdentification();
        QVERIFY(serveUntil([&] { return c.awaitingOk(); }, waitMs));
        QTest::mouseClick(c.window()->button, Qt::LeftButton);
        QVERIFY(serveUntil([&] { return !c.owner.finishedCalls.empty(); }, waitMs));
        QVERIFY(c.owner.finishedCalls.front().second);
        QCOMPARE(c.owner.deviceValues.size(), std::size_t(8));
        QCOMPARE(c.channel->getRecordedCount(), 9);
        QVERIFY(c.channel->isStateKnown());
        QVERIFY(serveUntil([&] { return c.channel->getRecordedValues().size() == 8; }, waitMs));
        QCOMPARE(c.channel->getDeviceState(), 4);
    }

    // A probe answer that comes after the probe gave up must not make every 'Y' value shift.
    void lateProbeAnswerDoesNotShiftTheValues()
    {
        IdentifyingChannel c;
        QVERIFY(c.connected);
        c.sim->overrideAnswer = [](const QByteArray& request) -> std::optional<QByteArray> {
            if (request.size() > 4 && request.at(4) == 'T')
                return QByteArray(); // nothing now
            return std::nullopt;
        };
        c.channel->startIdentification();
        QVERIFY(serveUntil([&] { return c.awaitingOk(); }, waitMs));
        // The probe's answer arrives now, long after its exchange.
        c.sim->pty.write(answerFrame(1, QLatin1Char('T'), QStringLiteral("0004")).toLatin1());
        QVERIFY(serveUntil([&] { return c.channel->isStateKnown(); }, waitMs));
        QTest::mouseClick(c.window()->button, Qt::LeftButton);
        QVERIFY(serveUntil([&] { return !c.owner.finishedCalls.empty(); }, waitMs));
        QVERIFY(c.owner.finishedCalls.front().second);
        QVERIFY(!c.channel->isStateKnown());
        QCOMPARE(c.channel->getRecordedCount(), 8);
        QVERIFY(serveUntil([&] { return c.channel->getRecordedValues().size() == 8; }, waitMs));
    }

    // The user-interface thread reads the answer and hands it to the run. Held past the answer wait right
    // after the device answered (a long paint on a loaded machine), the answer still counts.
    void answerHeldByABusyUserInterfaceThreadCounts()
    {
        IdentifyingChannel c;
        QVERIFY(c.connected);
        c.sim->overrideAnswer = [&c](const QByteArray& request) -> std::optional<QByteArray> {
            if (request.size() <= 4 || request.at(4) != 'V')
                return std::nullopt;
            c.sim->pty.write(c.sim->bus.handleRequest(request, platform::monotonicMs()).bytes);
            QThread::msleep(Identification::answerWaitMs + 500);
            return QByteArray(); // answered above
        };
        c.channel->startIdentification();
        QVERIFY(serveUntil([&] { return c.awaitingOk(); }, waitMs));
        QTest::mouseClick(c.window()->button, Qt::LeftButton);
        QVERIFY(serveUntil([&] { return !c.owner.finishedCalls.empty(); }, waitMs));
        QVERIFY(c.owner.finishedCalls.front().second);
        QCOMPARE(c.owner.deviceText, QByteArray("CaldiSim CX 400 V1.0"));
    }

    // The stored choice preselects the window; the user's final choice is stored again.
    void selectionFileRoundTrip()
    {
        const QString path = seriesselection::filePath(1);
        QVERIFY(!path.isEmpty());
        QVERIFY(platform::IniFile(path).writeString(QStringLiteral("RECORDING"), QStringLiteral("signals"),
                                                    QStringLiteral(";TI;TE;PH;")));
        IdentifyingChannel c;
        QVERIFY(c.connected);
        c.channel->startIdentification();
        QVERIFY(serveUntil([&] { return c.awaitingOk(); }, waitMs));
        QListWidget* list = c.window()->clbSeries;
        QStringList checked;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                checked << seriesChoice::entryName(list->item(i)->text());
        }
        QCOMPARE(checked, (QStringList{"TI", "TE", "PH"}));
        list->item(4)->setCheckState(Qt::Unchecked); // PH
        QTest::mouseClick(c.window()->button, Qt::LeftButton);
        QVERIFY(serveUntil([&] { return !c.owner.finishedCalls.empty(); }, waitMs));
        QVERIFY(c.owner.finishedCalls.front().second);
        QCOMPARE(seriesselection::read(1), QStringLiteral(";TI;TE;"));
        QCOMPARE(c.channel->getRecordedCount(), 3);
        QFile::remove(path);
    }

    // A device whose name is not ASCII answers it in UTF-8: every link identifies it alike, whether the
    // device's checksum counts the characters or the bytes it sent, and the channel keeps the name and
    // the port for the record file's header and the chart title.
    void deviceNameInUtf8_data()
    {
        QTest::addColumn<int>("interfaceType");
        QTest::addColumn<bool>("countsBytes");
        QTest::addColumn<QString>("connection");
        for (const bool bytes : {false, true}) {
            const char* counted = bytes ? "bytes" : "characters";
            QTest::addRow("RS232, %s", counted) << 0 << bytes << QStringLiteral("COM 4");
            QTest::addRow("RS485, %s", counted) << 1 << bytes << QStringLiteral("COM 4 / CLIENT 1");
            QTest::addRow("TCP/IP, %s", counted) << 2 << bytes << QStringLiteral("127.0.0.1");
        }
    }

    void deviceNameInUtf8()
    {
        QFETCH(int, interfaceType);
        QFETCH(bool, countsBytes);
        QFETCH(QString, connection);
        const QString name = QStringLiteral("K\u00FChler X");
        ConnectionParameters parameters;
        parameters.interfaceType = interfaceType;
        std::unique_ptr<SimPty> pty;
        std::unique_ptr<SimProcess> process;
        if (interfaceType == 2) {
            QStringList arguments{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--name"), name};
            if (countsBytes)
                arguments << QStringLiteral("--count-bytes");
            process = std::make_unique<SimProcess>(arguments);
            QVERIFY(process->started());
            parameters.port = QString::number(process->port);
            parameters.host = QStringLiteral("127.0.0.1");
        } else {
            pty = std::make_unique<SimPty>(interfaceType == 1 ? std::vector<int>{1} : std::vector<int>{});
            for (devicesim::SimulatedDevice* device : pty->bus.select(0)) {
                QVERIFY(device->setName(name));
                device->setCountsBytes(countsBytes);
            }
            parameters.port = QStringLiteral("COM4");
            parameters.baudRate = 9600;
            parameters.dataBits = 8;
            parameters.stopBits = 1;
        }
        IdentifyingChannel c(parameters, std::move(pty));
        QVERIFY(c.connected);
        c.channel->startIdentification();
        QVERIFY(serveUntil([&] { return c.awaitingOk() || !c.owner.finishedCalls.empty(); }, waitMs));
        QVERIFY2(c.owner.finishedCalls.empty(), "the identification failed");
        QTest::mouseClick(c.window()->button, Qt::LeftButton);
        QVERIFY(serveUntil([&] { return !c.owner.finishedCalls.empty(); }, waitMs));
        QVERIFY(c.owner.finishedCalls.front().second);
        QCOMPARE(platform::fromCp1252(c.owner.deviceText), name);
        QCOMPARE(c.owner.connectionText, connection);
        QCOMPARE(c.owner.chartTitle, name + QStringLiteral(" / ") + connection);
        QCOMPARE(c.owner.infoLines.value(1), name + QStringLiteral(" / ") + connection);
    }

    // Closing the channel while its identification waits for OK: no hang, nothing reported.
    void closingTheChannelEndsTheRun()
    {
        auto c = std::make_unique<IdentifyingChannel>();
        QVERIFY(c->connected);
        c->channel->startIdentification();
        QVERIFY(serveUntil([&] { return c->awaitingOk(); }, waitMs));
        c->channel.reset();
        QVERIFY(c->owner.finishedCalls.empty());
        QVERIFY(c->channelWindow.isEnabled());
        c.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestChannelIdentification)
#include "tst_channelidentification.moc"
