// The connection tab: port and client lists, the reactions to a changed page, rate or file size, the
// freezing once a device runs, the list of running channels, and the tab's values in the settings file.
#include "TmdiSubWindow.h"

#include "ChannelSettingsFile.h"
#include "ChannelWindowHost.h"
#include "Classlanguage.h"
#include "classChannelInterface.h"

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

std::optional<BusClient> TmdiSubWindow::runningBusClient() const
{
    if (!deviceConnected || !channel)
        return std::nullopt;
    return BusClient{QString::fromLatin1(channel->getPort()), channel->getAddress(), channel->getInterfaceType()};
}

std::optional<QString> TmdiSubWindow::connectedDeviceTitle() const
{
    // A window without chart view has no title to offer.
    if (!deviceConnected || !scope)
        return std::nullopt;
    return scope->getTitleDevice().section(QLatin1Char('\n'), 0, 0).trimmed();
}

void TmdiSubWindow::tabDataConnectionShow()
{
    memConnections->clear();
    if (!host_)
        return;
    for (const QString& title : host_->connectedDeviceTitles())
        memConnections->appendPlainText(title);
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
        const std::vector<BusClient> running = host_ ? host_->runningBusClients() : std::vector<BusClient>();
        for (int n = 1; n <= highestComPort; ++n) {
            const QString name = comName(n);
            bool offered = platform::probeSerialPort(n);
            // A bus port held by running channels stays selectable, so windows can share one bus.
            for (size_t i = 0; !offered && i < running.size(); ++i)
                offered = running[i].port == name;
            if (offered)
                rs485Port->addItem(name);
        }
        rs485Port->setCurrentIndex(rs485Port->count() > 0 ? 0 : -1);
    }
    rs485PortChange();
}

void TmdiSubWindow::rs485PortChange()
{
    const std::vector<BusClient> clients = host_ ? host_->runningBusClients() : std::vector<BusClient>();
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
    if (!host_)
        return true;
    const QString folder = host_->renewTemporaryFolder();
    if (folder.isEmpty() || !QDir(folder).exists())
        return true;
    const QString path = channelSettingsPath(folder, host_->versionMajor(), host_->versionMinor(), Tag);
    QString error;
    if (!writeChannelSettingsFile(path, collectChannelSettings(), &error))
        // Not stored is not a reason to keep the recording from starting.
        platform::prompter().message(this, QStringLiteral("Fehler"), error, platform::MessageIcon::Error);
    return true;
}
