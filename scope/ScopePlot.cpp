#include "ScopePlot.h"

#include "SeriesLines.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace {

// A paint buffer as QCustomPlot's pixmap buffer is, drawn the same way, but an image in memory of its
// own: mapped whole and advised into huge pages, so its first fill costs a few faults, not thousands.
class HugePagePaintBuffer final : public QCPAbstractPaintBuffer {
public:
    HugePagePaintBuffer(const QSize& size, double devicePixelRatio) : QCPAbstractPaintBuffer(size, devicePixelRatio)
    {
        HugePagePaintBuffer::reallocateBuffer();
    }

    QCPPainter* startPainting() override
    {
        // A layer with nothing shown draws nothing: it gets a painter on a pixel of its own, and the
        // buffer stays as clear as it was.
        if (!hasContent()) {
            if (idle_.isNull())
                idle_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            return new QCPPainter(&idle_);
        }
        blank_ = false;
        // The system clip bounds every clip the layers set, so a part-replot leaves the rest as it was.
        if (QPaintEngine* engine = image_.paintEngine())
            engine->setSystemClip(clip_);
        return new QCPPainter(&image_);
    }
    // Device pixels; empty: the whole buffer.
    void setClip(const QRegion& part) { clip_ = part; }
    // The layers this buffer holds (as the plot assigns them in a replot).
    void setLayers(std::vector<QPointer<QCPLayer>> layers) { layers_ = std::move(layers); }
    bool blank() const { return blank_; }
    // A copy of the pixels within part (device pixels); none while every pixel is clear.
    QImage pixels(const QRect& part) const { return blank_ ? QImage() : image_.copy(part); }
    void draw(QCPPainter* painter) const override
    {
        // A clear buffer adds nothing to what lies under it.
        if (painter && painter->isActive() && !blank_)
            painter->drawImage(0, 0, image_);
    }
    void clear(const QColor& colour) override
    {
        const bool clearColour = colour.alpha() == 0;
        if (blank_ && clearColour)
            return;
        // A part-replot draws only its part; what lies outside keeps what it held.
        if (clip_.isEmpty()) {
            image_.fill(colour);
            blank_ = clearColour;
            return;
        }
        // Device pixels, as the clip is.
        const QRgb pixel = qPremultiply(colour.rgba());
        for (const QRect& r : clip_ & QRect(QPoint(0, 0), image_.size())) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
                std::fill(line + r.left(), line + r.right() + 1, pixel);
            }
        }
        blank_ = false;
    }

protected:
    void reallocateBuffer() override
    {
        setInvalidated();
        const QSize pixels = qFuzzyCompare(1.0, mDevicePixelRatio) ? mSize : mSize * mDevicePixelRatio;
        image_ = mappedImage(pixels);
        // A fresh mapping reads as zeros, which is fully transparent: its first clear need not touch
        // (and so fault in) a page, and a buffer nothing is drawn on never does.
        blank_ = !image_.isNull();
        if (image_.isNull())
            image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);  // ordinary memory
        image_.setDevicePixelRatio(mDevicePixelRatio);
    }

private:
    struct Mapping {
        void* at;
        std::size_t bytes;
    };
    static void unmap(void* info)
    {
        const auto* m = static_cast<Mapping*>(info);
        ::munmap(m->at, m->bytes);
        delete m;
    }
    static QImage mappedImage(const QSize& pixels)
    {
        const std::size_t line = std::size_t(pixels.width()) * 4;
        // Whole huge pages from a boundary of one: what is mapped beyond the image goes back at once.
        // From half a huge page on: the strip of a window under others, drawn every tick, reaches down
        // hundreds of rows, each a page of its own in ordinary memory (each a miss of the address
        // cache); a smaller chart keeps to ordinary memory, which a huge page would more than double.
        constexpr std::size_t huge = std::size_t(1) << 21;
        if (pixels.isEmpty() || line * std::size_t(pixels.height()) < huge / 2)
            return QImage();
        const std::size_t bytes = (line * std::size_t(pixels.height()) + huge - 1) & ~(huge - 1);
        void* raw = ::mmap(nullptr, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return QImage();
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (begin + huge - 1) & ~std::uintptr_t(huge - 1);
        if (aligned > begin)
            ::munmap(raw, aligned - begin);
        if (begin + bytes + huge > aligned + bytes)
            ::munmap(reinterpret_cast<void*>(aligned + bytes), begin + bytes + huge - (aligned + bytes));
        void* at = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
        ::madvise(at, bytes, MADV_HUGEPAGE);  // advice only
#endif
        auto* m = new Mapping{at, bytes};
        return QImage(static_cast<uchar*>(at), pixels.width(), pixels.height(), qsizetype(line),
                      QImage::Format_ARGB32_Premultiplied, &HugePagePaintBuffer::unmap, m);
    }

    bool hasContent() const
    {
        // Until the plot has said which layers it holds, assume the buffer is drawn on.
        if (layers_.empty())
            return true;
        for (const QPointer<QCPLayer>& layer : layers_) {
            if (!layer)
                return true;
            for (const QCPLayerable* child : layer->children())
                if (child->realVisibility())
                    return true;
        }
        return false;
    }

    QImage image_;
    QImage idle_;
    QRegion clip_;
    std::vector<QPointer<QCPLayer>> layers_;
    bool blank_ = false;  // every pixel transparent
};

} // namespace

