#include "SaveFileName.h"

#include "Prompts.h"

#include <QDir>
#include <QFileInfo>

QString saveFileNameWithSuffix(QWidget* parent, const QString& chosen, const QString& suffix, bool german)
{
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    const QString path = chosen + QLatin1Char('.') + suffix;
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return path;
    const QString question = german ? QStringLiteral("Die Datei existiert bereits. Soll sie überschrieben werden?")
                                    : QStringLiteral("The file already exists. Do you want to overwrite it?");
    const bool replace = platform::prompter().askYesNo(
        parent, german ? QStringLiteral("Warnung") : QStringLiteral("Warning"),
        QDir::toNativeSeparators(path) + QLatin1Char('\n') + question, german ? QStringLiteral("Ja") : QStringLiteral("Yes"),
        german ? QStringLiteral("Nein") : QStringLiteral("No"), platform::MessageIcon::Warning);
    return replace ? path : QString();
}
