#pragma once

#include <QString>

// An answer as a link delivers it: the serial links give one character per byte received (the code
// page's), the TCP/IP link gives the bytes decoded as UTF-8, or in the code page where they are no
// UTF-8. Devices send UTF-8 (a unit "°C", a name "Kühler X") and sum either the bytes they send or the
// characters they mean. Every link's answers are judged and read alike here. Pure functions; any thread.
namespace answertext {

// True when the answer's checksum is right over the bytes as received, whichever way the link
// delivered them, or over the characters those bytes encode.
bool frameIntact(const QString& delivered);

// What the device meant by the bytes of a serial link: decoded as UTF-8 when they are valid UTF-8,
// else as they came (the code page's characters).
QString decodedSerialText(const QString& delivered);

} // namespace answertext
