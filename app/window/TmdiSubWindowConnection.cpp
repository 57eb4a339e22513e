// The connection tab: port and client lists, the reactions to a changed page, rate or file size, the
// freezing once a device runs, the list of running channels, and the tab's values in the settings file.
#include "TmdiSubWindow.h"

#include "ChannelSettingsFile.h"
#include "Classlanguage.h"
#include "classChannelInterface.h"
#include "classMainWindow.h"

#include "Folders.h"
#include "Ports.h"
#include "Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

constexpr int highestComPort = 20;

QString comName(int n)
{
    return QStringLiteral("COM") + QString::number(n);
}

// The channels whose device is running, slots 1..10 in order, as the port and client lists see them.
std::vector<TmdiSubWindow*> runningWindows()
{
    std::vector<TmdiSubWindow*> running;
    for (int n = 1; n <= TfrmMainWindow::channelCount; ++n) {
        TmdiSubWindow* w = channelWindow(n);
        if (w && w->deviceConnected && w->channel)
            running.push_back(w);
    }
    return running;
}

} // namespace

void TmdiSubWindow::wireConnectionTab()
{
    wireAcquisition();
    connect(interfaceControl, &QTabWidget::currentChanged, this, [this] { interfaceControlChange(); });
    // Both port lists refill the client list: a changed RS232 port returns it to its first item too.
    connect(serialPort, &QComboBox::currentIndexChanged, this, [this] { rs485PortChange(); });
    connect(rs485Port, &QComboBox::currentIndexChanged, this, [this] { rs485PortChange(); });
    connect(recordRateList, &QComboBox::currentIndexChanged, this, [this] { recordRateChange(); });
    connect(recordSize, &QComboBox::currentIndexChanged, this, [this] { recordSizeChange(); });
    connect(tabDataControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabDataControl->widget(index) == tabDataConnection)
            tabDataConnectionShow();
    });
}

void TmdiSubWindow::tabDataConnectionShow()
{
    memConnections->clear();
    if (!frmMainWindow)
        return;
    for (int n = 1; n <= TfrmMainWindow::channelCount; ++n) {
        TmdiSubWindow* w = channelWindow(n);
        // A window without chart view has no title to offer.
        if (!w || !w->deviceConnected || !w->scope)
            continue;
        memConnections->appendPlainText(w->scope->getTitleDevice().section(QLatin1Char('\n'), 0, 0).trimmed());
    }
}

void TmdiSubWindow::fillSerialPortList()
{
    if (!serialPort->isEnabled())
        return;
    const QSignalBlocker quiet(serialPort);
    serialPort->clear();
    for (int n = 1; n <= highestComPort; ++n)
        if (platform::probeSerialPort(n))
            serialPort->addItem(comName(n));
    serialPort->setCurrentIndex(serialPort->count() > 0 ? 0 : -1);
}

void TmdiSubWindow::fillRs485PortList()
{
    if (!rs485Port->isEnabled())
        return;
    {
        const QSignalBlocker quiet(rs485Port);
        rs485Port->clear();
        const std::vector<TmdiSubWindow*> running = runningWindows();
        for (int n = 1; n <= highestComPort; ++n) {
            const QString name = comName(n);
            bool offered = platform::probeSerialPort(n);
            // A bus port held by running channels stays selectable, so windows can share one bus.
            for (size_t i = 0; !offered && i < running.size(); ++i)
                offered = QString::fromLatin1(running[i]->channel->getPort()) == name;
            if (offered)
                rs485Port->addItem(name);
        }
        rs485Port->setCurrentIndex(rs485Port->count() > 0 ? 0 : -1);
    }
    rs485PortChange();
}

void TmdiSubWindow::rs485PortChange()
{
    std::vector<BusClient> clients;
    for (TmdiSubWindow* w : runningWindows())
        clients.push_back({QString::fromLatin1(w->channel->getPort()), w->channel->getAddress(),
                           w->channel->getInterfaceType()});
    const QSignalBlocker quiet(rs485Client);
    rs485Client->clear();
    rs485Client->addItems(rs485ClientItems(rs485Port->currentText(), clients));
    rs485Client->setCurrentIndex(0);
}

