/*
 * Completes a file name from a save dialog and asks first when the completed name is already
 * taken; it writes and deletes nothing itself.
 */
#include "SaveFileName.h"

#include "Classlanguage.h"
#include "Prompts.h"

#include <QDir>
#include <QFileInfo>

QString saveFileNameWithSuffix(QWidget* parent, const QString& chosen, const QString& suffix,
                               const ScopeLanguage& texts)
{
    // With the suffix txt, "trace" becomes "trace.txt" while "trace.csv" stays as typed; an empty
    // name comes back empty.
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    const QString path = chosen + QLatin1Char('.') + suffix;
    // exists() follows a link and is false when its target is gone, so a dangling link needs its
    // own test.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return path;
    // The chart's text table has the caption; the question is the program's own (no row there).
    const bool german = texts.language() == 0;
    const QString question = german ? QStringLiteral("Die Datei existiert bereits. Soll sie überschrieben werden?")
                                    : QStringLiteral("The file already exists. Do you want to overwrite it?");
    const bool replace = platform::prompter().askYesNo(
        parent, texts.getText(48),
        QDir::toNativeSeparators(path) + QLatin1Char('\n') + question, german ? QStringLiteral("Ja") : QStringLiteral("Yes"),
        german ? QStringLiteral("Nein") : QStringLiteral("No"), platform::MessageIcon::Warning);
    return replace ? path : QString();
}
