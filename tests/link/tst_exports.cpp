// The built library, loaded the way the program loads it.
#include <CCallback.h>
#include <ExportNames.h>
#include <Interface.h>

#include <QtTest>

#include <dlfcn.h>

// Qt Test runs initTestCase() first and cleanupTestCase() last, so the tests between them share
// one loaded library through handle.
class TestLinkExports : public QObject {
    Q_OBJECT

private:
    void* handle = nullptr;

private slots:
    void initTestCase()
    {
        const QByteArray path = QByteArray(CALDI_BIN_DIR) + "/libFernolith.so";
        // RTLD_NOW resolves every function at loading, so an unresolved one fails here and not at
        // its first call.
        handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle, ::dlerror());
    }

    void everyExportIsFound()
    {
        int rows = 0;
        for (const exports::Entry& e : exports::all) {
            if (qstrcmp(e.library, "libFernolith.so") != 0)
                continue;
            ++rows;
            QVERIFY2(::dlsym(handle, e.symbol), e.function);
        }
        // Guards against a table without entries for this library, with which the loop would check
        // nothing and still pass.
        QCOMPARE(rows, 3);
    }

    void factoriesWork()
    {
        using Serial = Interface* (*)(int, int, int, int, int, int);
        using Socket = Interface* (*)(int, int, QString, int, int, int);
        // dlsym() gives an untyped pointer: nothing checks these signatures against the library,
        // so they must be kept equal to the factories' own.
        const auto rs232 = reinterpret_cast<Serial>(::dlsym(handle, exports::createRS232.symbol));
        const auto rs485 = reinterpret_cast<Serial>(::dlsym(handle, exports::createRS485.symbol));
        const auto socket = reinterpret_cast<Socket>(::dlsym(handle, exports::createSocket.symbol));
        QVERIFY(rs232 && rs485 && socket);

        std::unique_ptr<Interface> a(rs232(1, 20, 9600, 8, 0, 1));
        std::unique_ptr<Interface> b(rs232(1, 20, 9600, 8, 0, 1));
        QVERIFY(a && b && a != b);
        QCOMPARE(a->getIPAddress(1), QString());

        // The second call names other port settings and still gets the first object. It is shared,
        // so it is held in a plain pointer, unlike the RS232 links, which are separate and deleted
        // here.
        Interface* bus = rs485(1, 19, 9600, 8, 0, 1);
        QCOMPARE(rs485(2, 18, 4800, 7, 1, 2), bus);

        std::unique_ptr<Interface> tcp(socket(0, 1, QStringLiteral("127.0.0.1"), 1, 1000, -1));
        QCOMPARE(tcp->getIPAddress(1), QStringLiteral("127.0.0.1"));
    }

    void cleanupTestCase()
    {
        // Unloading takes the shared bus link with it.
        QCOMPARE(::dlclose(handle), 0);
    }
};

QTEST_GUILESS_MAIN(TestLinkExports)
#include "tst_exports.moc"
