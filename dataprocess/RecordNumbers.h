#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace dataprocess {

// A decimal number of a record file cell: optional sign, digits with at most one ',' and an optional
// exponent ("205e-1", "1,2e-5"), blanks around allowed; "NAN" as the writer gives a gap. A number
// beyond any double ("1e400", "INF", "-INF") does not read. The result is the number x 10^scale,
// rounded once from the exact decimal.
bool parseNumber(QByteArrayView cell, int scale, double& value);

// A decimal integer cell (optional sign, digits, blanks around).
bool parseInteger(QByteArrayView cell, qint64& value);

// Empty or blanks only.
bool isBlank(QByteArrayView cell);

// The chart mark type of a protocol entry: 1 for an error, 2 for any other event.
inline unsigned markType(const QString& text)
{
    return text.startsWith(QLatin1String("Error")) ? 1u : 2u;
}

} // namespace dataprocess
