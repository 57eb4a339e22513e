#include "AnswerText.h"

#include "Classcommandinterpreter.h"

#include <Cp1252.h>

#include <QStringDecoder>

#include <optional>

namespace answertext {

namespace {

std::optional<QString> validUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

bool frameIntact(const QString& delivered)
{
    // The characters as delivered: ASCII answers, and a TCP/IP device that sums what it means.
    if (CommandInterpreter::checkFrame(delivered))
        return true;
    // The bytes a serial link received, one per character; on TCP/IP the bytes that were no UTF-8.
    if (platform::fitsCp1252(delivered)) {
        const QByteArray bytes = platform::toCp1252(delivered);
        if (CommandInterpreter::checkFrameBytes(bytes))
            return true;
        // A serial device that sums the characters its UTF-8 bytes encode.
        if (const std::optional<QString> meant = validUtf8(bytes); meant && CommandInterpreter::checkFrame(*meant))
            return true;
    }
    // The bytes a TCP/IP link received and decoded as UTF-8.
    return CommandInterpreter::checkFrameBytes(delivered.toUtf8());
}

QString decodedSerialText(const QString& delivered)
{
    return validUtf8(platform::toCp1252(delivered)).value_or(delivered);
}

} // namespace answertext
