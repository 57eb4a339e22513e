// A day of 1 s samples for 20 series: chart stream, writing and reading a record data file.
#include <QBuffer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>

#include "ChartStream.h"
#include "FromCharsFloor.h"
#include "Classdataprocess.h"
#include "DateTime.h"

namespace {

constexpr int rows = 86400;
constexpr int seriesCount = 20;

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Peak resident memory since the last reset, in MB (Linux).
void resetPeak()
{
    // Writing 5 here makes Linux set VmHWM back to the current resident size. The temporary stream
    // is flushed and closed at the end of the statement, so the reset is done before the caller
    // goes on.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The key must include the colon, since the text right after it is parsed as the number. std::stod
// skips the leading blanks and stops at the unit: 204800 kB gives 200.0 MB. A key that is not
// found gives 0.
double statusMb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::string(key).size())) / 1024.0;
    return 0.0;
}

std::shared_ptr<QBuffer> openBuffer(const QByteArray& bytes = QByteArray())
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

platform::ChartStreamData makeDay()
{
    platform::ChartStreamData c;
    c.customAxes.resize(2);
    const double t0 = platform::encodeDate(2024, 3, 5) + platform::encodeTime(8, 0, 0, 0);
    for (int s = 0; s < seriesCount; ++s) {
        platform::ChartStreamSeries ser;
        ser.tag = s + 1;
        ser.title = QStringLiteral("Series %1").arg(s + 1);
        ser.color = quint32(0x102030 * (s + 1));
        ser.verticalAxis = s % 2 ? platform::ChartStreamVAxis::Right : platform::ChartStreamVAxis::Left;
        ser.x.resize(rows);
        ser.y.resize(rows);
        for (int i = 0; i < rows; ++i) {
            // Times count in days, so one row is 1/86400 of a day: row 3600 lies one hour after
            // t0.
            ser.x[size_t(i)] = t0 + i / 86400.0;
            // Device values: two decimals, as the exponent -2 keeps them.
            ser.y[size_t(i)] = std::round((20.0 + 10.0 * std::sin(i * 0.001 + s)) * 100.0) / 100.0;
        }
        c.series.push_back(std::move(ser));
    }
    return c;
}

} // namespace

