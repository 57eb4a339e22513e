#pragma once

#include "DataFileView.h"
#include "ReaderRelay.h"

#include <QBuffer>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

class ProcessInterface;
namespace platform {
class ChartFill;
}

// The file view of one window without its widgets: open and append of a recorded file through the
// record-file object (whose callbacks fill the chart), the refused-append rule and what a Save of the
// view may write. The window shows what a read hands back.
//
// Threads: UI thread only. A read runs the record-file object on a worker meanwhile: callbacks that
// reach the chart hand their work to relay() (see ReaderRelay), which carries it out on the UI
// thread, in order, before read() returns; rows go into chartFill() on the worker where the chart
// gives one, and into the chart in one step at the end. The UI thread serves its events while the
// read runs (see ReaderRelay): reading() is then true, and a read meanwhile is refused. A read's
// fill, once handed over, is let go on a thread of its own (what it holds may be the points an
// append replaced, and giving their pages back takes tens of milliseconds).
class FileViewSession {
public:
    FileViewSession() = default;
    ~FileViewSession();
    FileViewSession(const FileViewSession&) = delete;
    FileViewSession& operator=(const FileViewSession&) = delete;

    // What one read hands back to the window.
    struct ReadResult {
        int result = 0;                                // ProcessInterface::CSVResult
        std::optional<operation::OpenMessage> message; // set unless result is 0
        // Result 0 only: the file's lines for the info and status tabs, and what the view shows now
        // (an append merged into what was shown before).
        std::optional<operation::FileViewContent> content;
        operation::FileViewShown shown;
    };

    // A fresh open: the view is not loaded from here on, before the chart is cleared for the file.
    void beginOpen();
    // Reads the whole stream (from position 0) through the process into the chart; append adds it
    // behind what is loaded. currentMemo is the memo as the user sees it (an append keeps it).
    // fileName is only shown. Never throws for a bad file: the result code says what was wrong.
    // Throws std::logic_error when called while a read runs.
    ReadResult read(ProcessInterface& process, const QString& fileName, std::shared_ptr<QBuffer> stream,
                    bool append, int language, const QString& currentMemo);
    // As read(), with the file's bytes read on the worker too (operation::readDataFileStream: up to
    // the first line that cannot be a record line). file is opened, from operation::openDataFileForReading.
    // A failed read of the file gives result -1 and its message, and leaves what is shown unchanged.
    ReadResult readFile(ProcessInterface& process, const QString& fileName, std::shared_ptr<QFile> file,
                        bool append, int language, const QString& currentMemo);
    // An empty file was opened: nothing of an earlier file stays, neither to be read nor to be saved.
    void clear();

    // What the record-file object's callbacks use while a read runs on its worker.
    ReaderRelay& relay() { return relay_; }
    // Where the rows the callbacks post go (on the UI thread).
    void setRowSink(ReaderRelay::RowSink sink) { rowSink_ = std::move(sink); }
    // Makes, at the start of each read, where its rows are filled on the worker; a null fill (or no
    // maker) sends them through the relay and the row sink instead.
    using FillMaker = std::function<std::shared_ptr<platform::ChartFill>()>;
    void setFillMaker(FillMaker make) { makeFill_ = std::move(make); }
    // The running read's fill (null outside a read or without one): its callbacks, on the worker,
    // hand it their rows.
    platform::ChartFill* chartFill() const { return fill_.get(); }
    // A read is running (its UI thread serving events meanwhile).
    bool reading() const { return relay_.running(); }

    bool fileLoaded() const { return state_.fileLoaded(); }
    // ProcessInterface::CSVFormat of the file loaded last; -1 before any.
    int dataFileFormat() const { return state_.dataFileFormat(); }
    bool appendEnabled() const { return state_.appendEnabled(); }
    // A file of the current layout is loaded and no append was refused since.
    bool saveEnabled() const { return state_.saveEnabled(); }
    // The "[DEVICE]" text a Save of the view writes: the file's own when it did not split.
    QString headerDeviceForSave(const QString& deviceText, const QString& connectionText) const
    {
        return state_.headerDeviceForSave(deviceText, connectionText);
    }

private:
    // Runs a read on the relay's worker, its rows into a fill where the chart gives one.
    int runFilled(const std::function<int()>& job);
    // Lets go of a handed-over fill on another thread (here when there is none to be had).
    void releaseAside(std::shared_ptr<platform::ChartFill> fill);
    // The read's result turned into what the window shows.
    ReadResult finish(ProcessInterface& process, const QString& fileName, int result, bool append, int language,
                      const QString& currentMemo);

    operation::FileViewState state_;
    ReaderRelay relay_;
    ReaderRelay::RowSink rowSink_;
    FillMaker makeFill_;
    std::shared_ptr<platform::ChartFill> fill_;
    std::thread release_;  // the last fill let go, joined before the next and at the end
};
