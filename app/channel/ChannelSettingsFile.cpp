/*
 * Maps one channel's connection settings to and from an ini file and holds the checks applied to
 * those values before use. Reading starts from a record of defaults and replaces each field
 * through a shared key table; writing walks the same table, turns every field into text and saves
 * once. The list functions supply the item texts that the stored indexes refer to, so item order
 * is part of the file format. The refusal functions return an empty string when a value is usable
 * or does not matter for the chosen page. Nothing here keeps state between calls.
 */
#include "ChannelSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <type_traits>
#include <variant>

#include "Classlanguage.h"
#include "IniFile.h"

namespace {

const QString section = QStringLiteral("Communication Parameters");

// The thirteen keys in their file order, each with its field: one list for reading and writing, so a
// key cannot be named one way on one side and another way on the other.
using Field = std::variant<int ChannelSettings::*, QString ChannelSettings::*, bool ChannelSettings::*>;
// The pointer-to-member type held in field selects the conversion, so a new key of an existing
// type needs only a table row.
struct Key {
    const char* name;
    Field field;
};
// The count must match the rows: a larger one would leave trailing elements with a null name.
const std::array<Key, 13> keys{{
    {"Interface", &ChannelSettings::interfacePage},
    {"Port", &ChannelSettings::port},
    {"Baudrate", &ChannelSettings::baudrateIndex},
    {"Databits", &ChannelSettings::databitsIndex},
    {"Stopbits", &ChannelSettings::stopbitsIndex},
    {"Parity", &ChannelSettings::parityIndex},
    {"Update", &ChannelSettings::update},
    {"TimeAxis", &ChannelSettings::timeAxis},
    {"SlaveNumber", &ChannelSettings::slaveIndex},
    {"IPAddress", &ChannelSettings::ipAddress},
    {"IPPort", &ChannelSettings::ipPort},
    {"FileSize", &ChannelSettings::fileSize},
    {"Log", &ChannelSettings::log},
}};

// A file that is no ini file is moved to the first free "<name>.kept", "<name>.kept-2", ...; never
// over another file.
QString keepAside(const QString& path)
{
    // The first try has no number, the second ends in "-2", the last in "-99".
    for (int n = 1; n <= 99; ++n) {
        const QString aside = path + QStringLiteral(".kept") + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // treat that name as taken.
        if (!QFileInfo(aside).exists() && !QFileInfo(aside).isSymLink() && QFile::rename(path, aside))
            return aside;
    }
    return QString();
}

} // namespace

QString channelSettingsPath(const QString& tempFolder, const QString& versionMajor,
                            const QString& versionMinor, int slot)
{
    // An empty folder would make QDir mean the current directory, so the file would land wherever
    // the program was started.
    if (tempFolder.isEmpty())
        return QString();
    // Major "1", minor "2" and slot 3 give "Caldimorex_12_3.ini".
    return QDir(tempFolder).filePath(QStringLiteral("Caldimorex_") + versionMajor + versionMinor +
                                     QLatin1Char('_') + QString::number(slot) + QStringLiteral(".ini"));
}

ChannelSettings readChannelSettingsFile(const QString& path, const QString& defaultFileSize)
{
    ChannelSettings s;
    s.update = QStringLiteral("3");
    // The record has no default of its own for this text because it depends on the language, so
    // the caller supplies it.
    s.fileSize = defaultFileSize;
    if (path.isEmpty() || !QFileInfo(path).dir().exists() || !QFileInfo::exists(path))
        return s;

    const platform::IniFile ini(path);
    for (const Key& key : keys) {
        const QString name = QLatin1String(key.name);
        std::visit(
            [&](auto member) {
                // A reference into s: the field still holds its default here, which is passed
                // below as the fallback for its key.
                auto& value = s.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, int>)
                    value = ini.readInteger(section, name, value);
                else if constexpr (std::is_same_v<T, bool>)
                    value = ini.readBool(section, name, value);
                else
                    value = ini.readString(section, name, value);
            },
            key.field);
    }
    return s;
}

