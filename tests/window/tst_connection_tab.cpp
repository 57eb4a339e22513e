// The connection tab of real channel windows: port lists probed through a ports table that names
// pseudo-terminals, the reactions to rate, size and page, the freezing, and the settings file written
// by the start and read back when a window opens in the slot.
#include "WindowTestSupport.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordRoad.h"
#include "RecordingSession.h"

#include "ChannelSettingsFile.h"

#include "IniFile.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

using namespace windowtest;

namespace {

// A pseudo-terminal pair; the slave's path is what the ports table names.
struct Pty {
    // The slave can be opened only after grantpt and unlockpt have succeeded on the master. If a
    // step fails, slavePath stays empty, which initTestCase checks before any test runs.
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slavePath = QString::fromLocal8Bit(::ptsname(master));
    }
    // Closing the master hangs up the slave, so the port can be used just as long as this object
    // lives.
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    // A copy would close the same descriptor a second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int master = -1;
    QString slavePath;
};

// Holds a port open in exclusive mode, as another program would.
struct Holder {
    // O_NONBLOCK keeps the open from waiting for a carrier. With TIOCEXCL set, further opens of
    // the terminal fail for ordinary users. If the open fails, fd is negative, and the tests check
    // that before relying on the lock.
    explicit Holder(const QString& path)
    {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0)
            ::ioctl(fd, TIOCEXCL);
    }
    // Exclusive mode belongs to the terminal, not to this descriptor, and the open master keeps
    // the terminal alive. It is therefore cleared before the close, or the port would stay locked
    // for the rest of the run.
    ~Holder()
    {
        if (fd >= 0) {
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    int fd = -1;
};

// Returns the entries in their order, so that one comparison covers content, order and number.
QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// Builds the path with the function, folder and version numbers of the program under test, so a
// test finds the file of slot n without spelling out its name.
QString settingsPath(const TfrmMainWindow& main, int n)
{
    return channelSettingsPath(main.temporaryFolder(), main.versionMajor(), main.versionMinor(), n);
}

} // namespace

