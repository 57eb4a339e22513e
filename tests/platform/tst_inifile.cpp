// Ini files: the operations the settings files rely on, and the control-character trim.
#include "ControlText.h"
#include "IniFile.h"
#include "ReadFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Opened without the text flag, so line ends and encoding bytes are compared exactly as they lie
// on disk. A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY leaves only this helper when the open fails: the failure is recorded, but the calling
// test goes on. The bytes are on disk when the function returns, because the destructor of f
// flushes and closes the file.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// The tests share one temporary folder and one file name in it. Expected results are mostly raw
// bytes, so that line ends, foreign lines and the spelling of keys count, and a second IniFile on
// the same path shows what reached the disk rather than what the first object holds in memory.
class TestIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the file of the one before.
    void init()
    {
        path = dir.filePath(QStringLiteral("settings.ini"));
        // The result is ignored because usually there is nothing to remove. QFile::remove does not
        // remove a folder, so a test that makes one under this name has to take it away itself.
        QFile::remove(path);
    }

    void readBool_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("any other number is true") << QByteArray("-7") << false << true;
        // The default is the opposite of what the word would suggest, here and in the next row, so
        // a reader that understood "True" or "no" as a bool would fail.
        QTest::newRow("text keeps the default, false") << QByteArray("True") << false << false;
        QTest::newRow("text keeps the default, true") << QByteArray("no") << true << true;
        QTest::newRow("empty keeps the default") << QByteArray("") << true << true;
    }

    void readBool()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        // The key is stored as On and asked for as on, so each row also needs the lookup to ignore
        // case.
        writeBytes(path, "[Flags]\r\nOn=" + stored + "\r\n");
        const IniFile ini(path);
        QCOMPARE(ini.readBool(QStringLiteral("Flags"), QStringLiteral("on"), defaultValue), expected);
        // A key or section that is not there gives the default.
        QCOMPARE(ini.readBool(QStringLiteral("Flags"), QStringLiteral("Off"), defaultValue), defaultValue);
        QCOMPARE(ini.readBool(QStringLiteral("None"), QStringLiteral("On"), defaultValue), defaultValue);
    }

    void writeBoolStoresOneAndZero()
    {
        IniFile ini(path);
        QVERIFY(ini.writeBool(QStringLiteral("Flags"), QStringLiteral("A"), true));
        QVERIFY(ini.writeBool(QStringLiteral("Flags"), QStringLiteral("B"), false));
        QCOMPARE(fileBytes(path), QByteArray("[Flags]\r\nA=1\r\nB=0\r\n"));
        // The other spelling must find the existing line and change its value in place. The bytes
        // compared below still have [Flags] and A as first written, and no second entry.
        QVERIFY(ini.writeBool(QStringLiteral("flags"), QStringLiteral("a"), false));
        const IniFile again(path);
        // The default is true here and in the next line, so false can only come from the stored 0.
        QVERIFY(!again.readBool(QStringLiteral("Flags"), QStringLiteral("A"), true));
        QVERIFY(!again.readBool(QStringLiteral("Flags"), QStringLiteral("B"), true));
        QCOMPARE(fileBytes(path), QByteArray("[Flags]\r\nA=0\r\nB=0\r\n"));
    }

    void existsIgnoresCase()
    {
        writeBytes(path, "; head\r\n[Channel 1]\r\nPort=COM2\r\nEmpty=\r\n; Port=COM9\r\n[Empty Section]\r\n");
        const IniFile ini(path);
        QVERIFY(ini.sectionExists(QStringLiteral("channel 1")));
        QVERIFY(ini.sectionExists(QStringLiteral("Empty Section")));
        QVERIFY(!ini.sectionExists(QStringLiteral("Channel 2")));
        // The empty name matches no section, although a line stands before the first header.
        QVERIFY(!ini.sectionExists(QString()));
        QVERIFY(ini.valueExists(QStringLiteral("CHANNEL 1"), QStringLiteral("port")));
        QVERIFY(ini.valueExists(QStringLiteral("Channel 1"), QStringLiteral("Empty")));
        // A commented-out entry has an equals sign too, but its line is not taken for a key, not
        // even when asked for by its exact text.
        QVERIFY(!ini.valueExists(QStringLiteral("Channel 1"), QStringLiteral("; Port")));
        QVERIFY(!ini.valueExists(QStringLiteral("Empty Section"), QStringLiteral("Port")));
        QVERIFY(!ini.valueExists(QStringLiteral("Channel 2"), QStringLiteral("Port")));
        // A missing file reads as empty.
        const IniFile none(dir.filePath(QStringLiteral("missing.ini")));
        QVERIFY(!none.sectionExists(QStringLiteral("Channel 1")));
        QVERIFY(!none.valueExists(QStringLiteral("Channel 1"), QStringLiteral("Port")));
    }

    void deleteKeyKeepsTheRest()
    {
        // The key y stands in both sections, and a note stands right above the one to be deleted.
        // Only the line y=2 may go: the note, z and the y of [B] stay.
        writeBytes(path, "[A]\r\nx=1\r\n; note\r\ny=2\r\nz=3\r\n[B]\r\ny=4\r\n");
        IniFile ini(path);
        QVERIFY(ini.deleteKey(QStringLiteral("a"), QStringLiteral("Y")));
        QVERIFY(!ini.valueExists(QStringLiteral("A"), QStringLiteral("y")));
        QCOMPARE(fileBytes(path), QByteArray("[A]\r\nx=1\r\n; note\r\nz=3\r\n[B]\r\ny=4\r\n"));
        // Deleting what is not there succeeds and leaves the file as it was.
        QVERIFY(ini.deleteKey(QStringLiteral("A"), QStringLiteral("gone")));
        QVERIFY(ini.deleteKey(QStringLiteral("Nowhere"), QStringLiteral("x")));
        QCOMPARE(fileBytes(path), QByteArray("[A]\r\nx=1\r\n; note\r\nz=3\r\n[B]\r\ny=4\r\n"));
        QCOMPARE(IniFile(path).readString(QStringLiteral("B"), QStringLiteral("y"), QString()), QStringLiteral("4"));
    }

    void eraseSectionRemovesItsLines()
    {
        writeBytes(path, "; head\r\n[A]\r\nx=1\r\n[B]\r\ny=2\r\n; note of B\r\n[C]\r\nz=3\r\n");
        IniFile ini(path);
        // A section reaches from its header to the next header, so the note inside [B] goes with
        // it, while the comment ahead of [A] stays.
        QVERIFY(ini.eraseSection(QStringLiteral("b")));
        QVERIFY(!ini.sectionExists(QStringLiteral("B")));
        QCOMPARE(ini.readSections(), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
        QCOMPARE(fileBytes(path), QByteArray("; head\r\n[A]\r\nx=1\r\n[C]\r\nz=3\r\n"));
        QVERIFY(ini.eraseSection(QStringLiteral("B")));
        // Writing into an erased section starts it afresh at the end.
        QVERIFY(ini.writeString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("5")));
        QCOMPARE(IniFile(path).readSections(), QStringList({QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")}));
        // The list has y once, so the old y=2 did not come back with the new entry.
        QCOMPARE(IniFile(path).readSection(QStringLiteral("B")), QStringList{QStringLiteral("y")});
    }

    void writeToAnUnwritableFolderFails()
    {
        // Building the object on a path whose folders are missing is no error; the write is what
        // reports the failure.
        IniFile ini(dir.filePath(QStringLiteral("no/such/folder/x.ini")));
        QVERIFY(!ini.writeBool(QStringLiteral("A"), QStringLiteral("x"), true));
    }

    // A settings file that is there but cannot be read is kept as it is: a write over it would leave
    // only the entries written now.
    void unreadableFileIsNeverWrittenOver_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("far too large") << QStringLiteral("17 MB");
        QTest::newRow("over a megabyte") << QStringLiteral("2 MB");
        QTest::newRow("too many lines") << QStringLiteral("lines");
        QTest::newRow("no permission to read") << QStringLiteral("permission");
        QTest::newRow("binary bytes") << QStringLiteral("binary");
        QTest::newRow("one control byte") << QStringLiteral("control");
    }
    // Each row damages a file that begins with the same two entries, then checks that the object
    // reports it, refuses a write and leaves the file alone. The text in damage also picks the
    // branch: one ending in MB is a size, and the last branch takes the permission row.
    void unreadableFileIsNeverWrittenOver()
    {
        QFETCH(QString, damage);
        writeBytes(path, "[A]\r\nx=1\r\ny=2\r\n");
        QFile file(path);
        // The number before the blank is shifted by 20 bits to give bytes: "2 MB" becomes 2 << 20
        // = 2097152. Growing a file by resize keeps its start, so the entries are still there to
        // be lost.
        if (damage.endsWith(QLatin1String("MB"))) {
            // Sparse: the entries, then a hole.
            QVERIFY(file.resize(qint64(damage.section(QLatin1Char(' '), 0, 0).toInt()) << 20));
        } else if (damage == QLatin1String("lines")) {
            // Small, but of more empty lines than any settings file has.
            QVERIFY(file.open(QIODevice::Append));
            // With the three lines already written the file has three lines more than maxLines.
            QVERIFY(file.write(QByteArray(IniFile::maxLines, '\n')) == IniFile::maxLines);
            file.close();
        } else if (damage == QLatin1String("binary") || damage == QLatin1String("control")) {
            // Bytes no ini file holds: read as one and written back, they would be lost.
            QVERIFY(file.open(QIODevice::Append));
            // The length 7 is given because the first byte is NUL, at which a plain C string would
            // end and leave nothing to write.
            QVERIFY(file.write(damage == QLatin1String("binary") ? QByteArray("\x00\x01\xff\xfe\x1b[Z", 7)
                                                                  : QByteArray("z=\x1a\r\n")) > 0);
            file.close();
        } else {
            if (::geteuid() == 0)
                QSKIP("root reads any file");
            // Writing stays permitted, so the refusal below has to come from the failed read.
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
        // The size is taken before the IniFile exists, so a change made by reading would show as
        // well.
        const qint64 size = QFileInfo(path).size();
        IniFile ini(path);
        QVERIFY(ini.unreadable());
        // Wrong content is told apart from the other causes: size, line count and permission make
        // a file unreadable without making it something other than an ini file.
        QCOMPARE(ini.notIniFile(), damage == QLatin1String("binary") || damage == QLatin1String("control"));
        QVERIFY(!ini.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("3")));
        // The permission row needs its read right back before fileBytes can look at the file.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(QFileInfo(path).size(), size);
        QVERIFY(fileBytes(path).startsWith("[A]\r\nx=1\r\ny=2\r\n"));
        // Hidden files are listed too, so a temporary or backup file left by the refused write
        // would show. This also relies on the other tests leaving nothing else in the shared
        // folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.ini")});
    }

    // A file is written in the encoding it was read in, so an ANSI file keeps its bytes; a value the
    // code page lacks, or ANSI bytes that would read back as UTF-8, make it UTF-8, never '?'.
    void encodingIsKept_data()
    {
        QTest::addColumn<QByteArray>("before");   // empty: no file
        QTest::addColumn<QString>("value");       // written to [A] x
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("ANSI stays ANSI") << QByteArray("[A]\r\nname=M\xfcller\r\n") << "1"
                                         << QByteArray("[A]\r\nname=M\xfcller\r\nx=1\r\n");
        QTest::newRow("ANSI takes an umlaut in ANSI") << QByteArray("[A]\r\nname=M\xfcller\r\n") << QString::fromUtf8("\xc3\xa4")
                                                      << QByteArray("[A]\r\nname=M\xfcller\r\nx=\xe4\r\n");
        // One character outside the code page converts the whole file: the ü already there goes
        // from the single byte fc to c3 bc.
        QTest::newRow("ANSI, a character outside the code page") << QByteArray("[A]\r\nname=M\xfcller\r\n")
                                                                 << QString::fromUtf8("\xd0\x96")
                                                                 << QByteArray("[A]\r\nname=M\xc3\xbcller\r\nx=\xd0\x96\r\n");
        // The no-break space that made the file ANSI is trimmed off its value.
        QTest::newRow("ANSI that would read as UTF-8") << QByteArray("[A]\r\nk=v\xa0\r\nname=M\xc3\xbcller\r\n") << "1"
                                                       << QByteArray("[A]\r\nk=v\r\nname=M\xc3\x83\xc2\xbcller\r\nx=1\r\n");
        QTest::newRow("UTF-8 stays UTF-8") << QByteArray("[A]\r\nname=M\xc3\xbcller\r\n") << "1"
                                           << QByteArray("[A]\r\nname=M\xc3\xbcller\r\nx=1\r\n");
        // The three bytes of the mark must come back once, ahead of the first header.
        QTest::newRow("UTF-8 keeps its mark") << QByteArray("\xef\xbb\xbf[A]\r\nname=M\xc3\xbcller\r\n") << "1"
                                              << QByteArray("\xef\xbb\xbf[A]\r\nname=M\xc3\xbcller\r\nx=1\r\n");
        QTest::newRow("new file is UTF-8") << QByteArray() << QString::fromUtf8("\xc3\xa4")
                                           << QByteArray("[A]\r\nx=\xc3\xa4\r\n");
    }
    void encodingIsKept()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        if (!before.isEmpty())
            writeBytes(path, before);
        // The name is read before the write and compared after it, as text. In the row that would
        // read as UTF-8, the lone a0 makes the file ANSI, so c3 bc are two characters. Once a0 is
        // trimmed, those bytes alone would read back as one ü; written as c3 83 c2 bc they stay
        // two.
        const QString name = IniFile(path).readString(QStringLiteral("A"), QStringLiteral("name"), QString());
        IniFile ini(path);
        QVERIFY(!ini.unreadable());
        QVERIFY(ini.writeString(QStringLiteral("A"), QStringLiteral("x"), value));
        QCOMPARE(fileBytes(path), after);
        const IniFile again(path);
        QCOMPARE(again.readString(QStringLiteral("A"), QStringLiteral("name"), QString()), name);
        QCOMPARE(again.readString(QStringLiteral("A"), QStringLiteral("x"), QString()), value);
    }

    // A settings name that is a pipe or a device is read as unreadable at once: the open of a pipe with
    // no writer waited for ever, and a device such as /dev/zero was read into memory without end.
    void pipeOrDeviceIsNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("endless device") << QStringLiteral("device");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void pipeOrDeviceIsNotRead()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("pipe")) {
            // The pipe never gets a writer, so an ordinary blocking open for reading would hang
            // the test here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            if (!QFileInfo::exists(QStringLiteral("/dev/zero")))
                QSKIP("no /dev/zero here");
            // A link is used because making a device node needs root.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.ini")));
        }
        QFile file(path);
        QString why;
        QVERIFY(!openRegularFile(file, &why));
        QVERIFY(!file.isOpen());
        QVERIFY(!why.isEmpty());

        IniFile ini(path);
        QVERIFY(ini.readSections().isEmpty());
        // The write is tried on the pipe and the folder only; the device row checks reading alone.
        if (kind != QLatin1String("device")) {
            // Nor is it replaced by a file of the one entry written.
            QVERIFY(!ini.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1")));
            QCOMPARE(QFileInfo(path).isFile(), false);
        }
        // The folder has to go here, since init cannot remove it and it would block the file of
        // the next test. In the device row, remove takes away the link, not the device.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
    }

    // A regular file is opened, for reading only, with its name and size as QFile gives them.
    void regularFileIsOpened()
    {
        writeBytes(path, "[A]\r\nx=1\r\n");
        QFile file(path);
        QString why;
        QVERIFY2(openRegularFile(file, &why), qPrintable(why));
        // Compared as a whole, so any further flag, such as text mode, would fail.
        QCOMPARE(file.openMode(), QIODevice::OpenMode(QIODevice::ReadOnly));
        QCOMPARE(file.fileName(), path);
        // Two lines of five bytes each, counting both bytes of the line end.
        QCOMPARE(file.size(), qint64(10));
        // Reading everything from the start also shows that the open consumed none of the content.
        QCOMPARE(file.readAll(), QByteArray("[A]\r\nx=1\r\n"));
        QFile missing(dir.filePath(QStringLiteral("none.ini")));
        QVERIFY(!openRegularFile(missing, &why));
        QVERIFY(!why.isEmpty());
    }

    void trimControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("blanks and controls") << QStringLiteral(" \t\r\nab c\x01\x1f ") << QStringLiteral("ab c");
        // A QString may hold NUL like any other character: three characters go in and one comes
        // out.
        QTest::newRow("NUL at the ends") << QString(QChar(0)) + QLatin1Char('x') + QChar(0) << QStringLiteral("x");
        QTest::newRow("controls inside kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("only controls") << QStringLiteral("\r\n\t ") << QString();
        QTest::newRow("empty") << QString() << QString();
        // The literal is split because a hex escape takes all hex digits that follow, and the a
        // would become part of it. The no-break space at the end stays here, unlike with
        // QString::trimmed, which counts it as white space.
        QTest::newRow("DEL and no-break space kept") << QStringLiteral("\x7f" "a\u00a0") << QStringLiteral("\x7f" "a\u00a0");
    }

    void trimControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The namespace is needed because the test function of the same name hides the one under
        // test.
        QCOMPARE(platform::trimControls(text), expected);
    }
};

// No GUI application is created, so these tests run without a display or a platform plugin.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
