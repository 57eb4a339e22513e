// The connection tab: its controls and texts, port and client lists, the reactions to a changed page,
// the freezing once a device runs, the list of running channels, and the page's values in the slot's
// settings file, read when a window opens and written when a recording starts.
#include "ConnectionPage.h"

#include "ChannelSettingsFile.h"
#include "ChannelWindowHost.h"
#include "Classlanguage.h"
#include "ListTexts.h"

#include "Folders.h"
#include "Ports.h"
#include "Prompts.h"
#include "TextBindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Both port lists offer COM1 to COM20. The running bus ports are looked up within the same loop,
// so a higher number is not offered even when a channel holds it.
constexpr int highestComPort = 20;

// The one spelling of a port on this page, 7 giving COM7. fillRs485PortList compares it as text
// with the port names of the running bus clients, so a changed form would stop those matches.
QString comName(int n)
{
    return QStringLiteral("COM") + QString::number(n);
}

// Grows with its entries, so a language switch never cuts one ("12 Stunden"). The box takes that policy
// when first shown: set at once, it builds the box's popup list right away, for every box of a page
// that a file view never shows. Until then its size is measured when shown, as the default policy does.
class GrowingDropDown final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        // Only a first show gets past this test; later shows find the policy already set.
        if (sizeAdjustPolicy() != QComboBox::AdjustToContents)
            setSizeAdjustPolicy(QComboBox::AdjustToContents);
        QComboBox::showEvent(event);
    }
};

