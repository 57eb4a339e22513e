// The program's core without a window: text table and language setting, language ids,
// "version.ini", the loading of the four libraries and the single-instance lock.
#include "Classlanguage.h"
#include "ProgramLibraries.h"
#include "SingleInstance.h"
#include "VersionFile.h"

#include "Cp1252.h"
#include "FileFilter.h"
#include "LanguageId.h"
#include "Prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

#include <sys/file.h>
#include <sys/stat.h>

using platform::ScriptedPrompter;

namespace {

// Closing happens in the QFile destructor, so the bytes are on disk by the time the caller goes
// on. QVERIFY returns only from this helper: a failed open marks the test as failed, but the
// calling test still runs its next lines.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// QTemporaryDir::path() ends without a slash, while the folder arguments in these tests carry one,
// as the program folder built from CALDI_BIN_DIR does.
QString folderOf(const QTemporaryDir& dir)
{
    return dir.path() + QLatin1Char('/');
}

} // namespace

// Qt Test runs the slots in the order they are declared, on one object in one process, and a slot
// ending in _data supplies the rows for the slot of the same name. The language setting, the
// installed prompter and the four library handles outlive a single test, so a test that changes
// them puts them back before it ends: German, no prompter, nothing loaded.
class TestAppCore : public QObject {
    Q_OBJECT
private slots:
    // Must run first: a new process starts in German.
    void newProcessStartsGerman()
    {
        CLanguage* lang = CLanguage::getInstance();
        // Read before any setLanguage call, since only then is it the starting value and not one
        // left by another test.
        QCOMPARE(lang->getLanguage(), CLanguage::German);
        QCOMPARE(lang->getText(0), QStringLiteral("&Datei"));
        lang->setLanguage(CLanguage::English);
        QCOMPARE(lang->getText(0), QStringLiteral("&File"));
        // The setting is English at this point, so a German answer shows that getTextForLanguage
        // goes by its argument and not by the setting.
        QCOMPARE(CLanguage::getTextForLanguage(CLanguage::German, 0), QStringLiteral("&Datei"));
        lang->setLanguage(CLanguage::German);
    }

    void oneSettingForTheProcess()
    {
        CLanguage* a = CLanguage::getInstance();
        CLanguage* b = CLanguage::getInstance();
        QCOMPARE(a, b);
        // Written through one pointer and read through the other, in both directions of the
        // switch, so a text remembered from the earlier language would be noticed too.
        a->setLanguage(CLanguage::English);
        QCOMPARE(b->getText(7), QStringLiteral("Record data"));
        a->setLanguage(CLanguage::German);
        QCOMPARE(b->getText(7), QStringLiteral("Datenaufzeichnung"));
    }

