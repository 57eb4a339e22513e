/*
 * Loads and stores a channel's series selection in its own ini file; read() and write() both find
 * it through filePath() and check for it anew on each call, and text() builds a string in the
 * stored form.
 */
#include "SeriesSelection.h"

#include <Folders.h>
#include <IniFile.h>

#include <QFileInfo>

namespace seriesselection {

namespace {
const QString section = QStringLiteral("RECORDING");
const QString key = QStringLiteral("signals");
} // namespace

QString filePath(int channelNumber)
{
    const QString folder = platform::userTempFolder();
    if (folder.isEmpty())
        return {};
    // Nothing is put between folder and number, so the folder has to end with its own separator.
    return folder + QString::number(channelNumber) + QStringLiteral(".ini");
}

QString read(int channelNumber)
{
    const QString path = filePath(channelNumber);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return platform::IniFile(path).readString(section, key, QString());
}

bool write(int channelNumber, const QString& selection)
{
    const QString path = filePath(channelNumber);
    // The program never creates the file.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    platform::IniFile ini(path);
    return ini.writeString(section, key, selection);
}

QString text(const QStringList& names)
{
    // The leading separator puts one on both sides of each name, so a search for ";N1;" does not
    // hit ";N10;".
    QString result = QStringLiteral(";");
    for (const QString& name : names)
        result += name + QLatin1Char(';');
    return result;
}

} // namespace seriesselection