ScopePlot::ScopePlot(QWidget* parent) : QCustomPlot(parent)
{
    // Any replot, queued or not, is the one that was due.
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        replotDue = false;
        prepareOwnPaintBuffers();
        setBufferClip(within_);
        if (watchPart_)
            keepPartBefore();
    });
    connect(this, &QCustomPlot::afterReplot, this, [this] {
        drawn_ = within_.isEmpty() ? QRegion(rect()) : within_;
        // A layer replotted on its own (the overlay) draws its whole buffer.
        setBufferClip(QRegion());
    });
    // The helpers for a big replot's lines belong to the chart from its start, not from its first
    // series: a chart emptied again holds what it held before.
    FrameLines::of(this);
}

void ScopePlot::setBufferClip(const QRegion& part)
{
    QRegion device = part;
    if (!part.isEmpty() && !qFuzzyCompare(1.0, mBufferDevicePixelRatio))
        device = QTransform::fromScale(mBufferDevicePixelRatio, mBufferDevicePixelRatio).map(part);
    for (const auto& buffer : std::as_const(mPaintBuffers))
        if (auto* own = dynamic_cast<HugePagePaintBuffer*>(buffer.data()))
            own->setClip(device);
}

void ScopePlot::replotWithin(const QRegion& part)
{
    // Only our own buffers can draw a part, and only while they map onto the widget one to one.
    const bool partial = !part.isEmpty() && !mOpenGl && viewport() == rect() &&
                         !(QRegion(rect()) - part).isEmpty();
    within_ = partial ? (part & rect()) : QRegion();
    // A small part (a strip of a window under others) often shows what it showed: it is then not
    // painted and sent to the screen again.
    qint64 area = 0;
    for (const QRect& r : within_)
        area += qint64(r.width()) * r.height();
    watchPart_ = partial && area * 4 <= qint64(width()) * height();
    partBefore_.clear();
    holdingUpdate_ = false;
    // What was drawn is shown with the main window's next paint, not painted and sent to the screen
    // on its own: the live windows that replot at one tick then reach the screen together.
    replot(rpQueuedRefresh);
    if (holdingUpdate_) {
        setAttribute(Qt::WA_UpdatesDisabled, false);
        if (partChanged())
            update(within_);
    }
    watchPart_ = holdingUpdate_ = false;
    partBefore_.clear();
    within_ = QRegion();
}

QRegion ScopePlot::partInBuffers() const
{
    if (qFuzzyCompare(1.0, mBufferDevicePixelRatio))
        return within_;
    QRegion device;
    for (const QRect& r : within_)
        device += QTransform::fromScale(mBufferDevicePixelRatio, mBufferDevicePixelRatio).mapRect(QRectF(r)).toAlignedRect();
    return device;
}

void ScopePlot::keepPartBefore()
{
    // Only our own buffers can be read back; with any other the part counts as changed.
    const QRegion part = partInBuffers();
    for (const auto& buffer : std::as_const(mPaintBuffers)) {
        const auto* own = dynamic_cast<HugePagePaintBuffer*>(buffer.data());
        if (!own) {
            partBefore_.clear();
            return;
        }
        for (const QRect& r : part)
            partBefore_.push_back(own->pixels(r));
    }
    // The replot's own update of the whole chart is held back; the part is updated after it when it
    // changed. A chart whose updates are off stays as it is. The flag is set here, not through
    // setUpdatesEnabled: turning updates on again that way asks for a paint of the whole widget (the
    // chart has no child widgets the flag would have to reach).
    if (updatesEnabled()) {
        setAttribute(Qt::WA_UpdatesDisabled, true);
        holdingUpdate_ = true;
    }
}

