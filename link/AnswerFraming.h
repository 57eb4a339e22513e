#pragma once

#include "DeviceLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Answer framing of the device links, free of ports and timers so it can be driven byte by byte.
//
// Every answer of the device protocol fits in kMaxAnswerBytes (see DeviceLimits.h). Anything longer is garbage
// and is thrown away instead of being collected.
inline constexpr int kMaxAnswerBytes = maxAnswerLength;

// The serial links' packet: hunts for a start string (compared without regard to case), then collects up to and
// including the next CR. Bytes outside a frame are skipped. A new "[S" inside a frame means the frame was cut
// short (the device restarted, or another device on the bus took over): the partial frame is dropped and the
// hunt starts again at that "[S".
class PacketFramer {
public:
    explicit PacketFramer(QByteArray start = QByteArrayLiteral("[S"), int maxFrameBytes = kMaxAnswerBytes);

    void setStart(const QByteArray& start);
    const QByteArray& start() const { return start_; }

    // Feeds received bytes; returns every frame they complete, each from its start string to its CR inclusive.
    QList<QByteArray> feed(QByteArrayView bytes);

    // Forgets a partial frame (port closed or lost).
    void reset();
    bool idle() const { return !collecting_ && window_.isEmpty(); }

private:
    void restartAt(const QByteArray& bytes);

    QByteArray start_;
    int maxFrameBytes_;
    bool collecting_ = false;
    QByteArray window_; // last bytes seen while hunting, at most start_.size()
    QByteArray frame_;
};

// The TCP/IP link's framing: every CR ends one answer, which is delivered without the CR. Text in front of the
// last "[S" of a line is noise and is cut off; a line without "[S" (an empty one among them) is delivered as it
// is, so the caller sees that the device sent something. An over-long line is dropped up to its CR.
class LineFramer {
public:
    explicit LineFramer(int maxLineBytes = kMaxAnswerBytes);

    QList<QByteArray> feed(QByteArrayView bytes);
    void reset();
    bool idle() const { return line_.isEmpty() && !discarding_; }

private:
    int maxLineBytes_;
    bool discarding_ = false;
    QByteArray line_;
};
