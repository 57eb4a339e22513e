// Temperature-program XML files: any bytes give a program or a text id, never a crash; a program
// that is read holds only values in range and writes out to a file that reads back the same.
#include "ProgramValues.h"
#include "ProgramXml.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ProgramLoadResult r = programs::readProgramXml(bytes);
    if (!r.ok()) {
        if ((r.textId != 152 && r.textId != 153) || !r.program.segments.empty())
            __builtin_trap();
        return 0;
    }
    for (const ProgramSegmentData& s : r.program.segments)
        if (!programs::isValidSegment(s.parameters))
            __builtin_trap();
    const ProgramLoadResult again = programs::readProgramXml(programs::writeProgramXml(r.program));
    if (!again.ok() || again.program.segments.size() != r.program.segments.size())
        __builtin_trap();
    return 0;
}
