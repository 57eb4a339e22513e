// The chart stream: what saveChartToStream writes decodes with the shared codec to the same chart,
// loads back, appends, and a broken stream is refused with the chart unchanged.
#include "ScopePair.h"

#include "ChartStream.h"
#include "Colors.h"
#include "FormatSettings.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Compares the bytes, so a NaN matches the same NaN, which == would reject, and -0.0 differs from
// 0.0. Both occur in recording: "Pump" has NaN gaps, and "Hidden" starts with -1e-300 * 0, which
// is -0.0.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A recording: Y1, Y2, Y3, a bit-field trace and a hidden series, with NaN values and a title
// with a line break.
void recording(ScopePair& p, int rows = 50)
{
    p.frame->setupDataRecord();
    // After title and tag come the axis code, active, bit-field trace, hidden and colour.
    // savedStreamDecodes rests on these choices: code 0 is expected on the left axis, 1 on the
    // right and 3 on the first custom axis, while the bit-field trace with code 0 is expected on
    // the second custom axis.
    p.addSeries({makeSeries("T intern\r\n[°C]", 11, 0, true, false, false, 0x0000FF),
                 makeSeries("Pump", 12, 1, true, false, false, 0x00FF00),
                 makeSeries("Flow", 13, 3, false, false, false, 0xFF0000),
                 makeSeries("Bits 0", 14, 0, true, true),
                 makeSeries("Hidden", 15, 0, true, false, true, 0x123456)});
    for (int i = 0; i < rows; ++i) {
        const double noise = std::sin(i * 0.37) * 1e-7;
        const double t = kDay0 + i * kSecond + noise * kSecond;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // One value per series, in the order they were added. "Pump" is NaN where i is a multiple
        // of 5, so 50 rows give 10 gaps, the first in row 0. Values such as 20 + 1/3 have no exact
        // binary form, so a detour through float or short text would change their bits.
        p.feed(t, {20.0 + i / 3.0, i % 5 == 0 ? nan : 100.0 - i, 0.1 * i, double(i % 2), -1e-300 * i});
    }
    p.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("Datenaufzeichnung / Kanal 1"), QStringLiteral("Serial 4711")});
    p.frame->setTitleLines(ScopeTitleId::SubTitle, QStringList{QStringLiteral("Sub")});
}

// A stream holding bytes, as a load reads it.
std::shared_ptr<QBuffer> streamOf(const QByteArray& bytes)
{
    auto b = std::make_shared<QBuffer>();
    // The bytes must be set before open: QBuffer ignores setData on an open buffer. ReadWrite does
    // not truncate, so they are still there, and reading starts at position 0.
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

// Saves into a fresh buffer on each call. The save leaves the position at 0, as savedStreamDecodes
// checks, so the result can go straight into loadChartFromStream; callers that decode take data(),
// which ignores the position.
std::shared_ptr<QBuffer> saved(ScopePair& p)
{
    auto buf = std::make_shared<QBuffer>();
    buf->open(QIODevice::ReadWrite);
    p.frame->saveChartToStream(buf.get());
    return buf;
}

// A failing check returns from this helper, not from the calling test: the test is marked as
// failed but runs on. The number of series is compared first, so that a mismatch ends the helper
// before the loop indexes d.series out of range.
void compareWithChart(const platform::ChartStreamData& d, TframeScope* f)
{
    QCOMPARE(int(d.series.size()), f->seriesCount());
    for (int i = 0; i < f->seriesCount(); ++i) {
        const platform::ChartStreamSeries& s = d.series[size_t(i)];
        const ScopeSeries* c = f->seriesAt(i);
        QCOMPARE(s.title, c->title());
        QCOMPARE(s.tag, c->tag);
        QCOMPARE(s.color, c->colour());
        QCOMPARE(s.active, c->active());
        QCOMPARE(s.showInLegend, c->showInLegend);
        QCOMPARE(s.showInEditor, c->showInEditor);
        // QCOMPARE needs the same type on both sides, hence the casts of the vector's size_t and
        // the chart's count.
        QCOMPARE(qsizetype(s.x.size()), qsizetype(c->count()));
        for (int k = 0; k < c->count(); ++k) {
            QVERIFY(sameBits(s.x[size_t(k)], c->xValue(k)));
            QVERIFY(sameBits(s.y[size_t(k)], c->yValue(k)));
        }
    }
}

} // namespace