bool ScopePlot::partChanged() const
{
    const QRegion part = partInBuffers();
    if (partBefore_.size() != std::size_t(mPaintBuffers.size()) * std::size_t(part.rectCount()))
        return true;
    std::size_t k = 0;
    for (const auto& buffer : std::as_const(mPaintBuffers)) {
        const auto* own = dynamic_cast<HugePagePaintBuffer*>(buffer.data());
        if (!own)
            return true;
        for (const QRect& r : part)
            if (own->pixels(r) != partBefore_[k++])
                return true;
    }
    return false;
}

void ScopePlot::prepareOwnPaintBuffers()
{
    if (mOpenGl || viewport().isEmpty())
        return;
    // As many as the layers ask for (one per run of logical layers, one per buffered layer). Adding a
    // layer makes the library's own buffers: they give way to ours here, and the replot then sizes,
    // clears and fills ours as it would its own.
    int count = 1;
    for (int i = 0; i < layerCount(); ++i) {
        if (layer(i)->mode() != QCPLayer::lmBuffered)
            continue;
        ++count;
        if (i + 1 < layerCount() && layer(i + 1)->mode() == QCPLayer::lmLogical)
            ++count;
    }
    while (mPaintBuffers.size() > count)
        mPaintBuffers.removeLast();
    for (int k = 0; k < count; ++k) {
        if (k < mPaintBuffers.size() && dynamic_cast<HugePagePaintBuffer*>(mPaintBuffers[k].data()))
            continue;
        QSharedPointer<QCPAbstractPaintBuffer> own(new HugePagePaintBuffer(viewport().size(), mBufferDevicePixelRatio));
        if (k < mPaintBuffers.size())
            mPaintBuffers[k] = own;
        else
            mPaintBuffers.append(own);
    }
    // Which layers each buffer holds, as the replot assigns them: a buffer whose layers show nothing
    // (the overlay without a tool) is neither cleared again nor drawn.
    std::vector<std::vector<QPointer<QCPLayer>>> held(static_cast<size_t>(count));
    size_t k = 0;
    for (int i = 0; i < layerCount(); ++i) {
        if (layer(i)->mode() == QCPLayer::lmBuffered) {
            ++k;
            held[k].emplace_back(layer(i));
            if (i + 1 < layerCount() && layer(i + 1)->mode() == QCPLayer::lmLogical)
                ++k;
        } else {
            held[k].emplace_back(layer(i));
        }
    }
    for (int b = 0; b < count; ++b)
        if (auto* own = dynamic_cast<HugePagePaintBuffer*>(mPaintBuffers[b].data()))
            own->setLayers(std::move(held[size_t(b)]));
}

void ScopePlot::queueReplot()
{
    if (holds_ > 0) {
        heldDue_ = true;
        return;
    }
    if (replotDue)
        return;
    replotDue = true;
    QMetaObject::invokeMethod(this, [this] {
        if (!replotDue)
            return;
        if (!isVisible()) {
            replot(rpRefreshHint);
            return;
        }
        // Covered by other windows: nothing to draw now; the paint that uncovers it replots.
        const QRegion seen = visibleRegion();
        if (seen.isEmpty())
            return;
        replotWithin(seen);
    }, Qt::QueuedConnection);
}

void ScopePlot::releaseReplots()
{
    if (holds_ == 0 || --holds_ > 0 || !heldDue_)
        return;
    heldDue_ = false;
    queueReplot();
}

void ScopePlot::resizeEvent(QResizeEvent*)
{
    setViewport(rect());
    // A chart of no size has nothing to draw (its paint buffers could not even be painted on).
    if (!rect().isEmpty())
        queueReplot();
}

void ScopePlot::paintEvent(QPaintEvent* event)
{
    // Drawn into the buffers before they are shown; the update this asks for repeats only the copy.
    // A part the last replot left out is drawn now, with the rest.
    if (replotDue || !(event->region() - drawn_).isEmpty())
        replot(rpQueuedRefresh);
    QCustomPlot::paintEvent(event);
}