// An index at or beyond the end is skipped: a filled box then stays on its first item, which Qt
// selects by itself, and an empty one stays at -1. The parent owns the box. The object name
// matters beyond styling, as bindTexts finds the captions built beside these boxes by the same
// prefixes.
QComboBox* dropDown(QWidget* parent, const QByteArray& name, const QStringList& items, int selected)
{
    auto* box = new GrowingDropDown(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    if (selected < box->count())
        box->setCurrentIndex(selected);
    return box;
}

QLabel* caption(QWidget* parent, const QByteArray& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Text that is no whole number, the empty text of a list without a selection included, gives 0.
int wholeNumber(const QString& text)
{
    return text.trimmed().toInt();
}

// Selects the first item whose text is exactly text; without one the selection stays.
bool selectText(QComboBox* box, const QString& text)
{
    const int at = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        box->setCurrentIndex(at);
    return at >= 0;
}

// A rate of the list: whole seconds only.
std::optional<int> wholeSeconds(const QString& text)
{
    bool ok = false;
    const int rate = text.toInt(&ok);
    return ok && rate > 0 ? std::optional<int>(rate) : std::nullopt;
}

// An index from the settings file is tested against the number of items first; one that does not
// apply leaves the selection as it was.
void selectIndex(QComboBox* box, int index)
{
    if (indexApplies(index, box->count()))
        box->setCurrentIndex(index);
}

// Without a host no client counts as running, so the port list then holds only the ports that
// answer the probe.
std::vector<BusClient> runningBusClients(const ChannelWindowHost* host)
{
    return host ? host->runningBusClients() : std::vector<BusClient>();
}

} // namespace

ConnectionPage::ConnectionPage(ChannelWindowHost* host, const CLanguage& language, QWidget* parent)
    : QWidget(parent)
    , host_(host)
    , language_(language)
{
    setObjectName(QStringLiteral("tabDataConnection"));
    createControls();
    // Must follow createControls: adding the first tab and filling the lists already change
    // current indexes, and handlers connected earlier would run on a half-built page.
    wireControls();
}

void ConnectionPage::createControls()
{
    auto* grid = new QGridLayout(this);

    commParam = new QGroupBox(this);
    commParam->setObjectName(QStringLiteral("commParam"));
    auto* commColumn = new QVBoxLayout(commParam);
    interfaceControl = new QTabWidget(commParam);
    interfaceControl->setObjectName(QStringLiteral("interfaceControl"));
    commColumn->addWidget(interfaceControl);

    // A default-constructed record supplies the first address and line selections, so a page whose
    // slot has no file read yet shows the same defaults as the record itself.
    const ChannelSettings defaults;
    const QStringList baudRates{"19200", "14400", "9600", "4800", "2400", "1200"};
    const QStringList dataBits{"8", "7", "6", "5"};
    const QStringList stopBits{"1", "1.5", "2"};
    const QStringList parities{"NO", "ODD", "EVEN", "MARK"};

    auto* tcpipPage = new QWidget(interfaceControl);
    tcpipPage->setObjectName(QStringLiteral("tcpipPage"));
    auto* tcpip = new QFormLayout(tcpipPage);
    ipHost = new QLineEdit(defaults.ipAddress, tcpipPage);
    ipHost->setObjectName(QStringLiteral("ipHost"));
    ipPort = new QLineEdit(defaults.ipPort, tcpipPage);
    ipPort->setObjectName(QStringLiteral("ipPort"));
    // Ports 1 to 65535; a start checks the range.
    ipPort->setMaxLength(5);
    // Limits typing to digits and lets the field be empty in between. 70000 can still be typed,
    // and setText passes by a validator altogether, so storeSettings has to look at the port
    // again.
    ipPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), ipPort));
    tcpip->addRow(QStringLiteral("IP"), ipHost);
    tcpip->addRow(QStringLiteral("Port"), ipPort);
    interfaceControl->addTab(tcpipPage, QStringLiteral("TCP/IP"));

    // Builds one line page and hands its boxes back through the references to the member pointers.
    // Both line pages get the same lists in the same order, so a stored index means the same value
    // on either. The port list starts empty; it is filled when the page is chosen or settings are
    // applied.
    auto linePage = [&](const char* pageName, QComboBox*& port, QComboBox*& baud, QComboBox*& data,
                        QComboBox*& stop, QComboBox*& parity, const char* prefix) {
        auto* page = new QWidget(interfaceControl);
        page->setObjectName(QLatin1String(pageName));
        auto* form = new QFormLayout(page);
        const QByteArray p(prefix);
        port = dropDown(page, p + "Port", {}, 0);
        baud = dropDown(page, p + "Baudrate", baudRates, defaults.baudrateIndex);
        data = dropDown(page, p + "Databits", dataBits, defaults.databitsIndex);
        stop = dropDown(page, p + "Stopbits", stopBits, defaults.stopbitsIndex);
        parity = dropDown(page, p + "Parity", parities, defaults.parityIndex);
        form->addRow(QStringLiteral("Port"), port);
        form->addRow(caption(page, p + "BaudrateTxt"), baud);
        form->addRow(caption(page, p + "DatabitsTxt"), data);
        form->addRow(caption(page, p + "StopbitsTxt"), stop);
        form->addRow(caption(page, p + "ParityTxt"), parity);
        return page;
    };
    // The order of the addTab calls is a contract: TCP/IP is 0, RS232 is 1 and RS485 is 2, in the
    // settings file's interfacePage and in every switch over the current tab.
    interfaceControl->addTab(linePage("serialPage", serialPort, serialBaudrate, serialDatabits, serialStopbits,
                                      serialParity, "serial"),
                             QStringLiteral("RS232 / USB"));
    QWidget* rs485Page = linePage("rs485Page", rs485Port, rs485Baudrate, rs485Databits, rs485Stopbits,
                                  rs485Parity, "rs485");
    QStringList clients;
    for (int c = 1; c <= 30; ++c)
        clients << QString::number(c);
    rs485Client = dropDown(rs485Page, "rs485Client", clients, 0);
    // The cast holds because linePage gives each page a QFormLayout.
    static_cast<QFormLayout*>(rs485Page->layout())->addRow(caption(rs485Page, "rs485ClientTxt"), rs485Client);
    interfaceControl->addTab(rs485Page, QStringLiteral("RS485"));

    recordParam = new QGroupBox(this);
    recordParam->setObjectName(QStringLiteral("recordParam"));
    auto* record = new QFormLayout(recordParam);
    // Index 1 starts the list at 3 seconds, an item that dropFastestRate leaves in place.
    recordRate = dropDown(recordParam, "recordRate", {"1", "3", "5", "10", "20", "30"}, 1);
    // This list and recordSize have translated items and stay empty until the callbacks bound in
    // bindTexts fill them. Before that their index is -1, chosenRecordSpan gives no value and a
    // stored selection finds nothing to select.
    recordAxisStyle = dropDown(recordParam, "recordAxisStyle", {}, 0);
    recordSize = dropDown(recordParam, "recordSize", {}, 0);
    recordSegment = new QCheckBox(recordParam);
    recordSegment->setObjectName(QStringLiteral("recordSegment"));
    record->addRow(caption(recordParam, "recordRateTxt"), recordRate);
    record->addRow(caption(recordParam, "recordAxisStyleTxt"), recordAxisStyle);
    record->addRow(caption(recordParam, "recordSizeTxt"), recordSize);
    record->addRow(recordSegment);

    startRecord = new QPushButton(this);
    startRecord->setObjectName(QStringLiteral("startRecord"));

    grpConnections = new QGroupBox(this);
    grpConnections->setObjectName(QStringLiteral("grpConnections"));
    auto* connections = new QVBoxLayout(grpConnections);
    memConnections = new QPlainTextEdit(grpConnections);
    memConnections->setObjectName(QStringLiteral("memConnections"));
    memConnections->setReadOnly(true);
    connections->addWidget(memConnections);

    grid->addWidget(commParam, 0, 0);
    grid->addWidget(recordParam, 0, 1);
    grid->addWidget(startRecord, 1, 1, Qt::AlignRight);
    grid->addWidget(grpConnections, 2, 0, 1, 2);
    // Extra height goes to the connection list, not to the parameter boxes.
    grid->setRowStretch(2, 1);
}

