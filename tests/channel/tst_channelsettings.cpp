/*
 * Checks how channel settings are stored and judged, partly against real ini files and partly
 * against plain values. Bytes or a filled ChannelSettings go through writeChannelSettingsFile and
 * readChannelSettingsFile, and the checks look at the structure read back and, where the layout
 * matters, at the raw bytes. Range checks, refusal texts and the client list are called directly,
 * without a file. A slot ending in _data fills the table for the slot of the same name, which Qt
 * Test then runs once per row. Tests that touch the disk make their own temporary folder, so they
 * need no particular order.
 */
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include "ChannelSettingsFile.h"

namespace {

// The reader gets its fallback for the file size from the caller. The tests pass this text and
// expect it back wherever the file gives no usable FileSize.
const QString hours12 = QStringLiteral("12 hours");

// Reads without text mode, so line ends and ANSI bytes can be compared exactly. A file that cannot
// be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An existing file is truncated first. A short write counts as failure, and the file is closed on
// return, so the next reader sees the bytes.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Qt Test finds its functions through the private slots, so a new test has to be declared there to
// run at all.
class TestChannelSettings : public QObject {
    Q_OBJECT

private slots:
    void path_data();
    void path();
    void defaultsWithoutFile();
    void roundTripKeepsKeyOrderAndForeignEntries();
    void readingRules_data();
    void readingRules();
    void indexesApplyOnlyInsideTheList_data();
    void indexesApplyOnlyInsideTheList();
    void slaveIndexCountsTheFullClientList();
    void stopBits_data();
    void stopBits();
    void tcpPort_data();
    void tcpPort();
    void rewriteKeepsTheFile_data();
    void rewriteKeepsTheFile();
    void unwritableFileIsReported();
    void missingFolderWritesNothing();
    void clientRule_data();
    void clientRule();
};

void TestChannelSettings::path_data()
{
    QTest::addColumn<QString>("major");
    QTest::addColumn<QString>("minor");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("name");
    // Major and minor are joined as text without a separator: "2" and "05" give "205", with the
    // leading zero kept.
    QTest::newRow("version 2.05, slot 3") << "2" << "05" << 3 << "Caldimorex_205_3.ini";
    // With both version parts empty, the two underscores around them stay, so the name still has
    // its usual shape.
    QTest::newRow("no version.ini, slot 10") << "" << "" << 10 << "Caldimorex__10.ini";
}

void TestChannelSettings::path()
{
    QFETCH(QString, major);
    QFETCH(QString, minor);
    QFETCH(int, slot);
    QFETCH(QString, name);
    // The folder is given once with and once without its closing slash. Both must lead to the same
    // path, with exactly one slash before the name.
    QCOMPARE(channelSettingsPath(QStringLiteral("/tmp/caldimorex-1/"), major, minor, slot),
             QStringLiteral("/tmp/caldimorex-1/") + name);
    QCOMPARE(channelSettingsPath(QStringLiteral("/tmp/caldimorex-1"), major, minor, slot),
             QStringLiteral("/tmp/caldimorex-1/") + name);
    // Without a folder there is no path at all, rather than a bare name that would land in the
    // working directory.
    QVERIFY(channelSettingsPath(QString(), major, minor, slot).isEmpty());
}

void TestChannelSettings::defaultsWithoutFile()
{
    QTemporaryDir dir;
    // Three ways of having no file: no path, a missing file in an existing folder, and a missing
    // folder. The reader reports none of them and returns the defaults.
    for (const QString& path : {QString(), dir.filePath(QStringLiteral("none.ini")),
                                dir.filePath(QStringLiteral("missing/Caldimorex__1.ini"))}) {
        const ChannelSettings s = readChannelSettingsFile(path, hours12);
        QCOMPARE(s.interfacePage, 0);
        QCOMPARE(s.port, QStringLiteral("COM1"));
        QCOMPARE(s.baudrateIndex, 2);
        QCOMPARE(s.databitsIndex, 0);
        QCOMPARE(s.stopbitsIndex, 0);
        QCOMPARE(s.parityIndex, 0);
        QCOMPARE(s.update, QStringLiteral("3"));
        QCOMPARE(s.timeAxis, 1);
        QCOMPARE(s.slaveIndex, 0);
        // Only the length is checked: 4 * 3 digits and 3 dots make 15 characters.
        QCOMPARE(s.ipAddress.size(), qsizetype(15));  // four groups of three digits
        QCOMPARE(s.ipPort, QStringLiteral("8101"));
        QCOMPARE(s.fileSize, hours12);
        QCOMPARE(s.log, false);
    }
}

void TestChannelSettings::roundTripKeepsKeyOrderAndForeignEntries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = channelSettingsPath(dir.path(), QStringLiteral("1"), QStringLiteral("0"), 4);
    // The file starts with a foreign section and has a foreign key inside the settings' own
    // section, so a writer that replaced the file or the section would be caught.
    QVERIFY(writeBytes(path, "[Other]\r\nkeep=1\r\n[Communication Parameters]\r\nForeign=x\r\n"));

