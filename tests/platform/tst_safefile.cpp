// The one routine every deliverable writes its files with: through a temporary file and a rename, on a
// file system that really runs out of room (a small mount, or the process's file-size limit).
#include "FullVolume.h"
#include "SafeFile.h"

#include <QtTest>

#include <sys/stat.h>

class TestSafeFile : public QObject {
    Q_OBJECT
private slots:
    void writesTheWholeContent();
    void fullDiskKeepsThePreviousFile_data();
    void fullDiskKeepsThePreviousFile();
    void missingFolderWritesNothing();
    void pipeOrFolderIsNotReplaced_data();
    void pipeOrFolderIsNotReplaced();
};

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestSafeFile::writesTheWholeContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(platform::writeFileSafely(path, "first"));
    QCOMPARE(readAll(path), QByteArray("first"));
    const QByteArray big(300 * 1024, 'x');
    QVERIFY(platform::writeFileSafely(path, big));
    QCOMPARE(readAll(path), big);
    QVERIFY(platform::writeFileSafely(path, QByteArray()));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.csv")});
}

// Below 16 KiB the bytes wait in a buffer until the commit; above it they go out at once. With no room
// left, or a few kB (the new file would end inside a row), the previous file stays whole.
void TestSafeFile::fullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("room");
    QTest::newRow("small, no room") << 6000 << 0;
    QTest::newRow("small, a few kB left") << 12000 << 4096;
    QTest::newRow("large, no room") << 70000 << 0;
    QTest::newRow("large, a few kB left") << 70000 << 8192;
}

void TestSafeFile::fullDiskKeepsThePreviousFile()
{
    QFETCH(int, size);
    QFETCH(int, room);
    testsupport::FullVolume volume;
    QVERIFY(volume.isValid());
    const QString path = volume.filePath(QStringLiteral("815_11.csv"));
    const QByteArray previous(3000, 'p');
    QVERIFY(platform::writeFileSafely(path, previous));

    const QByteArray next(size, 'n');
    QVERIFY(volume.fill(room));
    QString why;
    const bool written = platform::writeFileSafely(path, next, &why);
    volume.release();
    QVERIFY(!written);
    QVERIFY(!why.isEmpty());
    QCOMPARE(readAll(path), previous);
    QCOMPARE(volume.files(), QStringList{QStringLiteral("815_11.csv")});

    // With room again the same write goes through.
    QVERIFY(platform::writeFileSafely(path, next));
    QCOMPARE(readAll(path), next);
}

void TestSafeFile::missingFolderWritesNothing()
{
    QTemporaryDir dir;
    QString why;
    QVERIFY(!platform::writeFileSafely(dir.filePath(QStringLiteral("none/a.csv")), "x", &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("none"))));
}

// A name chosen in a file dialog that stands for a pipe or a folder: refused with a reason, and the pipe
// is not replaced by a regular file under its name (as root a device node would have been).
void TestSafeFile::pipeOrFolderIsNotReplaced_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("pipe") << true;
    QTest::newRow("folder") << false;
}

void TestSafeFile::pipeOrFolderIsNotReplaced()
{
    QFETCH(bool, pipe);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a.csv")));
    QString why;
    QVERIFY(!platform::writeFileSafely(path, "x", &why));
    QVERIFY(!why.isEmpty());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
    // Nor is a temporary file left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("a.csv")});
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