// Qt Test runs the private slots in the order declared here. init is called before each test
// function and again before each of its data rows; a slot ending in _data supplies the rows for
// the test of the same name and is not a test itself.
class TestScopeStreams : public QObject {
    Q_OBJECT

private slots:
    void init();
    void savedStreamDecodes();
    void multiplierSuffixOnlyInFileView();
    void replaceLoadRoundTrip();
    void brokenStreamRefused_data();
    void brokenStreamRefused();
    void emptyPointer();
    void appendCountMismatch();
    void appendTagMismatch();
    void appendMatching();
    void streamIsTheCopiedChartsStream();
    void staleAxisVisibilityLoadsBackTheSame_data();
    void staleAxisVisibilityLoadsBackTheSame();
    void customAxesKeptThroughSaveAndLoad_data();
    void customAxesKeptThroughSaveAndLoad();
    void splitAxesAfterLoadSavesTheSplitAxis();
};

void TestScopeStreams::init()
{
    // Language and format settings are shared by the whole process. appendTagMismatch leaves the
    // language at 1, and without this reset the tests after it would run with that; the format
    // defaults likewise underlie expected texts such as "c x0,25".
    ScopeLanguage::getInstance()->setLanguage(0);
    platform::formatSettings() = platform::FormatSettings();
}

void TestScopeStreams::savedStreamDecodes()
{
    ScopePair p;
    recording(p);
    TframeScope* f = p.frame;
    // The set-up creates the chart's tools, among them the twelve barrier lines and the
    // current-values line that are counted in the decoded stream below.
    f->setUpChart();
    std::vector<double> times{kDay0 + 3 * kSecond};
    std::vector<QString> texts{"Timeout"};
    f->setupVerticalMarks(&times, &texts, ltError);

    auto buf = std::make_shared<QBuffer>();
    buf->open(QIODevice::ReadWrite);
    buf->write("junk");  // the chart goes where the stream stands
    buf->buffer().clear();
    // Writing "junk" moved the position to 4, and clearing the array underneath does not move it
    // back. Without the seek the chart would not begin at byte 0, where decoding of the whole
    // buffer starts.
    buf->seek(0);
    f->saveChartToStream(buf.get());
    // The save returns to where the chart begins, so a reader can take the stream as it is,
    // without a seek.
    QCOMPARE(buf->pos(), qint64(0));

    platform::ChartStreamData d;
    QString error;
    QVERIFY2(platform::decodeChartStream(QByteArrayView(buf->data()), d, &error), qPrintable(error));
    compareWithChart(d, f);
    QCOMPARE(d.title, f->titleBlock(ScopeTitleId::Title).lines);
    QCOMPARE(d.subTitle, QStringList{"Sub"});
    QCOMPARE(d.series[0].title, QStringLiteral("T intern\r\n[°C]"));
    QCOMPARE(d.series[0].verticalAxis, platform::ChartStreamVAxis::Left);
    QCOMPARE(d.series[1].verticalAxis, platform::ChartStreamVAxis::Right);
    QCOMPARE(d.series[2].verticalAxis, platform::ChartStreamVAxis::Custom);
    QCOMPARE(d.series[2].customVerticalAxis, 0);
    QCOMPARE(d.series[3].customVerticalAxis, 1);  // bit-field trace
    QCOMPARE(d.series[3].showInLegend, false);
    QCOMPARE(d.series[2].active, false);
    QCOMPARE(d.series[4].showInEditor, false);
    // Row 0 is a gap for "Pump" because 0 % 5 is 0. The gap has to arrive as a point with NaN, not
    // be dropped, or the point counts would shift.
    QVERIFY(std::isnan(d.series[1].y[0]));
    // Series group 0: the series set up neither hidden nor as bit-field traces.
    QCOMPARE(d.groups.size(), size_t(1));
    // Members are positions in the series list, not tags, which run from 11 here. "Flow" at
    // position 2 belongs to the group although it is inactive; 3 is the bit-field trace and 4 the
    // hidden series.
    QCOMPARE(d.groups[0].members, (std::vector<qint32>{0, 1, 2}));
    QCOMPARE(d.leftAxis.title, f->leftAxis()->title());
    QCOMPARE(d.bottomAxis.minimum, f->bottomAxis()->minimum());
    QCOMPARE(d.customAxes.size(), size_t(3));
    QCOMPARE(d.bottomAxis.gridStyle, quint8(1));
    // The current-values line and twelve barrier lines, the error mark.
    QCOMPARE(d.lines.size(), size_t(13));
    QCOMPARE(d.marks.size(), size_t(1));
    QCOMPARE(d.marks[0].type, quint8(1));
    QCOMPARE(d.marks[0].text, QStringLiteral("Timeout"));
    // Outside a file view no title carries a multiplier.
    f->setMultiplier(12, 10.0);
    platform::ChartStreamData again;
    QVERIFY(platform::decodeChartStream(QByteArrayView(saved(p)->data()), again));
    QCOMPARE(again.series[1].title, QStringLiteral("Pump"));
}

