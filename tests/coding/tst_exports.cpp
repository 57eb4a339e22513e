// The built libMorvadel.so shows every export the program binds, and they work through dlsym.
#include "Codingfuncs.h"
#include "ExportNames.h"

#include <QBuffer>
#include <QtTest>

#include <dlfcn.h>

#include <cstring>

// Loads the built library at run time and looks up its exports by the symbol names in the shared
// table, first each row for presence, then four functions in a full round trip. The handle opened
// in initTestCase serves every test and is closed at the end.
class TestCodingExports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        handle_ = dlopen(CALDI_BIN_DIR "/libMorvadel.so", RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle_, dlerror());
    }
    void cleanupTestCase()
    {
        if (handle_)
            dlclose(handle_);
    }

    void everyRowIsFound()
    {
        int rows = 0;
        for (const exports::Entry& entry : exports::all) {
            // The table also serves other libraries, whose symbols cannot be expected here.
            if (std::strcmp(entry.library, "libMorvadel.so") != 0)
                continue;
            ++rows;
            QVERIFY2(dlsym(handle_, entry.symbol), entry.function);
        }
        // Guards against a loop that passes because no row matched. A changed number of rows for
        // this library needs a new count here.
        QCOMPARE(rows, 9);
    }

    void containerRoundTripThroughTheLibrary()
    {
        // dlsym yields an untyped pointer, so the signature comes from the declaration in the
        // header and must agree with the built library.
        auto encrypt = reinterpret_cast<decltype(&encryptBlob)>(dlsym(handle_, exports::encryptBlob.symbol));
        auto readHeader = reinterpret_cast<decltype(&readZykHeader)>(dlsym(handle_, exports::readZykHeader.symbol));
        auto decrypt = reinterpret_cast<decltype(&decryptBlob)>(dlsym(handle_, exports::decryptBlob.symbol));
        auto type = reinterpret_cast<decltype(&getType)>(dlsym(handle_, exports::getType.symbol));
        QVERIFY(encrypt && readHeader && decrypt && type);

        auto in = std::make_shared<QBuffer>();
        // Has to precede open(), because QBuffer ignores setData on an open buffer.
        in->setData("Zeit;Ti;Te\r\n0;20,5;21,0\r\n");
        QVERIFY(in->open(QIODevice::ReadWrite));
        auto coded = std::make_shared<QBuffer>();
        QVERIFY(coded->open(QIODevice::ReadWrite));
        QCOMPARE(encrypt(in, coded), 0);
        QVERIFY(readHeader(coded, 0));
        auto plain = std::make_shared<QBuffer>();
        QVERIFY(plain->open(QIODevice::ReadWrite));
        // Continues at the position readHeader left; the text holds no zero bytes, so dropping
        // them restores it exactly.
        QCOMPARE(decrypt(coded, plain, false), 0);
        QCOMPARE(plain->data(), in->data());
        QCOMPARE(type(0), QString("SERVICE_DATA"));
    }

private:
    void* handle_ = nullptr;
};

QTEST_GUILESS_MAIN(TestCodingExports)
#include "tst_exports.moc"