    // The values differ from those defaultsWithoutFile expects, so a key that is not written or
    // not read shows up as a default. The address is the exception, as only the length of its
    // default is checked there.
    ChannelSettings s;
    s.interfacePage = 2;
    s.port = QStringLiteral("COM7");
    s.baudrateIndex = 5;
    s.databitsIndex = 3;
    s.stopbitsIndex = 2;
    s.parityIndex = 1;
    s.update = QStringLiteral("30");
    s.timeAxis = 0;
    // Client 17 becomes index 16, which is what the file must show as SlaveNumber=16 further down.
    s.slaveIndex = slaveIndexForClient(17);
    s.ipAddress = QStringLiteral("127.000.000.001");
    s.ipPort = QStringLiteral("9000");
    // The file size is stored as the text itself and not as an index, so a German text comes back
    // unchanged although the fallback is English.
    s.fileSize = QStringLiteral("24 Stunden");
    s.log = true;
    QString error;
    QVERIFY2(writeChannelSettingsFile(path, s, &error), qPrintable(error));

    const ChannelSettings r = readChannelSettingsFile(path, hours12);
    QCOMPARE(r.interfacePage, 2);
    QCOMPARE(r.port, s.port);
    QCOMPARE(r.baudrateIndex, 5);
    QCOMPARE(r.databitsIndex, 3);
    QCOMPARE(r.stopbitsIndex, 2);
    QCOMPARE(r.parityIndex, 1);
    QCOMPARE(r.update, s.update);
    QCOMPARE(r.timeAxis, 0);
    QCOMPARE(clientForSlaveIndex(r.slaveIndex), std::optional<int>(17));
    QCOMPARE(r.ipAddress, s.ipAddress);
    QCOMPARE(r.ipPort, s.ipPort);
    QCOMPARE(r.fileSize, s.fileSize);
    QCOMPARE(r.log, true);

    const QByteArray text = fileBytes(path);
    QVERIFY(text.contains("[Other]"));
    QVERIFY(text.contains("keep=1"));
    QVERIFY(text.contains("Foreign=x"));
    const QList<QByteArray> keys{"Interface=2", "Port=COM7", "Baudrate=5", "Databits=3", "Stopbits=2",
                                 "Parity=1", "Update=30", "TimeAxis=0", "SlaveNumber=16",
                                 "IPAddress=127.000.000.001", "IPPort=9000", "FileSize=24 Stunden", "Log=1"};
    // The search starts from the foreign key, so the settings must be added after it. Each key
    // must then stand behind the one before; a missing key gives -1 and fails the same comparison.
    qsizetype last = text.indexOf("Foreign=x");
    for (const QByteArray& key : keys) {
        const qsizetype at = text.indexOf(key);
        QVERIFY2(at > last, key.constData());
        last = at;
    }
}