// The suffix is added to the titles in the stream alone: the chart's own titles and the saved
// values stay as they are.
void TestScopeStreams::multiplierSuffixOnlyInFileView()
{
    ScopePair p;
    p.frame->setupDataVisual();
    p.addSeries({makeSeries("a", 1), makeSeries("b", 3), makeSeries("c", 4)});
    for (int i = 0; i < 20; ++i)
        p.feed(kDay0 + i * kSecond, {1.0 * i, 2.0 * i, 3.0 * i});
    p.frame->setupMultiplicator();
    // Multipliers are addressed by tag, not by position: tag 3 is the series at position 1. Series
    // "a" keeps the factor 1 and therefore gets no suffix.
    p.frame->setMultiplier(3, 10.0);
    p.frame->setMultiplier(4, 0.25);
    platform::ChartStreamData d;
    QVERIFY(platform::decodeChartStream(QByteArrayView(saved(p)->data()), d));
    QCOMPARE(d.series[0].title, QStringLiteral("a"));
    QCOMPARE(d.series[1].title, QStringLiteral("b x10"));
    QCOMPARE(d.series[2].title, QStringLiteral("c x0,25"));
    QCOMPARE(p.frame->seriesAt(1)->title(), QStringLiteral("b"));  // the chart keeps its titles
    // The factor must not reach the saved values: for i = 5 the stream holds 10, not 100.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(d.series[1].y[size_t(i)], 2.0 * i);
}

void TestScopeStreams::replaceLoadRoundTrip()
{
    ScopePair src;
    recording(src);
    auto stream = saved(src);

    ScopePair dst;
    dst.frame->setupDataVisual();
    // A series with a foreign tag and one point is in place before the load, so anything left over
    // from the old chart would show up in the comparison.
    dst.addSeries({makeSeries("old", 99)});
    dst.feed(kDay0, {1});
    QVERIFY(dst.frame->loadChartFromStream(stream, false));
    QVERIFY(dst.messages().isEmpty());
    TframeScope* f = dst.frame;
    platform::ChartStreamData d;
    QVERIFY(platform::decodeChartStream(QByteArrayView(stream->data()), d));
    // Every series is in the legend after a replacing load; otherwise the chart is the stream's.
    for (auto& s : d.series)
        s.showInLegend = true;
    compareWithChart(d, f);
    QCOMPARE(f->titleBlock(ScopeTitleId::Title).lines, src.frame->titleBlock(ScopeTitleId::Title).lines);
    QVERIFY(f->titleBlock(ScopeTitleId::Foot).lines.isEmpty());
    QCOMPARE(f->legendTitle(), QStringLiteral("Wertereihen"));
    QVERIFY(!f->topAxis()->visible());
    QCOMPARE(f->backWallColour(), quint32(0xC0C0C0));
    QCOMPARE(f->isBackWallTransparent(), false);
    // The test does not call setUpChart on this frame: a replacing load has to bring the tools
    // itself. Index 11 is the last of the twelve barrier lines.
    QVERIFY(f->legendScroller() && f->currentValuesTool() && f->crosshairTool() && f->barrierLine(11));
    // The axis title comes from the receiving frame's options, not from the stream.
    QCOMPARE(f->leftAxis()->title(), dst.options->edTempAxisLabel->text());
    QCOMPARE(f->titleBlock(ScopeTitleId::Title).font.family(), QStringLiteral("Arial"));
    // The width is the longest title's length plus one, with the line break counted: 8 characters
    // for "T intern", 2 for the break and 4 for the unit give 14, so 15 is expected.
    QCOMPARE(f->legendNameWidth(), int(QStringLiteral("T intern\r\n[°C]").size()) + 1);
    // One multiplier per loaded series; the entry for the replaced tag 99 must be gone, or there
    // would be six.
    QCOMPARE(f->multipliers().size(), size_t(5));
    QCOMPARE(dst.options->pendingMultipliers.size(), size_t(5));
    QCOMPARE(f->appendAbort(), false);

    // And saved again it gives the same points.
    platform::ChartStreamData back;
    QVERIFY(platform::decodeChartStream(QByteArrayView(saved(dst)->data()), back));
    compareWithChart(back, f);
}

