// The chart-to-record-file writer: a hidden chart built from the input (texts with any characters,
// values and exponents at the edges of a double) is written; a file it reports as written must read
// back whole, with every row and series.
#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ChartStream.h"
#include "Classdataprocess.h"

namespace {

// Deals the input out as bytes, numbers and texts. Reading past the end gives zeros, so a short
// input still builds a complete chart.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // With eight bytes left it takes them as the raw bits of a double, so NaN, infinities and
    // denormals all occur; with fewer it takes one byte as 0 to 255. The subtraction cannot wrap,
    // since pos_ never passes size_.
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
    // Up to 11 characters, each picked by a first byte: below 200 the next byte is the character,
    // otherwise it is a degree sign. The bytes 2, 10, 65, 220 give "A°".
    QString text()
    {
        QString t;
        for (int n = byte() % 12; n > 0; --n)
            t.append(QChar(char16_t(byte() < 200 ? byte() : 0x00B0)));
        return t;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

std::shared_ptr<QBuffer> bufferOf(const QByteArray& bytes = QByteArray())
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    DataProcess p;
    p.setHeaderTitle(in.text());
    p.setHeaderDevice(in.text());
    p.setHeaderSerialNo(int(in.byte()) - 100);
    if (in.byte() & 1)
        p.setHeaderInterface(in.text());
    if (in.byte() & 1)
        p.setDataMemo(in.text());

    platform::ChartStreamData chart;
    std::map<int, QString> units;
    std::map<int, int> exponents;
    const int seriesCount = 1 + in.byte() % 4;
    const int points = 1 + in.byte() % 24;
    // Times one second apart from a start somewhere in the calendar, some of them NaN.
    const double start = -693593.0 + double(in.byte()) * 14000.0 + in.byte();
    for (int s = 0; s < seriesCount; ++s) {
        platform::ChartStreamSeries series;
        series.tag = s + 1;
        series.title = in.text();
        for (int k = 0; k < points; ++k) {
            const uint8_t how = in.byte();
            // Times count in days, so one second is 1/86400. A 255 is also odd, so a NaN time goes
            // with a y from number(); an even byte gives y in quarters from -32 to 31.75.
            series.x.push_back(how == 255 ? std::numeric_limits<double>::quiet_NaN() : start + k / 86400.0);
            series.y.push_back(how & 1 ? in.number() : double(int8_t(in.byte())) / 4.0);
        }
        units[s + 1] = in.text();
        const uint8_t e = in.byte();
        // Ordinary exponents lie between -20 and 20: 100 gives 100 % 41 - 20 = -2. The top two
        // byte values are kept for the limits of int.
        exponents[s + 1] = e == 255 ? std::numeric_limits<int>::min() : e == 254 ? std::numeric_limits<int>::max()
                                                                                   : int(e % 41) - 20;
        chart.series.push_back(std::move(series));
    }
    if (in.byte() & 1)
        p.setDataProtocolEntry(start + (in.byte() % points) / 86400.0, in.text());
    p.setMetaUnits(&units);
    p.setMetaExponents(&exponents);
    p.setDataChart(bufferOf(platform::encodeChartStream(chart)));

    auto out = bufferOf();
    // A refused chart ends the input here; the promise to read back whole holds just for a write
    // that returned 0.
    if (p.writeCSVMemoryStream(out) != 0)
        return 0;
    DataProcess back;
    size_t rows = 0;
    // Counts one row per record delivered; the other callbacks stay null because nothing else is
    // compared through them.
    back.registerScopeCallbacks(nullptr, [&rows](datarecord*) { ++rows; }, nullptr, nullptr, nullptr, nullptr);
    const int code = back.convertCSVToChart(bufferOf(out->buffer()), false);
    // Rows must equal points even where a time was NaN, so a row dropped in writing or in reading
    // stops the run.
    if (code != 0 || rows != size_t(points) || back.readSeriesCount() != seriesCount)
        __builtin_trap();
    return 0;
}