    // The rows cover both ends of the table (0 and 552) and the texts that are easy to damage:
    // blanks at either end, empty entries, characters outside ASCII, line breaks and the marks &,
    // | and $.
    void lookups_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        QTest::newRow("file menu") << 0 << "&Datei" << "&File";
        QTest::newRow("language menu, same") << 4 << "S&prache / &Language" << "S&prache / &Language";
        // German has no accelerator here and English has one, which is why 13 stands in the
        // ownAccelerator set of everyRowKeepsItsMarks; 21 below is the other such row.
        QTest::newRow("print, own accelerator") << 13 << "Drucken" << "&Print";
        QTest::newRow("cascade") << 21 << QString::fromUtf8("Überlappend") << "&Cascade";
        QTest::newRow("cut hint") << 49 << "Ausschneiden|Markiertes Objekt in die Zwischenablage kopieren"
                                  << "Edit|Cut and copy object to clipboard";
        // An id inside the table may be empty in both languages, so an empty result alone does not
        // mean that the id is out of range.
        QTest::newRow("empty 61") << 61 << "" << "";
        QTest::newRow("empty 393") << 393 << "" << "";
        QTest::newRow("degree sign") << 88 << QString::fromUtf8("Temperatur in [°C]")
                                     << QString::fromUtf8("Temperature in [\u00B0C]");
        QTest::newRow("channel placeholder") << 122 << QString::fromUtf8("Datenkanal $ WIRKLICH schließen?")
                                             << "Really close data channel $?";
        QTest::newRow("close all") << 123 << QString::fromUtf8("ALLE Datenkanäle schließen und das Programm beenden?")
                                   << "Close ALL data channels and end the program?";
        QTest::newRow("trailing blank") << 131 << "Datenaufzeichnung / Kanal " << "Data recording / Channel ";
        QTest::newRow("wait line") << 138 << "Datei wird geladen. Bitte warten." << "File is loading. Please wait.";
        QTest::newRow("channel 10") << 148 << "Kanal 10" << "Channel 10";
        QTest::newRow("leading blanks") << 182 << QString::fromUtf8("  Sollwert [°C] ")
                                        << QString::fromUtf8("  Setpoint [°C] ");
        QTest::newRow("yes") << 196 << "&Ja" << "&Yes";
        QTest::newRow("no") << 197 << "&Nein" << "&No";
        QTest::newRow("warning") << 198 << "Warnung" << "Warning";
        // The blank at the start belongs to the text: it separates the device name from the word
        // after it in identificationSentence. English is empty because its sentence ends with the
        // name.
        QTest::newRow("german only") << 295 << " identifiziert." << "";
        // The blank after the colon exists in English only, so 297 is exempt from the trailing
        // blank check in everyRowKeepsItsMarks.
        QTest::newRow("no trailing blank in German") << 297 << "Obergrenze:" << "High limit: ";
        QTest::newRow("filter") << 361 << "Datendateien (*.csv)|*.csv" << "Data files (*.csv)|*.csv";
        QTest::newRow("per mille") << 369 << QString::fromUtf8("Analogausgang 1 [‰]")
                                   << QString::fromUtf8("Analogue output 1 [‰]");
        QTest::newRow("line breaks") << 550 << "Fehler in der Konfiguration!\r\nWollen Sie die Aufzeichnung beenden?"
                                     << "Configuration error!\r\nDo you want to stop recording?";
        QTest::newRow("last row") << 552 << "Temperierprogramm wird angehalten." << "Temperature program is paused.";
    }

    void lookups()
    {
        QFETCH(int, id);
        QFETCH(QString, german);
        QFETCH(QString, english);
        QCOMPARE(CLanguage::getTextForLanguage(CLanguage::German, id), german);
        QCOMPARE(CLanguage::getTextForLanguage(CLanguage::English, id), english);
    }

    void channelRowsFollowTheChannelNumber()
    {
        // Channel numbers start at 1 and their rows at 139, so the id is 138 + n: channel 1 gives
        // 139 and channel 10 gives 148, the row also looked up above. A row inserted in between
        // would shift the names.
        for (int n = 1; n <= 10; ++n) {
            QCOMPARE(CLanguage::getTextForLanguage(CLanguage::English, 138 + n), QStringLiteral("Channel %1").arg(n));
            QCOMPARE(CLanguage::getTextForLanguage(CLanguage::German, 138 + n), QStringLiteral("Kanal %1").arg(n));
        }
    }

    // German puts the device name inside the sentence; callers join 294, the name and 295.
    void identificationSentence()
    {
        // No blanks are added around the name, so they have to come from the table: 294 ends with
        // one in both languages, and the German 295 starts with one.
        const auto sentence = [](int language) {
            return CLanguage::getTextForLanguage(language, 294) + QStringLiteral("KT 40")
                + CLanguage::getTextForLanguage(language, 295);
        };
        QCOMPARE(sentence(CLanguage::German), QString::fromUtf8("Das Gerät wurde als KT 40 identifiziert."));
        QCOMPARE(sentence(CLanguage::English), QStringLiteral("The device was identified as KT 40"));
    }

    // The link's changes: German and English, the serial number's place in both.
    void linkTextsInBothLanguages()
    {
        QCOMPARE(CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textNoAnswer), QStringLiteral("No answer from the device!"));
        QCOMPARE(CLanguage::getTextForLanguage(CLanguage::German, CLanguage::textAnswersAgain), QString::fromUtf8("Gerät antwortet wieder!"));
        for (int language : {CLanguage::German, CLanguage::English}) {
            const QString other = CLanguage::getTextForLanguage(language, CLanguage::textOtherDevice);
            // QString::arg replaces every occurrence of the mark it fills, so a second %1 would
            // show the serial number twice, and a missing one would lose it.
            QCOMPARE(other.count(QStringLiteral("%1")), 1);
            QVERIFY(platform::fitsCp1252(other));
        }
    }

    // The marks callers rely on are the same in both languages, except where the table says otherwise.
    void everyRowKeepsItsMarks()
    {
        // These three sets hold the ids whose languages differ on purpose. For 13 the counts of &
        // are 0 in "Drucken" and 1 in "&Print". A new row that differs has to be entered here or
        // the comparison fails.
        const std::set<int> ownAccelerator{13, 21};
        const std::set<int> ownHintSeparator{50};
        const std::set<int> ownTrailingBlank{297, 298};
        int rows = 0;
        // rows is advanced in the loop header, so rows left early by continue are counted as well
        // and the total below covers the whole table.
        for (int id = 0; id < CLanguage::textCount; ++id, ++rows) {
            const QString de = CLanguage::getTextForLanguage(CLanguage::German, id);
            const QString en = CLanguage::getTextForLanguage(CLanguage::English, id);
            QVERIFY2(platform::fitsCp1252(de) && platform::fitsCp1252(en), qPrintable(QString::number(id)));
            // Rows without English text cannot be compared mark by mark: 295 starts with a blank
            // in German and is empty in English, which would fail the leading blank check. The
            // code page check above still applies to them.
            if (en.isEmpty())
                continue;
            const QByteArray where = QByteArray::number(id);
            if (!ownAccelerator.count(id))
                QVERIFY2(de.count(QLatin1Char('&')) == en.count(QLatin1Char('&')), where);
            if (!ownHintSeparator.count(id))
                QVERIFY2(de.count(QLatin1Char('|')) == en.count(QLatin1Char('|')), where);
            QVERIFY2(de.count(QLatin1Char('$')) == en.count(QLatin1Char('$')), where);
            QVERIFY2(de.startsWith(QLatin1Char(' ')) == en.startsWith(QLatin1Char(' ')), where);
            if (!ownTrailingBlank.count(id))
                QVERIFY2(de.endsWith(QLatin1Char(' ')) == en.endsWith(QLatin1Char(' ')), where);
            // Reached only when the English text is not empty, so this demands that no row exists
            // in English alone. Rows empty in both languages have already been skipped.
            QVERIFY2(!de.isEmpty(), where);
        }
        // Ids run from 0 to 552, which makes 553 rows. Adding or removing a table row means
        // changing this number and the id just past the end in the next line.
        QCOMPARE(rows, 553);
        QVERIFY(CLanguage::getTextForLanguage(CLanguage::English, 553).isEmpty());
        // The program's own texts: both languages, the same places to fill in.
        for (int id = CLanguage::addedTextFirst; id < CLanguage::addedTextFirst + CLanguage::addedTextCount; ++id) {
            const QString de = CLanguage::getTextForLanguage(CLanguage::German, id);
            const QString en = CLanguage::getTextForLanguage(CLanguage::English, id);
            const QByteArray where = QByteArray::number(id);
            QVERIFY2(!de.isEmpty() && !en.isEmpty(), where);
            QVERIFY2(platform::fitsCp1252(de) && platform::fitsCp1252(en), where);
            // Only the presence of each mark is compared, not its position or count, so the two
            // languages may put the values in a different order within the sentence.
            for (const char* mark : {"%1", "%2", "%3"})
                QVERIFY2(de.contains(QLatin1String(mark)) == en.contains(QLatin1String(mark)), where);
        }
        // The added texts have an id range of their own. The ids right before and right after it,
        // like -1, must give an empty text and not a neighbouring entry.
        QVERIFY(CLanguage::getTextForLanguage(CLanguage::English, CLanguage::addedTextFirst - 1).isEmpty());
        QVERIFY(CLanguage::getTextForLanguage(CLanguage::English,
                                              CLanguage::addedTextFirst + CLanguage::addedTextCount).isEmpty());
        QVERIFY(CLanguage::getTextForLanguage(CLanguage::English, -1).isEmpty());
    }

    void fileFilters_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("qt");
        // The input alternates description and pattern, separated by |. This description already
        // shows its pattern in brackets, so the pattern is not added a second time.
        QTest::newRow("one pair") << "Data files (*.csv)|*.csv" << "Data files (*.csv)";
        QTest::newRow("two pairs") << "Temperature programs (*.xml)|*.xml|Temperature programs (*.tp)|*.tp"
                                   << "Temperature programs (*.xml);;Temperature programs (*.tp)";
        // Here the description lacks the pattern, so it is appended in brackets, with the
        // semicolons turned into the blanks Qt expects: "*.a;*.b" becomes "(*.a *.b)".
        QTest::newRow("pattern not shown") << "Alle|*.a;*.b" << "Alle (*.a *.b)";
        QTest::newRow("empty") << "" << "";
        // A description without a pattern after it makes no complete pair and gives no filter at
        // all, the same result as empty input.
        QTest::newRow("dangling description") << "Data files (*.csv)" << "";
    }

    void fileFilters()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, qt);
        QCOMPARE(platform::qtFileFilter(pairs), qt);
    }

    void languageFromLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("german");
        // The low ten bits of a language id hold the language and the bits above them the regional
        // variant: 0x0407 is language 0x07 with variant 1, and 0x0807 is the same language with
        // variant 2.
        QTest::newRow("de-DE") << "de_DE" << 0x0407 << true;
        QTest::newRow("de-CH") << "de_CH" << 0x0807 << true;
        QTest::newRow("de-AT") << "de_AT" << 0x0C07 << true;
        QTest::newRow("de-LU") << "de_LU" << 0x1007 << true;
        QTest::newRow("de-LI") << "de_LI" << 0x1407 << true;
        // The language part is German but the variant is 0, and the expected answer is not German.
        // A test of the low bits alone would therefore be wrong; the whole id decides.
        QTest::newRow("de-BE") << "de_BE" << 0x0007 << false;
        QTest::newRow("en-US") << "en_US" << 0x0409 << false;
        QTest::newRow("en-GB") << "en_GB" << 0x0809 << false;
        QTest::newRow("fr-FR") << "fr_FR" << 0x040C << false;
        QTest::newRow("it-IT") << "it_IT" << 0x0410 << false;
        QTest::newRow("C locale") << "C" << 0x0000 << false;
    }

    void languageFromLocale()
    {
        QFETCH(QString, locale);
        QFETCH(int, id);
        QFETCH(bool, german);
        const unsigned short langId = platform::languageIdOf(QLocale(locale));
        QCOMPARE(int(langId), id);
        QCOMPARE(platform::isGermanLanguageId(langId), german);
        // The message follows the language id passed in, not the CLanguage setting, which the
        // earlier tests leave at German while the English rows expect English text.
        const AlreadyRunningMessage m = alreadyRunningMessage(langId);
        QCOMPARE(m.text, german ? QStringLiteral("Anwendung wurde bereits gestartet!")
                                : QStringLiteral("Program is already running!"));
        QCOMPARE(m.caption, german ? QStringLiteral("Hinweis") : QStringLiteral("Attention"));
    }

    void caption_data()
    {
        QTest::addColumn<QByteArray>("ini");  // empty: no file
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("major");
        QTest::addColumn<QString>("minor");
        // A missing file gives the bare program name, whereas a file without a usable
        // module_version gives "no version" after it, as the two last rows show.
        QTest::newRow("no file") << QByteArray() << "Caldimorex" << "" << "";
        QTest::newRow("module version") << QByteArray("[General]\r\nmodule_version=2.1.7\r\n") << "Caldimorex 2.1.7"
                                        << "" << "";
        // Major and minor are kept as text, so "02" keeps its leading zero. They come from their
        // own keys and are not split off from module_version, as the row above shows.
        QTest::newRow("without module version") << QByteArray("[General]\r\nmajor=3\r\nminor=02\r\n")
                                                << "Caldimorex no version" << "3" << "02";
        QTest::newRow("other section") << QByteArray("[Other]\r\nmodule_version=9\r\n") << "Caldimorex no version"
                                       << "" << "";
    }

    void caption()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, caption);
        QFETCH(QString, major);
        QFETCH(QString, minor);
        QTemporaryDir dir;
        if (!ini.isEmpty())
            writeFile(dir.filePath("version.ini"), ini);
        const ProgramVersion v = readProgramVersion(folderOf(dir));
        QCOMPARE(v.caption, caption);
        QCOMPARE(v.majorVersion, major);
        QCOMPARE(v.minorVersion, minor);
    }

    void bannerVersion_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("vouched");
        QTest::addColumn<QString>("release");
        // The key must equal the sum of the bytes of the release text, modulo 256: "1.0" is 49 +
        // 46 + 48 = 143.
        QTest::newRow("check value matches") << QByteArray("[General]\nversion=1.0\nkey=143\nmodule_version=2.1.7\n")
                                             << true << "1.0";
        // One off is enough to refuse. The release is then returned empty although the file
        // contains one, so a caller cannot show an unvouched release by accident.
        QTest::newRow("check value wrong") << QByteArray("[General]\nversion=1.0\nkey=144\n") << false << "";
        // The sum over no bytes is 0, so an empty release with key 0 matches. A caller that needs
        // a release text has to test for it besides vouched.
        QTest::newRow("empty release, key 0") << QByteArray("[General]\nkey=0\n") << true << "";
        // 399 is 143 + 256, so it would match if the key were reduced modulo 256 before comparing.
        // Only the plain value is accepted.
        QTest::newRow("key out of range") << QByteArray("[General]\nversion=1.0\nkey=399\n") << false << "";
        QTest::newRow("no key") << QByteArray("[General]\nversion=1.0\n") << false << "";
        QTest::newRow("key not a number") << QByteArray("[General]\nversion=1.0\nkey=abc\n") << false << "";
        QTest::newRow("no file") << QByteArray() << false << "";
    }

    void bannerVersion()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, vouched);
        QFETCH(QString, release);
        QTemporaryDir dir;
        if (!ini.isEmpty())
            writeFile(dir.filePath("version.ini"), ini);
        const BannerVersion b = readBannerVersion(folderOf(dir));
        QCOMPARE(b.vouched, vouched);
        QCOMPARE(b.release, release);
        // Of the vouched rows only the first has a release, and it also sets module_version, which
        // is where this value comes from.
        if (vouched && !release.isEmpty())
            QCOMPARE(b.version, QStringLiteral("2.1.7"));
    }

    // The build puts the project's own version into the program folder, vouched for the banner.
    void programFolderCarriesTheVersion()
    {
        const QString folder = QStringLiteral(CALDI_BIN_DIR "/");
        const QString version = QStringLiteral(CALDI_PROJECT_VERSION);
        const ProgramVersion v = readProgramVersion(folder);
        QCOMPARE(v.caption, QStringLiteral("Caldimorex ") + version);
        // section with 0 and 1 keeps the first two parts, so a version 2.1.7 would be compared as
        // "2.1" with major and minor joined by a dot.
        QCOMPARE(v.majorVersion + QLatin1Char('.') + v.minorVersion, version.section(QLatin1Char('.'), 0, 1));
        const BannerVersion b = readBannerVersion(folder);
        QVERIFY(b.vouched);
        QCOMPARE(b.release, version);
        QCOMPARE(b.version, version);
    }

    void checkValueCountsCodePageBytes()
    {
        QCOMPARE(versionCheckValue(QStringLiteral("1.0")), 143);
        QCOMPARE(versionCheckValue(QString()), 0);
        // "ä" is one byte (0xE4) in the code page, not two as in UTF-8.
        QCOMPARE(versionCheckValue(QString::fromUtf8("ä")), 0xE4);
        // The sum wraps: 228 + 228 = 456, and 456 - 256 = 200. Summing the UTF-8 bytes instead
        // (195 + 164 for each letter) would give 206 for the pair.
        QCOMPARE(versionCheckValue(QString::fromUtf8("ää")), (0xE4 * 2) % 256);
    }

    void missingLibrariesAreNamedAndLoadingGoesOn()
    {
        QTemporaryDir dir;
        // One library present but not a library at all.
        writeFile(dir.filePath("libFernolith.so"), "not an ELF file");
        ScriptedPrompter prompts;
        // Installed before loading, so that the error messages are recorded instead of being
        // shown, and taken out straight afterwards because prompts lives only as long as this
        // test.
        platform::setPrompter(&prompts);
        loadProgramLibraries(folderOf(dir), nullptr);
        platform::setPrompter(nullptr);
        // One message for each library, in loading order. The file that exists but is no library
        // gets the same text as the missing ones, and the fourth message shows that loading went
        // on after it.
        QCOMPARE(prompts.messages(), QStringList({"'libQuellmira.so' could not be loaded!",
                                                  "'libTessaprun.so' could not be loaded!",
                                                  "'libFernolith.so' could not be loaded!",
                                                  "'libMorvadel.so' could not be loaded!"}));
        for (const auto& a : prompts.asked)
            QCOMPARE(a.caption, QStringLiteral("Error"));
        QVERIFY(!chartViewLibrary && !recordFileLibrary && !linkLibrary && !codingLibrary);
        // Called with no library loaded, so the release has to cope with empty handles.
        releaseProgramLibraries();
    }

    void aLibraryThatLoadsIsKeptUntilReleased()
    {
        QTemporaryDir dir;
        // The same small module is copied under two of the four names. It exports nothing the
        // program uses, so a library counts as loaded once it opens, without a check for its
        // functions.
        QVERIFY(QFile::copy(QStringLiteral(APP_TEST_MODULE), dir.filePath("libTessaprun.so")));
        QVERIFY(QFile::copy(QStringLiteral(APP_TEST_MODULE), dir.filePath("libMorvadel.so")));
        ScriptedPrompter prompts;
        platform::setPrompter(&prompts);
        loadProgramLibraries(folderOf(dir), nullptr);
        platform::setPrompter(nullptr);
        QCOMPARE(prompts.messages(), QStringList({"'libQuellmira.so' could not be loaded!",
                                                  "'libFernolith.so' could not be loaded!"}));
        QVERIFY(recordFileLibrary);
        QVERIFY(codingLibrary);
        QVERIFY(!chartViewLibrary && !linkLibrary);
        releaseProgramLibraries();
        // Releasing must also empty the handles, because callers test them to see whether a
        // library is there.
        QVERIFY(!recordFileLibrary && !codingLibrary);
    }

    void oneInstancePerFolder()
    {
        QTemporaryDir dir;
        {
            // The inner block ends the life of the first instance, and its destructor gives the
            // lock back. Without the block both objects would live at once and the second could
            // not be first.
            const SingleInstance first(folderOf(dir));
            QCOMPARE(first.state(), SingleInstance::State::First);
            QVERIFY(QFile::exists(dir.filePath("Caldimorex.lock")));
        }
        // Released with its owner: the next one is first again.
        const SingleInstance again(folderOf(dir));
        QCOMPARE(again.state(), SingleInstance::State::First);
    }

    void lockOfADeadProcessIsStale()
    {
        QTemporaryDir dir;
        // A lock file left behind by a process that no longer exists.
        writeFile(dir.filePath("Caldimorex.lock"),
                  "2147483000\nCaldimorex\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        // The file holds process id, program name and host name, one to a line. The id lies far
        // above the highest one Linux hands out, so no process can own it, and the host is this
        // machine, where that can be checked.
        const SingleInstance instance(folderOf(dir));
        QCOMPARE(instance.state(), SingleInstance::State::First);
    }

    // A lock file whose holder cannot be read (a power failure emptied or cut it) is taken over when
    // no process holds its lock; one that is held, or was made a moment ago, keeps the start out.
    void damagedLockFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("first");
        QTest::newRow("empty") << QByteArray() << false << 3600 << true;
        QTest::newRow("zero bytes") << QByteArray(64, '\0') << false << 3600 << true;
        // At 60 seconds this is the youngest damaged file expected to be taken over; the last row,
        // at 0 seconds, is refused. Any waiting time in the lock code has to stay between the two.
        QTest::newRow("garbage") << QByteArray("\xff\xfe lock\r\n") << false << 60 << true;
        QTest::newRow("no process id") << QByteArray("Caldimorex\nhost\n") << false << 3600 << true;
        // Differs from the first row only in the held lock: a live holder counts for more than the
        // age of the file.
        QTest::newRow("empty, its lock held") << QByteArray() << true << 3600 << false;
        QTest::newRow("empty, made just now") << QByteArray() << false << 0 << false;
    }
    void damagedLockFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, held);
        QFETCH(int, ageSeconds);
        QFETCH(bool, first);
        QTemporaryDir dir;
        const QString path = dir.filePath("Caldimorex.lock");
        writeFile(path, content);
        QFile holder(path);
        QVERIFY(holder.open(QIODevice::ReadWrite));
        const QDateTime written = QDateTime::currentDateTime().addSecs(-ageSeconds);
        // Has to come after the content is written, since writing would set the time to now again.
        // QFile changes the time only on an open file, so holder is opened even in the rows that
        // do not hold the lock.
        QVERIFY(holder.setFileTime(written, QFileDevice::FileModificationTime));
        // A flock belongs to the open file description, so a second open in the same process
        // conflicts with it as another program's would. It stays until holder is destroyed at the
        // end of the test and so covers both starts below.
        if (held)
            QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        else
            holder.close();
        using State = SingleInstance::State;
        const State expected = first ? State::First : State::AlreadyRunning;
        {
            const SingleInstance instance(folderOf(dir));
            QCOMPARE(instance.state(), expected);
            QFile lock(path);
            QVERIFY(lock.open(QIODevice::ReadOnly));
            const QByteArray now = lock.readAll();
            // Both outcomes in one comparison: a first start has put its own process id in the
            // file, a refused one has not. The newline keeps id 123 from matching a file that
            // begins with 1234.
            QCOMPARE(now.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"), first);
        }
        // Released by its new owner, or still the damaged one: the next start sees the same.
        QCOMPARE(SingleInstance(folderOf(dir)).state(), expected);
    }

    // Anything under the lock's name that is no regular file was made by no start and is held by no
    // live one: the start takes the lock over, and a link is removed, never written through.
    void foreignLockIsTakenOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("dangling symlink") << "dangling";
        QTest::newRow("symlink to a file") << "file link";
        QTest::newRow("symlink to a lock held") << "held link";
        QTest::newRow("symlink to a folder") << "folder link";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("empty folder") << "folder";
        QTest::newRow("folder with a file") << "full folder";
    }
    void foreignLockIsTakenOver()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // Link targets lie outside the program folder, so that the test can tell afterwards
        // whether the takeover touched them.
        QTemporaryDir elsewhere;
        const QString path = dir.filePath("Caldimorex.lock");
        const QString target = elsewhere.filePath("target");
        const QByteArray targetBytes = "12345\nsomething else\n";
        // Declared at function level so that in the "held link" row the lock on the target lasts
        // through every start below. That lock must not count as one on the program's own lock
        // file.
        QFile holder(target);
        if (kind == "file link" || kind == "held link") {
            writeFile(target, targetBytes);
            QVERIFY(holder.open(QIODevice::ReadOnly));
            if (kind == "held link")
                QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        }
        if (kind == "folder link")
            QVERIFY(QDir().mkpath(target));
        // For "dangling" the link points to a "-gone" name that is never created. Writing through
        // it would create a file there instead of replacing the link.
        if (kind.endsWith("link") || kind == "dangling")
            QVERIFY(QFile::link(target + (kind == "dangling" ? "-gone" : ""), path));
        // Opening a pipe for reading normally waits until someone opens it for writing, so a start
        // that simply opened the path could hang here.
        if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind.endsWith("folder") && !kind.contains("link"))
            QVERIFY(QDir().mkpath(path));
        // A folder with something in it cannot be removed by a plain rmdir, so this row needs
        // another way out, checked at the end of the test.
        if (kind == "full folder")
            writeFile(path + "/kept", "kept");

        {
            const SingleInstance instance(folderOf(dir));
            QCOMPARE(instance.state(), SingleInstance::State::First);
            const QFileInfo lock(path);
            // Both checks are needed: isFile follows links, so a link to a regular file would pass
            // it alone.
            QVERIFY(!lock.isSymLink());
            QVERIFY(lock.isFile());
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
            // A second start in the same folder meets a live holder.
            QCOMPARE(SingleInstance(folderOf(dir)).state(), SingleInstance::State::AlreadyRunning);
        }
        QCOMPARE(SingleInstance(folderOf(dir)).state(), SingleInstance::State::First);
        if (kind == "file link" || kind == "held link") {
            QFile t(target);
            QVERIFY(t.open(QIODevice::ReadOnly));
            // Byte for byte the old content, so the takeover neither emptied the target nor wrote
            // its own process id into it.
            QCOMPARE(t.readAll(), targetBytes);
        }
        if (kind == "folder link")
            QVERIFY(QFileInfo(target).isDir());
        if (kind == "full folder") {
            // The full folder is not deleted but renamed with the suffix ".stale-1", and its
            // content goes with it.
            QFile kept(path + ".stale-1/kept");
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("kept"));
        }
    }

    void noSafeFolderMeansGoOn()
    {
        // With an empty or missing folder no lock can be made. This has a state of its own, so a
        // caller can tell it from AlreadyRunning, which means that another start holds the lock.
        QCOMPARE(SingleInstance(QString()).state(), SingleInstance::State::Unavailable);
        QCOMPARE(SingleInstance(QStringLiteral("/nonexistent-caldimorex-folder/")).state(),
                 SingleInstance::State::Unavailable);
    }
};

// Creates a QCoreApplication only, so the tests run without a display. The moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAppCore)
#include "tst_core.moc"
