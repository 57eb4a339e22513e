#include "SingleInstance.h"

#include "LanguageId.h"

#include <QLockFile>

SingleInstance::SingleInstance(const QString& folder)
{
    if (folder.isEmpty())
        return;
    lock_ = std::make_unique<QLockFile>(folder + QStringLiteral("Caldimorex.lock"));
    // Held for the whole run: only a dead holder makes the file stale, never its age.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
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