void TestScopeStreams::brokenStreamRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("empty") << 0;
    QTest::newRow("not a chart stream") << 1;
    QTest::newRow("cut in the points") << 2;
    QTest::newRow("one byte too many") << 3;
    QTest::newRow("huge count") << 4;
}

void TestScopeStreams::brokenStreamRefused()
{
    QFETCH(int, kind);
    ScopePair src;
    recording(src);
    QByteArray bytes = saved(src)->data();
    switch (kind) {
    case 0: bytes.clear(); break;
    case 1: bytes = QByteArray("Date;Time;Value\r\n01.01.2020;00:00:00;1\r\n"); break;
    case 2: bytes.truncate(bytes.size() - 100); break;
    // A complete chart followed by one more byte is refused as well: the decoder has to end
    // exactly at the end of the data.
    case 3: bytes.append('\0'); break;
    case 4: {
        // The series count of a chart without series, made enormous.
        platform::ChartStreamData empty;
        bytes = platform::encodeChartStream(empty);
        const QByteArray zeroCount(4, '\0');
        // The last 12 bytes are three counts of 4 bytes each, all zero in an empty chart, so the
        // series count starts 12 bytes before the end. The check that follows fails if the layout
        // changes, before a wrong byte is patched.
        const qsizetype at = bytes.size() - 12;  // series, lines, marks counts end the stream
        QCOMPARE(bytes.mid(at, 4), zeroCount);
        // The fourth byte is the highest one of the count, so 0x7F there makes it 0x7F000000, over
        // two thousand million series, in a stream with no data behind it.
        bytes[at + 3] = char(0x7F);
        break;
    }
    }
    const std::shared_ptr<QBuffer> stream = streamOf(bytes);

    ScopePair dst;
    // 30 rows against the 50 in the source, so points taken over from a stream that is then
    // refused would change the counts.
    recording(dst, 30);
    dst.frame->setUpChart();
    // The pointer is kept to compare identity later: tools that were removed and created anew
    // would normally have another address, even if they looked the same.
    TColorLineTool* barrier = dst.frame->barrierLine(0);
    const QStringList titleBefore = dst.frame->titleBlock(ScopeTitleId::Title).lines;
    platform::ChartStreamData before = dst.frame->chartToStreamData();

    for (bool append : {false, true}) {
        // Each pass must raise exactly one message, so those of the previous pass are removed
        // first.
        dst.prompts.clear();
        QCOMPARE(dst.frame->loadChartFromStream(stream, append), false);
        QCOMPARE(dst.prompts.asked.size(), size_t(1));
        QCOMPARE(dst.prompts.asked[0].caption, QStringLiteral("Error"));
        QVERIFY2(dst.prompts.asked[0].text.startsWith(QStringLiteral("Corrupted file!\r\n")),
                 qPrintable(dst.prompts.asked[0].text));
        // "Corrupted file!" and its line break are 17 characters; anything longer means a reason
        // follows.
        QVERIFY(dst.prompts.asked[0].text.size() > 17);  // with the reason
        compareWithChart(before, dst.frame);
        QCOMPARE(dst.frame->titleBlock(ScopeTitleId::Title).lines, titleBefore);
        QCOMPARE(dst.frame->barrierLine(0), barrier);  // the tools are still there
        // A stream that does not decode leaves the abort flag unset, even when appending. The flag
        // is for a readable chart whose series do not fit, as in appendCountMismatch and
        // appendTagMismatch.
        QCOMPARE(dst.frame->appendAbort(), false);
    }
}

