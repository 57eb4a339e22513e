// Device answers as they might arrive: every decoder of the protocol on arbitrary text.

#include "Classcommandinterpreter.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Runs one text through the decoders and checks the bounds of what they return. The calls to
// checkFrame and parseHexField have their results dropped: there it only matters that they return.
void decodeAll(CommandInterpreter& interpreter, const QString& text, int position, int width)
{
    DataAnswer answer;
    interpreter.parseAnswer(text, answer);
    check(answer.status >= 0 && answer.status <= 3);
    // An answer without a code must be wholly blank, so no address, value or status is left over
    // from a text that was not understood.
    if (answer.code.isEmpty())
        check(answer.address == 0 && answer.values.empty() && answer.status == 0);
    check(answer.values.size() <= std::size_t(text.size()));

    CommandInterpreter::checkFrame(text);
    const VAnswer v = CommandInterpreter::parseAnswerV(text);
    check(v.deviceName.has_value() == !v.code.isEmpty());
    const GAnswer g = CommandInterpreter::parseAnswerG(text);
    check(g.values.size() <= 3);
    ZAnswer z;
    CommandInterpreter::parseAnswerZ(text, z);
    check(z.variable >= 0 && z.variable <= 0xFFFF);
    if (z.variableDescription)
        check(z.variableDescription->width >= 0 && z.variableDescription->width <= 18);
    parseHexField(text, position, width);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Three bytes set up the interpreter and the rest is the text, so a size of exactly 3 decodes
    // an empty text.
    if (size < 3 || size > 4096)
        return 0;
    // The first bytes choose the interpreter's state: formats, widths, exponents and the field probe.
    CommandInterpreter interpreter;
    CommandInterpreter::FormatMap formats;
    CommandInterpreter::ExponentMap exponents;
    for (int variable = 1; variable <= 3; ++variable) {
        const uint8_t b = data[variable - 1];
        // One byte fills three settings: 0xD6 gives the format pair 2 and 5, and its top two bits,
        // 3, give the exponent 1. Exponents run from -2 to 1.
        formats[variable] = {b & 3, (b >> 2) & 15};
        exponents[variable] = int(b >> 6) - 2;
    }
    interpreter.setFormats(formats);
    interpreter.setExponents(exponents);
    interpreter.buildCommandT(1, {1, 2, 945});
    interpreter.buildCommandX(1, {3, 1});
    // Runs from -1 to 14, and the width from 0 to 5, so the probe also asks for a field before the
    // text's start, past its end or with no width.
    const int position = int(data[0] % 16) - 1;
    const int width = int(data[1] % 6);

    const char* bytes = reinterpret_cast<const char*>(data + 3);
    const qsizetype length = qsizetype(size - 3);
    // Latin-1 turns each byte into one character; the UTF-8 pass over the same bytes can give
    // characters above 0xFF and replacement characters.
    decodeAll(interpreter, QString::fromLatin1(bytes, length), position, width);
    decodeAll(interpreter, QString::fromUtf8(bytes, length), position, width);
    return 0;
}