void ConnectionPage::wireControls()
{
    connect(startRecord, &QPushButton::clicked, this, &ConnectionPage::startClicked);
    // Opening a line page probes its ports afresh, so a device plugged in meanwhile appears when
    // the user comes back to the tab.
    connect(interfaceControl, &QTabWidget::currentChanged, this, [this] { interfaceControlChange(); });
    // Both port lists refill the client list: a changed RS232 port returns it to its first item too.
    connect(serialPort, &QComboBox::currentIndexChanged, this, [this] { rs485PortChange(); });
    connect(rs485Port, &QComboBox::currentIndexChanged, this, [this] { rs485PortChange(); });
    connect(recordRate, &QComboBox::currentIndexChanged, this, [this] {
        // Anything but whole seconds leaves the rate in force.
        if (const std::optional<int> rate = chosenRecordRate())
            emit recordRateChanged(*rate);
    });
    // Signal to signal; the new index is dropped, and a receiver asks chosenRecordSpan for the
    // value.
    connect(recordSize, &QComboBox::currentIndexChanged, this, &ConnectionPage::recordSizeChanged);
}

void ConnectionPage::bindTexts(platform::TextBindings& texts)
{
    using platform::TextBindings;
    texts.bind(commParam, "title", 204);
    // The captions are not members; they are found by the names linePage composed, such as
    // serialBaudrateTxt. A prefix or suffix changed in one place only makes findChild return null
    // here.
    for (const char* prefix : {"serial", "rs485"}) {
        const QString p = QLatin1String(prefix);
        texts.bind(findChild<QLabel*>(p + "BaudrateTxt"), "text", 72);
        texts.bind(findChild<QLabel*>(p + "DatabitsTxt"), "text", 73);
        texts.bind(findChild<QLabel*>(p + "StopbitsTxt"), "text", 74);
        texts.bind(findChild<QLabel*>(p + "ParityTxt"), "text", 75);
    }
    texts.bind(findChild<QLabel*>(QStringLiteral("rs485ClientTxt")), "text", 79);
    texts.bind(recordParam, "title", 547);
    texts.bind(findChild<QLabel*>(QStringLiteral("recordRateTxt")), "text", 77);
    texts.bind(findChild<QLabel*>(QStringLiteral("recordAxisStyleTxt")), "text", 78);
    // The items need more than one property, hence a callback. It starts the list at its second
    // item on the first fill; a later language change keeps the index, so timeAxisStyle does not
    // change with the language.
    texts.bindCustom(recordAxisStyle, [this](const TextBindings::Lookup& t) {
        retranslateListItems(recordAxisStyle, {t(84), t(85)}, 1);
    });
    texts.bind(findChild<QLabel*>(QStringLiteral("recordSizeTxt")), "text", 530);
    // Only the word after the number is translated. The order, 12 before 24, must stay, since
    // chosenRecordSpan goes by the index.
    texts.bindCustom(recordSize, [this](const TextBindings::Lookup& t) {
        retranslateListItems(recordSize, {QStringLiteral("12 ") + t(532), QStringLiteral("24 ") + t(532)}, 0);
    });
    texts.bind(recordSegment, "text", 350);
    texts.bind(startRecord, "text", 83);
    texts.bind(grpConnections, "title", 82);
}