// A null stream is no error: the load succeeds, keeps the series and still brings the legend width
// and the multipliers up to date.
void TestScopeStreams::emptyPointer()
{
    ScopePair p;
    p.frame->setupDataVisual();
    p.addSeries({makeSeries("a", 1), makeSeries("longest title", 2)});
    // Set to 0 so that the 14 expected below must have been computed by the load: "longest title"
    // has 13 characters, plus one.
    p.frame->setLegendNameWidth(0);
    QVERIFY(p.frame->loadChartFromStream(nullptr, false));
    QVERIFY(p.messages().isEmpty());
    QCOMPARE(p.frame->seriesCount(), 2);
    QCOMPARE(p.frame->legendNameWidth(), 14);
    QCOMPARE(p.frame->multipliers().size(), size_t(2));
    // isHidden tells whether the group itself was hidden. isVisible would also be false merely
    // because the window around it is not shown.
    QVERIFY(!p.options->grpMultiplicator->isHidden());
}

void TestScopeStreams::appendCountMismatch()
{
    ScopePair src;
    recording(src);
    // A sixth series against the five of the target. The first five agree in tag, so the count
    // alone is the reason for the refusal.
    src.addSeries({makeSeries("extra", 77)});
    auto stream = saved(src);
    ScopePair dst;
    recording(dst, 10);
    platform::ChartStreamData before = dst.frame->chartToStreamData();
    QCOMPARE(dst.frame->loadChartFromStream(stream, true), false);
    // The reason is looked up under the current language, so the test does not depend on its
    // wording; appendTagMismatch compares a literal text instead.
    QCOMPARE(dst.messages(), QStringList{QStringLiteral("Corrupted file!\r\n") +
                                         ScopeLanguage::getInstance()->getText(27)});
    compareWithChart(before, dst.frame);
    QCOMPARE(dst.frame->appendAbort(), true);
    // Until the next load.
    QVERIFY(dst.frame->loadChartFromStream(nullptr, true));
    QCOMPARE(dst.frame->appendAbort(), false);
}

void TestScopeStreams::appendTagMismatch()
{
    ScopePair src;
    recording(src);
    // The counts stay equal at five; just position 3 differs, with tag 99 against 14, so the
    // comparison has to go beyond the first series.
    src.frame->seriesAt(3)->tag = 99;
    auto stream = saved(src);
    ScopePair dst;
    recording(dst, 10);
    platform::ChartStreamData before = dst.frame->chartToStreamData();
    // Switched after both recordings are built, so that of the steps above none runs in the other
    // language. init sets it back for the next test.
    ScopeLanguage::getInstance()->setLanguage(1);
    QCOMPARE(dst.frame->loadChartFromStream(stream, true), false);
    QCOMPARE(dst.messages(), QStringList{QStringLiteral("Corrupted file!\r\nThe data sets have different types of series!")});
    compareWithChart(before, dst.frame);
    QCOMPARE(dst.frame->appendAbort(), true);
}