void TmdiSubWindow::interfaceControlChange()
{
    switch (interfaceControl->currentIndex()) {
    case 2: fillRs485PortList(); break;
    case 1: fillSerialPortList(); break;
    default: break;
    }
}

void TmdiSubWindow::recordRateChange()
{
    bool ok = false;
    const int rate = recordRateList->currentText().toInt(&ok);
    // The list holds whole seconds only; anything else leaves the rate in force.
    if (ok && rate > 0 && rate != requestedRecordRate)
        requestedRecordRate = rate;
}

void TmdiSubWindow::recordSizeChange()
{
    switch (recordSize->currentIndex()) {
    case 0: maxRecordSpan = 43200; break;
    case 1: maxRecordSpan = 86400; break;
    default: break;
    }
}

void TmdiSubWindow::enableConnectionControls(bool enable)
{
    for (QWidget* control : std::initializer_list<QWidget*>{
             ipHost, ipPort, serialPort, serialBaudrate, serialDatabits, serialStopbits, serialParity, rs485Port,
             rs485Baudrate, rs485Databits, rs485Stopbits, rs485Parity, rs485Client, interfaceControl,
             recordAxisStyle})
        control->setEnabled(enable);
    // Data and service recordings may change their rate while they run.
    if (programmerMode)
        recordRateList->setEnabled(enable);
}

ChannelSettings TmdiSubWindow::collectChannelSettings() const
{
    ChannelSettings s;
    switch (interfaceControl->currentIndex()) {
    case 0:
        s.interfacePage = 0;
        s.ipAddress = ipHost->text();
        s.ipPort = ipPort->text();
        break;
    case 1:
        s.interfacePage = 1;
        s.port = serialPort->currentText();
        s.baudrateIndex = serialBaudrate->currentIndex();
        s.databitsIndex = serialDatabits->currentIndex();
        s.stopbitsIndex = serialStopbits->currentIndex();
        s.parityIndex = serialParity->currentIndex();
        break;
    case 2:
        s.interfacePage = 2;
        s.port = rs485Port->currentText();
        s.baudrateIndex = rs485Baudrate->currentIndex();
        s.databitsIndex = rs485Databits->currentIndex();
        s.stopbitsIndex = rs485Stopbits->currentIndex();
        s.parityIndex = rs485Parity->currentIndex();
        // Counted in the full list 1..30: the list shown may have gaps.
        s.slaveIndex = slaveIndexForClient(rs485Client->currentText().toInt());
        break;
    default: break;
    }
    s.update = recordRateList->currentText();
    s.timeAxis = recordAxisStyle->currentIndex();
    s.fileSize = recordSize->currentText();
    s.log = recordSegment->isChecked();
    return s;
}

bool TmdiSubWindow::storeChannelSettings()
{
    const int page = interfaceControl->currentIndex();
    const QComboBox* stopBits = page == 2 ? rs485Stopbits : serialStopbits;
    const int lang = language ? language->getLanguage() : CLanguage::getInstance()->getLanguage();
    const QString refusal = connectionSettingsRefusal(page, stopBits->currentText(), lang);
    if (!refusal.isEmpty()) {
        platform::prompter().message(this, lang == CLanguage::German ? QStringLiteral("Fehler") : QStringLiteral("Error"),
                                     refusal, platform::MessageIcon::Error);
        return false;
    }
    if (!frmMainWindow)
        return true;
    frmMainWindow->tempFolder = platform::userTempFolder();
    if (frmMainWindow->tempFolder.isEmpty() || !QDir(frmMainWindow->tempFolder).exists())
        return true;
    const QString path = channelSettingsPath(frmMainWindow->tempFolder, frmMainWindow->majorVersion,
                                             frmMainWindow->minorVersion, Tag);
    QString error;
    if (!writeChannelSettingsFile(path, collectChannelSettings(), &error))
        // Not stored is not a reason to keep the recording from starting.
        platform::prompter().message(this, QStringLiteral("Fehler"), error, platform::MessageIcon::Error);
    return true;
}
