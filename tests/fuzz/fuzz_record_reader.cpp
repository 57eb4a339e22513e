// Record data files: every layout the reader knows, as a new file, appended, and converted; a converted
// file reads back.
#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "Classdataprocess.h"

namespace {

std::shared_ptr<QBuffer> bufferOf(const QByteArray& bytes)
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    size_t delivered = 0;
    DataProcess p;
    p.registerScopeCallbacks([&](std::vector<series>* s) { delivered += s->size(); },
                             [&](datarecord* r) { delivered += r->values.size(); },
                             [&](QString t, bool) { delivered += size_t(t.size()); },
                             [&](QString t, unsigned, bool, double) { delivered += size_t(t.size()); },
                             [&](std::map<int, QString>* u) { delivered += u->size(); },
                             [&](std::map<int, QString>* d) { delivered += d->size(); });
    p.convertCSVToChart(bufferOf(bytes), false);
    p.convertCSVToChart(bufferOf(bytes), true);
    p.readHeaderDateTime();
    p.readDataMemo();
    p.readDataOldProtocol();
    // A conversion that reports success must give a file the reader takes whole.
    auto converted = bufferOf(bytes);
    if (p.convertCSV(converted) == 0) {
        DataProcess back;
        if (back.convertCSVToChart(bufferOf(converted->buffer()), false) != 0)
            __builtin_trap();
    }
    return 0;
}
