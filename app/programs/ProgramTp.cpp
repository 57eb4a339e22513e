/*
 * Turns the bytes of a semicolon-separated program text into a ProgramLoadResult.
 * loadProgramTpFile fetches the bytes and hands them to readProgramTp, which decodes them, checks
 * two section markers and the program line, then reads one segment per line until a "?" line or
 * the segment limit. Content faults go through one helper that empties the program, so a faulty
 * text never leaves a partial list of segments behind.
 */
#include "ProgramTp.h"

#include "Cp1252.h"
#include "ProgramValues.h"
#include "XmlLite.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace programs {

QString decodeTpText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return d.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // The error flag means something only after the conversion above has run. Plain ASCII passes
    // here; a byte E4 followed by an ASCII letter is invalid UTF-8 and sends the whole text to
    // Windows-1252.
    if (!utf8.hasError())
        return text;
    return platform::fromCp1252(bytes);
}

ProgramLoadResult readProgramTp(const QByteArray& bytes, const QString& path)
{
    ProgramLoadResult result;
    // Works on the shared result, so segments already stored in it are thrown away before the copy
    // is returned.
    auto faulty = [&result](int id, const QString& why) {
        result.textId = id;
        result.detail = why;
        result.program = ProgramFileData();
        return result;
    };
    if (bytes.size() > xmllite::maxFileSize)
        return faulty(153, QStringLiteral("file too large"));
    const QString text = decodeTpText(bytes);
    if (text.isEmpty())
        return faulty(152, QStringLiteral("empty file"));

    QStringList lines;
    // Splitting at either character turns a CR LF pair into an empty piece, which is skipped along
    // with blank lines. The indexes below therefore count non-empty lines: 1 holds [INIT], 2 the
    // program line, 3 [DATA].
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts))
        lines << piece;
    if (lines.size() < 4)
        return faulty(153, QStringLiteral("too few lines"));
    if (!lines[1].split(QLatin1Char(';'))[0].contains(QLatin1String("[INIT]")))
        return faulty(153, QStringLiteral("no [INIT] section"));
    if (!lines[3].split(QLatin1Char(';'))[0].contains(QLatin1String("[DATA]")))
        return faulty(153, QStringLiteral("no [DATA] section"));

    ProgramFileData& data = result.program;
    const QStringList program = lines[2].split(QLatin1Char(';'));
    if (program.size() < 5)
        return faulty(153, QStringLiteral("program line too short"));
    auto flag = [](const QString& field, bool& out) {
        qint32 v = 0;
        if (!parseInteger(field, v) || v < 0 || v > 1)
            return false;
        out = v == 1;
        return true;
    };
    bool endContinue = false, analogueUsed = false, contactUsed = false;
    if (!flag(program[1], endContinue) || !flag(program[3], analogueUsed) || !flag(program[4], contactUsed))
        return faulty(153, QStringLiteral("bad program line"));
    // Exactly "1" gives 0, the endless count; anything else gives a single run.
    data.cycles = program[0] == QLatin1String("1") ? 0 : 1;
    data.endActionContinue = endContinue;
    data.analogueOutUsed = analogueUsed;
    data.contactUsed = contactUsed;
    data.version = QStringLiteral("2.1");
    data.name = programNameOfTpFile(path);

    qsizetype i = 4;
    for (;; ++i) {
        // Tested before the end-of-text check, so 200 segments need no "?" line: the last one sits
        // at i = 203, and the loop ends at 204 without looking at that line.
        if (int(data.segments.size()) >= segmentLimit)
            break;  // lines beyond the limit are not read
        if (i >= lines.size())
            return faulty(153, QStringLiteral("no end line \"?\""));
        const QStringList f = lines[i].split(QLatin1Char(';'));
        if (f[0] == QLatin1String("?"))
            break;
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        // Covers every index used below, 1 to 8.
        if (f.size() < 10)
            return faulty(153, where + QStringLiteral("too few fields"));
        SegmentParameters p;
        qint32 processControl = 0, type = 0;
        if (!parseInteger(f[2], p.duration) || p.duration < 0 || p.duration > maxSegmentDuration)
            return faulty(153, where + QStringLiteral("bad time"));
        if (!parseDecimal(f[3], p.endTemperature) || !isValidEndTemperature(p.endTemperature))
            return faulty(153, where + QStringLiteral("bad end temperature"));
        if (!parseInteger(f[4], p.analogueOut) || p.analogueOut < -1 || p.analogueOut > maxAnalogueOut)
            return faulty(153, where + QStringLiteral("bad analogue output"));
        if (!parseInteger(f[5], p.contact) || p.contact < 0 || p.contact > 2)
            return faulty(153, where + QStringLiteral("bad contact"));
        if (!parseInteger(f[7], processControl) || !parseInteger(f[8], type))
            return faulty(153, where + QStringLiteral("bad control or type"));
        // Any non-zero number counts as set, so type becomes 0 or 1 here and never 2.
        p.processControl = processControl != 0;
        p.type = type != 0 ? 1 : 0;
        // Fixed rather than read: linear change, time constant 1, pump unchanged without a
        // setpoint.
        p.setpointChange = 0;
        p.timeConstant = 1;
        p.pumpMode = 0;
        p.pumpSetpoint.reset();
        data.segments.push_back({f[1], p});
    }
    return result;
}

ProgramLoadResult loadProgramTpFile(const QString& path)
{
    ProgramLoadResult failure;
    QByteArray bytes;
    if (!programs::readProgramBytes(path, xmllite::maxFileSize, bytes, failure))
        return failure;
    return readProgramTp(bytes, path);
}

} // namespace programs
