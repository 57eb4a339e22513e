// The coded file list, coded strings and old containers.
#include "Codingfuncs.h"
#include "CodingTestSupport.h"
#include "Cp1252.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace codingtest;

namespace {

// A failed encryption gives an empty array, which a test writing it to disk would then meet as an
// empty list file.
QByteArray container(const QByteArray& text)
{
    auto in = openBuffer(text);
    auto out = openBuffer();
    return encryptBlob(in, out) == 0 ? out->data() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An old container made here with libtomcrypt: CBC body, vector, three unused bytes.
QByteArray oldContainer(const QByteArray& plain, const QByteArray& keyPart, const QByteArray& ivBytes)
{
    std::array<unsigned char, 32> key{};
    std::copy(coding::oldKeyText().begin(), coding::oldKeyText().end(), key.begin());
    // The key part overwrites bytes 24 to 31 of the key: "key" fills 24 to 26, and whatever
    // follows an eighth byte is dropped.
    for (int i = 0; i < 8 && i < keyPart.size(); ++i)
        key[24 + i] = static_cast<unsigned char>(keyPart[i]);
    symmetric_CBC cbc;
    const coding::Block iv = blockFrom(ivBytes);
    // register_cipher returns the existing slot if AES is already registered, so repeated calls
    // use up no further slots. Zero rounds selects the cipher's default.
    if (cbc_start(register_cipher(&aes_desc), iv.data(), key.data(), 32, 0, &cbc) != CRYPT_OK)
        return {};
    // body shares its data with plain until data() detaches it, so the encryption writes into a
    // copy and leaves the caller's text alone.
    QByteArray body = plain;
    const auto* in = reinterpret_cast<const unsigned char*>(plain.constData());
    auto* out = reinterpret_cast<unsigned char*>(body.data());
    // cbc_encrypt accepts whole 16-byte blocks only. A plain text of another length ends in an
    // error and an empty result, so the test rows keep to multiples of 16.
    const int err = cbc_encrypt(in, out, static_cast<unsigned long>(plain.size()), &cbc);
    cbc_done(&cbc);
    return err == CRYPT_OK ? body + ivBytes + QByteArray("xyz") : QByteArray();
}

} // namespace

// The list tests share the one list behind getFiles(), which outlives each test. Where a test must
// tell a replaced list from an untouched one, it puts a known entry in first.
class TestLists : public QObject {
    Q_OBJECT
private slots:
    void fileList_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("CR LF") << QByteArray("first.csv\r\nsecond.csv\r\n") << QStringList{"first.csv", "second.csv"};
        QTest::newRow("trimmed, blank skipped") << QByteArray("  a.csv\t\r\n   \r\nb.csv\n")
                                                << QStringList{"a.csv", "b.csv"};
        // An entry counts only once a line end closes it, so "b.csv" is dropped here.
        QTest::newRow("last entry without line end") << QByteArray("a.csv\r\nb.csv") << QStringList{"a.csv"};
        QTest::newRow("duplicates kept") << QByteArray("b\rb\ra\r") << QStringList{"b", "b", "a"};
        // The literal is split because "d" and "a" are hex digits and would otherwise be read as
        // part of the \xdf escape.
        QTest::newRow("code page bytes") << QByteArray("Me\xdf" "daten \x80.csv\n")
                                         << QStringList{QString::fromUtf8("Me\u00dfdaten \u20ac.csv")};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void fileList()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("list.zyk"), container(text)));
        *getFiles() = QStringList{"stale"};
        QCOMPARE(decryptFileList(dir.path() + "/"), 0);
        // The "stale" entry must be gone: a successful load replaces the list and does not append
        // to it.
        QCOMPARE(*getFiles(), entries);
    }

    void refillsAreSeenByEveryHolder()
    {
        QTemporaryDir one;
        QTemporaryDir two;
        QVERIFY(writeFile(one.filePath("list.zyk"), container("a\nb\n")));
        QVERIFY(writeFile(two.filePath("list.zyk"), container("c\n")));
        QCOMPARE(decryptFileList(one.path() + "/"), 0);
        const std::shared_ptr<QStringList> held = getFiles();
        QCOMPARE(*held, QStringList({"a", "b"}));
        QCOMPARE(decryptFileList(two.path() + "/"), 0);
        QCOMPARE(*held, QStringList({"c"}));
        // Compares the pointers, not the entries: the second load has to refill the same list
        // object, or earlier holders would keep outdated names.
        QCOMPARE(getFiles(), held);
    }

    void brokenLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        // The replacement has the same length, so nothing after the tag moves and only the missing
        // tag can cause the refusal.
        QTest::newRow("no [IV] in the header") << QByteArray(container("a\n")).replace("[IV]", "[XX]") << -2;
        QTest::newRow("empty file") << QByteArray() << -2;
        QTest::newRow("garbage") << sampleText(500) << -2;
        QTest::newRow("vector cut short") << container("a\n").left(120) << -2;
    }
    void brokenLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("list.zyk"), bytes));
        *getFiles() = QStringList{"kept"};
        QCOMPARE(decryptFileList(dir.path() + "/"), result);
        // A failed load must leave the earlier list as it was, so the list may be changed only
        // after decoding has succeeded.
        QCOMPARE(*getFiles(), QStringList{"kept"});
    }

    void missingOrUnreadableListFile()
    {
        QTemporaryDir dir;
        *getFiles() = QStringList{"kept"};
        QCOMPARE(decryptFileList(dir.path() + "/"), -1);
        QCOMPARE(*getFiles(), QStringList{"kept"});
        // A "list.zyk" that cannot be read as a file is reported, not thrown.
        QVERIFY(QDir(dir.path()).mkdir("list.zyk"));
        // A folder of that name exists, so the result is -2 for unusable content and not the -1 of
        // a missing file.
        QCOMPARE(decryptFileList(dir.path() + "/"), -2);
        QCOMPARE(*getFiles(), QStringList{"kept"});
    }

    void codedStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codedLength");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("15 characters") << QString("123456789012345") << 16;
        // A text that fills a block exactly still grows by another one: 15 characters give 16, but
        // 16 give 32.
        QTest::newRow("16 characters") << QString("1234567890123456") << 32;
        // These are 15 characters but 20 bytes in UTF-8, so a length of 16 shows that one byte per
        // character is coded.
        QTest::newRow("code page characters") << QString::fromUtf8("Gr\u00fc\u00dfe \u20ac 20,5 \u00b0C") << 16;
        // Every byte but NUL, the five the code page leaves undefined among them, survives both ways.
        QByteArray everyByte;
        for (int b = 1; b < 256; ++b)
            everyByte.append(char(b));
        QTest::newRow("every byte") << platform::fromCp1252(everyByte) << 17 * 16;
    }
    void codedStrings()
    {
        QFETCH(QString, text);
        QFETCH(int, codedLength);
        const CodingResult coded = encryptString(text);
        QVERIFY(coded.success);
        QCOMPARE(coded.text.size(), codedLength);
        // Coding the same text twice must give the same result, so no random vector may enter.
        QCOMPARE(encryptString(text).text, coded.text);

        // The bytes are counter mode with a zero vector over the packed code-page bytes.
        const QByteArray bytes = platform::toCp1252(text);
        QCOMPARE(platform::toCp1252(coded.text), referenceCtr(coding::containerKey().data(), {}, packed(bytes)));

        const CodingResult plain = decryptString(coded.text);
        QVERIFY(plain.success);
        QCOMPARE(plain.text, text);
        // Characters of an incomplete last block are ignored.
        QCOMPARE(decryptString(coded.text + "abcde").text, text);
    }

    void codedStringsLeaveTheContainerVectorAlone()
    {
        const QByteArray good = container("container text");
        auto stream = openBuffer(good);
        // The header is read here and its vector is used only by decryptBlob further down. String
        // coding works with a zero vector in between and must not overwrite the stored one.
        QVERIFY(readZykHeader(stream, 0));
        QVERIFY(encryptString("other").success);
        QVERIFY(decryptString(encryptString("other").text).success);
        auto out = openBuffer();
        QCOMPARE(decryptBlob(stream, out, false), 0);
        QCOMPARE(out->data(), QByteArray("container text"));
    }

    void textsOutsideTheCodePageAreRefused()
    {
        const CodingResult coded = encryptString(QString::fromUtf8("\u4e2d"));
        QVERIFY(!coded.success);
        QVERIFY(coded.text.isEmpty());
        // Fifteen plain characters and one outside the code page make a full block, so the refusal
        // comes from the character and not from the length.
        QVERIFY(!decryptString(QString::fromUtf8("0123456789abcde\u4e2d")).success);
    }

    void oldContainers_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("keyPart");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("no body") << QByteArray() << QByteArray("key") << QByteArray();
        QTest::newRow("empty key part") << sampleText(48) << QByteArray() << QByteArray();
        QTest::newRow("eight bytes") << sampleText(32) << QByteArray("12345678") << QByteArray();
        QTest::newRow("incomplete last block") << sampleText(16) << QByteArray("k") << QByteArray("12345");
        QTest::newRow("large") << sampleText(3 * 1024 * 1024) << QByteArray("big") << QByteArray();
        // Trailing zero bytes are content here and must not be stripped as if they were padding.
        QTest::newRow("zero bytes stay") << QByteArray(32, '\0') << QByteArray("z") << QByteArray();
    }
    void oldContainers()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, keyPart);
        QFETCH(QByteArray, tail);
        const QByteArray iv = QByteArray::fromHex("ffeeddccbbaa99887766554433221100");
        QByteArray bytes = oldContainer(plain, keyPart, iv);
        // The trailer is the 16-byte vector plus three bytes. The check also catches an empty
        // result from oldContainer, which would be 19 bytes short.
        QVERIFY(bytes.size() == plain.size() + 19);
        bytes.insert(plain.size(), tail);
        auto out = openBuffer();
        QCOMPARE(decryptOldBlob(openBuffer(bytes), out, keyPart), 0);
        QCOMPARE(out->data(), plain);
    }

    void oldContainerKeyPart()
    {
        const QByteArray plain = sampleText(64);
        const QByteArray iv(16, '\x11');
        // A longer caller text counts with its first 8 bytes only.
        auto out = openBuffer();
        QCOMPARE(decryptOldBlob(openBuffer(oldContainer(plain, "abcdefgh", iv)), out, "abcdefgh-and-more"), 0);
        QCOMPARE(out->data(), plain);
        // Another key part decodes to something else.
        auto other = openBuffer();
        // The container carries nothing to check a key against, so a wrong key part still returns
        // 0 and the right size, only with other bytes.
        QCOMPARE(decryptOldBlob(openBuffer(oldContainer(plain, "abcdefgh", iv)), other, "abcdefgX"), 0);
        QCOMPARE(other->size(), plain.size());
        QVERIFY(other->data() != plain);
    }

    void tooShortForAnOldContainer_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one") << 1;
        // One byte below the smallest container, which is the 19-byte trailer without a body.
        QTest::newRow("18") << 18;
    }
    void tooShortForAnOldContainer()
    {
        QFETCH(int, size);
        auto out = openBuffer();
        QCOMPARE(decryptOldBlob(openBuffer(sampleText(size)), out, "key"), -2);
        QCOMPARE(out->size(), 0);
        QCOMPARE(decryptOldBlob(nullptr, out, "key"), -2);
    }
};

QTEST_GUILESS_MAIN(TestLists)
#include "tst_lists.moc"
