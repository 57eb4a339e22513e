#pragma once

// The device protocol: request frames "[M" ... and the decoders of "[S" answer frames.
// Qt Core only, so the program, the tests and the simulated device share it.

#include "DeviceLimits.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Result of CommandInterpreter::parseAnswer.
struct DataAnswer {
    static constexpr int parsed = 0;             // also a refused frame: then without values
    static constexpr int listMismatch = 1;       // 'T'/'Y' answer that does not fit the kept list
    static constexpr int errorAnswer = 2;        // 'T'/'Y' error answer "EY"
    static constexpr int configurationError = 3; // 'X' answer with a field that is no hex number

    int status = parsed;
    std::vector<std::optional<double>> values;
    QString code;     // the letter; "S1".."S3" for 'S' answers; empty when no frame matched
    int address = 0;  // 0 when no frame matched
};

// One device variable as a 'Z' listing answer describes it.
struct VariableDescription {
    int variable = 0;
    int exponent = 0;
    QString unit;
    QString name;
    int format = 1;  // 0 'T', 1 'S', 2 'U', 3 'N'
    int width = 4;   // hex digits of the raw value in list answers
    std::optional<QString> colour;       // six hex digits
    std::optional<QString> description;  // English " / " German
};

struct ZAnswer {
    std::optional<VariableDescription> variableDescription;
    int variable = 0;  // count, or the list position the answer echoes
    QString listing;   // "S" or "U"
    QString code;
    int address = 0;
};

struct VAnswer {
    std::optional<QString> deviceName;
    QString code;
    int address = 0;
};

struct GAnswer {
    // Only the fields that could be read, in field order; the channel takes them as
    // setpoint, internal temperature, process temperature.
    std::vector<std::optional<double>> values;
    QString secondCode = QStringLiteral("0");
    QString controlState;
    QString code;
    int address = 0;
};

// Fixed-width hex field at the 1-based position, with the device's sign rule (above 50424 the
// value counts as value - 65536). Absent when the field leaves the text or is no hex number.
std::optional<double> parseHexField(const QString& text, int position, int width);

// Strict hexadecimal reading as the device protocol uses it: 1 to 8 hex digits of either case
// (longer only with leading zeros), nothing else - no sign, no blanks, no prefix. The 32-bit
// pattern is returned; callers that need a signed value convert it themselves.
std::optional<quint32> readHex(QStringView digits);

class CommandInterpreter {
public:
    using FormatMap = std::map<int, std::pair<int, int>>;  // variable -> (format code, width)
    using ExponentMap = std::map<int, int>;                 // variable -> decimal exponent

    CommandInterpreter() = default;
    CommandInterpreter(const CommandInterpreter&) = delete;
    CommandInterpreter& operator=(const CommandInterpreter&) = delete;

    // Request builders: the whole frame with checksum and CR, or "" when the arguments cannot
    // be framed (address outside 0..99, a field that does not fit its digits, ...).
    static QString buildCommandV(int address);
    static QString buildCommandF(int address);
    static QString buildCommandL(int address);
    static QString buildCommandP(int address);
    static QString buildCommandY(int address);
    static QString buildCommandS(int address, int block);
    static QString buildCommandC(int address, std::optional<int> value = std::nullopt,
                                 std::optional<int> switchState = std::nullopt);
    static QString buildCommandG(int address, std::optional<QString> mode = std::nullopt,
                                 std::optional<double> setpoint = std::nullopt);
    static QString buildCommandZ(int address, bool service, std::optional<int> variable = std::nullopt);
    static QString buildCommandQ(int address, int variable, const std::vector<int>& values);

    // List requests keep their list and the answer width it leads us to expect.
    QString buildCommandT(int address, std::vector<int> variables);
    QString buildCommandX(int address, std::vector<int> variables);
    QString buildListCommand(int address, QChar letter, std::vector<int> variables);

    void setExponents(const ExponentMap& exponents);
    void setFormats(const FormatMap& formats);

    std::vector<int> readVariables() const;
    std::vector<int> recordedVariables() const;
    int readWidth() const;
    int recordedWidth() const;

    static QString formatAddress(int address);
    static QString calcChecksum(const QString& text);

    // True for a request or answer frame whose checksum is right (one trailing CR allowed). The text's
    // characters are summed; checkFrameBytes sums the bytes of a frame as they came over the link.
    static bool checkFrame(const QString& text);
    static bool checkFrameBytes(QByteArrayView bytes);

    // Decoders. None of them throws or verifies the checksum; callers check frames first.
    void parseAnswer(const QString& text, DataAnswer& result) const;
    static VAnswer parseAnswerV(const QString& text);
    static GAnswer parseAnswerG(const QString& text);
    static void parseAnswerZ(const QString& text, ZAnswer& result);

    // Longest text the decoders look at (see DeviceLimits.h); anything longer is garbage and
    // decodes as no frame.
    static constexpr int maxAnswerLength = ::maxAnswerLength;

private:
    static int fieldWidth(const FormatMap& formats, int variable);
    void decodeListAnswer(const QString& data, const std::vector<int>& variables, int width,
                          DataAnswer& result) const;

    mutable std::mutex mutex;  // guards everything below
    ExponentMap exponents;
    FormatMap formats;
    std::vector<int> readVars;
    std::vector<int> recordedVars;
    int readW = 0;
    int recordedW = 0;
};
