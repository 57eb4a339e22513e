// "CaldimorexApp.xml": any bytes give its flags, "no parameters" or a fault, never a crash.
#include "AppParameterFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const programs::AppParameterRead r = programs::readAppParametersXml(bytes);
    // The bytes are passed in directly, so even an empty input has to come back as a loaded file
    // or a fault; Absent stops the run.
    if (r.status == programs::AppParameterRead::Absent)
        __builtin_trap();
    if (r.status == programs::AppParameterRead::Loaded && r.hasParameters) {
        // Writes the parameters out under a fixed version text and reads them back, so just the
        // two flags are compared.
        const programs::AppParameterRead again =
            programs::readAppParametersXml(programs::writeAppParametersXml(QStringLiteral("2.1"), r.parameters));
        if (again.parameters.pokoEnabled != r.parameters.pokoEnabled || again.parameters.aifEnabled != r.parameters.aifEnabled)
            __builtin_trap();
    }
    return 0;
}
