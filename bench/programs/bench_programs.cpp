// Figures of the program paths: ticks of a long run (setpoints computed per tick, no table), and
// writing and reading a large program file.
#include "Classprogrammer.h"
#include "ProgramXml.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstdio>

namespace {
TreeNodeRef item(int i)
{
    return reinterpret_cast<TreeNodeRef>(std::uintptr_t(0x10000 + 16 * i));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    // A run of ten million one-second ticks through two long segments, endless cycles.
    Programmer store(1);
    store.addProgram(0, item(1), QStringLiteral("Bench"));
    SegmentParameters p;
    p.type = 0;
    p.duration = 3 * 86400;
    p.endTemperature = 80.0;
    store.addSegment(item(10), QStringLiteral("up"), 0);
    store.setSegmentParameters(item(10), p);
    p.setpointChange = 1;
    p.timeConstant = 3600;
    p.endTemperature = 20.0;
    store.addSegment(item(11), QStringLiteral("down"), 0);
    store.setSegmentParameters(item(11), p);
    store.currentSegment = item(10);
    store.rampActive = true;
    const long ticks = 10'000'000;
    QElapsedTimer t;
    t.start();
    double sum = 0;
    for (long i = 0; i < ticks; ++i) {
        store.runTick(1, 0);
        sum += store.nextSetpoint();
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("run: %ld ticks in %.1f ms (%.1f ns per tick), %d cycles, checksum %.3f\n", ticks, ms,
                ms * 1e6 / double(ticks), store.cycleCount, sum);

    // A program of 10000 segments written and read back.
    ProgramFileData data;
    data.name = QStringLiteral("Large");
    for (int i = 0; i < 10000; ++i)
        data.segments.push_back({QStringLiteral("Segment %1").arg(i), p});
    t.restart();
    const QByteArray bytes = programs::writeProgramXml(data);
    const double writeMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    const ProgramLoadResult r = programs::readProgramXml(bytes);
    const double readMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("xml: 10000 segments, %lld bytes, write %.1f ms, read %.1f ms, read ok %d\n",
                static_cast<long long>(bytes.size()), writeMs, readMs, int(r.ok()));
    return 0;
}
