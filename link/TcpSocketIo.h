#pragma once

// The TCP/IP link's socket reads and writes, shared by the home thread's and the sending thread's code.

#include <Cp1252.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/socket.h>

namespace tcpsocketio {

inline const QString kRequestTrace = QStringLiteral("Anfrage >>> ");
inline const QString kAnswerTrace = QStringLiteral("Antwort <<< ");

// Every answer fits in one read of this size; a longer arrival takes more reads.
constexpr qsizetype kReadChunk = 4096;

// Reads what the socket holds without waiting. closed: the peer has closed the connection or it failed.
// arrivedMs (optional): when the last of the bytes read arrived, on the monotonic clock, from the socket's
// receive stamps (SO_TIMESTAMPNS, see enableArrivalStamps); the time of the read when there is none.
inline QByteArray readAvailable(int fd, bool* closed, qint64* arrivedMs = nullptr)
{
    QByteArray bytes;
    char buffer[kReadChunk];
    timespec stamp{};
    for (;;) {
        iovec part{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = arrivedMs ? control : nullptr;
        message.msg_controllen = arrivedMs ? sizeof control : 0;
        const ssize_t got = ::recvmsg(fd, &message, MSG_DONTWAIT);
        if (got > 0) {
            bytes.append(buffer, got);
            if (arrivedMs) {
                for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS)
                        std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                }
            }
            if (got < qsizetype(sizeof buffer))
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        *closed = true;
        break;
    }
    if (arrivedMs) {
        // The stamp is on the real-time clock: its age dates it on the monotonic one. The age is taken first
        // and counted in nanoseconds, so the arrival is never put earlier than it was.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        timespec monotonic{};
        ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
        const qint64 monotonicNs = qint64(monotonic.tv_sec) * 1000000000 + monotonic.tv_nsec;
        qint64 ageNs = 0;
        if (stamp.tv_sec != 0 || stamp.tv_nsec != 0)
            ageNs = (qint64(now.tv_sec) - qint64(stamp.tv_sec)) * 1000000000 + (qint64(now.tv_nsec) - stamp.tv_nsec);
        *arrivedMs = (monotonicNs - std::max<qint64>(0, ageNs)) / 1000000;
    }
    return bytes;
}

// Lets readAvailable date what it reads. Without it (an old kernel) the reads are dated when they happen.
inline void enableArrivalStamps(int fd)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

inline bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (put > 0) {
            done += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        // A request frame fits in any fresh socket buffer: a full one means the device stopped reading.
        return false;
    }
    return true;
}

// The device sends its texts in UTF-8 on every link (the serial answers are repaired from it by the
// channel); the TCP/IP client decodes them itself, so units and descriptions arrive as "°C" and
// "Kälteleistung". A line that is no UTF-8 is read in the code page, byte for byte, so nothing is lost.
inline QString decodeAnswer(const QByteArray& line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(line);
    if (!utf8.hasError())
        return text;
    return platform::fromCp1252(line);
}

} // namespace tcpsocketio