void TestChannelSettings::readingRules_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("log");

    // Each row sets a single entry. The columns for the other entries hold the defaults 2, COM1
    // and false, which also shows that one bad line does not disturb the rest.
    QTest::newRow("hexadecimal 0x3") << QByteArray("Baudrate=0x3") << 3 << "COM1" << false;
    QTest::newRow("not a number") << QByteArray("Baudrate=abc") << 2 << "COM1" << false;
    QTest::newRow("empty integer") << QByteArray("Baudrate=") << 2 << "COM1" << false;
    // Reading does not check the range: -1 and 99 arrive as they stand, and indexApplies decides
    // later whether they may be used.
    QTest::newRow("negative kept as read") << QByteArray("Baudrate=-1") << -1 << "COM1" << false;
    QTest::newRow("too large kept as read") << QByteArray("Baudrate=99") << 99 << "COM1" << false;
    // 99999999999 does not fit a 32-bit int, whose largest value is 2147483647. It must fall back
    // to 2 and not wrap to some other number.
    QTest::newRow("overflow") << QByteArray("Baudrate=99999999999") << 2 << "COM1" << false;
    // A key that is present but empty is a stored value for text, unlike a missing key. For an
    // integer, as in the "empty integer" row, it gives the default.
    QTest::newRow("empty text stays empty") << QByteArray("Port=") << 2 << "" << false;
    // Log is read by the number rules and then compared with zero, so 5 and 0x1 switch it on,
    // while "yes" is no number and leaves it off.
    QTest::newRow("Log any non-zero") << QByteArray("Log=5") << 2 << "COM1" << true;
    QTest::newRow("Log hex") << QByteArray("Log=0x1") << 2 << "COM1" << true;
    QTest::newRow("Log garbage") << QByteArray("Log=yes") << 2 << "COM1" << false;
    QTest::newRow("key case") << QByteArray("baudRATE=4") << 4 << "COM1" << false;
}

void TestChannelSettings::readingRules()
{
    QFETCH(QByteArray, line);
    QFETCH(int, baudrate);
    QFETCH(QString, port);
    QFETCH(bool, log);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    QVERIFY(writeBytes(path, "[Communication Parameters]\r\n" + line + "\r\n"));
    const ChannelSettings s = readChannelSettingsFile(path, hours12);
    QCOMPARE(s.baudrateIndex, baudrate);
    QCOMPARE(s.port, port);
    QCOMPARE(s.log, log);
    // No row writes a FileSize line, so the caller's fallback must come through each time.
    QCOMPARE(s.fileSize, hours12);
}

void TestChannelSettings::indexesApplyOnlyInsideTheList_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("applies");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("0") << 0 << true;
    // These rows assume six baud rates: 5 is the last valid index and 6, the count itself, the
    // first invalid one. A change to the list's length has to be followed here.
    QTest::newRow("last") << 5 << true;
    QTest::newRow("count") << 6 << false;
    QTest::newRow("large") << 99 << false;
}

void TestChannelSettings::indexesApplyOnlyInsideTheList()
{
    QFETCH(int, index);
    QFETCH(bool, applies);
    QCOMPARE(indexApplies(index, int(baudrateItems().size())), applies);
}

void TestChannelSettings::slaveIndexCountsTheFullClientList()
{
    // Clients 1 to 30 map to indexes 0 to 29. The two directions treat bad input differently: a
    // client outside the range falls back to index 0, which names client 1, while an index outside
    // the range gives no client at all.
    QCOMPARE(slaveIndexForClient(1), 0);
    QCOMPARE(slaveIndexForClient(30), 29);
    QCOMPARE(slaveIndexForClient(0), 0);
    QCOMPARE(slaveIndexForClient(31), 0);
    QCOMPARE(clientForSlaveIndex(0), std::optional<int>(1));
    QCOMPARE(clientForSlaveIndex(29), std::optional<int>(30));
    QVERIFY(!clientForSlaveIndex(-1).has_value());
    QVERIFY(!clientForSlaveIndex(30).has_value());
    // Whatever gaps the window's list has, the stored index names the same client.
    for (int client = 1; client <= 30; ++client)
        QCOMPARE(clientForSlaveIndex(slaveIndexForClient(client)), std::optional<int>(client));
}