void ConnectionPage::readSettings(int n)
{
    if (!host_)
        return;
    // Spelled like the first item that bindTexts puts into recordSize, single space included,
    // because applySettings selects the size by its exact text.
    const QString defaultFileSize = QStringLiteral("12 ") + language_.getText(532);
    applySettings(readChannelSettingsFile(
        channelSettingsPath(host_->temporaryFolder(), host_->versionMajor(), host_->versionMinor(), n),
        defaultFileSize));
}

void ConnectionPage::applySettings(const ChannelSettings& s)
{
    // Programmatic selections: no change handler runs.
    const QList<QWidget*> quiet{interfaceControl, serialPort, serialBaudrate, serialDatabits, serialStopbits,
                                serialParity, rs485Port, rs485Baudrate, rs485Databits, rs485Stopbits,
                                rs485Parity, rs485Client, recordRate, recordSize, recordAxisStyle, recordSegment};
    // The blockers last until the function returns. The fill methods called below set their own on
    // the same boxes; a QSignalBlocker restores the state it found, so the boxes stay silent after
    // those end too.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* control : quiet)
        blockers.push_back(std::make_unique<QSignalBlocker>(control));

    // settings() starts from this copy, so values this page cannot show, such as a port that is
    // absent now, are still kept while their page is not in use.
    applied_ = s;
    if (s.interfacePage >= 0 && s.interfacePage <= 2) {
        // The TCP/IP page shows the stored address whichever page was in use: a start on it
        // must not fall back to the default host.
        ipHost->setText(s.ipAddress);
        ipPort->setText(s.ipPort);
    }
    // Only the page named by the record gets the line values, as the record has one set for both
    // line pages. Any other number leaves the tab and its fields alone, while the recording values
    // below are applied all the same.
    switch (s.interfacePage) {
    case 2:
        interfaceControl->setCurrentIndex(2);
        // Called by hand because the tab's own signal is blocked. It must come before the
        // selections: it clears and refills the port and client lists, which would undo a choice
        // made earlier, and selectText can only find what is already in the list.
        interfaceControlChange();
        selectText(rs485Port, s.port);
        selectIndex(rs485Baudrate, s.baudrateIndex);
        selectIndex(rs485Databits, s.databitsIndex);
        selectIndex(rs485Stopbits, s.stopbitsIndex);
        selectIndex(rs485Parity, s.parityIndex);
        // The record holds an index into the full client list, while the box may show fewer
        // clients. The index is therefore turned into a client number and looked up as text; a
        // client not offered leaves the selection as it is.
        if (const std::optional<int> client = clientForSlaveIndex(s.slaveIndex))
            selectText(rs485Client, QString::number(*client));
        break;
    case 1:
        interfaceControl->setCurrentIndex(1);
        interfaceControlChange();
        selectText(serialPort, s.port);
        selectIndex(serialBaudrate, s.baudrateIndex);
        selectIndex(serialDatabits, s.databitsIndex);
        selectIndex(serialStopbits, s.stopbitsIndex);
        selectIndex(serialParity, s.parityIndex);
        break;
    case 0:
        interfaceControl->setCurrentIndex(0);
        break;
    default:
        break;
    }
    // False when the list lacks the stored rate, as with 1 after dropFastestRate. The earlier
    // selection then stays and no recordRateRestored is sent, so the recording is not given a rate
    // the list does not show.
    const bool rateSelected = selectText(recordRate, s.update);
    selectText(recordSize, s.fileSize);
    selectIndex(recordAxisStyle, s.timeAxis);
    recordSegment->setChecked(s.log);
    // The rate the list now shows goes to the recording as it is, not as a user's choice.
    if (const std::optional<int> rate = rateSelected ? wholeSeconds(s.update) : std::nullopt)
        emit recordRateRestored(*rate);
}

