// Reading a day's record file (1 s rows, 20 series) through the reader's row callback into columns, as a
// chart keeps them, beside its floor: every data cell through std::from_chars into the same columns and
// nothing else. Each run is a fresh process; the figures are min / median / max over the runs.
#include <QBuffer>
#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BenchRuns.h"
#include "FromCharsFloor.h"
#include "ChartStream.h"
#include "Classdataprocess.h"
#include "DateTime.h"

namespace {

constexpr int rows = 86400;
constexpr int seriesCount = 20;
constexpr int repeats = 5;  // within one run, reader and floor in turn; each keeps its best

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::shared_ptr<QBuffer> openBuffer(const QByteArray& bytes = QByteArray())
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

// The day as the recording writes it: device values with two decimals, exponent -2.
QByteArray dayFile()
{
    platform::ChartStreamData c;
    const double t0 = platform::encodeDate(2024, 3, 5) + platform::encodeTime(8, 0, 0, 0);
    for (int s = 0; s < seriesCount; ++s) {
        platform::ChartStreamSeries ser;
        ser.tag = s + 1;
        ser.title = QStringLiteral("Series %1").arg(s + 1);
        ser.x.resize(rows);
        ser.y.resize(rows);
        for (int i = 0; i < rows; ++i) {
            ser.x[size_t(i)] = t0 + i / 86400.0;
            ser.y[size_t(i)] = std::round((20.0 + 10.0 * std::sin(i * 0.001 + s)) * 100.0) / 100.0;
        }
        c.series.push_back(std::move(ser));
    }
    DataProcess p;
    p.setHeaderType(QStringLiteral("CALDIMOREX_DATA"));
    p.setHeaderTitle(QStringLiteral("RecordData"));
    p.setHeaderDevice(QStringLiteral("Bench device"));
    p.setHeaderSerialNo(4711);
    std::map<int, QString> units;
    std::map<int, int> exponents;
    // Units and exponents are keyed by the series tag, which starts at 1.
    for (int s = 1; s <= seriesCount; ++s) {
        units[s] = QStringLiteral("\u00B0C");
        exponents[s] = -2;
    }
    p.setMetaUnits(&units);
    p.setMetaExponents(&exponents);
    p.setDataChart(openBuffer(platform::encodeChartStream(c)));
    auto out = openBuffer();
    // A failed write gives an empty array, which child() turns into exit code 1.
    if (p.writeCSVMemoryStream(out) != 0)
        return {};
    return out->buffer();
}

// One measuring process. It builds the day file untimed, then times reader and floor in turn on
// the same bytes and columns, so that a slow phase of the machine tends to hit both. Exit code 1
// means no file, 2 a failed or incomplete read, 3 an incomplete floor pass.
int child()
{
    const QByteArray file = dayFile();
    if (file.isEmpty())
        return 1;
    ReadColumns read(seriesCount, rows);
    DataProcess r;
    read.attach(r);
    double readerMs = 1e9, floorMs = 1e9;
    for (int k = 0; k < repeats; ++k) {
        read.clear();
        // A new buffer for each pass starts at position 0. It is opened before the clock starts
        // and shares the bytes of file.
        auto in = openBuffer(file);
        auto t = std::chrono::steady_clock::now();
        const int code = r.convertCSVToChart(in, false);
        readerMs = std::min(readerMs, msSince(t));
        // The row count is checked as well as the code, so a pass that lost rows cannot count as a
        // fast one.
        if (code != 0 || read.times.size() != size_t(rows))
            return 2;

        // Empties the columns but keeps their capacity: the floor fills the same storage, and its
        // rows are counted from zero.
        read.clear();
        t = std::chrono::steady_clock::now();
        read.readAtFloor(file);
        floorMs = std::min(floorMs, msSince(t));
        if (read.times.size() != size_t(rows))
            return 3;
    }
    // The names at the line starts are the ones main looks up through at(), so both places must
    // change together. The ratio has four decimals because main shows it in percent: 1.1534
    // becomes 115.34.
    std::printf("reader %.3f\nfloor %.3f\nratio %.4f\nmegabytes %.2f\n", readerMs, floorMs, readerMs / floorMs,
                file.size() / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before anything else: the parent passes this argument to the processes it
    // starts, and without the check they would start runs of their own instead of measuring.
    if (argc > 1 && std::strcmp(argv[1], "--run") == 0)
        return child();
    QCoreApplication app(argc, argv);
    constexpr int runs = 9;
    const auto f = benchruns::freshRuns(runs, {QStringLiteral("--run")});
    if (f.empty())
        return 1;
    // Returns a copy, so the caller may change the values, as is done with the ratio below. A name
    // no run printed gives an empty vector.
    const auto at = [&f](const char* name) {
        const auto it = f.find(QString::fromLatin1(name));
        return it == f.end() ? std::vector<double>() : it->second;
    };
    // The first size is enough, as each run builds the same file from the same formula.
    std::printf("reading a day file (%d rows x %d series, %.1f MB), best of %d per run, %d fresh runs:\n", rows,
                seriesCount, at("megabytes").empty() ? 0.0 : at("megabytes").front(), repeats, runs);
    benchruns::print("reader through the row callback", at("reader"), "ms", "-");
    benchruns::print("floor: from_chars per cell (reference)", at("floor"), "ms", "-");
    // The ratio was formed inside each process from its own two best times. The median shown is
    // thus a median of ratios, which can differ from the ratio of the two medians above.
    std::vector<double> ratio = at("ratio");
    for (double& v : ratio)
        v *= 100.0;
    benchruns::print("reader / floor", ratio, "%", "<= 115 %, was 125 %");
    // The goal is only printed; a slow reader does not change the exit code.
    return 0;
}