void TestScopeStreams::appendMatching()
{
    ScopePair src;
    recording(src, 20);
    auto stream = saved(src);
    ScopePair dst;
    recording(dst, 10);
    dst.frame->setUpChart();
    dst.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("View / Channel 2")});
    dst.frame->setTitleLines(ScopeTitleId::SubTitle, QStringList{QStringLiteral("Datenaufzeichnung / Kanal 1")});
    // Taken before the load, because it is the offset of the appended points: 10 old points plus
    // 20 new ones make 30, and source point k must be at 10 + k.
    const int before = dst.frame->seriesAt(0)->count();
    QVERIFY(dst.frame->loadChartFromStream(stream, true));
    QVERIFY(dst.messages().isEmpty());
    for (int i = 0; i < dst.frame->seriesCount(); ++i) {
        const ScopeSeries* s = dst.frame->seriesAt(i);
        const ScopeSeries* from = src.frame->seriesAt(i);
        QCOMPARE(s->count(), before + from->count());
        for (int k = 0; k < from->count(); ++k) {
            // Both recordings start at the same time, so the appended times go back to the
            // beginning at index 10. Points are expected in the order of appending, neither sorted
            // by time nor merged.
            QVERIFY(sameBits(s->xValue(before + k), from->xValue(k)));
            QVERIFY(sameBits(s->yValue(before + k), from->yValue(k)));
        }
    }
    QVERIFY(dst.frame->titleBlock(ScopeTitleId::Title).lines.isEmpty());
    QCOMPARE(dst.frame->titleBlock(ScopeTitleId::SubTitle).lines.size(), 1);
    // The channel part of the sub title has given way to a date. Just the start is compared; what
    // follows the date is left open.
    QVERIFY(dst.frame->titleBlock(ScopeTitleId::SubTitle).lines[0].startsWith(QStringLiteral("Datenaufzeichnung / 09.12.2025 ")));
    QVERIFY(!dst.frame->barrierLine(0) && !dst.frame->legendScroller());  // tools away until the next set-up
    QCOMPARE(dst.frame->appendAbort(), false);
}

// The points go from the series' storage straight into the stream: byte for byte what encoding a
// full copy of the chart gives, over chunk borders, for loaded (adopted) and appended points alike.
void TestScopeStreams::streamIsTheCopiedChartsStream()
{
    ScopePair src;
    // Enough rows for each series to need several chunks, so an error at a chunk border would show
    // as a byte difference.
    recording(src, 9000);
    const QByteArray recorded = saved(src)->data();
    QCOMPARE(recorded, platform::encodeChartStream(src.frame->chartToStreamData()));

    ScopePair dst;
    dst.frame->setupDataVisual();
    QVERIFY(dst.frame->loadChartFromStream(saved(src), false));
    // A second, freshly saved buffer is used, as the first one has been handed to the load. It
    // adds 9000 appended points to the 9000 loaded ones, so both kinds of storage are written in
    // one save.
    QVERIFY(dst.frame->loadChartFromStream(saved(src), true));
    QCOMPARE(dst.frame->seriesAt(0)->count(), 18000);
    // The copy carries the plain titles, whereas a save from a file view adds the multiplier. The
    // loop below adds the same suffix by tag, leaving out a factor of 1, so that the bytes can be
    // equal.
    platform::ChartStreamData copied = dst.frame->chartToStreamData();
    for (platform::ChartStreamSeries& s : copied.series)
        if (const auto m = dst.frame->multipliers().find(s.tag); m != dst.frame->multipliers().end() && m->second != 1.0)
            s.title += QStringLiteral(" x") + platform::floatToStr(m->second);
    QCOMPARE(saved(dst)->data(), platform::encodeChartStream(copied));
}

// The generated code included next needs the complete class, so it stands after the declaration.
// The tests defined further down run all the same, because the list of slots comes from the class.
QTEST_MAIN(TestScopeStreams)
#include "tst_scope_streams.moc"

void TestScopeStreams::staleAxisVisibilityLoadsBackTheSame_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("series without points") << 0;
    QTest::newRow("series with points") << 20;
}

