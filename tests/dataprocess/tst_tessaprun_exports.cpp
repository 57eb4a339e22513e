/*
 * Opens the built library with dlopen, resolves the export table's rows for it, then calls the
 * factory it exports and drives the returned object through the interface alone.
 */
#include <QtTest>

#include <dlfcn.h>

#include <cstring>

#include "ExportNames.h"
#include "ProcessInterface.h"

// Loads the built library the way the program does and resolves its export rows.
class TestTessaprunExports : public QObject {
    Q_OBJECT

private slots:
    void everyRowResolvesAndMakesAnObject()
    {
        const QByteArray path = QByteArray(CALDI_BIN_DIR) + "/libTessaprun.so";
        // RTLD_NOW binds undefined symbols at load, so an unresolved one fails here with
        // dlerror()'s text, not at a later call.
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle, dlerror());
        int rows = 0;
        for (const exports::Entry& e : exports::all) {
            if (std::strcmp(e.library, "libTessaprun.so") != 0)
                continue;
            ++rows;
            QVERIFY2(dlsym(handle, e.symbol), e.function);
        }
        // Without this count, a table with no row for the library would pass the loop unchecked.
        QCOMPARE(rows, 1);

        using Setup = std::shared_ptr<ProcessInterface> (*)();
        // dlsym carries no type, so Setup must match the exported function's real signature.
        const auto setup = reinterpret_cast<Setup>(dlsym(handle, exports::setupDataProcess.symbol));
        QVERIFY(setup);
        {
            std::shared_ptr<ProcessInterface> process = setup();
            QVERIFY(process);
            process->clear();
            process->setHeaderDevice(QStringLiteral("Device"));
            auto stream = std::make_shared<QBuffer>();
            QVERIFY(stream->open(QIODevice::ReadWrite));
            QCOMPARE(process->writeCSVMemoryStream(stream), 5);  // no serial number set
            // The header is in the buffer even though the call returned 5.
            QVERIFY(stream->buffer().startsWith("[TYPE];PROCESS_DATA\r\n"));
        }  // the library's deleter runs before the library goes
        QCOMPARE(dlclose(handle), 0);
    }
};

QTEST_GUILESS_MAIN(TestTessaprunExports)
#include "tst_tessaprun_exports.moc"
