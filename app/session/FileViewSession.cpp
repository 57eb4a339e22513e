#include "FileViewSession.h"

#include "ProcessInterface.h"

#include <utility>

void FileViewSession::beginOpen() { state_.beginOpen(); }

FileViewSession::ReadResult FileViewSession::read(ProcessInterface& process, const QString& fileName,
                                                  std::shared_ptr<QBuffer> stream, bool append, int language,
                                                  const QString& currentMemo)
{
    ReadResult r;
    if (!stream) {
        r.result = ProcessInterface::TypeWhileConverting;
        r.message = operation::openResultMessage(r.result, language);
        return r;
    }
    stream->seek(0);
    // Text to numbers on a worker, the chart filled here meanwhile: a day's file takes the longer of
    // the two, not their sum. Nothing else touches the process or the stream until it is done, and
    // the stream is let go here, on its own thread.
    r.result = relay_.run([&process, &stream, append] { return process.convertCSVToChart(stream, append); }, rowSink_);
    r.message = operation::openResultMessage(r.result, language);
    state_.recordResult(r.result, append);
    if (r.result != ProcessInterface::Ok)
        return r;
    r.content = operation::readFileViewContent(process, fileName, language);
    r.shown = state_.accept(*r.content, append, currentMemo);
    return r;
}

void FileViewSession::clear() { state_ = operation::FileViewState(); }