// A stored chart whose third axis is hidden although an active series uses it: loaded, saved and
// loaded again it is the same chart, its axes included.
void TestScopeStreams::staleAxisVisibilityLoadsBackTheSame()
{
    QFETCH(int, points);
    platform::ChartStreamData d;
    d.title = QStringList{QStringLiteral("A / B")};
    platform::ChartStreamAxis third;
    third.visible = false;
    // Minimum and maximum are equal, a range of no width, which the load and the save both have to
    // cope with.
    third.minimum = third.maximum = 5.4e-299;
    d.customAxes = {third, third};
    platform::ChartStreamSeries s;
    s.title = QStringLiteral("Flow");
    s.tag = 13;
    s.verticalAxis = platform::ChartStreamVAxis::Custom;
    s.customVerticalAxis = 0;
    for (int i = 0; i < points; ++i) {
        s.x.push_back(kDay0 + i * kSecond);
        s.y.push_back(20.0 + i);
    }
    d.series.push_back(s);
    // Returns the axes in a fixed order, the four standard ones and then the custom ones, so that
    // an index means the same axis in both saves. A stream that does not decode gives an empty
    // list.
    const auto axesOf = [](const QByteArray& bytes) {
        platform::ChartStreamData c;
        if (!platform::decodeChartStream(QByteArrayView(bytes), c))
            return std::vector<platform::ChartStreamAxis>{};
        // A load chooses the label increments itself.
        for (platform::ChartStreamAxis* a : {&c.bottomAxis, &c.topAxis, &c.leftAxis, &c.rightAxis})
            a->increment = 0.0;
        for (platform::ChartStreamAxis& a : c.customAxes)
            a.increment = 0.0;
        std::vector<platform::ChartStreamAxis> axes{c.bottomAxis, c.topAxis, c.leftAxis, c.rightAxis};
        axes.insert(axes.end(), c.customAxes.begin(), c.customAxes.end());
        return axes;
    };

    ScopePair first;
    first.frame->setupDataVisual();
    QVERIFY(first.frame->loadChartFromStream(streamOf(platform::encodeChartStream(d)), false));
    // The comparison starts from the first save, not from the chart as built: loading makes the
    // hidden axis visible, so the two differ on purpose. From here on nothing may change any more.
    const QByteArray once = saved(first)->data();
    QVERIFY(first.frame->customAxis(0)->visible());

    ScopePair second;
    second.frame->setupDataVisual();
    QVERIFY(second.frame->loadChartFromStream(streamOf(once), false));
    const QByteArray twice = saved(second)->data();
    const std::vector<platform::ChartStreamAxis> a = axesOf(once), b = axesOf(twice);
    // Four standard axes and two custom ones. The check also catches a failed decode: two empty
    // lists would otherwise count as equal and the loop would not run.
    QCOMPARE(a.size(), size_t(6));  // the chart's two custom axes, none of the frame's own added
    QCOMPARE(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // The message shows the range and the automatic flag alone. If these look the same on both
        // sides, the axes differ in another field, such as the title or visibility.
        QVERIFY2(a[i] == b[i], qPrintable(QStringLiteral("axis %1: %2..%3 (automatic %4) became %5..%6 (automatic %7)")
                                              .arg(i).arg(a[i].minimum).arg(a[i].maximum).arg(int(a[i].automatic))
                                              .arg(b[i].minimum).arg(b[i].maximum).arg(int(b[i].automatic))));
    }
}

void TestScopeStreams::customAxesKeptThroughSaveAndLoad_data()
{
    QTest::addColumn<int>("customs");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QList<int>>("seriesAxes");  // custom axis per series, -1 the left axis
    QTest::addColumn<int>("points");
    QTest::newRow("third axis hidden, its series without points") << 2 << false << QList<int>{0} << 0;
    QTest::newRow("both axes in use") << 2 << true << QList<int>{0, 1, -1} << 20;
    QTest::newRow("bit-field axis alone, no points") << 2 << true << QList<int>{1} << 0;
    QTest::newRow("no series") << 2 << false << QList<int>{} << 0;
    QTest::newRow("one custom axis") << 1 << true << QList<int>{0, -1} << 5;
    // The frame has custom axes of its own, three in savedStreamDecodes, so a chart loaded with
    // none checks that they are not slipped into the save.
    QTest::newRow("no custom axis") << 0 << true << QList<int>{-1} << 5;
    // Axes 2 and 3 have no series and must still be kept. The series use 1 before 0, so axes
    // renumbered by first use would be noticed.
    QTest::newRow("four custom axes") << 4 << true << QList<int>{1, 0} << 5;
}

