// Shared by the link delivery harnesses: a Qt application, a pseudo-terminal behind a COM number, a
// callback that keeps what a link hands out, and a pump that runs the event loop until the link has
// delivered what the reference framing says the bytes hold.
#pragma once

#include "FuzzApplication.h"

#include <CCallback.h>
#include <Cp1252.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace linkfuzz {

// Longer than any delivery of a few kilobytes over a pseudo-terminal or loopback can take.
constexpr qint64 kDeliveryLimitMs = 5000;

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The device end of a pseudo-terminal; the link opens the other end through the ports table.
class Pty {
public:
    explicit Pty(int comNumber)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        check(master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0);
        const QByteArray slavePath = ::ptsname(master_);
        // Held open, so the device end never sees a hang-up.
        slave_ = ::open(slavePath.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        check(slave_ >= 0);
        termios raw {};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        check(dir_.isValid());
        const QString file = dir_.filePath(QStringLiteral("ports.ini"));
        QFile ini(file);
        check(ini.open(QIODevice::WriteOnly));
        ini.write("[Ports]\r\nCOM" + QByteArray::number(comNumber) + '=' + slavePath + "\r\n");
        ini.close();
        qputenv("CALDIMOREX_PORTS", QFile::encodeName(file));
    }
    ~Pty()
    {
        ::close(slave_);
        ::close(master_);
    }

    // Writes what the terminal takes now; returns how many bytes that was.
    qsizetype writeSome(QByteArrayView bytes)
    {
        const ssize_t n = ::write(master_, bytes.data(), size_t(bytes.size()));
        return n > 0 ? qsizetype(n) : 0;
    }
    // Drops whatever the link wrote to the device.
    void drain()
    {
        char buffer[512];
        while (::read(master_, buffer, sizeof buffer) > 0) {
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QTemporaryDir dir_;
};

// Keeps each answer of each channel as the bytes that came over the line (in the code page, as the
// serial links hand them on) and as the text the link handed out.
class Collector : public CCallback {
public:
    void receiveMessage(unsigned channel, QString answer, qint64) override
    {
        if (channel >= answers.size()) {
            answers.resize(channel + 1);
            texts.resize(channel + 1);
        }
        answers[channel].append(platform::toCp1252(answer));
        texts[channel].append(answer);
    }
    void receiveTimeout(unsigned) override {}
    void receiveTrace(unsigned, QString) override {}

    std::vector<QList<QByteArray>> answers;
    std::vector<QList<QString>> texts;

    QList<QByteArray>& of(unsigned channel)
    {
        if (channel >= answers.size()) {
            answers.resize(channel + 1);
            texts.resize(channel + 1);
        }
        return answers[channel];
    }
    void clear()
    {
        answers.clear();
        texts.clear();
    }
};

// Hands bytes to the line through writeSome while serving the event loop, then serves it until done() or the
// delivery limit (a lost or withheld answer is a failure).
inline void pump(QByteArrayView bytes, const std::function<qsizetype(QByteArrayView)>& writeSome,
                 const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype at = 0;
    while (at < bytes.size() || !done()) {
        check(clock.elapsed() < kDeliveryLimitMs);
        if (at < bytes.size())
            at += writeSome(bytes.sliced(at));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace linkfuzz