void TestChannelSettings::stopBits_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("refused");
    QTest::newRow("RS232 1") << 1 << "1" << false;
    QTest::newRow("RS232 2") << 1 << "2" << false;
    QTest::newRow("RS232 1.5") << 1 << "1.5" << true;
    QTest::newRow("RS485 1.5") << 2 << "1.5" << true;
    // On a serial page a missing choice is refused just like 1.5, so a connection cannot start
    // without a stop bit setting.
    QTest::newRow("RS485 nothing chosen") << 2 << "" << true;
    QTest::newRow("TCP/IP ignores stop bits") << 0 << "1.5" << false;
}

void TestChannelSettings::stopBits()
{
    QFETCH(int, page);
    QFETCH(QString, item);
    QFETCH(bool, refused);
    // The last argument picks the language, 0 for German and 1 for English. An empty text means
    // the settings are accepted, so both languages must agree on that in every row.
    const QString de = connectionSettingsRefusal(page, item, 0);
    const QString en = connectionSettingsRefusal(page, item, 1);
    QCOMPARE(!de.isEmpty(), refused);
    QCOMPARE(!en.isEmpty(), refused);
    // The wording is checked for 1.5 only. The German text writes it with a comma, although the
    // item itself has a point in both languages.
    if (refused && item == QLatin1String("1.5")) {
        QVERIFY2(de.startsWith(QStringLiteral("1,5 Stoppbits")), qPrintable(de));
        QVERIFY2(en.startsWith(QStringLiteral("1.5 stop bits")), qPrintable(en));
    }
    QCOMPARE(stopBitsForItem(QStringLiteral("2")), std::optional<int>(2));
    QVERIFY(!stopBitsForItem(QStringLiteral("1.5")).has_value());
}

void TestChannelSettings::tcpPort_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");  // 0: refused
    QTest::newRow("stored default") << 0 << "8101" << 8101;
    QTest::newRow("lowest") << 0 << "1" << 1;
    QTest::newRow("device server") << 0 << "10001" << 10001;
    QTest::newRow("highest") << 0 << "65535" << 65535;
    // Leading zeros do not change the number and do not make it octal: "00080" is 80.
    QTest::newRow("leading zeros") << 0 << "00080" << 80;
    QTest::newRow("zero") << 0 << "0" << 0;
    QTest::newRow("one past the highest") << 0 << "65536" << 0;
    QTest::newRow("five nines") << 0 << "99999" << 0;
    QTest::newRow("empty") << 0 << "" << 0;
    QTest::newRow("six digits") << 0 << "100001" << 0;
    QTest::newRow("not a number") << 0 << "80a" << 0;
    // QString::toInt would accept both a plus sign and a leading blank, so these two rows require
    // a stricter check than a plain conversion.
    QTest::newRow("sign") << 0 << "+80" << 0;
    QTest::newRow("blank") << 0 << " 80" << 0;
    // On the serial pages the text still yields no port number, but that is no reason to refuse,
    // because the port is not used there.
    QTest::newRow("RS232 dials no port") << 1 << "" << 0;
    QTest::newRow("RS485 dials no port") << 2 << "99999" << 0;
}

