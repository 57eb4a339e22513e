/*
 * Writes programs as XML, reads them back and saves a stored program under a chosen path. The
 * writer and the Reader share word lists whose positions are the numbers kept in
 * SegmentParameters, so both directions have to change together. Loading runs from the file bytes
 * through a parsed element tree to the header and then the segments, and the first content fault
 * ends it with an emptied program. Saving collects the program from the store, writes the file,
 * marks the slot as saved and then writes a separate parameter file.
 */
#include "ProgramXml.h"

#include "AppParameterFile.h"
#include "Classprogrammer.h"
#include "ProgramValues.h"
#include "SafeFile.h"
#include "XmlLite.h"

#include <QFile>
#include <QFileInfo>

namespace programs {

namespace {

const QString xsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// An index outside the list yields the fallback instead of reading past the end. The Reader
// refuses an empty word, so a value written with the empty fallback cannot come back as a
// different one.
QString keyword(const QStringList& words, int index, const QString& otherwise)
{
    return index >= 0 && index < words.size() ? words[index] : otherwise;
}

// The position of a word is the stored number: type 2 is "user_controlled", contact 1 is "on",
// pump mode 3 is "flow". Reordering these lists would change the meaning of numbers set elsewhere,
// such as the type 0 or 1 from the ".tp" reader. A longer list also needs a wider range in
// isValidSegment.
const QStringList typeWords{QStringLiteral("time"), QStringLiteral("temperature"), QStringLiteral("user_controlled")};
const QStringList contactWords{QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("unchanged")};
const QStringList changeWords{QStringLiteral("linear"), QStringLiteral("exp")};
// Position 0 has a special role: the writer falls back to it, and the Reader asks for no setpoint
// when it is chosen.
const QStringList pumpWords{QStringLiteral("unchanged"), QStringLiteral("revs"), QStringLiteral("pressure"),
                            QStringLiteral("flow"), QStringLiteral("flow_pressure")};

} // namespace

QByteArray writeProgramXml(const ProgramFileData& data)
{
    const QString& version = data.version;
    xmllite::Writer w;
    // The version appears twice, as the attribute that the reader checks and inside the schema
    // name: "2.1" gives "TemperatureProgram_v2.1.xsd".
    w.open(QStringLiteral("Program"), {{QStringLiteral("xmlns:xsi"), xsiNamespace},
                                       {QStringLiteral("version"), version},
                                       {QStringLiteral("xsi:noNamespaceSchemaLocation"),
                                        QStringLiteral("TemperatureProgram_v") + version + QStringLiteral(".xsd")}});
    w.comment(QStringLiteral("the generic program section begins here"));
    w.open(QStringLiteral("Header"));
    w.comment(QStringLiteral("sn means signedness: s=signed, u=unsigned and size is the size in bytes"));
    w.comment(QStringLiteral("ProgramStatus: n_times_continue, n_times_stop or infinite"));
    QString status;
    int cycles = data.cycles;
    // Endless running is carried by the status word alone. The count element then holds 1, which
    // the reader skips for "infinite", so 0 comes back as 0.
    if (cycles == 0) {
        status = QStringLiteral("infinite");
        cycles = 1;
    } else {
        // The reader leaves endActionContinue unset for an endless program, so it may hold no
        // value; that counts as stop.
        status = data.endActionContinue.value_or(false) ? QStringLiteral("n_times_continue") : QStringLiteral("n_times_stop");
    }
    w.typedElement(QStringLiteral("ProgramStatus"), status);
    w.typedElement(QStringLiteral("ProgramName"), data.name, QStringLiteral("u"), QStringLiteral("22"));
    w.comment(QStringLiteral("number of program cycles. For this n_times_continue or n_times_stop must be set. "
                             "When 1, the program is executed once"));
    w.typedElement(QStringLiteral("ProgramCycles"), QString::number(cycles), QStringLiteral("u"), QStringLiteral("2"));
    w.close();
    w.comment(QStringLiteral("section with segment data"));
    w.open(QStringLiteral("Segments"));
    // Version 2.0 segments have no pump block. readProgramXml makes the same test, and the two
    // have to agree.
    const bool withPump = version != QLatin1String("2.0");
    for (const ProgramSegmentData& s : data.segments) {
        const SegmentParameters& p = s.parameters;
        w.open(QStringLiteral("Segment"));
        w.typedElement(QStringLiteral("Caption"), s.name, QStringLiteral("u"), QStringLiteral("256"));
        // Stored in thousandths, so 20.5 °C is written as "20500"; the ".tp" reader takes plain
        // degrees instead.
        w.typedElement(QStringLiteral("EndTemperature"), endTemperatureText(p.endTemperature), QStringLiteral("s"),
                       QStringLiteral("4"));
        w.typedElement(QStringLiteral("Time"), QString::number(p.duration), QStringLiteral("u"), QStringLiteral("4"));
        // The element is declared unsigned, so the in-memory -1 for off is split over two
        // elements: -1 becomes 0 with "off", while a real 0 becomes 0 with "on". The state word
        // keeps the two apart on reading.
        w.typedElement(QStringLiteral("AnalogueOut"), QString::number(p.analogueOut == -1 ? 0 : p.analogueOut),
                       QStringLiteral("u"), QStringLiteral("2"));
        w.comment(QStringLiteral("AnalogueState: off or on"));
        w.typedElement(QStringLiteral("AnalogueState"), p.analogueOut == -1 ? QStringLiteral("off") : QStringLiteral("on"));
        w.comment(QStringLiteral("temperature control mode: internal or process"));
        w.typedElement(QStringLiteral("TemperatureControlMode"),
                       p.processControl ? QStringLiteral("process") : QStringLiteral("internal"));
        w.comment(QStringLiteral("segment type: time, temperature or user_controlled"));
        w.typedElement(QStringLiteral("Type"), keyword(typeWords, p.type, QString()));
        w.comment(QStringLiteral("POKOState: on, off or unchanged"));
        w.typedElement(QStringLiteral("POKOState"), keyword(contactWords, p.contact, QString()));
        w.comment(QStringLiteral("setpoint change: linear or exp"));
        w.typedElement(QStringLiteral("SetpointChange"), keyword(changeWords, p.setpointChange, QString()));
        w.typedElement(QStringLiteral("TimeConstant"), QString::number(p.timeConstant), QStringLiteral("s"),
                       QStringLiteral("4"));
        if (withPump) {
            w.comment(QStringLiteral("PumpControl: PumpControlMode and PumpControlSetpoint"));
            w.open(QStringLiteral("PumpControl"));
            w.comment(QStringLiteral("PumpControlMode: revs, pressure, flow, flow_pressure or unchanged"));
            w.typedElement(QStringLiteral("PumpControlMode"), keyword(pumpWords, p.pumpMode, pumpWords[0]));
            // An absent setpoint is written as 0. With the mode "unchanged" the reader ignores
            // this number and leaves the setpoint unset again.
            w.typedElement(QStringLiteral("PumpControlSetpoint"), QString::number(p.pumpSetpoint.value_or(0)),
                           QStringLiteral("u"), QStringLiteral("2"));
            w.close();
        }
        w.close();
    }
    // These two calls end Segments and then Program.
    w.close();
    w.close();
    return w.finish();
}

namespace {

// Reading stops at the first fault; fault() says where.
struct Reader {
    // Stays empty until the first fault. It is not cleared afterwards, so each file needs its own
    // Reader.
    QString problem;

