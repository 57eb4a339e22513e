// Coded containers: header layout, counter mode, round trips and what the reader does with broken input.
#include "Codingfuncs.h"
#include "CodingTestSupport.h"

#include <QtTest>

#include <cstdlib>

using namespace codingtest;

namespace {

// Exercises the container code in both directions. A text is coded into bytes, then the header is
// parsed and the body decoded from the position where the header reader stopped. State passes
// between those two calls: readZykHeader files the type under the given index and keeps the vector
// that the next decryptBlob uses, so the header must be read first, and a later header with a
// vector replaces the earlier one. Expected bodies come from packed() and referenceCtr(), and the
// latter is itself checked against published vectors, so writer and reader cannot pass merely by
// sharing a mistake.
QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Writes a container of `text` and returns its bytes.
QByteArray container(const QByteArray& text)
{
    auto in = openBuffer(text);
    auto out = openBuffer();
    // A failed write yields an empty array, so callers notice it through a wrong size or a header
    // that cannot be read.
    if (encryptBlob(in, out) != 0)
        return {};
    return out->data();
}

// Reads a container back: header under `index`, then the body.
bool readBack(const QByteArray& bytes, QByteArray& plain, bool keepZeroBytes = false, int index = 0)
{
    auto stream = openBuffer(bytes);
    // Must come before decryptBlob on the same stream: it supplies the vector and leaves the
    // position on the first body block.
    if (!readZykHeader(stream, index))
        return false;
    auto out = openBuffer();
    if (decryptBlob(stream, out, keepZeroBytes) != 0)
        return false;
    plain = out->data();
    return true;
}

} // namespace

