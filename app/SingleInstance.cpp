#include "SingleInstance.h"

#include "LanguageId.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file is a regular file that the lock makes itself. Anything else under its name (a symlink,
// dangling or not, a folder, a pipe, a socket) was made by no start and is held by no live one: it is
// cleared so the lock can be made anew. A link is removed, never followed; the open of a pipe would
// wait for ever. A folder that is not empty is moved aside, not emptied.
void clearForeignLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(name.constData());
        return;
    }
    if (::rmdir(name.constData()) == 0)
        return;
    for (int n = 1; n < 100; ++n) {
        const QString aside = path + QStringLiteral(".stale-%1").arg(n);
        struct stat taken {};
        if (::lstat(QFile::encodeName(aside).constData(), &taken) != 0)
            if (::rename(name.constData(), QFile::encodeName(aside).constData()) == 0)
                return;
    }
}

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
    QFileInfo file(lock.fileName());
    if (file.isSymLink())
        return false;
    const QDateTime written = file.lastModified();
    if (!written.isValid() || qAbs(written.msecsTo(QDateTime::currentDateTime())) < 2000)
        return false;
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

} // namespace

SingleInstance::SingleInstance(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QString path = folder + QStringLiteral("Caldimorex.lock");
    clearForeignLock(path);
    lock_ = std::make_unique<QLockFile>(path);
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