    // The constant false lets a caller report and leave in one statement. A later call does not
    // replace the first message, so the original cause survives.
    bool fault(const QString& why)
    {
        if (problem.isEmpty())
            problem = why;
        return false;
    }

    bool text(const xmllite::Element& parent, const QString& name, QString& out)
    {
        const xmllite::Element* e = parent.child(name);
        if (!e)
            return fault(QStringLiteral("missing element ") + name);
        // An element that is present but empty passes, so a caption or program name may be blank.
        // Words and numbers are refused later by their own checks.
        if (e->mixed || !e->children.empty())
            return fault(QStringLiteral("element ") + name + QStringLiteral(" holds more than a text"));
        out = e->text;
        return true;
    }

    // The match is exact, including case: "On" is unknown where "on" is expected. The result is
    // the position in words, so the order the caller passes decides what out means.
    bool word(const xmllite::Element& parent, const QString& name, const QStringList& words, int& out)
    {
        QString t;
        if (!text(parent, name, t))
            return false;
        const qsizetype i = words.indexOf(t);
        if (i < 0)
            return fault(QStringLiteral("unknown ") + name + QStringLiteral(" \"") + t + QLatin1Char('"'));
        out = int(i);
        return true;
    }

    // Both limits are included. The message quotes at most 40 characters, which keeps an overlong
    // text out of the error detail.
    bool integer(const xmllite::Element& parent, const QString& name, qint32 low, qint32 high, qint32& out)
    {
        QString t;
        if (!text(parent, name, t))
            return false;
        qint32 v = 0;
        if (!parseInteger(t, v) || v < low || v > high)
            return fault(QStringLiteral("bad ") + name + QStringLiteral(" \"") + t.left(40) + QLatin1Char('"'));
        out = v;
        return true;
    }