class TestContainers : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<qsizetype>("size");
        // Sizes on both sides of the 15-byte packing edge: 14 leaves room in the block, 15 fills
        // it, 16 starts a second one and 0 gives a container without a body.
        for (qsizetype size : {0, 1, 14, 15, 16, 31})
            QTest::addRow("%lld bytes", qlonglong(size)) << size;
        // More than one pass of the packer and the decoder.
        QTest::newRow("large") << qsizetype(2'500'000);
    }
    void roundTrip()
    {
        QFETCH(qsizetype, size);
        const QByteArray text = sampleText(size);
        const QByteArray coded = container(text);
        // Rounds up to whole blocks of 15 data bytes: 0 gives 0, 15 gives 1, 16 gives 2. The
        // header takes nine 16-byte fields, 144 bytes, so 16 data bytes make a container of 144 +
        // 32 = 176.
        const qsizetype blocks = (size + 14) / 15;
        QCOMPARE(coded.size(), 144 + 16 * blocks);

        QByteArray plain;
        QVERIFY(readBack(coded, plain));
        QCOMPARE(plain, text);
        QCOMPARE(getType(0), QString("SERVICE_DATA"));

        // With the zero bytes kept, the decoder returns the packed blocks as they were coded,
        // filler included, so the length is a multiple of 16.
        QVERIFY(readBack(coded, plain, true));
        QCOMPARE(plain, packed(text));
    }

    void headerFieldsAtTheirOffsets()
    {
        const QByteArray coded = container("abc");
        QCOMPARE(coded.size(), 160);
        QCOMPARE(coded.mid(0, 16), field("[ID]"));
        QCOMPARE(coded.mid(16, 16), field("7"));
        QCOMPARE(coded.mid(32, 16), field("[ENC_VERSION]"));
        QCOMPARE(coded.mid(48, 16), field("2.0"));
        QCOMPARE(coded.mid(64, 16), field("[TYPE]"));
        QCOMPARE(coded.mid(80, 16), field("SERVICE_DATA"));
        QCOMPARE(coded.mid(96, 16), field("[IV]"));
        // The writer keeps 255 out of the vector. The cast matters where char is signed: 0xFF
        // would otherwise compare as -1 and pass.
        for (char b : coded.mid(112, 16))
            QVERIFY(static_cast<unsigned char>(b) <= 254);
        QCOMPARE(coded.mid(128, 16), field("[CT]"));
    }

    void containerIsAppendedAtTheOutputPosition()
    {
        auto in = openBuffer("hello");
        auto out = openBuffer("prefix");
        out->seek(out->size());
        QCOMPARE(encryptBlob(in, out), 0);
        QVERIFY(out->data().startsWith("prefix[ID]"));
        // Five data bytes fit one block, so the container adds 144 + 16 = 160 bytes after the six
        // that were already there.
        QCOMPARE(out->size(), 6 + 160);

        // The input is coded from where it stands.
        auto rest = openBuffer("skip-this text");
        // Ten bytes cover "skip-this " with its blank, so only "text" is left to code.
        rest->seek(10);
        auto coded = openBuffer();
        QCOMPARE(encryptBlob(rest, coded), 0);
        QByteArray plain;
        QVERIFY(readBack(coded->data(), plain));
        QCOMPARE(plain, QByteArray("text"));
    }

    // NIST SP 800-38A F.5.5 / F.5.6, CTR-AES256.
    void counterModeMatchesNistVectors()
    {
        const QByteArray key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const coding::Block counter = blockFrom(fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
        const QByteArray plain = fromHex("6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
                                         "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710");
        const QByteArray expected = fromHex("601ec313775789a5b7a7f504bbf3d228" "f443e3ca4d62b59aca84e990cacaf5c5"
                                            "2b0930daa23de94ce87017ba2d84988d" "dfc9c58db67aada613c2dd08457941a6");
        // Points into key, which therefore has to outlive every use of k.
        const auto* k = reinterpret_cast<const unsigned char*>(key.constData());

        const int cipher = coding::registerAes();
        QVERIFY(cipher >= 0);
        QByteArray data = plain;
        {
            coding::CtrCipher ctr;
            QCOMPARE(ctr.start(cipher, k, counter), CRYPT_OK);
            QCOMPARE(ctr.process(reinterpret_cast<unsigned char*>(data.data()), 64), CRYPT_OK);
        }
        QCOMPARE(data, expected);
        {
            // Block by block, as short inputs are coded, gives the same stream.
            coding::CtrCipher ctr;
            QCOMPARE(ctr.start(cipher, k, counter), CRYPT_OK);
            // The object keeps its counter between calls, so four calls of 16 bytes must continue
            // one stream. Counter mode is its own inverse, so this second pass over the coded data
            // brings the plain bytes back.
            for (int at = 0; at < 64; at += 16)
                QCOMPARE(ctr.process(reinterpret_cast<unsigned char*>(data.data()) + at, 16), CRYPT_OK);
        }
        QCOMPARE(data, plain);
        // The hand-made reference agrees, so it can judge the containers below.
        QCOMPARE(referenceCtr(k, counter, plain), expected);
    }

    void bodyIsCounterModeOverThePackedBlocks()
    {
        const QByteArray text = sampleText(100);
        const QByteArray coded = container(text);
        const coding::Block iv = blockFrom(coded.mid(112, 16));
        // 100 bytes pack into seven blocks, the last with 10 data bytes and 6 zeros. The
        // comparison covers all 112 body bytes, so the filler must be coded as well.
        QCOMPARE(coded.mid(144), referenceCtr(coding::containerKey().data(), iv, packed(text)));
    }

    // The counter carries across bytes: a vector ending in FE FE reaches FF 00 after two blocks.
    void counterCarriesAcrossTheWholeBlock()
    {
        // The five blocks use counters ending in FEFE, FEFF, FF00, FF01 and FF02. The writer picks
        // its own vector, so this container is assembled by hand to force the carry. The leading
        // 00 also shows that the vector is taken as raw bytes, not as text ending at a NUL.
        const QByteArray ivBytes = fromHex("000102030405060708090a0b0c0dfefe");
        const QByteArray text = sampleText(15 * 5);
        const QByteArray body = referenceCtr(coding::containerKey().data(), blockFrom(ivBytes), packed(text));
        const QByteArray bytes = header({{"[ID]", "7"}, {"[ENC_VERSION]", "2.0"}, {"[TYPE]", "SERVICE_DATA"},
                                         {"[IV]", ivBytes}, {"[CT]", {}}}) + body;
        QByteArray plain;
        QVERIFY(readBack(bytes, plain));
        QCOMPARE(plain, text);
    }

    void headerInAnotherOrderAndCase()
    {
        const QByteArray good = container("payload text");
        const QByteArray ivBytes = good.mid(112, 16);
        // Tags match in any case and order, and unknown fields are passed over, with or without
        // brackets. A null value writes the tag alone, so there are nine fields here and the
        // reader must stop at 16 * 9. Version 9.9 is accepted too. [ct] stays last because the
        // body follows it directly.
        const QByteArray bytes = header({{"[iv]", ivBytes}, {"[Foo]", {}}, {"bar", {}}, {"[type]", "service_data"},
                                         {"[Enc_Version]", "9.9"}, {"[ct]", {}}}) + good.mid(144);
        auto stream = openBuffer(bytes);
        QVERIFY(readZykHeader(stream, 4));
        QCOMPARE(stream->pos(), 16 * 9);
        QCOMPARE(getType(4), QString("SERVICE_DATA"));
        auto out = openBuffer();
        QCOMPARE(decryptBlob(stream, out, false), 0);
        QCOMPARE(out->data(), QByteArray("payload text"));
    }

    void typeValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("type");
        // The value fills its field completely, so the reader has to stop at 16 bytes without
        // relying on a terminator.
        QTest::newRow("sixteen characters, no NUL") << QByteArray("abcdefghijklmnop") << QString("ABCDEFGHIJKLMNOP");
        // Only ASCII letters change: the result does not depend on the reader's locale.
        QTest::newRow("code page letters") << QByteArray("m\xe4ssig_i") << QString::fromUtf8("M\u00e4SSIG_I");
        QTest::newRow("empty") << QByteArray("") << QString();
    }
    void typeValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, type);
        // field() turns even the empty value into 16 NUL bytes, so the [TYPE] tag is always
        // followed by a complete field.
        const QByteArray bytes = header({{"[ENC_VERSION]", "2.0"}, {"[TYPE]", field(value)},
                                         {"[IV]", QByteArray(16, '\x01')}, {"[CT]", {}}});
        QVERIFY(readZykHeader(openBuffer(bytes), 2));
        QCOMPARE(getType(2), type);
    }

    void brokenHeaders_data()
    {
        const QByteArray iv(16, '\x05');
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("typeAfter");
        QTest::addColumn<bool>("vectorChanges");
        QTest::newRow("empty") << QByteArray() << QString() << false;
        QTest::newRow("garbage") << sampleText(1000) << QString() << false;
        // 100 bytes end four bytes into the [IV] tag: the type has been stored by then, the vector
        // has not.
        QTest::newRow("cut inside the header") << container("x").left(100) << QString("SERVICE_DATA") << false;
        // 136 bytes end halfway through [CT], after the complete vector, so the read fails
        // although the vector has already been replaced.
        QTest::newRow("cut inside a field") << container("x").left(136) << QString("SERVICE_DATA") << true;
        // When [CT] is reached with a required field missing, the type is left empty, even though
        // "A" was read before it.
        QTest::newRow("no [IV]") << header({{"[ENC_VERSION]", "2.0"}, {"[TYPE]", "A"}, {"[CT]", {}}}) << QString()
                                 << false;
        // The vector is taken over as soon as it is read, so it changes although the header is
        // rejected at [CT].
        QTest::newRow("no [TYPE]") << header({{"[ENC_VERSION]", "2.0"}, {"[IV]", iv}, {"[CT]", {}}}) << QString()
                                   << true;
        // The first [CT] ends the header. The version and vector behind it are not picked up,
        // hence no change of vector.
        QTest::newRow("[CT] too early") << header({{"[TYPE]", "A"}, {"[CT]", {}}, {"[ENC_VERSION]", "2.0"},
                                                   {"[IV]", iv}, {"[CT]", {}}})
                                        << QString() << false;
        // Seven of the 16 vector bytes are present. A partial value must not overwrite the stored
        // vector.
        QTest::newRow("[IV] without its value") << header({{"[ENC_VERSION]", "2.0"}, {"[TYPE]", "A"}}) + field("[IV]")
                                                          + QByteArray(7, '\x05')
                                                << QString("A") << false;
        // Here the data simply ends, so unlike a [CT] that comes too early, the type already read
        // stays in place.
        QTest::newRow("no [CT]") << header({{"[ENC_VERSION]", "2.0"}, {"[TYPE]", "A"}, {"[IV]", iv}}) << QString("A")
                                 << true;
    }
    void brokenHeaders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, typeAfter);
        QFETCH(bool, vectorChanges);

        // A good container read first; its vector must survive a header that holds none.
        const QByteArray good = container("still readable");
        QVERIFY(readZykHeader(openBuffer(good), 1));
        QCOMPARE(getType(1), QString("SERVICE_DATA"));

        // Uses the same index as the good read, so an empty typeAfter proves that the earlier
        // SERVICE_DATA was cleared.
        QVERIFY(!readZykHeader(openBuffer(bytes), 1));
        QCOMPARE(getType(1), typeAfter);

        // The body is passed without its header, so decryptBlob works with whichever vector is
        // stored now. It returns 0 even with the wrong one, since counter mode cannot detect that;
        // only the text tells whether the vector survived.
        auto body = openBuffer(good.mid(144));
        auto out = openBuffer();
        QCOMPARE(decryptBlob(body, out, false), 0);
        QCOMPARE(out->data() == QByteArray("still readable"), !vectorChanges);
    }

    void indexOutsideTheTable()
    {
        const QByteArray good = container("abc");
        // Slots run from 0 to 9. Index 10 is the first one refused, and the extreme int values
        // guard against range checks that overflow.
        QVERIFY(readZykHeader(openBuffer(good), 9));
        QCOMPARE(getType(9), QString("SERVICE_DATA"));
        QVERIFY(!readZykHeader(openBuffer(good), 10));
        QVERIFY(!readZykHeader(openBuffer(good), -1));
        QVERIFY(!readZykHeader(openBuffer(good), std::numeric_limits<int>::min()));
        QCOMPARE(getType(10), QString());
        QCOMPARE(getType(-1), QString());
        QCOMPARE(getType(std::numeric_limits<int>::max()), QString());
    }

    void decodingDetails()
    {
        // Zero bytes of the data itself are dropped with the packing zeros.
        const QByteArray withZeros("a\0b\0c", 5);
        QByteArray plain;
        QVERIFY(readBack(container(withZeros), plain));
        QCOMPARE(plain, QByteArray("abc"));
        QVERIFY(readBack(container(withZeros), plain, true));
        QCOMPARE(plain, packed(withZeros));

        // Bytes after the last complete block are not decoded.
        QVERIFY(readBack(container("0123456789") + "tail", plain));
        QCOMPARE(plain, QByteArray("0123456789"));
    }

    void unusableStreams()
    {
        // Never opened, so it stands for a stream that exists but cannot be read or written.
        auto closed = std::make_shared<QBuffer>();
        auto open = openBuffer("x");
        QCOMPARE(encryptBlob(nullptr, open), -2);
        QCOMPARE(encryptBlob(open, nullptr), -2);
        QCOMPARE(encryptBlob(closed, openBuffer()), -2);
        QCOMPARE(decryptBlob(open, closed, false), -2);
        QCOMPARE(decryptBlob(nullptr, open, true), -2);
        QVERIFY(!readZykHeader(nullptr, 0));
        QVERIFY(!readZykHeader(closed, 0));
        // One stream as both input and output, or two over one byte array.
        QCOMPARE(encryptBlob(open, open), -2);
        QCOMPARE(decryptBlob(open, open, false), -2);
        QByteArray shared("0123456789abcdef0123456789abcdef");
        // Two separate buffer objects over one array: comparing the stream pointers would not
        // reveal that output overwrites input.
        auto first = std::make_shared<QBuffer>(&shared);
        auto second = std::make_shared<QBuffer>(&shared);
        QVERIFY(first->open(QIODevice::ReadWrite) && second->open(QIODevice::ReadWrite));
        QCOMPARE(decryptBlob(first, second, true), -2);
        // The refusal must come before the first write, so the array is still intact.
        QCOMPARE(shared, QByteArray("0123456789abcdef0123456789abcdef"));
    }

    void vectorsComeFromTheSystemRandomSource()
    {
        // Two containers written in the same second get different vectors.
        const QByteArray first = container("same second");
        const QByteArray second = container("same second");
        // The same text under the same key differs only through the vector, so the bodies must
        // differ as well.
        QVERIFY(first.mid(112, 16) != second.mid(112, 16));
        QVERIFY(first.mid(144) != second.mid(144));

        // The C library's generator is left alone.
        std::srand(4711);
        const int expected = std::rand();
        // The same seed replays the same sequence. A single rand() call inside container() would
        // shift it, and the next value would no longer match.
        std::srand(4711);
        QVERIFY(!container("x").isEmpty());
        QCOMPARE(std::rand(), expected);
    }
};

QTEST_GUILESS_MAIN(TestContainers)
#include "tst_containers.moc"
