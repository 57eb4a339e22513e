#include "FileViewSession.h"

#include "ChartFill.h"
#include "ProcessInterface.h"

#include <stdexcept>
#include <utility>

void FileViewSession::beginOpen() { state_.beginOpen(); }

FileViewSession::ReadResult FileViewSession::read(ProcessInterface& process, const QString& fileName,
                                                  std::shared_ptr<QBuffer> stream, bool append, int language,
                                                  const QString& currentMemo)
{
    if (reading())
        throw std::logic_error("a read is running");
    ReadResult r;
    if (!stream) {
        r.result = ProcessInterface::TypeWhileConverting;
        r.message = operation::openResultMessage(r.result, language);
        return r;
    }
    stream->seek(0);
    // Text to numbers and the chart's points on a worker, the chart's other work here meanwhile. Nothing
    // else touches the process or the stream until it is done, and the stream is let go here, on its
    // own thread. The filled points go in whatever the read's end: they are the rows it delivered.
    fill_ = makeFill_ ? makeFill_() : nullptr;
    struct FillScope {
        std::shared_ptr<platform::ChartFill>& fill;
        ~FillScope() { fill.reset(); }
    } fillScope{fill_};
    try {
        r.result = relay_.run([&process, &stream, append] { return process.convertCSVToChart(stream, append); },
                              rowSink_);
    } catch (...) {
        if (fill_)
            fill_->handOver();
        throw;
    }
    if (fill_)
        fill_->handOver();
    r.message = operation::openResultMessage(r.result, language);
    state_.recordResult(r.result, append);
    if (r.result != ProcessInterface::Ok)
        return r;
    r.content = operation::readFileViewContent(process, fileName, language);
    r.shown = state_.accept(*r.content, append, currentMemo);
    return r;
}

void FileViewSession::clear() { state_ = operation::FileViewState(); }