ChannelSettings ConnectionPage::settings() const
{
    // Starting from the applied record is what keeps the fields of unused pages. With RS485 on
    // COM4 applied and the tab then moved to TCP/IP, the result has interfacePage 0 and the
    // address on the page, but still COM4 and its line indexes.
    ChannelSettings s = applied_;
    s.ipAddress = ipHost->text();
    s.ipPort = ipPort->text();
    switch (interfaceControl->currentIndex()) {
    case 0:
        s.interfacePage = 0;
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
    // Rate and size go out as text, matching selectText in applySettings. A rate thus survives
    // dropFastestRate, which moves 3 from index 1 to index 0. The axis style goes out as an index,
    // as its texts change with the language.
    s.update = recordRate->currentText();
    s.timeAxis = recordAxisStyle->currentIndex();
    s.fileSize = recordSize->currentText();
    s.log = recordSegment->isChecked();
    return s;
}

namespace {

// A COM port whose table could not be read would mean /dev/ttyS<n-1>, which may be another device.
QString portsTableRefusal(const QString& port, int language)
{
    // An empty name means that no table was unreadable, and nothing is refused.
    const QString table = platform::unreadablePortsTable();
    if (table.isEmpty())
        return QString();
    // Both values go into one arg call, which replaces the markers in a single pass; in chained
    // calls a percent sign with a digit in the path could be taken for the next marker.
    return CLanguage::getTextForLanguage(language, CLanguage::textPortsTableUnreadable)
        .arg(QDir::toNativeSeparators(table), port);
}

} // namespace

// False comes only from a refusal. Everything after the checks, a missing host or folder and a
// failed write included, ends in true, because the link can run without its values being stored.
bool ConnectionPage::storeSettings(int n)
{
    const int page = interfaceControl->currentIndex();
    const QComboBox* stopBits = page == 2 ? rs485Stopbits : serialStopbits;
    const int lang = language_.getLanguage();
    QString refusal = connectionSettingsRefusal(page, stopBits->currentText(), lang);
    // Each check runs only while no earlier one has refused, so the user sees one message, for the
    // first reason found. The ports table matters to the line pages alone and is not asked about
    // for TCP/IP.
    if (refusal.isEmpty())
        refusal = tcpPortRefusal(page, ipPort->text(), lang);
    if (refusal.isEmpty() && page != 0)
        refusal = portsTableRefusal(page == 2 ? rs485Port->currentText() : serialPort->currentText(), lang);
    if (!refusal.isEmpty()) {
        platform::prompter().message(this, lang == CLanguage::German ? QStringLiteral("Fehler") : QStringLiteral("Error"),
                                     refusal, platform::MessageIcon::Error);
        return false;
    }
    if (!host_)
        return true;
    const QString folder = host_->renewTemporaryFolder();
    // Without a folder there is no place for the file, so the start goes on without writing and
    // without a message.
    if (folder.isEmpty() || !QDir(folder).exists())
        return true;
    const QString path = channelSettingsPath(folder, host_->versionMajor(), host_->versionMinor(), n);
    QString error;
    QString keptAs;
    if (!writeChannelSettingsFile(path, settings(), &error, &keptAs))
        // Not stored is not a reason to keep the recording from starting.
        platform::prompter().message(this, QStringLiteral("Fehler"), error, platform::MessageIcon::Error);
    // Looked at whatever the write returned, so the user learns where an earlier file was put even
    // when the error message has just been shown.
    if (!keptAs.isEmpty())
        platform::prompter().message(this, language_.getText(265),
                                     language_.getText(CLanguage::textSettingsFileKeptAside)
                                         .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptAs)),
                                     platform::MessageIcon::Warning);
    return true;
}

