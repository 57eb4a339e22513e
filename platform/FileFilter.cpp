/*
 * Walks the "|"-separated parts in twos and joins the results with ";;", which Qt expects between
 * filters.
 */
#include "FileFilter.h"

#include <QStringList>

namespace platform {

QString qtFileFilter(const QString& pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // The bound needs a complete pair, so a trailing description without a pattern is left out,
    // and empty text gives an empty filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.contains(QLatin1Char('(') + pattern + QLatin1Char(')')))
            filters << description;
        else
            filters << description + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace platform
