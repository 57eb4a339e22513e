// Chart streams loaded into a chart frame: raw bytes, and well-formed streams whose values are taken
// from the input (NaN and infinite ranges, stray axis indexes and group members, empty series).
// The frame must refuse or load each without crashing, and save what it loaded.
#include "ChartStream.h"
#include "Prompts.h"
#include "classFrameScope.h"

#include <QApplication>
#include <QBuffer>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte()
    {
        return pos_ < size_ ? data_[pos_++] : 0;
    }
    double number()
    {
        double v = 0.0;
        if (size_ - pos_ >= sizeof v) {
            std::memcpy(&v, data_ + pos_, sizeof v);
            pos_ += sizeof v;
        } else {
            v = byte();
        }
        return v;
    }
    qint32 integer()
    {
        return qint32(int8_t(byte()));
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

platform::ChartStreamAxis axisFrom(Input& in)
{
    platform::ChartStreamAxis a;
    const uint8_t flags = in.byte();
    a.visible = flags & 1;
    a.gridVisible = flags & 2;
    a.minimum = in.number();
    a.maximum = in.number();
    a.increment = in.number();
    a.startPosition = in.number();
    a.endPosition = in.number();
    a.gridStyle = in.byte();
    return a;
}

platform::ChartStreamData chartFrom(Input& in)
{
    platform::ChartStreamData d;
    d.title = QStringList{QStringLiteral("A / B")};
    d.subTitle = QStringList{QString(in.byte() % 3, QLatin1Char('/'))};
    d.bottomAxis = axisFrom(in);
    d.leftAxis = axisFrom(in);
    d.rightAxis = axisFrom(in);
    const int customs = in.byte() % 5;
    for (int i = 0; i < customs; ++i)
        d.customAxes.push_back(axisFrom(in));
    const int seriesCount = in.byte() % 5;
    for (int s = 0; s < seriesCount; ++s) {
        platform::ChartStreamSeries series;
        series.title = QString(in.byte() % 40, QLatin1Char('x'));
        series.tag = in.integer();
        series.color = in.byte() * 0x010101u;
        series.penWidth = in.integer();
        series.verticalAxis = platform::ChartStreamVAxis(in.byte() % 4);
        series.customVerticalAxis = in.integer();
        series.horizontalAxis = platform::ChartStreamHAxis(in.byte() % 3);
        series.active = in.byte() & 1;
        series.showInLegend = in.byte() & 1;
        const int points = in.byte() % 64;
        for (int k = 0; k < points; ++k) {
            series.x.push_back(in.number());
            series.y.push_back(in.number());
        }
        d.series.push_back(std::move(series));
    }
    if (in.byte() & 1) {
        platform::ChartStreamGroup g;
        const int members = in.byte() % 6;
        for (int i = 0; i < members; ++i)
            g.members.push_back(in.integer());
        d.groups.push_back(g);
    }
    return d;
}

std::shared_ptr<QBuffer> streamOf(const QByteArray& bytes)
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

QApplication* makeApp(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CALDIMOREX_NO_DIALOGS", "1");
    return new QApplication(argc, argv);
}

// Members in construction order: the application before any widget.
struct Harness {
    int argc = 1;
    char name[8] = "fuzz";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app{makeApp(argc, argv)};
    platform::ScriptedPrompter prompts;
    std::unique_ptr<QWidget> chartTab = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> optionsTab = std::make_unique<QWidget>();
    ScopeInterface* scope = nullptr;

    Harness()
    {
        platform::setPrompter(&prompts);
        chartTab->resize(600, 400);
        scope = createFrames(chartTab.get(), optionsTab.get());
        scope->setupDataVisual();
    }
};

Harness& harness()
{
    static Harness h;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    auto* frame = static_cast<TframeScope*>(h.scope);
    // Slides go nowhere: an unwritable folder makes the snapshot a no-op.
    frame->setTempDir(QStringLiteral("/nonexistent-caldimorex-fuzz/"), 1);
    h.prompts.clear();
    if (size == 0)
        return 0;
    QByteArray bytes;
    Input in(data + 1, size - 1);
    if (data[0] & 1)
        bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    else
        bytes = platform::encodeChartStream(chartFrom(in));
    frame->loadChartFromStream(streamOf(bytes), false);
    frame->replotNow();
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    frame->saveChartToStream(&out);
    frame->loadChartFromStream(streamOf(out.data()), data[0] & 2);
    frame->correctHeader(data[0] & 4);
    return 0;
}
