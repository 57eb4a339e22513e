#pragma once

#include <QChar>
#include <QString>

namespace platform {

// Number and date formats. Each deliverable has its own process-wide copy (formatSettings()),
// never the Qt default locale.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QChar();  // none
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    QChar listSeparator = QLatin1Char(';');
    QString shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString longDateFormat = QStringLiteral("dd.mm.yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn:ss");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
};

// This deliverable's formats.
FormatSettings& formatSettings();

// The class library's "general" float text: up to 15 significant digits, no trailing zeros, fixed
// notation for decimal exponents -4..14, otherwise "1E-5" / "1,5E20" form; "NAN", "INF", "-INF".
QString floatToStr(double value, const FormatSettings& fs = formatSettings());

// Fixed notation with the given number of decimals ("0,50").
QString floatToStrFixed(double value, int decimals, const FormatSettings& fs = formatSettings());

// Strict parse: optional sign, digits with one decimal separator, optional exponent; blanks around
// are allowed; group separators are not ("20.500" is no number when '.' is not the decimal
// separator). Returns false and leaves value untouched on anything else.
bool tryStrToFloat(const QString& text, double& value, const FormatSettings& fs = formatSettings());

// Strict integer parse (decimal; "$"/"0x" hexadecimal); false on anything else or overflow.
bool tryStrToInt(const QString& text, int& value);

} // namespace platform