void TestChannelSettings::tcpPort()
{
    QFETCH(int, page);
    QFETCH(QString, text);
    QFETCH(int, port);
    // Zero can stand for "no number" in the table because it is not a valid port itself.
    QCOMPARE(tcpPortNumber(text), port ? std::optional<int>(port) : std::nullopt);
    const bool refused = page == 0 && port == 0;
    QCOMPARE(tcpPortRefusal(page, text, 0).isEmpty(), !refused);
    QCOMPARE(tcpPortRefusal(page, text, 1).isEmpty(), !refused);
    if (refused) {
        QCOMPARE(tcpPortRefusal(page, text, 1), QStringLiteral("The TCP/IP port must be a whole number from 1 to 65535."));
        QCOMPARE(tcpPortRefusal(page, text, 0), QStringLiteral("Der TCP/IP-Port muss eine ganze Zahl von 1 bis 65535 sein."));
    }
}

// A rewrite at a start keeps an ANSI file ANSI and a UTF-8 file UTF-8; a file that is no ini file is
// renamed, with its bytes, and the settings go to a new file. The next rewrite has nothing to keep.
void TestChannelSettings::rewriteKeepsTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("kept");      // a line the rewrite keeps as it stood; empty: none
    QTest::addColumn<bool>("aside");
    QTest::addColumn<QString>("fileSizeRead");  // what the file gave before the rewrite
    // The byte \xfc before an "h" is not valid UTF-8, so this file can only be kept if its bytes
    // are not converted. The next row holds the same word as UTF-8.
    QTest::newRow("ANSI") << QByteArray("[Communication Parameters]\r\nFileSize=12 Stunden\r\nBemerkung=K\xfchler\r\n")
                          << QByteArray("Bemerkung=K\xfchler\r\n") << false << "12 Stunden";
    QTest::newRow("UTF-8") << QByteArray("[Communication Parameters]\r\nFileSize=12 Stunden\r\nBemerkung=K\xc3\xbchler\r\n")
                           << QByteArray("Bemerkung=K\xc3\xbchler\r\n") << false << "12 Stunden";
    // The length is given because the bytes contain zeros, at which a constructor without it would
    // stop. It is 10 leading bytes, 26 for the section, a line feed, 10 for "FileSize=x", one byte
    // and a line feed: 49. Recount it after any change to the literal.
    QTest::newRow("binary") << QByteArray("\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\xff[Communication Parameters]\nFileSize=x\xe4\n", 49)
                            << QByteArray() << true << "12 hours";
    // One control byte is enough to make the file no ini file. The reader then ignores even the
    // readable FileSize and gives the fallback, 12 hours instead of 24.
    QTest::newRow("text with a control byte") << QByteArray("[Communication Parameters]\r\nFileSize=24 hours\x1a\r\n")
                                              << QByteArray() << true << "12 hours";
}

void TestChannelSettings::rewriteKeepsTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, kept);
    QFETCH(bool, aside);
    QFETCH(QString, fileSizeRead);
    QTemporaryDir dir;
    const QString path = channelSettingsPath(dir.path(), QStringLiteral("1"), QStringLiteral("0"), 2);
    QVERIFY(writeBytes(path, before));
    // "kept" is there already: the file goes to the next free name, never over another file.
    QVERIFY(writeBytes(path + QStringLiteral(".kept"), "earlier"));
    QCOMPARE(readChannelSettingsFile(path, hours12).fileSize, fileSizeRead);

    ChannelSettings s;
    s.ipPort = QStringLiteral("10001");
    QString error;
    QString keptAs;
    QVERIFY2(writeChannelSettingsFile(path, s, &error, &keptAs), qPrintable(error));
    // The name is reported only when a file was moved; for the two rows that are rewritten in
    // place it stays empty.
    QCOMPARE(keptAs, aside ? path + QStringLiteral(".kept-2") : QString());
    QCOMPARE(fileBytes(path + QStringLiteral(".kept")), QByteArray("earlier"));
    if (aside)
        QCOMPARE(fileBytes(keptAs), before);
    const QByteArray now = fileBytes(path);
    if (!kept.isEmpty())
        QVERIFY2(now.contains(kept), now.constData());
    // The line must end in CRLF in every row, also where the earlier bytes used a bare line feed.
    QVERIFY(now.contains("IPPort=10001\r\n"));
    QCOMPARE(readChannelSettingsFile(path, hours12).ipPort, QStringLiteral("10001"));

    // Cleared first, so that a name left from the first write cannot pass for one from the second.
    // The same settings written again must leave the file byte for byte the same.
    keptAs.clear();
    QVERIFY(writeChannelSettingsFile(path, s, &error, &keptAs));
    QVERIFY(keptAs.isEmpty());
    QCOMPARE(fileBytes(path), now);
}