class TestConnectionTab : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The settings files and the ports table of this test stay in its own folders.
        QVERIFY(windowtest::useTempFolderIn(temp));
        // A failure here ends the whole test class, since without both terminals the expected port
        // lists cannot come about.
        QVERIFY(!pty3.slavePath.isEmpty());
        QVERIFY(!pty7.slavePath.isEmpty());
        platform::IniFile ports(temp.filePath(QStringLiteral("ports.ini")));
        // All numbers from 1 to 20 get an entry. Eighteen of them lead to paths that do not exist,
        // so only COM3 and COM7 can be opened, whatever serial ports the machine has.
        for (int n = 1; n <= 20; ++n) {
            QString path = temp.filePath(QStringLiteral("no-such-port-%1").arg(n));
            if (n == 3)
                path = pty3.slavePath;
            if (n == 7)
                path = pty7.slavePath;
            QVERIFY(ports.writeString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), path));
        }
        // The variable holds for the whole process. A test that points it at another table has to
        // put this value back.
        qputenv("CALDIMOREX_PORTS", QFile::encodeName(temp.filePath(QStringLiteral("ports.ini"))));
    }

    // Runs before every test and data row. A settings file left over from the previous one would
    // be read by the next window opened in the same slot, so the folder is emptied and made again.
    void init()
    {
        QVERIFY(ProgramFolder().copied);
        QDir(temp.filePath(QStringLiteral("tmp"))).removeRecursively();
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("tmp"))));
    }

    // Lists a window never shows (a file view's RS485 page) build no popup list; lists shown grow with
    // their entries.
    void listsBuildTheirPopupOnlyWhenShown()
    {
        Program p;
        // The file view takes slot 1, which is why the recording window opened below is looked up
        // in slot 2.
        TmdiSubWindow* view = p.main->openViewWindow();
        QVERIFY(view);
        const ConnectionControls hidden(view);
        for (QComboBox* box : {hidden.rs485Port, hidden.rs485Baudrate, hidden.rs485Databits, hidden.rs485Stopbits,
                               hidden.rs485Parity, hidden.rs485Client}) {
            QVERIFY(!box->isVisible());
            // A QComboBox creates its popup list when it is first needed, so finding no item view
            // among its children shows that nothing asked for it.
            QVERIFY2(box->findChildren<QAbstractItemView*>().isEmpty(), qPrintable(box->objectName()));
        }
        p.main->actDataRecordExecute();
        TmdiSubWindow* record = channelWindow(2);
        QVERIFY(record);
        p.main->showChannel(2);
        record->showTab(TmdiSubWindow::Tab::dataConnection);
        // Lets the pending show and layout events run before visibility is checked.
        QCoreApplication::processEvents();
        const ConnectionControls shown(record);
        for (QComboBox* box : {shown.recordRateList, shown.recordAxisStyle, shown.recordSize}) {
            QVERIFY2(box->isVisible(), qPrintable(box->objectName()));
            QCOMPARE(box->sizeAdjustPolicy(), QComboBox::AdjustToContents);
        }
    }

    void portListsOfferThePortsThatCanBeOpened()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        QCOMPARE(items(connectionTab(w).serialPort), (QStringList{"COM3", "COM7"}));
        QCOMPARE(connectionTab(w).serialPort->currentIndex(), 0);

        // Changing the page fills that page's port list anew. Page 0 is TCP/IP, 1 is RS232 and 2
        // is RS485.
        connectionTab(w).interfaceControl->setCurrentIndex(2);
        QCOMPARE(items(connectionTab(w).rs485Port), (QStringList{"COM3", "COM7"}));
        QCOMPARE(connectionTab(w).rs485Client->count(), 30);
        QCOMPARE(connectionTab(w).rs485Client->currentText(), QStringLiteral("1"));

        // A port someone holds is not offered.
        {
            const Holder held(pty3.slavePath);
            QVERIFY(held.fd >= 0);
            // The page was 2, so this is a real change. Setting the index that is already current
            // would signal nothing and leave the list unfilled.
            connectionTab(w).interfaceControl->setCurrentIndex(1);
            QCOMPARE(items(connectionTab(w).serialPort), (QStringList{"COM7"}));
            connectionTab(w).interfaceControl->setCurrentIndex(2);
            QCOMPARE(items(connectionTab(w).rs485Port), (QStringList{"COM7"}));
        }
        // The holder is gone at the end of the block, so the next filling offers COM3 again.
        connectionTab(w).interfaceControl->setCurrentIndex(1);
        QCOMPARE(items(connectionTab(w).serialPort), (QStringList{"COM3", "COM7"}));

        // A changed port returns the client list to its first item.
        connectionTab(w).interfaceControl->setCurrentIndex(2);
        // Index 9 is client 10. The list has to leave its first item beforehand, or the return to
        // index 0 could not be seen.
        connectionTab(w).rs485Client->setCurrentIndex(9);
        connectionTab(w).rs485Port->setCurrentIndex(1);
        QCOMPARE(connectionTab(w).rs485Client->currentIndex(), 0);

        // A disabled list is not refilled.
        w->enableConnectionControls(false);
        {
            // With COM7 held, a refill would leave COM3 alone in the list. That both are still
            // there shows the call did nothing.
            const Holder held(pty7.slavePath);
            w->connectionPage().fillSerialPortList();
            QCOMPARE(items(connectionTab(w).serialPort), (QStringList{"COM3", "COM7"}));
        }
    }

    void rateAndSizeHandlers()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        // The span follows the size list at once: 43200 at index 0, 86400 at index 1.
        QCOMPARE(w->recordFiles().maxRecordSpan(), 43200);
        connectionTab(w).recordSize->setCurrentIndex(1);
        QCOMPARE(w->recordFiles().maxRecordSpan(), 86400);
        connectionTab(w).recordSize->setCurrentIndex(0);
        QCOMPARE(w->recordFiles().maxRecordSpan(), 43200);
        // The choice is only a request at first: 20 is asked for while 3 stays in force.
        connectionTab(w).recordRateList->setCurrentText(QStringLiteral("20"));
        QCOMPARE(w->channelRecording().requestedRecordRate(), 20);
        // The rate in force changes only with the next tick.
        QCOMPARE(w->channelRecording().recordRate(), 3);
    }

    void freezingByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("rateFrozen");
        QTest::newRow("data record") << int(WindowKind::dataRecord) << false;
        QTest::newRow("service record") << int(WindowKind::serviceRecord) << false;
        // Only the programmer window freezes the record rate as well. The two recording kinds
        // leave it open to change.
        QTest::newRow("programmer") << int(WindowKind::programmer) << true;
    }

    void freezingByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, rateFrozen);
        Program p;
        openKind(*p.main, kind);
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        w->enableConnectionControls(false);
        // These controls are frozen for every kind of window. The checks after the loop cover
        // those that have to stay usable: size, segment and the start button.
        for (QWidget* c : std::initializer_list<QWidget*>{connectionTab(w).ipHost, connectionTab(w).ipPort, connectionTab(w).serialPort, connectionTab(w).serialBaudrate,
                                                          connectionTab(w).serialStopbits, connectionTab(w).rs485Port, connectionTab(w).rs485Client,
                                                          connectionTab(w).interfaceControl, connectionTab(w).recordAxisStyle})
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        QCOMPARE(connectionTab(w).recordRateList->isEnabled(), !rateFrozen);
        QVERIFY(connectionTab(w).recordSize->isEnabled());
        QVERIFY(connectionTab(w).recordSegment->isEnabled());
        QVERIFY(connectionTab(w).startRecord->isEnabled());
    }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("TCP/IP") << 0;
        QTest::newRow("RS232") << 1;
        QTest::newRow("RS485") << 2;
    }

    void settingsRoundTrip()
    {
        QFETCH(int, page);
        Program p;
        p.main->actProgrammerExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        // The page comes first because switching to it fills its port list, and COM7 can be
        // selected only once it is an entry.
        connectionTab(w).interfaceControl->setCurrentIndex(page);
        connectionTab(w).ipHost->setText(QStringLiteral("127.000.000.001"));
        connectionTab(w).ipPort->setText(QStringLiteral("9101"));
        QComboBox* port = page == 2 ? connectionTab(w).rs485Port : connectionTab(w).serialPort;
        port->setCurrentText(QStringLiteral("COM7"));
        // Both serial pages get the same values, so whichever one is in use differs from the
        // defaults: baud rate index 4 instead of 2, stop bits index 2 instead of 0.
        for (QComboBox* baud : {connectionTab(w).serialBaudrate, connectionTab(w).rs485Baudrate})
            baud->setCurrentIndex(4);
        for (QComboBox* stop : {connectionTab(w).serialStopbits, connectionTab(w).rs485Stopbits})
            stop->setCurrentIndex(2);
        for (QComboBox* parity : {connectionTab(w).serialParity, connectionTab(w).rs485Parity})
            parity->setCurrentIndex(3);
        // The client is set after the port, because a changed port sends this list back to its
        // first item. Client 7 is index 6.
        connectionTab(w).rs485Client->setCurrentText(QStringLiteral("7"));
        connectionTab(w).recordRateList->setCurrentText(QStringLiteral("10"));
        connectionTab(w).recordAxisStyle->setCurrentIndex(0);
        connectionTab(w).recordSize->setCurrentIndex(1);
        connectionTab(w).recordSegment->setChecked(true);

        const ChannelSettings s = w->connectionPage().settings();
        QCOMPARE(s.interfacePage, page);
        // The line values of a page not in use stay as read (no file here: the defaults); the TCP/IP
        // fields are kept as typed whichever page is in use.
        QCOMPARE(s.port, page == 0 ? QStringLiteral("COM1") : QStringLiteral("COM7"));
        // On the TCP/IP page the index is the default 2, not the 4 chosen above. The client index
        // in the next check counts on RS485 alone and is 0 for the other two pages.
        QCOMPARE(s.baudrateIndex, page == 0 ? 2 : 4);
        QCOMPARE(s.slaveIndex, page == 2 ? 6 : 0);
        QCOMPARE(s.ipAddress, QStringLiteral("127.000.000.001"));
        QCOMPARE(s.ipPort, QStringLiteral("9101"));

        QVERIFY(w->storeChannelSettings());
        QCOMPARE(p.prompts.messages(), QStringList());
        const QString path = settingsPath(*p.main, 1);
        QVERIFY2(QFile::exists(path), qPrintable(path));

        // The pointer turns null when the window is deleted. This proves that the next window is a
        // new object and has its values from the file, not from widgets that lived on.
        const QPointer<TmdiSubWindow> closed = w;
        closeSlot(p, 1);
        QVERIFY(!closed);
        p.main->actProgrammerExecute();
        TmdiSubWindow* again = channelWindow(1);
        QVERIFY(again);
        QCOMPARE(connectionTab(again).interfaceControl->currentIndex(), page);
        QCOMPARE(connectionTab(again).ipHost->text(), QStringLiteral("127.000.000.001"));
        QCOMPARE(connectionTab(again).ipPort->text(), QStringLiteral("9101"));
        // With TCP/IP in use the serial choices were not taken into the settings, so there is
        // nothing to find again.
        if (page != 0) {
            QComboBox* portAgain = page == 2 ? connectionTab(again).rs485Port : connectionTab(again).serialPort;
            QCOMPARE(portAgain->currentText(), QStringLiteral("COM7"));
            QCOMPARE((page == 2 ? connectionTab(again).rs485Baudrate : connectionTab(again).serialBaudrate)->currentIndex(), 4);
            QCOMPARE((page == 2 ? connectionTab(again).rs485Stopbits : connectionTab(again).serialStopbits)->currentIndex(), 2);
            QCOMPARE((page == 2 ? connectionTab(again).rs485Parity : connectionTab(again).serialParity)->currentIndex(), 3);
        }
        if (page == 2)
            QCOMPARE(connectionTab(again).rs485Client->currentText(), QStringLiteral("7"));
        QCOMPARE(connectionTab(again).recordRateList->currentText(), QStringLiteral("10"));
        QCOMPARE(connectionTab(again).recordAxisStyle->currentIndex(), 0);
        QCOMPARE(connectionTab(again).recordSize->currentIndex(), 1);
        QVERIFY(connectionTab(again).recordSegment->isChecked());
        // Selections made by the program run no handler.
        QCOMPARE(again->recordFiles().maxRecordSpan(), 43200);
        // The tab shows 10 and the larger size, while the recording still holds the values of a
        // new window. The restored rate is taken over at the start, which
        // restoredRateTakesForceAtStart covers.
        QCOMPARE(again->channelRecording().requestedRecordRate(), 3);
    }

    // A TCP/IP recording and then an RS232 recording in the same slot, each started and identified
    // against devicesim: the slot's file and its next window keep the address and port typed for
    // the first, and the line of the second; a start on the TCP/IP page after that dials them.
    void laterRecordingOnAnotherPageKeepsTheAddress()
    {
        Program p;
        int tcpPort = 0;
        {
            recordroad::Road tcp(p, {});
            QVERIFY(tcp.startAndIdentify());
            QCOMPARE(tcp.slot, 1);
            // The port is copied out because the device belongs to the Road object, which ends
            // with this block, while the checks further down still need the number.
            tcpPort = tcp.device.tcpPort;
            // A row in the file, then the window's close.
            QVERIFY(tcp.tick(1));
            closeSlot(p, 1);
        }
        {
            recordroad::Options o;
            o.link = recordroad::Link::Pty;
            recordroad::Road serial(p, o);
            QVERIFY(serial.openWindow());
            QCOMPARE(serial.slot, 1);
            // The window opened on the stored TCP/IP page and shows what was typed there.
            QCOMPARE(connectionTab(serial.window).ipHost->text(), QStringLiteral("127.0.0.1"));
            // Index 0 differs from the default 2, so a 0 in the file can only come from this
            // second recording.
            connectionTab(serial.window).serialBaudrate->setCurrentIndex(0);
            QVERIFY(serial.pressStart());
            QVERIFY(serial.confirmIdentification());
            QVERIFY(serial.waitIdentified());
            QVERIFY(serial.tick(1));
            closeSlot(p, 1);
        }

        // Reads the file itself before another window opens. Interface, port and baud rate are
        // those of the RS232 recording, while the address and TCP port are those of the first one.
        const platform::IniFile ini(settingsPath(*p.main, 1));
        const QString section = QStringLiteral("Communication Parameters");
        QCOMPARE(ini.readString(section, QStringLiteral("Interface"), QString()), QStringLiteral("1"));
        QCOMPARE(ini.readString(section, QStringLiteral("Port"), QString()), QStringLiteral("COM5"));
        QCOMPARE(ini.readString(section, QStringLiteral("Baudrate"), QString()), QStringLiteral("0"));
        QCOMPARE(ini.readString(section, QStringLiteral("IPAddress"), QString()), QStringLiteral("127.0.0.1"));
        QCOMPARE(ini.readString(section, QStringLiteral("IPPort"), QString()), QString::number(tcpPort));

        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        QCOMPARE(connectionTab(w).interfaceControl->currentIndex(), 1);
        QCOMPARE(connectionTab(w).serialBaudrate->currentIndex(), 0);
        QCOMPARE(connectionTab(w).ipHost->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(connectionTab(w).ipPort->text(), QString::number(tcpPort));
        // Going back to TCP/IP must bring up the first recording's address without anything being
        // typed again. connectionParameters gives what a start on this page would dial.
        connectionTab(w).interfaceControl->setCurrentIndex(0);
        QCOMPARE(w->connectionPage().connectionParameters().host, QStringLiteral("127.0.0.1"));
        QCOMPARE(w->connectionPage().connectionParameters().port, QString::number(tcpPort));
    }

    // The rate a new window's tab was restored with reaches the recording at the start, though no
    // change handler ran; a rate the user chooses after the restore wins.
    void restoredRateTakesForceAtStart_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("inForce");
        // An empty choice means that the user leaves the restored rate of 10 alone.
        QTest::newRow("as restored") << QString() << 10;
        QTest::newRow("chosen after the restore") << QStringLiteral("20") << 20;
    }
    void restoredRateTakesForceAtStart()
    {
        QFETCH(QString, chosen);
        QFETCH(int, inForce);
        Program p;
        {
            // The first recording runs at 10 only to leave that rate in the settings file of slot
            // 1. The window is closed afterwards so that the next one opens in the same slot and
            // restores it.
            recordroad::Options o;
            o.recordRate = QStringLiteral("10");
            recordroad::Road first(p, o);
            QVERIFY(first.startAndIdentify());
            QCOMPARE(first.slot, 1);
            QCOMPARE(first.window->channelRecording().recordRate(), 10);
            QVERIFY(first.tick(1));
            closeSlot(p, 1);
        }
        recordroad::Options o;
        // No item of the list: the tab stays as restored.
        o.recordRate = chosen.isEmpty() ? QStringLiteral("none") : chosen;
        recordroad::Road again(p, o);
        QVERIFY(again.openWindow());
        QCOMPARE(again.slot, 1);
        TmdiSubWindow* w = again.window;
        QCOMPARE(connectionTab(w).recordRateList->currentText(), chosen.isEmpty() ? QStringLiteral("10") : chosen);
        // Before the start the rate in force is still 3, whether the list shows the restored or a
        // newly chosen rate.
        QCOMPARE(w->channelRecording().recordRate(), 3);
        QVERIFY(again.pressStart());
        QVERIFY(again.confirmIdentification());
        QVERIFY(again.waitIdentified());
        QCOMPARE(w->channelRecording().recordRate(), inForce);
        QCOMPARE(w->channelRecording().requestedRecordRate(), inForce);
        // The tick follows the rate in milliseconds: 10 gives 10000, 20 gives 20000.
        QCOMPARE(w->channelRecording().tickIntervalMs(), inForce * 1000);
        QVERIFY(again.tick(1));
        closeSlot(p, 1);
    }

    void storedIndexesOutsideTheLists_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("axis");
        // Only the page is valid here. Each negative index falls back to its default: baud rate 2,
        // stop bits 0, client "1" and time axis 1.
        QTest::newRow("negative") << QByteArray("Interface=2\nPort=COM3\nBaudrate=-1\nStopbits=-5\nSlaveNumber=-1\n"
                                                "TimeAxis=-1\n")
                                  << 2 << 2 << 0 << "1" << 1;
        // These indexes lie behind the end of their lists and are replaced by the defaults, not by
        // the last entry.
        QTest::newRow("too large") << QByteArray("Interface=1\nPort=COM3\nBaudrate=6\nStopbits=3\nTimeAxis=2\n")
                                   << 1 << 2 << 0 << "1" << 1;
        // Numbers in 0x notation are accepted: 0x2 is the RS485 page, 0x3 baud rate index 3, and
        // 0x1D is 29, the last of the 30 clients, shown as "30".
        QTest::newRow("hexadecimal") << QByteArray("Interface=0x2\nPort=COM3\nBaudrate=0x3\nSlaveNumber=0x1D\n")
                                     << 2 << 3 << 0 << "30" << 1;
        // Letters and an empty value count as no number, so the defaults apply.
        QTest::newRow("garbage") << QByteArray("Interface=1\nBaudrate=abc\nStopbits=\nTimeAxis=x\n")
                                 << 1 << 2 << 0 << "1" << 1;
        // An unknown page becomes TCP/IP. The serial baud rate then keeps its default 2 although 0
        // would be a valid index, while the time axis belongs to no page and is taken as 0.
        QTest::newRow("unknown page") << QByteArray("Interface=5\nBaudrate=0\nTimeAxis=0\n") << 0 << 2 << 0 << "1"
                                      << 0;
    }

    void storedIndexesOutsideTheLists()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, page);
        QFETCH(int, baud);
        QFETCH(int, stop);
        QFETCH(QString, client);
        QFETCH(int, axis);
        Program p;
        {
            // The file has to be complete before the window opens, as that is when it is read. The
            // block closes it in time.
            QFile f(settingsPath(*p.main, 1));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Other]\nkeep=1\n[Communication Parameters]\n" + lines);
        }
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        QCOMPARE(connectionTab(w).interfaceControl->currentIndex(), page);
        QComboBox* baudList = page == 2 ? connectionTab(w).rs485Baudrate : connectionTab(w).serialBaudrate;
        QComboBox* stopList = page == 2 ? connectionTab(w).rs485Stopbits : connectionTab(w).serialStopbits;
        QCOMPARE(baudList->currentIndex(), baud);
        QCOMPARE(stopList->currentIndex(), stop);
        // A list without a selection shows an empty text, so this rules out an index that points
        // at no entry.
        QVERIFY(!baudList->currentText().isEmpty());
        QCOMPARE(connectionTab(w).rs485Client->currentText(), client);
        QCOMPARE(connectionTab(w).recordAxisStyle->currentIndex(), axis);

        // The start writes its keys and keeps the foreign section.
        QVERIFY(w->storeChannelSettings());
        const platform::IniFile ini(settingsPath(*p.main, 1));
        QCOMPARE(ini.readString(QStringLiteral("Other"), QStringLiteral("keep"), QString()), QStringLiteral("1"));
    }

    void stopBitsOneAndAHalfRefusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("RS232") << 1;
        QTest::newRow("RS485") << 2;
    }

    void stopBitsOneAndAHalfRefusedBeforeAnythingIsWritten()
    {
        QFETCH(int, page);
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        connectionTab(w).interfaceControl->setCurrentIndex(page);
        (page == 2 ? connectionTab(w).rs485Stopbits : connectionTab(w).serialStopbits)->setCurrentText(QStringLiteral("1.5"));
        // The refusal comes before any writing: there is one message naming the value, and no file
        // appears.
        QVERIFY(!w->storeChannelSettings());
        QCOMPARE(p.prompts.messages().size(), 1);
        QVERIFY2(p.prompts.messages().first().contains(QLatin1String("1.5")), qPrintable(p.prompts.messages().first()));
        QVERIFY(!QFile::exists(settingsPath(*p.main, 1)));
        // On TCP/IP the serial lists do not matter.
        connectionTab(w).interfaceControl->setCurrentIndex(0);
        // The same window with 1.5 still selected can now store its settings.
        QVERIFY(w->storeChannelSettings());
        QVERIFY(QFile::exists(settingsPath(*p.main, 1)));
    }

    // A start on a COM port whose ports table is there but cannot be read names the table and the port
    // and does not start: the port would mean /dev/ttyS<n-1>, which may be another device.
    void unreadablePortsTableRefusesAComStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("refused");
        QTest::newRow("folder, RS232") << "folder" << 1 << true;
        QTest::newRow("folder, RS485") << "folder" << 2 << true;
        QTest::newRow("over 1 MiB, RS232") << "large" << 1 << true;
        QTest::newRow("folder, TCP/IP uses no port") << "folder" << 0 << false;
        // The variable names a table that does not exist. Unlike one that exists but cannot be
        // read, this is no reason to refuse the start.
        QTest::newRow("missing table") << "missing" << 1 << false;
    }
    void unreadablePortsTableRefusesAComStart()
    {
        QFETCH(QString, kind);
        QFETCH(int, page);
        QFETCH(bool, refused);
        QTemporaryDir tables;
        const QString table = tables.filePath(QStringLiteral("ports.ini"));
        // A folder in the table's place exists but cannot be read as a file, whatever rights the
        // user has.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(table));
        if (kind == QLatin1String("large")) {
            QFile f(table);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The entry for COM3 is valid and stands at the very beginning. The padding after it
            // takes the file over the limit, so the refusal shows that the beginning of a table
            // that is too large is not used either.
            QVERIFY(f.write("[Ports]\r\nCOM3=" + QFile::encodeName(pty3.slavePath) + "\r\n") > 0);
            QVERIFY(f.write(QByteArray(platform::IniFile::maxFileBytes, ';')) > 0);
        }
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        connectionTab(w).interfaceControl->setCurrentIndex(page);
        QComboBox* port = page == 2 ? connectionTab(w).rs485Port : connectionTab(w).serialPort;
        // COM3 is chosen while the readable table is still in force. The variable is switched only
        // afterwards, so the fault shows at the start and not as an empty port list.
        port->setCurrentText(QStringLiteral("COM3"));
        const QByteArray kept = qgetenv("CALDIMOREX_PORTS");
        qputenv("CALDIMOREX_PORTS", QFile::encodeName(table));
        const bool started = w->storeChannelSettings();
        // Put back before the checks, because a failing one leaves the function and would hand the
        // broken table on to later tests.
        qputenv("CALDIMOREX_PORTS", kept);
        QCOMPARE(started, !refused);
        if (!refused) {
            QVERIFY(p.prompts.asked.empty());
            return;
        }
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QCOMPARE(p.prompts.asked.front().caption, QStringLiteral("Error"));
        QCOMPARE(p.prompts.asked.front().text,
                 QStringLiteral("The ports table '%1' could not be read: the device of port COM3 is not known.").arg(table));
        // A refused start leaves no settings behind.
        QVERIFY(!QFile::exists(settingsPath(*p.main, 1)));

        // One press of Start: the message once, and nothing starts.
        const std::vector<platform::ScriptedPrompter::Asked> told = p.prompts.asked;
        // Cleared so that the count below covers the click alone. The earlier messages were copied
        // first, as their text is compared with the new one.
        p.prompts.clear();
        qputenv("CALDIMOREX_PORTS", QFile::encodeName(table));
        connectionTab(w).startRecord->click();
        // Runs whatever the click has queued, so that a late second message or a late start would
        // be noticed.
        QCoreApplication::processEvents();
        qputenv("CALDIMOREX_PORTS", kept);
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QCOMPARE(p.prompts.asked.front().text, told.front().text);
        QVERIFY(connectionTab(w).startRecord->isEnabled());
        QVERIFY(!w->recording().isBusy());
    }

    // The port field takes every TCP port as typed; a start refuses one outside 1..65535 with its
    // message and stores nothing, and the settings file keeps the port as its text.
    void tcpPortField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("started");
        QTest::newRow("device server") << "10001" << "10001" << true;
        QTest::newRow("highest") << "65535" << "65535" << true;
        QTest::newRow("stored default") << "8101" << "8101" << true;
        // The field accepts 65536 because it has five digits. The range is checked at the start,
        // not while typing.
        QTest::newRow("one past the highest") << "65536" << "65536" << false;
        QTest::newRow("zero") << "0" << "0" << false;
        QTest::newRow("empty") << "" << "" << false;
        // The sixth and seventh digits are dropped while typing, which leaves 10001, a valid port.
        QTest::newRow("no more than five digits") << "1000123" << "10001" << true;
        // The letter is left out and the digits around it close up, so 8x1 becomes 81.
        QTest::newRow("no letters") << "8x1" << "81" << true;
    }
    void tcpPortField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, started);
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        connectionTab(w).interfaceControl->setCurrentIndex(0);
        QLineEdit* field = connectionTab(w).ipPort;
        // The field already holds a port, and the typed digits would be added to it.
        field->clear();
        // Sent as key presses, because QLineEdit does not validate a text given to setText.
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), shown);
        QCOMPARE(w->storeChannelSettings(), started);
        const platform::IniFile ini(settingsPath(*p.main, 1));
        if (started) {
            QVERIFY(p.prompts.asked.empty());
            QCOMPARE(ini.readString(QStringLiteral("Communication Parameters"), QStringLiteral("IPPort"), QString()), shown);
        } else {
            // A refused port gives exactly one message, and no settings file is created.
            QCOMPARE(p.prompts.asked.size(), size_t(1));
            QCOMPARE(p.prompts.asked.front().caption, QStringLiteral("Error"));
            QCOMPARE(p.prompts.asked.front().text, QStringLiteral("The TCP/IP port must be a whole number from 1 to 65535."));
            QVERIFY(!QFile::exists(settingsPath(*p.main, 1)));
        }
    }

    // A settings file that is no ini file is not written over at the start: it is kept under another
    // name, that is said once, and the settings go to a new file.
    void settingsFileThatIsNoIniFileIsKeptAside()
    {
        Program p;
        const QString path = settingsPath(*p.main, 1);
        // The length is given because the data contains zero bytes, at which a plain C string
        // would end. A genuine section with IPPort=7 is included on purpose: if the field showed 7
        // instead of the default 8101, the file would have been read after all.
        const QByteArray garbage("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xe4[Communication Parameters]\nIPPort=7\n", 54);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(garbage), garbage.size());
        }
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        // Nothing of it was read as settings.
        QCOMPARE(connectionTab(w).ipPort->text(), QStringLiteral("8101"));
        connectionTab(w).interfaceControl->setCurrentIndex(0);
        QVERIFY(w->storeChannelSettings());
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QCOMPARE(p.prompts.asked.front().caption, QStringLiteral("Warning"));
        QCOMPARE(p.prompts.asked.front().text,
                 QStringLiteral("The settings file '%1' is not a settings file of this program. It was kept as '%2' and "
                                "is being written anew.").arg(path, path + QStringLiteral(".kept")));
        QFile kept(path + QStringLiteral(".kept"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The file set aside must match the original byte for byte, zero bytes included.
        QCOMPARE(kept.readAll(), garbage);
        QCOMPARE(platform::IniFile(path).readString(QStringLiteral("Communication Parameters"), QStringLiteral("IPPort"),
                                                    QString()),
                 QStringLiteral("8101"));
        // Said once: the next start finds the program's own file.
        QVERIFY(w->storeChannelSettings());
        // The count is still 1 after the second start, and no second copy has been set aside.
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QVERIFY(!QFile::exists(path + QStringLiteral(".kept-2")));
    }

    // A settings file that cannot be written is reported, and the start goes on.
    void unwritableSettingsFileIsReported()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        // A folder at the settings path makes writing fail whatever rights the user has. It is
        // created after the window has opened, so only the writing meets it.
        QVERIFY(QDir().mkpath(settingsPath(*p.main, 1)));
        // True means that the start may go on: the failed write costs the stored settings but not
        // the recording.
        QVERIFY(w->storeChannelSettings());
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QCOMPARE(p.prompts.asked.front().caption, QStringLiteral("Fehler"));
        QVERIFY(!p.prompts.asked.front().text.isEmpty());
    }

    // Leaves a picture of the RS485 page for a person to look at. The test fails only when the
    // folder or the picture cannot be written; the image itself is compared with nothing.
    void screenshotOfTheConnectionTab()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        connectionTab(w).interfaceControl->setCurrentIndex(2);
        w->showTab(TmdiSubWindow::Tab::dataConnection);
        QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
        // The folder macro has to be a string literal, since it is joined with the file name at
        // compile time.
        QVERIFY(p.main->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/connection_tab_rs485.png")));
    }

private:
    // Holds the ports table and the settings files, and is deleted with its contents when the test
    // object goes.
    QTemporaryDir temp;
    // Both terminals live as long as the test object, because the table written once in
    // initTestCase names their paths for all tests.
    Pty pty3;
    Pty pty7;
};

QTEST_MAIN(TestConnectionTab)
#include "tst_connection_tab.moc"