bool writeChannelSettingsFile(const QString& path, const ChannelSettings& s, QString* error, QString* keptAs)
{
    // Without the temporary folder nothing is kept, and that is not worth a message.
    if (path.isEmpty() || !QFileInfo(path).dir().exists())
        return true;
    platform::IniFile ini(path);
    if (ini.notIniFile()) {
        // Not ours to overwrite: it is kept under another name and the settings start anew.
        const QString aside = keepAside(path);
        // When no free name was found or the rename failed, keptAs stays untouched and the object
        // is not reloaded.
        if (!aside.isEmpty()) {
            if (keptAs)
                *keptAs = aside;
            // The object was loaded from the file just moved away; reloading makes it start from
            // the path as it is now.
            ini.reload();
        }
    }
    // All keys, then one write: a store is one replacement of the file, not thirteen.
    for (const Key& key : keys) {
        // Every branch must yield a QString, since std::visit needs one return type for all
        // alternatives.
        const QString text = std::visit(
            [&s](auto member) {
                const auto& value = s.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, int>)
                    return QString::number(value);
                else if constexpr (std::is_same_v<T, bool>)
                    return value ? QStringLiteral("1") : QStringLiteral("0");
                else
                    return value;
            },
            key.field);
        ini.setString(section, QLatin1String(key.name), text);
    }
    const bool ok = ini.save();
    if (!ok && error)
        *error = QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(path));
    return ok;
}

// Files store positions in this list: index 2, the record's default, is "9600". Inserting or
// reordering items would change what existing files select.
QStringList baudrateItems()
{
    return {QStringLiteral("19200"), QStringLiteral("14400"), QStringLiteral("9600"),
            QStringLiteral("4800"), QStringLiteral("2400"), QStringLiteral("1200")};
}

QStringList databitsItems()
{
    return {QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5")};
}

QStringList stopbitsItems()
{
    return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

QStringList parityItems()
{
    return {QStringLiteral("NO"), QStringLiteral("ODD"), QStringLiteral("EVEN"), QStringLiteral("MARK")};
}

int slaveIndexForClient(int clientNumber)
{
    // Client 30 gives 29; 0 and 31 both give 0, the same index as client 1.
    return clientNumber >= 1 && clientNumber <= rs485ClientCount ? clientNumber - 1 : 0;
}

std::optional<int> clientForSlaveIndex(int index)
{
    if (!indexApplies(index, rs485ClientCount))
        return std::nullopt;
    return index + 1;
}

std::optional<int> stopBitsForItem(const QString& itemText)
{
    if (itemText == QLatin1String("1"))
        return 1;
    if (itemText == QLatin1String("2"))
        return 2;
    return std::nullopt;
}

QString connectionSettingsRefusal(int interfacePage, const QString& stopBitsItemText, int language)
{
    // Only the serial pages use stop bits, so a stored "1.5" does not block a start over TCP/IP.
    if (interfacePage != 1 && interfacePage != 2)
        return QString();
    if (stopBitsForItem(stopBitsItemText))
        return QString();
    const bool german = language == 0;
    if (stopBitsItemText == QLatin1String("1.5"))
        return german ? QStringLiteral("1,5 Stoppbits werden von den seriellen Schnittstellen dieses Systems nicht "
                                       "unterstützt. Bitte wählen Sie 1 oder 2 Stoppbits.")
                      : QStringLiteral("1.5 stop bits are not supported by the serial ports of this system. "
                                       "Please choose 1 or 2 stop bits.");
    return german ? QStringLiteral("Bitte wählen Sie 1 oder 2 Stoppbits.")
                  : QStringLiteral("Please choose 1 or 2 stop bits.");
}

std::optional<int> tcpPortNumber(const QString& text)
{
    // Five characters give at most 99999, so the sum below cannot overflow an int. Leading zeros
    // count towards the five: "00080" is 80, "008101" is refused.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const QChar c : text) {
        // Comparing with the ASCII digits refuses signs, blanks and the digits of other scripts,
        // which QChar::isDigit would accept.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        port = port * 10 + (c.unicode() - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QString tcpPortRefusal(int interfacePage, const QString& portText, int language)
{
    if (interfacePage != 0 || tcpPortNumber(portText))
        return QString();
    return CLanguage::getTextForLanguage(language, CLanguage::textTcpPortOutOfRange);
}

QStringList rs485ClientItems(const QString& port, const std::vector<BusClient>& running)
{
    QStringList items;
    for (int c = 1; c <= rs485ClientCount; ++c)
        items << QString::number(c);
    for (const BusClient& client : running) {
        // This is the link type, where 1 is RS485, not the tab page, where RS485 is 2.
        if (client.interfaceType != 1 || client.port != port)
            continue;
        // Removal goes by text, because positions shift: with client 2 taken, index 1 is "3". An
        // address listed twice or outside the range removes nothing more.
        items.removeOne(QString::number(client.address));
    }
    return items;
}