int main()
{
    const double baseMb = statusMb("VmRSS:");
    const platform::ChartStreamData day = makeDay();
    // Each point is an x and a y of 8 bytes, hence the 16: 20 x 86400 x 16 bytes are about 27.6
    // MB.
    std::printf("chart: %d series x %d points (%.1f MB of doubles, process %.1f MB before)\n", seriesCount, rows,
                seriesCount * rows * 16.0 / 1e6, baseMb);

    auto t = std::chrono::steady_clock::now();
    const QByteArray stream = platform::encodeChartStream(day);
    const double encodeS = secondsSince(t);
    platform::ChartStreamData decoded;
    t = std::chrono::steady_clock::now();
    const bool ok = platform::decodeChartStream(stream, decoded);
    const double decodeS = secondsSince(t);
    std::printf("chart stream: %.1f MB, encode %.4f s, decode %.4f s (%s)\n", stream.size() / 1e6, encodeS, decodeS,
                ok ? "ok" : "FAILED");
    // Drops the decoded copy, which nothing below needs, before the memory baselines are taken.
    decoded = platform::ChartStreamData();

    DataProcess p;
    p.setHeaderType(QStringLiteral("CALDIMOREX_DATA"));
    p.setHeaderTitle(QStringLiteral("RecordData"));
    p.setHeaderDevice(QStringLiteral("Bench device"));
    p.setHeaderSerialNo(4711);
    std::map<int, QString> units;
    std::map<int, int> exponents;
    // The keys run from 1 to 20 to match the tags makeDay gives its series (s + 1), not the vector
    // index.
    for (int s = 1; s <= seriesCount; ++s) {
        units[s] = QStringLiteral("\u00B0C");
        exponents[s] = -2;
    }
    p.setMetaUnits(&units);
    p.setMetaExponents(&exponents);
    t = std::chrono::steady_clock::now();
    // The chart has to be set before writeCSVMemoryStream, which is given only the target buffer
    // and takes its rows from p.
    p.setDataChart(openBuffer(stream));
    std::printf("setDataChart (decode into the hidden chart): %.4f s\n", secondsSince(t));

    auto out = openBuffer();
    // The baseline is read before the peak is reset and the write starts. The later difference
    // therefore holds all that the write added, including the growing output buffer itself, so a
    // figure of about 1x the file is already taken up by the result.
    const double beforeWrite = statusMb("VmRSS:");
    resetPeak();
    t = std::chrono::steady_clock::now();
    const int writeCode = p.writeCSVMemoryStream(out);
    const double writeS = secondsSince(t);
    const double writePeak = statusMb("VmHWM:") - beforeWrite;
    // Shares the buffer's bytes instead of copying them, and keeps them alive when out is released
    // below.
    const QByteArray file = out->buffer();
    const double mb = file.size() / 1e6;
    std::printf("write: code %d, %.2f MB in %.4f s = %.1f MB/s, extra memory %.1f MB (%.2fx the file)\n", writeCode, mb,
                writeS, mb / writeS, writePeak, writePeak / mb);
    out.reset();

    // Reference: the same file through std::to_chars alone, into a buffer of the final size: the header as
    // written, then every row as the time in tenths and the whole-number cells (two decimals, exponent -2).
    double bestWriteS = 1e9, refWriteS = 1e9;
    bool sameBytes = false;
    const qsizetype dataAt = file.indexOf("[DATA]");
    // Position of the first data row. Without a [DATA] line it is 0: no header is copied, and the
    // comparison below reports different bytes.
    const qsizetype headerEnd = dataAt < 0 ? 0 : file.indexOf('\n', dataAt) + 1;
    for (int run = 0; run < 3; ++run) {
        auto again = openBuffer();
        t = std::chrono::steady_clock::now();
        p.writeCSVMemoryStream(again);
        // These three writes are timed apart from the first one above, whose time is printed on
        // its own and does not enter the best.
        bestWriteS = std::min(bestWriteS, secondsSince(t));

        t = std::chrono::steady_clock::now();
        QByteArray ref;
        ref.resize(file.size());
        char* w = ref.data();
        std::memcpy(w, file.constData(), size_t(headerEnd));
        w += headerEnd;
        for (int r = 0; r < rows; ++r) {
            *w++ = ';';
            w = std::to_chars(w, w + 24, qint64(r) * 10).ptr;
            for (int s = 0; s < seriesCount; ++s) {
                *w++ = ';';
                // Rounds instead of truncating, because a value such as 28.41 times 100 may come
                // out just below 2841. The first row starts with time 0, then 2000 for series 0
                // (20.00) and 2841 for series 1 (20 + 10 sin 1, rounded to 28.41).
                w = std::to_chars(w, w + 24, std::llround(day.series[size_t(s)].y[size_t(r)] * 100.0)).ptr;
            }
            *w++ = '\r';
            *w++ = '\n';
        }
        // Cuts the buffer to what was really written, so that a shorter result shows up as a
        // difference in the comparison.
        ref.resize(w - ref.constData());
        refWriteS = std::min(refWriteS, secondsSince(t));
        // Compared after the clock was read, so the check costs the reference nothing. The ratio
        // printed below means something only if both writers gave the same bytes.
        sameBytes = ref == file;
    }
    std::printf("write (best of 3) %.4f s; to_chars reference writer of %s bytes %.4f s; writer / reference = %.2fx "
                "(goal <= 1.3x)\n", bestWriteS, sameBytes ? "the same" : "DIFFERENT", refWriteS, bestWriteS / refWriteS);

    // Reading through the callbacks into columns, as a chart would keep them.
    ReadColumns read(seriesCount, rows);
    DataProcess r;
    // The callback keeps a pointer to read. It must stay where it is and outlive r, which holds
    // here because read is declared first and so destroyed last.
    read.attach(r);
    auto in = openBuffer(file);
    // Taken after the columns were allocated and touched, so the extra memory is the reader's own
    // and not the storage it fills.
    const double beforeRead = statusMb("VmRSS:");
    resetPeak();
    int readCode = -1;
    double readS = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Clearing keeps the capacity, so no run pays for growing the columns, and the row count
        // printed below is that of one run, not the sum of three.
        read.clear();
        t = std::chrono::steady_clock::now();
        readCode = r.convertCSVToChart(in, false);
        readS = std::min(readS, secondsSince(t));
    }
    const double readPeak = statusMb("VmHWM:") - beforeRead;
    std::printf("read through callbacks (best of 3): code %d, %zu rows in %.4f s = %.1f MB/s, extra memory %.1f MB\n", readCode,
                read.times.size(), readS, mb / readS, readPeak);

    // Reference: every data cell through std::from_chars into a column, nothing else.
    double refS = 1e9;
    for (int run = 0; run < 3; ++run) {
        read.clear();
        t = std::chrono::steady_clock::now();
        read.readAtFloor(file);
        refS = std::min(refS, secondsSince(t));
    }
    // Reader time over reference time, so lower is better: 1.50 means the reader needs half as
    // long again as bare number parsing.
    std::printf("reference from_chars loop (best of 3): %zu rows in %.4f s = %.1f MB/s; reader / reference = %.2fx\n", read.times.size(),
                refS, mb / refS, readS / refS);
    std::printf("goals: read within 2x the reference, write under 0.3 s, memory at most twice the data\n");
    // Only the codes of the first write and the last read decide the exit code; missed speed goals
    // or different reference bytes are just printed.
    return writeCode == 0 && readCode == 0 ? 0 : 1;
}
