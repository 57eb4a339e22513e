// Chart streams loaded into a chart frame: raw bytes, and well-formed streams whose values are taken
// from the input (NaN and infinite ranges, stray axis indexes and group members, empty series).
// The frames are built once and reset after each input (a load of the empty chart), so an input ends
// holding what it started with and the leak check runs only where memory stays; a reset frame must be
// the same as after its first reset, and now and then a newly built frame must give the same result as
// the reused one, so no input builds on the ones before. A frame must refuse or load its input without
// crashing; what it loaded it saves, and that saved chart loads back equal: over itself in the frame
// that shows it (as a program opens one file after another), and now and then into a reset frame.
// A load costs most in building the chart's tools, so an input makes as few of them as that allows.
#include "ChartStream.h"
#include "ClassicSchedule.h"
#include "Prompts.h"
#include "classFrameScope.h"

#include <QApplication>
#include <QBuffer>

#include <cmath>
#include <cstdio>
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

// The application lives for the run.
struct Application {
    int argc = 1;
    char name[8] = "fuzz";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app{makeApp(argc, argv)};
    platform::ScriptedPrompter prompts;

    Application() { platform::setPrompter(&prompts); }
};

Application& application()
{
    static Application a;
    return a;
}

// A broken promise stops the run, saying which.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_scope_chart_load: %s\n", what);
        __builtin_trap();
    }
}

// Runs the deletions the chart asked for, as the event loop would between two loads.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A chart frame and its options frame on two pages, as the program makes them.
struct Frames {
    QWidget chartTab, optionsTab;
    TframeScope* frame;
    QByteArray empty;     // the chart of a frame just built
    QByteArray resetTo;   // the chart, and the number of objects, after a reset
    qsizetype resetObjects = 0;
    Frames()
    {
        chartTab.resize(600, 400);
        frame = static_cast<TframeScope*>(createFrames(&chartTab, &optionsTab));
        frame->setupDataVisual();
        // Slides go nowhere: an unwritable folder makes the snapshot a no-op.
        frame->setTempDir(QStringLiteral("/nonexistent-caldimorex-fuzz/"), 1);
        empty = saved();
        reset();
        resetTo = saved();
        resetObjects = objects();
    }
    ~Frames() { deleteFrames(frame); }
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;
    QByteArray saved()
    {
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        frame->saveChartToStream(&out);
        return out.data();
    }
    qsizetype objects() const
    {
        return chartTab.findChildren<QObject*>().size() + optionsTab.findChildren<QObject*>().size();
    }
    // Back to the empty chart: no series, tools, zoom steps or titles of the input before.
    void reset()
    {
        check(frame->loadChartFromStream(streamOf(empty), false), "the empty chart does not load");
        frame->clearZoomHistory();
        frame->correctHeader(false);
        flushDeletes();
    }
    // Proven to be where every reset ends: the same chart and not one object more.
    void checkReset()
    {
        check(objects() == resetObjects, "a reset frame holds more or fewer objects than after its first reset");
        check(saved() == resetTo, "a reset frame saves another chart than after its first reset");
    }
};

struct Harness {
    Frames first, second;
    unsigned long inputs = 0;
};

Harness& harness()
{
    static Harness h;
    return h;
}

