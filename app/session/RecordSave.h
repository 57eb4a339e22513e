#pragma once

// One save of a record file: the whole file written again from the chart (header, memo, chart, full
// and reduced text) and, for a service recording, its coded copy; each file through a temporary file
// and a rename. What the save writes is taken beforehand (Input), its words are taken beforehand
// (Texts), and what it came to is an Outcome for the caller to show or not.
//
// Threads: Input and Texts are made on the UI thread; writeFiles runs on any thread (the keeper's
// save worker, or the UI thread for a file view's save) and reads only what it was handed. The coded
// copy is coded and written on a thread of its own while the reduced text is written; writeFiles
// waits for it before it returns.

#include "ProcessInterface.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

namespace recordsave {

using EncryptFn = std::function<int(std::shared_ptr<QBuffer>, std::shared_ptr<QBuffer>)>;

// What one save writes, taken on the UI thread. chart runs on the worker and gives the chart
// stream; it owns whatever it reads.
struct Input {
    std::shared_ptr<ProcessInterface> record;
    EncryptFn encrypt;  // a service recording's coding; empty without the library
    QString headerDevice;
    int serialNumber = 0;
    QStringList memo;  // the memo entries, line ends as shown
    std::function<QByteArray()> chart;
    std::size_t points = 0;  // points per series the chart holds at this moment
    // A text with a line the record reader refuses as too long is not written, and the message
    // names the line.
    bool refuseOverlongLines = false;
};

// The texts a save's message is made of, in the user's language: taken on the UI thread, read on
// the save's worker.
class Texts {
public:
    Texts() = default;
    explicit Texts(const std::function<QString(int)>& text);
    QString text(int id) const;
    // "Error in saving the data!" and the reason on a line of its own.
    QString failure(const QString& reason) const;
    // The reason of a record-file writer's result code, in words.
    QString writerReason(int code) const;
    // A file that could not be written, with the system's words beside the reason; a name the folder's
    // file system refuses is said to be the reason, with the characters such media refuse (the file
    // system is asked once more).
    QString notWritten(const QString& fileName, const QString& systemText) const;
    // A save that stopped on an error nobody expected, with the system's words where there are some.
    QString unexpected(const char* what = nullptr) const;

private:
    std::map<int, QString> texts_;
};

// What one save came to; the caller decides whether and when to show it.
struct Outcome {
    bool ok = false;
    bool silent = false;  // nothing to report (a cancelled dialog, the "/" date separator)
    bool noRows = false;  // refused because the chart holds no row yet: nothing was recorded
    QString caption;
    QString text;
};

// The save itself, on any thread: header, memo, chart, full and reduced text, the coded copy
// of a service recording, each file through a temporary file and a rename. textsMade (if any) is
// called once the texts are made and the chart stream is let go, before the files are written.
Outcome writeFiles(const Input& in, const QString& fileName, bool service, const Texts& texts,
                   const std::function<void()>& textsMade = {});

} // namespace recordsave
