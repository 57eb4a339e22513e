#include "ProgramLibraries.h"

#include "Prompts.h"

#include <QFile>
#include <QtGlobal>

#include <dlfcn.h>

void* chartViewLibrary = nullptr;
void* recordFileLibrary = nullptr;
void* linkLibrary = nullptr;
void* codingLibrary = nullptr;

namespace {

struct LibrarySlot {
    const char* fileName;
    void** handle;
};

const LibrarySlot librarySlots[] = {
    {"libQuellmira.so", &chartViewLibrary},
    {"libTessaprun.so", &recordFileLibrary},
    {"libFernolith.so", &linkLibrary},
    {"libMorvadel.so", &codingLibrary},
};

} // namespace

void loadProgramLibraries(const QString& folder, QWidget* parent)
{
    for (const LibrarySlot& slot : librarySlots) {
        if (*slot.handle)
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1String(slot.fileName));
        // A full path: never a library of the same name found elsewhere on the search path. Kept mapped
        // after release: Qt's type registry keeps pointers into a library's widget classes.
        *slot.handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!*slot.handle) {
            if (const char* why = ::dlerror())
                qWarning("%s", why);
            platform::prompter().message(parent, QStringLiteral("Error"),
                                         QStringLiteral("'%1' could not be loaded!").arg(QLatin1String(slot.fileName)),
                                         platform::MessageIcon::None);
        }
    }
}

void releaseProgramLibraries()
{
    for (const LibrarySlot& slot : librarySlots) {
        if (*slot.handle) {
            ::dlclose(*slot.handle);
            *slot.handle = nullptr;
        }
    }
}
