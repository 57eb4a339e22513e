#pragma once

// A folder whose file system runs out of room on the test's word, as a lab's disk does. Where the test
// may mount (as root), a small tmpfs mounted on a fresh temporary folder, filled by a filler file;
// elsewhere a plain temporary folder and the process's file-size limit (SIGXFSZ ignored), so that a
// write past the limit fails with EFBIG where the full disk fails with ENOSPC. Either way the write
// fails in the kernel, part-way through when room is left. CALDI_TEST_NO_MOUNT=1 takes the second road.
// The limit holds for the whole process while the volume is full: fill, do the one write, release.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

class FullVolume {
public:
    explicit FullVolume(qint64 size = qint64(1) << 20)
    {
        if (!dir_.isValid())
            return;
        if (qEnvironmentVariableIntValue("CALDI_TEST_NO_MOUNT") == 0) {
            const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0700";
            mounted_ = ::mount("tmpfs", native().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
        }
        if (!mounted_)
            std::signal(SIGXFSZ, SIG_IGN);
        valid_ = true;
    }
    ~FullVolume()
    {
        release();
        if (mounted_)
            ::umount2(native().constData(), MNT_DETACH);
    }
    FullVolume(const FullVolume&) = delete;
    FullVolume& operator=(const FullVolume&) = delete;

    bool isValid() const { return valid_; }
    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // From now on no more than about `room` bytes of new data fit (tmpfs counts whole pages).
    bool fill(qint64 room = 0)
    {
        release();
        if (!valid_)
            return false;
        if (!mounted_) {
            if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0)
                return false;
            rlimit limited = saved_;
            limited.rlim_cur = rlim_t(room);
            limitSet_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
            return limitSet_;
        }
        const QByteArray filler = QFile::encodeName(dir_.filePath(QStringLiteral(".filler")));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        static const QByteArray block(64 * 1024, 'f');
        qint64 written = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n <= 0)
                break;
            written += n;
        }
        const bool ok = ::ftruncate(fd, off_t(qMax<qint64>(0, written - room))) == 0;
        ::close(fd);
        filled_ = true;
        return ok;
    }

    // Room again.
    void release()
    {
        if (limitSet_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            limitSet_ = false;
        }
        if (filled_) {
            QFile::remove(dir_.filePath(QStringLiteral(".filler")));
            filled_ = false;
        }
    }

    // The files the folder holds besides the filler: a failed write must leave no temporary file.
    QStringList files() const
    {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QByteArray native() const { return QFile::encodeName(dir_.path()); }

    QTemporaryDir dir_;
    bool valid_ = false;
    bool mounted_ = false;
    bool filled_ = false;
    bool limitSet_ = false;
    rlimit saved_{};
};

} // namespace testsupport
