#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// The "ANSI code page": Windows-1252. The five bytes it leaves undefined map to the C1 controls of the
// same value, so every byte survives a round trip.
QString fromCp1252(QByteArrayView bytes);
// Characters outside the code page become '?'.
QByteArray toCp1252(const QString& text);
// True when every character of text has a byte in the code page.
bool fitsCp1252(const QString& text);

} // namespace platform
