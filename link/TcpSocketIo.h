#pragma once

// The TCP/IP link's socket reads and writes, shared by the home thread's and the sending thread's code.

#include <Cp1252.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cerrno>

#include <sys/socket.h>

namespace tcpsocketio {

inline const QString kRequestTrace = QStringLiteral("Anfrage >>> ");
inline const QString kAnswerTrace = QStringLiteral("Antwort <<< ");

// Every answer fits in one read of this size; a longer arrival takes more reads.
constexpr qsizetype kReadChunk = 4096;

// Reads what the socket holds without waiting. closed: the peer has closed the connection or it failed.
inline QByteArray readAvailable(int fd, bool* closed)
{
    QByteArray bytes;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            bytes.append(buffer, got);
            if (got < qsizetype(sizeof buffer))
                return bytes;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return bytes;
        *closed = true;
        return bytes;
    }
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
