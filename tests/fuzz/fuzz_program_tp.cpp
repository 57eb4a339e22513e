// The older ".tp" program files: any bytes give a program or a text id, never a crash or a
// value out of range.
#include "ProgramTp.h"
#include "ProgramValues.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ProgramLoadResult r = programs::readProgramTp(bytes, QStringLiteral("/tmp/fuzz.tp"));
    if (!r.ok()) {
        if ((r.textId != 152 && r.textId != 153) || !r.program.segments.empty())
            __builtin_trap();
        return 0;
    }
    if (r.program.segments.size() > size_t(programs::segmentLimit))
        __builtin_trap();
    for (const ProgramSegmentData& s : r.program.segments)
        if (!programs::isValidSegment(s.parameters))
            __builtin_trap();
    return 0;
}