// Unlike settings(), this gives values rather than list indexes, for example 9600 instead of 2,
// and fills only the fields of the page in use; the others keep the defaults of
// ConnectionParameters.
ConnectionParameters ConnectionPage::connectionParameters() const
{
    ConnectionParameters p;
    switch (interfaceControl->currentIndex()) {
    case 0:
        // The channel's interface numbers are not the tab indexes: tabs 0, 1 and 2 become types 2,
        // 0 and 1. For TCP/IP the port field carries the port number as text.
        p.interfaceType = 2;
        p.port = ipPort->text();
        p.host = ipHost->text();
        break;
    case 1:
        p.interfaceType = 0;
        p.port = serialPort->currentText();
        p.baudRate = wholeNumber(serialBaudrate->currentText());
        p.dataBits = wholeNumber(serialDatabits->currentText());
        p.stopBits = wholeNumber(serialStopbits->currentText());
        // Passed as an index, so the order of the parity list (NO 0, ODD 1, EVEN 2, MARK 3) is
        // part of what the channel receives.
        p.parity = serialParity->currentIndex();
        break;
    case 2:
        p.interfaceType = 1;
        p.port = rs485Port->currentText();
        p.baudRate = wholeNumber(rs485Baudrate->currentText());
        p.dataBits = wholeNumber(rs485Databits->currentText());
        p.stopBits = wholeNumber(rs485Stopbits->currentText());
        p.parity = rs485Parity->currentIndex();
        // Taken from the text, since the list may have gaps: where client 2 is missing, client 3
        // stands at index 1 but must be sent as 3.
        p.slaveNumber = wholeNumber(rs485Client->currentText());
        break;
    default:
        break;
    }
    p.timeAxisStyle = recordAxisStyle->currentIndex();
    return p;
}

std::optional<int> ConnectionPage::chosenRecordRate() const
{
    return wholeSeconds(recordRate->currentText());
}

std::optional<int> ConnectionPage::chosenRecordSpan() const
{
    // Decided by position, as the texts are translated: 12 times 3600 is 43200 and 24 times 3600
    // is 86400.
    switch (recordSize->currentIndex()) {
    case 0: return 43200;
    case 1: return 86400;
    default: return std::nullopt;
    }
}

int ConnectionPage::timeAxisStyle() const
{
    return recordAxisStyle->currentIndex();
}

bool ConnectionPage::segmentLog() const
{
    return recordSegment->isChecked();
}

void ConnectionPage::enableControls(bool enable, bool rateFollows)
{
    // Each control is set by itself, not just through interfaceControl. The port lists' own state
    // is also what the fill methods test, so a frozen page keeps the port in use. File size and
    // segment box are left out and remain as they are.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ipHost, ipPort, serialPort, serialBaudrate, serialDatabits, serialStopbits, serialParity, rs485Port,
             rs485Baudrate, rs485Databits, rs485Stopbits, rs485Parity, rs485Client, interfaceControl,
             recordAxisStyle})
        control->setEnabled(enable);
    if (rateFollows)
        recordRate->setEnabled(enable);
}

