#include "SingleInstance.h"

#include "LanguageId.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>

namespace {

// A lock file whose holder cannot be read (emptied or cut by a power failure, damaged otherwise) never
// turns stale by its process id and would keep every later start out. It is taken over when no process
// holds its lock and it was not made a moment ago (a start that is writing it now).
bool takeOverDamagedLock(QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application))
        return false;
    const QDateTime written = QFileInfo(lock.fileName()).lastModified();
    if (!written.isValid() || qAbs(written.msecsTo(QDateTime::currentDateTime())) < 2000)
        return false;
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

} // namespace

SingleInstance::SingleInstance(const QString& folder)
{
    if (folder.isEmpty())
        return;
    lock_ = std::make_unique<QLockFile>(folder + QStringLiteral("Caldimorex.lock"));
    // Held for the whole run: only a dead holder makes the file stale, never its age.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0) || (lock_->error() == QLockFile::LockFailedError && takeOverDamagedLock(*lock_)))
        state_ = State::First;
    else if (lock_->error() == QLockFile::LockFailedError)
        state_ = State::AlreadyRunning;
    else
        state_ = State::Unavailable;
}

SingleInstance::~SingleInstance() = default;

AlreadyRunningMessage alreadyRunningMessage(unsigned short languageId)
{
    if (platform::isGermanLanguageId(languageId))
        return {QStringLiteral("Anwendung wurde bereits gestartet!"), QStringLiteral("Hinweis")};
    return {QStringLiteral("Program is already running!"), QStringLiteral("Attention")};
}

AlreadyRunningMessage noTempFolderMessage(unsigned short languageId)
{
    if (platform::isGermanLanguageId(languageId))
        return {QStringLiteral("Kein nutzbarer temporärer Ordner (TMPDIR prüfen): Einstellungen, Sperrdatei und "
                               "Aufzeichnungen ohne gewählten Namen werden nicht gespeichert."),
                QStringLiteral("Hinweis")};
    return {QStringLiteral("No usable temporary folder (check TMPDIR): settings, the lock file and recordings "
                           "without a chosen name are not written."),
            QStringLiteral("Notice")};
}