// A stored chart with custom axes of a degenerate automatic range: loaded and saved it has the same
// custom axes in the same order and its series on the same axes; loaded again, anew or over itself,
// it saves the same bytes.
void TestScopeStreams::customAxesKeptThroughSaveAndLoad()
{
    QFETCH(int, customs);
    QFETCH(bool, visible);
    QFETCH(QList<int>, seriesAxes);
    QFETCH(int, points);
    platform::ChartStreamData d;
    d.title = QStringList{QStringLiteral("A / B")};
    for (int i = 0; i < customs; ++i) {
        platform::ChartStreamAxis a;
        a.visible = visible;
        a.title = QStringLiteral("Custom %1").arg(i);
        a.minimum = a.maximum = 5.377940751268117e-299;
        d.customAxes.push_back(a);
    }
    for (int axis : seriesAxes) {
        platform::ChartStreamSeries s;
        s.title = QStringLiteral("Series %1").arg(d.series.size());
        // The size is read before the push, so tags and titles count from 0 in the order of the
        // list.
        s.tag = int(d.series.size());
        if (axis >= 0) {
            s.verticalAxis = platform::ChartStreamVAxis::Custom;
            s.customVerticalAxis = axis;
        }
        for (int i = 0; i < points; ++i) {
            s.x.push_back(kDay0 + i * kSecond);
            // Multiples of the tiny number keep the whole span tiny too: 20 points reach about
            // 1.02e-297. These are still normal doubles, so the values are distinct and not
            // rounded to zero.
            s.y.push_back(5.377940751268117e-299 * i);
        }
        d.series.push_back(s);
    }

    ScopePair first;
    first.frame->setupDataVisual();
    QVERIFY(first.frame->loadChartFromStream(streamOf(platform::encodeChartStream(d)), false));
    const QByteArray once = saved(first)->data();
    platform::ChartStreamData loaded;
    QVERIFY(platform::decodeChartStream(QByteArrayView(once), loaded));
    // Compared before the loop, which indexes both lists by the size of d.customAxes.
    QCOMPARE(loaded.customAxes.size(), d.customAxes.size());
    for (size_t i = 0; i < d.customAxes.size(); ++i)
        QCOMPARE(loaded.customAxes[i].title, d.customAxes[i].title);
    QCOMPARE(loaded.series.size(), d.series.size());
    for (size_t i = 0; i < d.series.size(); ++i) {
        QCOMPARE(loaded.series[i].verticalAxis, d.series[i].verticalAxis);
        QCOMPARE(loaded.series[i].customVerticalAxis, d.series[i].customVerticalAxis);
    }

    ScopePair second;
    second.frame->setupDataVisual();
    QVERIFY(second.frame->loadChartFromStream(streamOf(once), false));
    // A new frame must give the same bytes, which covers everything in the stream, not just the
    // axes and series checked above.
    QCOMPARE(saved(second)->data(), once);
    // Loading over the chart already shown finds state left by the previous load, such as its
    // custom axes; if they were added to instead of replaced, the bytes would differ.
    QVERIFY(first.frame->loadChartFromStream(streamOf(once), false));
    QCOMPARE(saved(first)->data(), once);
    QVERIFY(first.messages().isEmpty() && second.messages().isEmpty());
}

// A loaded chart with two custom axes whose second axis the user then splits: the series moved to the
// lower half need the frame's own third custom axis, so from then on the save carries it.
void TestScopeStreams::splitAxesAfterLoadSavesTheSplitAxis()
{
    platform::ChartStreamData d;
    d.customAxes.resize(2);
    platform::ChartStreamSeries s;
    s.title = QStringLiteral("Pump");
    s.tag = 12;
    // The series starts on the right axis, so neither of the two loaded custom axes is in use
    // before the split.
    s.verticalAxis = platform::ChartStreamVAxis::Right;
    s.x = {kDay0, kDay0 + kSecond};
    s.y = {1.0, 2.0};
    d.series.push_back(s);
    const std::shared_ptr<QBuffer> stream = streamOf(platform::encodeChartStream(d));

    ScopePair p;
    p.frame->setupDataVisual();
    QVERIFY(p.frame->loadChartFromStream(stream, false));
    platform::ChartStreamData before;
    QVERIFY(platform::decodeChartStream(QByteArrayView(saved(p)->data()), before));
    // As long as nothing needs it, the frame's third axis stays out of the save.
    QCOMPARE(before.customAxes.size(), size_t(2));
    p.frame->applySplitAxes(true);
    platform::ChartStreamData split;
    QVERIFY(platform::decodeChartStream(QByteArrayView(saved(p)->data()), split));
    QCOMPARE(split.customAxes.size(), size_t(3));
    QCOMPARE(split.series[0].verticalAxis, platform::ChartStreamVAxis::Custom);
    // Index 2 is the place behind the two loaded axes, 0 and 1. The series must point there, or
    // the next load would draw it on a loaded axis.
    QCOMPARE(split.series[0].customVerticalAxis, 2);
}