void ConnectionPage::setStartEnabled(bool enabled)
{
    startRecord->setEnabled(enabled);
}

bool ConnectionPage::isStartEnabled() const
{
    return startRecord->isEnabled();
}

void ConnectionPage::focusStart()
{
    startRecord->setFocus();
}

void ConnectionPage::setSegmentLogShown(bool shown)
{
    recordSegment->setVisible(shown);
}

void ConnectionPage::dropFastestRate()
{
    const QSignalBlocker quiet(recordRate);
    // Tests the text, not just the position, so a second call finds 3 in front and removes
    // nothing. If 1 was selected the box moves on to 3 without recordRateChanged, so a caller that
    // needs the new rate must ask chosenRecordRate.
    if (recordRate->count() > 0 && recordRate->itemText(0) == QLatin1String("1"))
        recordRate->removeItem(0);
}

void ConnectionPage::showRecordRate(int seconds)
{
    const QSignalBlocker quiet(recordRate);
    // A rate that is not in the list leaves the shown one standing.
    selectText(recordRate, QString::number(seconds));
}

void ConnectionPage::fillSerialPortList()
{
    // The refill would drop the current choice, so a frozen list is left alone.
    if (!serialPort->isEnabled())
        return;
    const QSignalBlocker quiet(serialPort);
    serialPort->clear();
    for (int n = 1; n <= highestComPort; ++n)
        if (platform::probeSerialPort(n))
            serialPort->addItem(comName(n));
    // The first port found is selected, not the one chosen before; with COM3 and COM7 present the
    // list shows COM3. Without a port the index is -1 and the port text is empty.
    serialPort->setCurrentIndex(serialPort->count() > 0 ? 0 : -1);
}

void ConnectionPage::fillRs485PortList()
{
    if (!rs485Port->isEnabled())
        return;
    {
        const QSignalBlocker quiet(rs485Port);
        rs485Port->clear();
        const std::vector<BusClient> running = runningBusClients(host_);
        for (int n = 1; n <= highestComPort; ++n) {
            const QString name = comName(n);
            // A successful probe is enough; the running clients are searched only for a port that
            // failed it, as one already opened by a channel may.
            bool offered = platform::probeSerialPort(n);
            // A bus port held by running channels stays selectable, so windows can share one bus.
            for (size_t i = 0; !offered && i < running.size(); ++i)
                offered = running[i].port == name;
            if (offered)
                rs485Port->addItem(name);
        }
        rs485Port->setCurrentIndex(rs485Port->count() > 0 ? 0 : -1);
    }
    // The port list was blocked while it was refilled, so its handler did not run and the client
    // list has to be renewed here, once for the whole refill.
    rs485PortChange();
}

// Rebuilds the clients from the chosen RS485 port and the bus clients running at this moment. The
// earlier client choice is lost; the first item offered is selected, or none when the list is
// empty.
void ConnectionPage::rs485PortChange()
{
    const std::vector<BusClient> clients = runningBusClients(host_);
    const QSignalBlocker quiet(rs485Client);
    rs485Client->clear();
    rs485Client->addItems(rs485ClientItems(rs485Port->currentText(), clients));
    rs485Client->setCurrentIndex(0);
}

void ConnectionPage::interfaceControlChange()
{
    // TCP/IP has no list to fill, and neither has a tab widget without a current page.
    switch (interfaceControl->currentIndex()) {
    case 2: fillRs485PortList(); break;
    case 1: fillSerialPortList(); break;
    default: break;
    }
}

void ConnectionPage::showRunningConnections()
{
    // Cleared before the host is tested, so a page without one shows an empty list. Lines added
    // through appendConnectionLine go as well; they last only until the next renewal.
    memConnections->clear();
    if (!host_)
        return;
    for (const QString& title : host_->connectedDeviceTitles())
        memConnections->appendPlainText(title);
}

void ConnectionPage::appendConnectionLine(const QString& line)
{
    memConnections->appendPlainText(line);
}
