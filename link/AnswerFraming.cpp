/*
 * Splits received bytes into answers one byte at a time, so an answer may be spread over several
 * feed calls or share one with others. PacketFramer slides a window along the bytes until it
 * equals the start string, then collects a frame up to CR. LineFramer collects first and cuts off
 * noise only when CR arrives. Both keep their partial state between calls.
 */
#include "AnswerFraming.h"

namespace {

constexpr char kCR = '\r';

bool endsWithStartMark(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    return n >= 2 && bytes[n - 2] == '[' && (bytes[n - 1] == 'S' || bytes[n - 1] == 's');
}

bool sameIgnoringCase(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

PacketFramer::PacketFramer(QByteArray start, int maxFrameBytes)
    : start_(std::move(start)), maxFrameBytes_(maxFrameBytes)
{
}

void PacketFramer::setStart(const QByteArray& start)
{
    start_ = start;
    reset();
}

void PacketFramer::reset()
{
    collecting_ = false;
    window_.clear();
    frame_.clear();
}

void PacketFramer::restartAt(const QByteArray& bytes)
{
    collecting_ = false;
    frame_.clear();
    window_ = bytes;
    if (sameIgnoringCase(window_, start_)) {
        collecting_ = true;
        frame_ = window_;
        window_.clear();
    }
}

QList<QByteArray> PacketFramer::feed(QByteArrayView bytes)
{
    QList<QByteArray> frames;
    // An empty start string would equal the trimmed, empty window at the first byte and open a
    // frame anywhere.
    if (start_.isEmpty())
        return frames;
    for (const char c : bytes) {
        if (!collecting_) {
            window_.append(c);
            // Only the oldest byte goes, so overlapping beginnings are found: with start "[S", the
            // input "[[S" leaves "[S" in the window.
            if (window_.size() > start_.size())
                window_.remove(0, window_.size() - start_.size());
            if (sameIgnoringCase(window_, start_)) {
                collecting_ = true;
                frame_ = window_;
                window_.clear();
            }
            continue;
        }
        frame_.append(c);
        if (c == kCR) {
            frames.append(frame_);
            reset();
        } else if (frame_.size() > 2 && endsWithStartMark(frame_)) {
            // With a longer start such as "[S01" these two bytes only refill the window; the
            // address must still match.
            restartAt(frame_.right(2));
        } else if (frame_.size() >= maxFrameBytes_) {
            reset();
        }
    }
    return frames;
}

LineFramer::LineFramer(int maxLineBytes) : maxLineBytes_(maxLineBytes) {}

void LineFramer::reset()
{
    discarding_ = false;
    line_.clear();
}

QList<QByteArray> LineFramer::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    for (const char c : bytes) {
        if (c == kCR) {
            if (!discarding_) {
                qsizetype from = -1;
                // Searching backwards finds the last mark: "x[S1[S2" gives from = 4 and delivers
                // "[S2". Lines shorter than two bytes skip the loop.
                for (qsizetype i = line_.size() - 2; i >= 0; --i) {
                    if (line_[i] == '[' && (line_[i + 1] == 'S' || line_[i + 1] == 's')) {
                        from = i;
                        break;
                    }
                }
                lines.append(from > 0 ? line_.mid(from) : line_);
            }
            reset();
            continue;
        }
        if (discarding_)
            continue;
        line_.append(c);
        // The longest line delivered has maxLineBytes_ - 1 bytes, not counting its CR.
        if (line_.size() >= maxLineBytes_) {
            line_.clear();
            discarding_ = true;
        }
    }
    return lines;
}