// Equal as far as a load keeps a chart: a load sets the label increments of its own (the value axes'
// follow their new ranges), so those are not compared. NaN points compare by their bits.
bool sameChart(const QByteArray& a, const QByteArray& b)
{
    platform::ChartStreamData x, y;
    if (!platform::decodeChartStream(a, x) || !platform::decodeChartStream(b, y))
        return false;
    for (platform::ChartStreamData* c : {&x, &y}) {
        for (platform::ChartStreamAxis* axis : {&c->bottomAxis, &c->topAxis, &c->leftAxis, &c->rightAxis})
            axis->increment = 0.0;
        for (platform::ChartStreamAxis& axis : c->customAxes)
            axis.increment = 0.0;
    }
    // A NaN stored in an axis, line or mark is kept as NaN; equal as stored, not as numbers.
    const auto nanAlike = [](double& a, double& b) {
        if (std::isnan(a) && std::isnan(b))
            a = b = 0.0;
    };
    const auto axesAlike = [&](platform::ChartStreamAxis& a, platform::ChartStreamAxis& b) {
        for (auto field : {&platform::ChartStreamAxis::minimum, &platform::ChartStreamAxis::maximum,
                           &platform::ChartStreamAxis::startPosition, &platform::ChartStreamAxis::endPosition,
                           &platform::ChartStreamAxis::positionPercent})
            nanAlike(a.*field, b.*field);
    };
    axesAlike(x.bottomAxis, y.bottomAxis);
    axesAlike(x.topAxis, y.topAxis);
    axesAlike(x.leftAxis, y.leftAxis);
    axesAlike(x.rightAxis, y.rightAxis);
    for (size_t i = 0; i < x.customAxes.size() && i < y.customAxes.size(); ++i)
        axesAlike(x.customAxes[i], y.customAxes[i]);
    for (size_t i = 0; i < x.lines.size() && i < y.lines.size(); ++i)
        nanAlike(x.lines[i].value, y.lines[i].value);
    for (size_t i = 0; i < x.marks.size() && i < y.marks.size(); ++i)
        nanAlike(x.marks[i].position, y.marks[i].position);
    if (x.series.size() != y.series.size())
        return false;
    for (size_t i = 0; i < x.series.size(); ++i) {
        platform::ChartStreamSeries& p = x.series[i];
        platform::ChartStreamSeries& q = y.series[i];
        if (p.x.size() != q.x.size() || p.y.size() != q.y.size()
            || (!p.x.empty() && std::memcmp(p.x.data(), q.x.data(), p.x.size() * sizeof(double)) != 0)
            || (!p.y.empty() && std::memcmp(p.y.data(), q.y.data(), p.y.size() * sizeof(double)) != 0))
            return false;
        p.x.clear();
        p.y.clear();
        q.x.clear();
        q.y.clear();
    }
    return x == y;
}

// A saved chart without its title, which names the frame ("View / Channel <n>", a number per frame built).
QByteArray withoutTitle(const QByteArray& saved)
{
    platform::ChartStreamData d;
    if (!platform::decodeChartStream(saved, d))
        return saved;
    d.title.clear();
    return platform::encodeChartStream(d);
}

// What a frame in the reset state makes of the input: whether it loaded, the chart it then saves.
bool loadInto(Frames& f, const QByteArray& bytes, QByteArray& saved)
{
    const bool loaded = f.frame->loadChartFromStream(streamOf(bytes), false);
    f.frame->replotNow();
    saved = f.saved();
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return useClassicSchedule(argc, argv);
}

// An input allocates and frees about a megabyte; AddressSanitizer's default quarantine of 256 MB would hand
// out fresh pages for the first few hundred inputs, a page fault each, which costs more than the load.
// 32 MB still keeps the memory of the last few dozen inputs poisoned. ASAN_OPTIONS overrides it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application().prompts.clear();
    Harness& h = harness();
    if (size == 0)
        return 0;
    QByteArray bytes;
    Input in(data + 1, size - 1);
    if (data[0] & 1)
        bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    else
        bytes = platform::encodeChartStream(chartFrom(in));
    h.first.checkReset();
    QByteArray saved;
    const bool loaded = loadInto(h.first, bytes, saved);
    // Every 32nd input also goes to a newly built frame, which must make the same of it.
    if (h.inputs++ % 32 == 0) {
        Frames fresh;
        QByteArray freshSaved;
        check(loadInto(fresh, bytes, freshSaved) == loaded, "a new frame loads what the reused one refused, or not");
        check(withoutTitle(freshSaved) == withoutTitle(saved), "a new frame saves another chart than the reused one");
    }
    // A refused input leaves the frame as it was, in its reset state: the next input's checkReset
    // proves it.
    if (!loaded)
        return 0;
    // Every 4th input that loaded: its saved chart loads back into a reset frame and saves the same again.
    if (h.inputs % 4 == 1) {
        h.second.checkReset();
        check(h.second.frame->loadChartFromStream(streamOf(saved), false), "a saved chart does not load back");
        check(sameChart(h.second.saved(), saved), "a saved chart loads back as another chart");
        h.second.reset();
    }
    // The saved chart loaded again into the frame that shows it, or appended to it.
    const bool append = data[0] & 2;
    const bool again = h.first.frame->loadChartFromStream(streamOf(saved), append);
    if (!append) {
        check(again, "a saved chart does not load back over itself");
        check(sameChart(h.first.saved(), saved), "a saved chart loads back over itself as another chart");
    }
    h.first.frame->correctHeader(data[0] & 4);
    h.first.reset();
    return 0;
}