void TestChannelSettings::unwritableFileIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    // Opening a folder for writing fails even for a user whom file permissions would not stop.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("s.ini")));  // a folder where the file should be
    QString error;
    QVERIFY(!writeChannelSettingsFile(path, ChannelSettings{}, &error));
    QVERIFY2(error.contains(QStringLiteral("s.ini")), qPrintable(error));
}

void TestChannelSettings::missingFolderWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/s.ini"));
    // A missing folder or an empty path counts as success: nothing is written, and the caller gets
    // no error to show. This differs from unwritableFileIsReported, where the place exists but
    // cannot be written.
    QVERIFY(writeChannelSettingsFile(path, ChannelSettings{}));
    QVERIFY(!QFile::exists(path));
    QVERIFY(writeChannelSettingsFile(QString(), ChannelSettings{}));
}

void TestChannelSettings::clientRule_data()
{
    QTest::addColumn<QString>("port");
    // In the third number of each group, 1 marks an RS485 channel and 0 an RS232 one. Only an
    // RS485 channel on the chosen port takes its client off the list.
    QTest::addColumn<QList<int>>("addresses");  // running channels: address, port number, type, ...
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("nobody runs") << "COM3" << QList<int>{} << QStringList{};
    QTest::newRow("client 5 on the same bus") << "COM3" << QList<int>{5, 3, 1} << QStringList{"5"};
    QTest::newRow("two clients on the bus") << "COM3" << QList<int>{5, 3, 1, 30, 3, 1} << QStringList{"5", "30"};
    QTest::newRow("another bus") << "COM3" << QList<int>{5, 4, 1} << QStringList{};
    QTest::newRow("RS232 on the same port") << "COM3" << QList<int>{1, 3, 0} << QStringList{};
    QTest::newRow("no port chosen") << "" << QList<int>{5, 3, 1} << QStringList{};
    // Address 31 matches no entry of the 30, so the list must stay complete.
    QTest::newRow("address outside the list") << "COM3" << QList<int>{31, 3, 1} << QStringList{};
}

void TestChannelSettings::clientRule()
{
    QFETCH(QString, port);
    QFETCH(QList<int>, addresses);
    QFETCH(QStringList, missing);
    std::vector<BusClient> running;
    // Takes three numbers at a time: {5, 3, 1, 30, 3, 1} gives client 5 and client 30, both on
    // COM3 with type 1. An empty list is never entered, since 0 + 2 is not below 0.
    for (qsizetype i = 0; i + 2 < addresses.size(); i += 3)
        running.push_back({QStringLiteral("COM%1").arg(addresses[i + 1]), addresses[i], addresses[i + 2]});
    const QStringList items = rs485ClientItems(port, running);
    // The count and the search below belong together: the named clients are gone, and no other
    // client went with them.
    QCOMPARE(items.size(), 30 - missing.size());
    for (const QString& gone : missing)
        QVERIFY2(!items.contains(gone), qPrintable(gone));
    // The order of the rest stays ascending.
    for (qsizetype i = 1; i < items.size(); ++i)
        QVERIFY(items[i - 1].toInt() < items[i].toInt());
}

QTEST_GUILESS_MAIN(TestChannelSettings)
#include "tst_channelsettings.moc"