    // Parameters are gathered in a local and copied out only when the whole segment is valid. The
    // caption goes into out at once, so after false the caller has to drop out, as readProgramXml
    // does.
    bool segment(const xmllite::Element& e, bool withPump, ProgramSegmentData& out)
    {
        SegmentParameters p;
        QString temperature;
        int state = 0;
        int mode = 0;
        if (!text(e, QStringLiteral("Caption"), out.name)
            || !integer(e, QStringLiteral("Time"), 0, maxSegmentDuration, p.duration)
            || !text(e, QStringLiteral("EndTemperature"), temperature))
            return false;
        if (!parseEndTemperature(temperature, p.endTemperature))
            return fault(QStringLiteral("bad EndTemperature \"") + temperature.left(40) + QLatin1Char('"'));
        // The positions here are off 0, unchanged 1 and on 2. Both off and unchanged end as -1
        // below, so AnalogueOut has to be present and valid only for "on".
        if (!word(e, QStringLiteral("AnalogueState"),
                  {QStringLiteral("off"), QStringLiteral("unchanged"), QStringLiteral("on")}, state))
            return false;
        p.analogueOut = -1;
        if (state == 2 && !integer(e, QStringLiteral("AnalogueOut"), 0, maxAnalogueOut, p.analogueOut))
            return false;
        if (!word(e, QStringLiteral("POKOState"), contactWords, p.contact)
            || !word(e, QStringLiteral("TemperatureControlMode"), {QStringLiteral("internal"), QStringLiteral("process")}, mode)
            || !word(e, QStringLiteral("Type"), typeWords, p.type)
            || !word(e, QStringLiteral("SetpointChange"), changeWords, p.setpointChange)
            || !integer(e, QStringLiteral("TimeConstant"), 0, maxTimeConstant, p.timeConstant))
            return false;
        p.processControl = mode == 1;
        p.pumpMode = 0;
        p.pumpSetpoint.reset();
        // Stored files may lack the pump block or its mode: the pump is then left unchanged.
        const xmllite::Element* pump = withPump ? e.child(QStringLiteral("PumpControl")) : nullptr;
        if (pump && pump->child(QStringLiteral("PumpControlMode"))) {
            if (!word(*pump, QStringLiteral("PumpControlMode"), pumpWords, p.pumpMode))
                return false;
            // Each mode other than 0 must come with a setpoint from 0 to 65535. For mode 0 the
            // optional stays empty, whatever number the file holds.
            if (p.pumpMode != 0) {
                qint32 v = 0;
                if (!integer(*pump, QStringLiteral("PumpControlSetpoint"), 0, maxPumpSetpoint, v))
                    return false;
                p.pumpSetpoint = v;
            }
        }
        out.parameters = p;
        return true;
    }
};

} // namespace

ProgramLoadResult readProgramXml(const QByteArray& bytes)
{
    ProgramLoadResult result;
    QString error;
    const std::unique_ptr<xmllite::Element> root = xmllite::parse(bytes, &error);
    // Id 152 stands for bytes that do not parse as XML, 153 for a parsed document whose content is
    // no valid program. The program is reset in both cases, which matters once segments have been
    // added.
    auto faulty = [&result](int id, const QString& why) {
        result.textId = id;
        result.detail = why;
        result.program = ProgramFileData();
        return result;
    };
    if (!root)
        return faulty(152, error);
    const QString* version = root->attribute(QStringLiteral("version"));
    if (!version)
        return faulty(153, QStringLiteral("no version"));
    // The comparison is by text, so "2.10" is unknown too. Everything after this line can rely on
    // one of two versions.
    if (*version != QLatin1String("2.0") && *version != QLatin1String("2.1"))
        return faulty(153, QStringLiteral("unknown version \"") + version->left(40) + QLatin1Char('"'));
    if (root->mixed)
        return faulty(153, QStringLiteral("text beside the program sections"));
    // Header and segment list are taken by position, first and second child, so the writer has to
    // keep that order.
    if (root->children.size() < 2)
        return faulty(153, QStringLiteral("header or segment list missing"));

    ProgramFileData& data = result.program;
    data.version = *version;
    Reader r;
    const xmllite::Element& header = root->children[0];
    int status = 0;
    // The positions are stop 0, continue 1 and infinite 2. Evaluation ends at the first call that
    // fails, so r.problem describes that one.
    if (!r.word(header, QStringLiteral("ProgramStatus"),
                {QStringLiteral("n_times_stop"), QStringLiteral("n_times_continue"), QStringLiteral("infinite")}, status)
        || !r.text(header, QStringLiteral("ProgramName"), data.name))
        return faulty(153, r.problem);
    // ProgramCycles is not looked at here and may even be absent from an endless program.
    if (status == 2) {
        data.cycles = 0;
        data.endActionContinue.reset();
    } else {
        QString cyclesText;
        if (!r.text(header, QStringLiteral("ProgramCycles"), cyclesText))
            return faulty(153, r.problem);
        const std::optional<int> cycles = parseCycles(cyclesText);
        if (!cycles)
            return faulty(153, QStringLiteral("bad ProgramCycles \"") + cyclesText.left(40) + QLatin1Char('"'));
        data.cycles = *cycles;
        data.endActionContinue = status == 1;
    }
    const xmllite::Element& segments = root->children[1];
    if (segments.mixed)
        return faulty(153, QStringLiteral("text in the segment list"));
    const bool withPump = data.version != QLatin1String("2.0");
    for (const xmllite::Element& e : segments.children) {
        ProgramSegmentData s;
        // The segment is not stored yet, hence the + 1: a fault in the third one is reported as
        // "segment 3: " followed by the Reader's message.
        if (!r.segment(e, withPump, s))
            return faulty(153, QStringLiteral("segment %1: ").arg(data.segments.size() + 1) + r.problem);
        data.segments.push_back(std::move(s));
    }
    return result;
}

ProgramLoadResult loadProgramXmlFile(const QString& path)
{
    ProgramLoadResult failure;
    QByteArray bytes;
    // The failure object is handed over by reference and returned just as the call left it.
    if (!programs::readProgramBytes(path, xmllite::maxFileSize, bytes, failure))
        return failure;
    if (bytes.size() > xmllite::maxFileSize) {
        failure.textId = 153;
        failure.detail = QStringLiteral("file too large");
        return failure;
    }
    return readProgramXml(bytes);
}

// The extension is added, not swapped: "heat.tp" becomes "heat.tp.xml", while "HEAT.XML" stays as
// it is. A second pass changes nothing, so needsOverwriteQuestion and saveProgramXML reach the
// same file from the same path.
QString programXmlPath(const QString& chosenPath)
{
    if (fileNameOf(chosenPath).endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return chosenPath;
    return chosenPath + QStringLiteral(".xml");
}

// True when the file about to be written exists and is not the one dialogPath names. With "heat"
// for both paths and only "heat.xml" on disk the answer is true; with "heat.xml" for both it is
// false.
bool needsOverwriteQuestion(const QString& dialogPath, const QString& savePath)
{
    const QFileInfo written(programXmlPath(savePath));
    if (!written.exists())
        return false;
    // Same file when both name it, whatever case or folder spelling the file system folds.
    const QFileInfo asked(dialogPath);
    // canonicalFilePath is empty for a file that does not exist, so the comparison needs both to
    // exist. If only the target does, it cannot be the one named in the dialog.
    if (asked.exists())
        return asked.canonicalFilePath() != written.canonicalFilePath();
    return true;
}

bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* errorText)
{
    return platform::writeFileSafely(path, bytes, errorText);
}

ProgramSaveResult saveProgramXML(Programmer& store, TreeNodeRef firstSegment, const QString& path,
                                 const QString& programName, int slot, const ProgramSettings& settings,
                                 const QString& tempFolder)
{
    ProgramSaveResult result;
    const ProgramFileData data = programFromStore(store, firstSegment, programName, slot, settings);
    // Tested before a file is touched, so an empty program neither replaces an existing file nor
    // changes the saved state of the slot.
    if (data.segments.empty()) {
        result.textId = 272;
        return result;
    }
    result.path = programXmlPath(path);
    // On failure the errorText tells why, and the slot is not marked as saved.
    if (!writeFileSafely(result.path, writeProgramXml(data), &result.errorText))
        return result;
    result.programWritten = true;
    store.markProgramSaved(slot);
    // The two flags have no element in the program XML, so they go into a parameter file in
    // tempFolder. If that write fails, programWritten is still true; a caller has to look at both
    // results.
    AppParameters app;
    app.pokoEnabled = settings.contactUsed;
    app.aifEnabled = settings.analogueOutUsed;
    result.appFileWritten = writeAppParameterFile(tempFolder, data.version, app, &result.errorText);
    return result;
}

} // namespace programs
