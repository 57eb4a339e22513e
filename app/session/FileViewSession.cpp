#include "FileViewSession.h"

#include "ChartFill.h"
#include "Classlanguage.h"
#include "ProcessInterface.h"

#include <stdexcept>
#include <system_error>
#include <utility>

FileViewSession::~FileViewSession()
{
    if (release_.joinable())
        release_.join();
}

void FileViewSession::beginOpen() { state_.beginOpen(); }

FileViewSession::ReadResult FileViewSession::read(ProcessInterface& process, const QString& fileName,
                                                  std::shared_ptr<QBuffer> stream, bool append, int language,
                                                  const QString& currentMemo)
{
    if (reading())
        throw std::logic_error("a read is running");
    if (!stream) {
        ReadResult r;
        r.result = ProcessInterface::TypeWhileConverting;
        r.message = operation::openResultMessage(r.result, language);
        return r;
    }
    stream->seek(0);
    // Text to numbers and the chart's points on a worker, the chart's other work here meanwhile. Nothing
    // else touches the process or the stream until it is done, and the stream is let go here, on its
    // own thread.
    const int result =
        runFilled([&process, &stream, append] { return process.convertCSVToChart(stream, append); });
    return finish(process, fileName, result, append, language, currentMemo);
}

FileViewSession::ReadResult FileViewSession::readFile(ProcessInterface& process, const QString& fileName,
                                                      std::shared_ptr<QFile> file, bool append, int language,
                                                      const QString& currentMemo)
{
    if (!file)
        return read(process, fileName, nullptr, append, language, currentMemo);
    if (reading())
        throw std::logic_error("a read is running");
    // The bytes are read where the text is turned into numbers: a large file never holds the UI
    // thread, and a damaged one is read only up to its first line that cannot be a record line.
    QString readError;
    bool readFailed = false;
    const int result = runFilled([&process, &file, &readError, &readFailed, append] {
        std::optional<std::shared_ptr<QBuffer>> stream = operation::readDataFileStream(*file, &readError);
        file->close();
        if (!stream) {
            readFailed = true;
            return 0;
        }
        return process.convertCSVToChart(std::move(*stream), append);
    });
    if (readFailed) {
        ReadResult r;
        r.result = -1;
        r.message = operation::OpenMessage{CLanguage::getTextForLanguage(language, 125), readError};
        return r;
    }
    return finish(process, fileName, result, append, language, currentMemo);
}

int FileViewSession::runFilled(const std::function<int()>& job)
{
    // The filled points go in whatever the read's end: they are the rows it delivered.
    fill_ = makeFill_ ? makeFill_() : nullptr;
    struct FillScope {
        FileViewSession& session;
        ~FillScope() { session.releaseAside(std::move(session.fill_)); }
    } fillScope{*this};
    int result = 0;
    try {
        result = relay_.run(job, rowSink_);
    } catch (...) {
        if (fill_)
            fill_->handOver();
        throw;
    }
    if (fill_)
        fill_->handOver();
    return result;
}

void FileViewSession::releaseAside(std::shared_ptr<platform::ChartFill> fill)
{
    if (!fill)
        return;
    // The one before is long done by now; waiting for it keeps one such thread at a time.
    if (release_.joinable())
        release_.join();
    try {
        release_ = std::thread([doomed = std::move(fill)]() mutable { doomed.reset(); });
    } catch (const std::system_error&) {
        // No thread to be had: the fill went here, with the work the thread would have run.
    }
}

FileViewSession::ReadResult FileViewSession::finish(ProcessInterface& process, const QString& fileName, int result,
                                                    bool append, int language, const QString& currentMemo)
{
    ReadResult r;
    r.result = result;
    r.message = operation::openResultMessage(r.result, language);
    state_.recordResult(r.result, append);
    if (r.result != ProcessInterface::Ok)
        return r;
    r.content = operation::readFileViewContent(process, fileName, language);
    r.shown = state_.accept(*r.content, append, currentMemo);
    return r;
}

void FileViewSession::clear() { state_ = operation::FileViewState(); }
