#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One running program per user: a lock file named after the product in the user's temporary folder.
// The lock is held until the object is destroyed or the process ends (a crashed holder leaves a
// stale file that the next start recognises by its process id, or as unreadable and held by none).
class SingleInstance {
public:
    enum class State {
        First,           // the lock is ours
        AlreadyRunning,  // another live process holds it
        Unavailable,     // no safe folder or the file cannot be made: go on as the first instance
    };

    // folder ends with a separator; empty means "no safe temporary folder".
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();

    State state() const { return state_; }

private:
    std::unique_ptr<QLockFile> lock_;
    State state_ = State::Unavailable;
};

// The text and caption of the "already running" message for a Windows language id.
struct AlreadyRunningMessage {
    QString text;
    QString caption;
};
AlreadyRunningMessage alreadyRunningMessage(unsigned short languageId);

// The notice of a start without a usable temporary folder (nothing is then written there), for a
// Windows language id.
AlreadyRunningMessage noTempFolderMessage(unsigned short languageId);
