#include "RecordSave.h"

#include "Classlanguage.h"
#include "RecordContent.h"
#include "RecordFileNames.h"
#include "SafeFile.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <future>
#include <optional>
#include <system_error>

namespace recordsave {

namespace {

std::shared_ptr<QBuffer> newStream()
{
    auto stream = std::make_shared<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    return stream;
}

// Through a temporary file and a rename, checked and synced first (on this worker): a failed write
// leaves the previous file as it was. Empty when written, else the system's words for the failure.
std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (platform::writeFileSafely(path, bytes, &error))
        return std::nullopt;
    return error;
}

// The texts a save's message may need.
constexpr int saveTextIds[] = {
    150, 151, CLanguage::textFolderReason, CLanguage::textSaveNoSeries, CLanguage::textSaveNoRows,
    CLanguage::textSaveNoDevice, CLanguage::textSaveNoSerialNumber, CLanguage::textSaveSeriesWithoutId,
    CLanguage::textSaveUnitsMissing, CLanguage::textSaveExponentsMissing, CLanguage::textSaveStartOutsideCalendar,
    CLanguage::textSaveWriterCode, CLanguage::textSaveNotWritten, CLanguage::textSaveNoLibrary,
    CLanguage::textSaveNoFileName, CLanguage::textSaveUnexpected, CLanguage::textSaveNoFreeNumber,
    CLanguage::textRecordLineTooLong, CLanguage::textSaveCharactersRefused, CLanguage::textSaveNameRefused,
};

// The file's memo entries as the record file carries them: line ends CR LF.
QString withCrLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// The coded copy of the full text, coded and written on a thread of its own while the save writes the
// reduced text. Only that thread touches the full text and the coding library meanwhile. Its result
// is empty when the coded copy was written, else why not.
std::future<QString> startCodedCopy(const EncryptFn& encrypt, const std::shared_ptr<QBuffer>& full,
                                    const QString& fileName, const Texts& texts)
{
    auto code = [encrypt, full, name = operation::codedCopyName(fileName), texts]() -> QString {
        const auto coded = newStream();
        // A cipher failure leaves the recording without a coded copy, as without the library.
        if (encrypt(full, coded) != 0)
            return QString();
        const std::optional<QString> error = writeWholeFile(name, coded->data());
        return error ? texts.notWritten(name, *error) : QString();
    };
    try {
        return std::async(std::launch::async, code);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, code);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The words of a failed save

Texts::Texts(const std::function<QString(int)>& text)
{
    for (int id : saveTextIds)
        texts_[id] = text(id);
}

QString Texts::text(int id) const
{
    const auto found = texts_.find(id);
    return found == texts_.end() ? QString() : found->second;
}

QString Texts::failure(const QString& reason) const
{
    return reason.isEmpty() ? text(151) : text(151) + QLatin1Char('\n') + reason;
}

QString Texts::writerReason(int code) const
{
    switch (code) {
    case ProcessInterface::NoSeries: return text(CLanguage::textSaveNoSeries);
    case ProcessInterface::NoPoints: return text(CLanguage::textSaveNoRows);
    case ProcessInterface::DeviceMissing: return text(CLanguage::textSaveNoDevice);
    case ProcessInterface::SerialNoMissing: return text(CLanguage::textSaveNoSerialNumber);
    case ProcessInterface::SeriesIdMissing: return text(CLanguage::textSaveSeriesWithoutId);
    case ProcessInterface::UnitsMissing:
    case ProcessInterface::SeriesUnitMissing: return text(CLanguage::textSaveUnitsMissing);
    case ProcessInterface::ExponentsMissing:
    case ProcessInterface::SeriesExponentMissing: return text(CLanguage::textSaveExponentsMissing);
    case ProcessInterface::DateTimeInvalid: return text(CLanguage::textSaveStartOutsideCalendar);
    default: return text(CLanguage::textSaveWriterCode).arg(code);
    }
}

QString Texts::notWritten(const QString& fileName, const QString& systemText) const
{
    const QString file = QDir::toNativeSeparators(fileName);
    QString reason = text(CLanguage::textSaveNotWritten).arg(file);
    // A name the medium refuses fails as "Invalid argument", or even "No such file or directory" as if the
    // folder were gone: the file system is asked again, and its refusal said in words.
    if (operation::recordNameRefusal(fileName) != 0) {
        const QString characters = operation::mediaRefusedCharacters(QFileInfo(fileName).fileName());
        reason = characters.isEmpty() ? text(CLanguage::textSaveNameRefused).arg(file)
                                      : text(CLanguage::textSaveCharactersRefused).arg(file, characters);
    }
    return systemText.isEmpty() ? reason : text(CLanguage::textFolderReason).arg(reason, systemText);
}

QString Texts::unexpected(const char* what) const
{
    const QString reason = text(CLanguage::textSaveUnexpected);
    return what ? text(CLanguage::textFolderReason).arg(reason, QString::fromLocal8Bit(what)) : reason;
}

// ---------------------------------------------------------------------------------------------
// The save itself (worker thread)

Outcome writeFiles(const Input& in, const QString& fileName, bool service, const Texts& texts,
                   const std::function<void()>& textsMade)
{
    Outcome out;
    // Every failure says why, in words.
    auto fail = [&](const QString& reason) {
        out.ok = false;
        out.text = texts.failure(reason);
        out.caption = texts.text(150);
        return out;
    };
    auto writerFailure = [&](int code) {
        out.noRows = code == ProcessInterface::NoPoints;
        return fail(texts.writerReason(code));
    };
    if (!in.record || !in.chart)
        return fail(texts.text(CLanguage::textSaveNoLibrary));
    if (fileName.isEmpty())
        return fail(texts.text(CLanguage::textSaveNoFileName));
    try {
        ProcessInterface& record = *in.record;
        record.setHeaderType(QStringLiteral("CALDIMOREX_DATA"));
        record.setHeaderTitle(QStringLiteral("RecordData"));
        record.setHeaderDevice(in.headerDevice);
        record.setHeaderSerialNo(in.serialNumber);
        record.setDataMemoClear();
        for (const QString& entry : in.memo)
            record.setDataMemo(withCrLf(entry));

        // The record-file object keeps a decoded copy of the chart it was given: a whole recording.
        // It is needed only until the texts are written, so it goes when the save is over, whatever
        // the outcome (an empty stream leaves the object with no chart).
        struct HiddenChartRelease {
            ProcessInterface& record;
            ~HiddenChartRelease() { record.setDataChart(nullptr); }
        } hiddenChartRelease{record};
        const auto chart = newStream();
        chart->buffer() = in.chart();
        chart->seek(0);
        record.setDataChart(chart);

        // The full text: every series, hidden service values and bit-field traces included. Only
        // the coded copy needs it; a plain file is written once, from the reduced text.
        std::shared_ptr<QBuffer> full;
        auto writeFullText = [&] {
            full = newStream();
            return record.writeCSVMemoryStream(full);
        };
        // Every path below waits for the coded copy before the save is over.
        std::future<QString> codedCopy;
        if (service && in.encrypt) {
            if (const int r = writeFullText(); r != 0)
                return writerFailure(r);
            full->seek(0);
            codedCopy = startCodedCopy(in.encrypt, full, fileName, texts);
        }
        // Empty when the coded copy was written (or none is made), else why not.
        auto codedCopyFailure = [&] { return codedCopy.valid() ? codedCopy.get() : QString(); };

        record.cleanUserData();
        const auto reduced = newStream();
        if (const int r = record.writeCSVMemoryStream(reduced); r != 0) {
            codedCopyFailure();
            if (!full) {
                // Which text failed decides the message: the full text, or only the reduced one.
                chart->seek(0);
                record.setDataChart(chart);
                if (const int r0 = writeFullText(); r0 != 0)
                    return writerFailure(r0);
            }
            // A data recording's full text holds nothing hidden: keep it rather than nothing.
            if (!service)
                writeWholeFile(fileName, full->data());
            fail(texts.writerReason(r));
            out.caption += QLatin1Char(' ') + QString::number(r);
            return out;
        }
        if (in.refuseOverlongLines) {
            constexpr qint64 limit = ProcessInterface::maxRecordLineBytes;
            if (const std::optional<QString> line = operation::overlongRecordLine(reduced->data(), limit)) {
                codedCopyFailure();
                return fail(texts.text(CLanguage::textRecordLineTooLong).arg(*line).arg(limit >> 20));
            }
        }
        // The texts hold what is written: the chart stream (the whole recording once more) goes first.
        record.setDataChart(nullptr);
        chart->buffer() = QByteArray();
        if (textsMade)
            textsMade();
        const std::optional<QString> plainError = writeWholeFile(fileName, reduced->data());
        const QString codedError = codedCopyFailure();
        if (plainError)
            return fail(texts.notWritten(fileName, *plainError));
        if (!codedError.isEmpty())
            return fail(codedError);
        out.ok = true;
        return out;
    } catch (const std::exception& e) {
        return fail(texts.unexpected(e.what()));
    } catch (...) {
        return fail(texts.unexpected());
    }
}

} // namespace recordsave
