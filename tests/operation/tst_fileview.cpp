/*
 * Plays the window's part in opening and appending record files, without widgets. Bytes go through
 * DataProcess::convertCSVToChart, its result code goes to openResultMessage and
 * FileViewState::recordResult, and on result 0 the content is read and merged into the view by
 * FileViewState::accept. View holds that sequence together with the state an append builds on.
 * Input comes from recordFile, which lays out a small valid file, or from fixture files. The later
 * tests cover reading from disk, where the read must end early at a zero byte or an overlong line
 * and must refuse pipes and devices.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ChartStream.h"
#include "Classdataprocess.h"
#include "Classlanguage.h"
#include "DataFileView.h"
#include "DateTime.h"

#include <sys/stat.h>

using namespace operation;

namespace {

// Gives an open buffer that serves as input when filled and as the writer's target when empty. The
// data is set before opening because QBuffer ignores setData while it is open.
std::shared_ptr<QBuffer> bufferOf(const QByteArray& bytes = QByteArray())
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

// One protocol line: its offset from the start of the recording in tenths of a second, and its
// text.
struct Entry {
    int tenths;
    QString text;
};

// A current-layout record file, as the writer lays it out: two series (tags 1 and 5), three rows
// 10 s apart from the given start.
struct RecordSample {
    // The helper at() cuts date and time by character position, so changed values must keep this
    // layout of dd.mm.yyyy and hh:mm:ss with a fraction.
    QString date = QStringLiteral("05.03.2024");
    QString time = QStringLiteral("14:03:07.1");
    QString device = QStringLiteral("DEV");
    int serial = 815;
    QStringList memo;
    std::vector<Entry> protocol;
    QString signal = QStringLiteral("[SIGNAL];;1;5");
};

QByteArray recordFile(const RecordSample& s)
{
    // The two empty strings at the end become two blank lines, the same ending the memo and
    // protocol blocks get below.
    QStringList l = {QStringLiteral("[TYPE];CALDIMOREX_DATA"), QStringLiteral("[VERSION];\"1.0\""),
                     QStringLiteral("[TITLE];RecordData"), QStringLiteral("[DATE];") + s.date,
                     QStringLiteral("[TIME];") + s.time, QStringLiteral("[DEVICE];") + s.device,
                     QStringLiteral("[SERIALNO];") + QString::number(s.serial), QString(), QString()};
    // Only the first line carries the keyword and later ones begin with an empty field:
    // "[MEMO];first line" is followed by ";second; line".
    for (int i = 0; i < s.memo.size(); ++i)
        l << (i == 0 ? QStringLiteral("[MEMO];") : QStringLiteral(";")) + s.memo[i];
    if (!s.memo.isEmpty())
        l << QString() << QString();
    // Same scheme with the offset in between, for example "[PROTOCOL];100;Segment 2" and then
    // ";150;Error 7: overheat".
    for (size_t i = 0; i < s.protocol.size(); ++i)
        l << (i == 0 ? QStringLiteral("[PROTOCOL];") : QStringLiteral(";")) + QString::number(s.protocol[i].tenths) +
                 QLatin1Char(';') + s.protocol[i].text;
    if (!s.protocol.empty())
        l << QString() << QString();
    // After the keyword column come time, temperature and pump. The exponent row scales them: time
    // 100 with exponent -1 is 10 s and temperature 205 is 20.5. Some cells use e-notation, where
    // 2055e-1 means 205.5 before scaling. The last row is at 200, so the recording ends 20 s after
    // its start, which the append tests rely on.
    l << s.signal << QStringLiteral("[UNIT];s;\u00B0C;%") << QStringLiteral("[EXPONENT];-1;-1;0")
      << QStringLiteral("[COLOR];;0000FF;008000") << QStringLiteral("[AXIS];;1;2") << QStringLiteral("[ACTIVE];;1;1")
      << QStringLiteral("[DATA];time;Temperature;Pump") << QStringLiteral(";0;205;45")
      << QStringLiteral(";100;2055e-1;45") << QStringLiteral(";200;206;455e-1");
    QByteArray out;
    for (const QString& line : l)
        out += line.toUtf8() + "\r\n";
    return out;
}

QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(CALDI_FIXTURES "/") + name);
    // Ends the whole run, since an unreadable fixture returned as empty bytes would look like a
    // faulty record file and could hide the real cause.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// The window's side of one open or append, without widgets: what it would show.
struct View {
    // Process and state live across calls of open, because an append continues what the previous
    // call left in both.
    DataProcess process;
    FileViewState state;
    // Stands for the memo field of the window. Tests overwrite it directly to imitate an edit by
    // the user, and open passes its current text to accept.
    QString memo;
    // Once set by an open that filled the memo, this stays set for the life of the View.
    bool memoChanged = false;
    QString deviceText, connectionText;
    QStringList info, events;
    MarkList errorMarks, segmentMarks;
    std::optional<OpenMessage> message;

    int open(const QByteArray& bytes, bool append, const QString& name = QStringLiteral("file.csv"),
             int language = CLanguage::English)
    {
        // Only a fresh open resets the state. An append must keep it, or the earlier file's marks
        // and any block on saving would be lost.
        if (!append)
            state.beginOpen();
        const int result = process.convertCSVToChart(bufferOf(bytes), append);
        message = openResultMessage(result, language);
        // Recorded for failures too, because a refused append has to block saving. It comes before
        // accept, which runs only on result 0.
        state.recordResult(result, append);
        // Cleared on every call, so a failed open or append leaves both lists empty, while memo,
        // device text and marks keep their previous content.
        info.clear();
        events.clear();
        if (result == 0) {
            const FileViewContent c = readFileViewContent(process, name, language);
            const FileViewShown shown = state.accept(c, append, memo);
            info = c.infoLines;
            events = c.eventReport;
            memo = shown.memo;
            memoChanged = memoChanged || shown.memoFilled;
            deviceText = shown.deviceText;
            // An absent value leaves the earlier connection text standing. The device round-trip
            // test depends on this with its leftover COM9.
            if (shown.connectionText)
                connectionText = *shown.connectionText;
            errorMarks = shown.errorMarks;
            segmentMarks = shown.segmentMarks;
        }
        return result;
    }
};

// Computes the day count a protocol entry or data row should have. For "14:03:07.1" the text from
// position 8 is ".1", which gives 100 ms, and tenths = 150 adds 15 s as 15 / 86400 of a day.
double at(const QString& date, const QString& time, int tenths)
{
    const platform::TDateTime start =
        platform::encodeDate(date.mid(6, 4).toInt(), date.mid(3, 2).toInt(), date.left(2).toInt()) +
        platform::encodeTime(time.left(2).toInt(), time.mid(3, 2).toInt(), time.mid(6, 2).toInt(),
                             int(time.mid(8).toDouble() * 1000));
    return start + tenths / 10.0 / 86400.0;
}

} // namespace

// Each test builds its own View or state object, so the tests can run in any order. Slots ending
// in _data supply the rows that the slot of the same name fetches.
class TestFileView : public QObject {
    Q_OBJECT

private slots:
    // Every result of the reader has its message; only 0 has none.
    void messageForEveryResult_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        // An empty text stands for "no message", which the test turns into the check that the
        // optional has no value.
        QTest::newRow("0") << 0 << 1 << QString();
        for (int r = 1; r <= 10; ++r)
            QTest::addRow("%d", r) << r << 1 << "Faulty file!";
        // Codes 11 to 13 are left out of the two loops because each has a text of its own, giving
        // the reason an append was refused.
        for (int r = 14; r <= 20; ++r)
            QTest::addRow("%d", r) << r << 1 << "Faulty file!";
        QTest::newRow("11") << 11 << 1 << "File can not be appended!\r\nStart time is before the end of the graphic.";
        QTest::newRow("12") << 12 << 1 << "File can not be appended!\r\nThe data sets belong to different serial numbers.";
        QTest::newRow("13") << 13 << 1 << "File can not be appended!\r\nThe data sets have a different series.";
        QTest::newRow("12 German") << 12 << 0
                                   << QStringLiteral("Datei kann nicht angehängt werden!\r\n"
                                                     "Die Datenaufzeichnungen gehören zu unterschiedlichen Seriennummern.");
        for (int r = 21; r <= 33; ++r)
            QTest::addRow("%d", r) << r << 1 << "Faulty file!\r\nMissing keyword.";
        QTest::newRow("21 German") << 21 << 0 << QStringLiteral("Fehlerhafte Datei!\r\nFehlendes Schlüsselwort.");
        // Negative results share one text about the execution, whatever their size.
        QTest::newRow("-1") << -1 << 1 << "Error on execution!";
        QTest::newRow("-100 German") << -100 << 0 << QStringLiteral("Fehler beim Ausführen dieser Operation!");
    }
    void messageForEveryResult()
    {
        QFETCH(int, result);
        QFETCH(int, language);
        QFETCH(QString, text);
        const auto m = openResultMessage(result, language);
        QCOMPARE(m.has_value(), !text.isEmpty());
        if (m) {
            // The caption is the same German word for both languages; only the text follows the
            // language.
            QCOMPARE(m->caption, QStringLiteral("Fehler"));
            QCOMPARE(m->text, text);
        }
    }

    // The record-file tests' fixtures, opened fresh: the reader's code, a message, nothing loaded.
    void faultyFixturesLeaveNothingLoaded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        const QDir dir(QStringLiteral(CALDI_FIXTURES));
        // The expected code is taken from the file name: the two characters after "code_", so
        // "code_07" gives 7. The number needs two digits, since "code_7.csv" would yield "7." and
        // convert to 0. A new fixture that fits the pattern is picked up without a change here.
        for (const QString& name : dir.entryList({QStringLiteral("*code_*.csv")}, QDir::Files, QDir::Name)) {
            const QString number = name.section(QLatin1String("code_"), 1).left(2);
            QTest::newRow(qPrintable(name)) << name << number.toInt();
        }
    }
    void faultyFixturesLeaveNothingLoaded()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        View v;
        // A text set beforehand shows that a failed open leaves the memo alone.
        v.memo = QStringLiteral("kept");
        QCOMPARE(v.open(fixture(name), false), code);
        QVERIFY(v.message.has_value());
        QVERIFY(!v.message->text.isEmpty());
        QVERIFY(!v.state.fileLoaded());
        QVERIFY(!v.state.appendEnabled());
        QVERIFY(!v.state.exportEnabled());
        QVERIFY(!v.state.saveEnabled());
        // -1 is the value while no file is loaded; the current layout gives 0 and the legacy
        // fixture 1.
        QCOMPARE(v.state.dataFileFormat(), -1);
        QVERIFY(v.info.isEmpty() && v.events.isEmpty());
        QCOMPARE(v.memo, QStringLiteral("kept"));
    }

    void readsHeaderMemoProtocolAndMarks()
    {
        RecordSample s;
        s.device = QStringLiteral("Tobrina 300 / COM3");
        // The second line contains the field separator and must still come back whole.
        s.memo = {QStringLiteral("first line"), QStringLiteral("second; line")};
        // Three entries for three outcomes: "Segment" makes a segment mark, "Error" an error mark,
        // and the lower-case "error" makes none although the event list shows it.
        s.protocol = {{100, QStringLiteral("Segment 2")}, {150, QStringLiteral("Error 7: overheat")},
                      {180, QStringLiteral("error in lower case")}};
        View v;
        QCOMPARE(v.open(recordFile(s), false, QStringLiteral("/data/815.csv")), 0);
        QVERIFY(!v.message);
        // Captions and values alternate, so the file name is at index 3, where other tests look it
        // up.
        QCOMPARE(v.info, (QStringList{"Device name / interface:", "Tobrina 300 / COM3", "File name:", "/data/815.csv",
                                      "Serial number:", "815"}));
        // The recording starts at 14:03:07.1, so offsets of 10, 15 and 18 s are shown as :17, :22
        // and :25 with the fraction dropped. The start line is added in front of the protocol
        // entries.
        QCOMPARE(v.events, (QStringList{"05.03.2024 14:03:07  Start of new data recording!",
                                        "05.03.2024 14:03:17  Segment 2", "05.03.2024 14:03:22  Error 7: overheat",
                                        "05.03.2024 14:03:25  error in lower case"}));
        QCOMPARE(v.memo, QStringLiteral("first line\r\nsecond; line\r\n"));
        QVERIFY(v.memoChanged);
        QCOMPARE(v.deviceText, QStringLiteral("Tobrina 300"));
        QCOMPARE(v.connectionText, QStringLiteral("COM3"));
        QCOMPARE(v.errorMarks.texts, QStringList{"Error 7: overheat"});
        QCOMPARE(v.segmentMarks.texts, QStringList{"Segment 2"});
        QCOMPARE(v.errorMarks.times.size(), size_t(1));
        const double expected = at(s.date, s.time, 150);
        // Times are day counts, so 0.2 / 86400.0 allows a difference of 0.2 s.
        QVERIFY2(qAbs(v.errorMarks.times[0] - expected) < 0.2 / 86400.0,
                 qPrintable(QStringLiteral("%1 vs %2").arg(v.errorMarks.times[0], 0, 'f', 10).arg(expected, 0, 'f', 10)));
        QVERIFY(v.state.fileLoaded());
        QCOMPARE(v.state.dataFileFormat(), 0);
        QVERIFY(v.state.saveEnabled());
        // Saving joins the two fields again and must give the header text that was read.
        QCOMPARE(v.state.headerDeviceForSave(v.deviceText, v.connectionText), QStringLiteral("Tobrina 300 / COM3"));
    }

    void emptyMemoLeavesMemoUnchanged()
    {
        View v;
        QCOMPARE(v.open(recordFile(RecordSample{}), false), 0);
        QVERIFY(v.memo.isEmpty());
        // Without a memo block the fill is not reported, so the window has no reason to treat the
        // memo as changed.
        QVERIFY(!v.memoChanged);
    }

    void deviceSplit_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("deviceText");
        QTest::addColumn<QString>("connectionText");
        QTest::newRow("device / port") << "Tobrina 300 / COM3" << true << "Tobrina 300" << "COM3";
        QTest::newRow("no blanks") << "DEV/COM1" << true << "DEV" << "COM1";
        // Blanks and tabs around each piece are dropped.
        QTest::newRow("tab and blanks") << "\tDEV  /\t192.168.0.2 " << true << "DEV" << "192.168.0.2";
        // Two separators make three pieces, so the text is not split and stays whole in the device
        // field.
        QTest::newRow("client address") << "DEV / COM2 / CLIENT 3" << false << "DEV / COM2 / CLIENT 3" << "";
        QTest::newRow("no separator") << "OLDDEV" << false << "OLDDEV" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }
    void deviceSplit()
    {
        QFETCH(QString, device);
        QFETCH(bool, split);
        QFETCH(QString, deviceText);
        QFETCH(QString, connectionText);
        const DeviceSplit d = splitHeaderDevice(device);
        QCOMPARE(d.split, split);
        QCOMPARE(d.deviceText, deviceText);
        QCOMPARE(d.connectionText, connectionText);
    }

    // Open, save through the real writer, open the saved file: a [DEVICE] text that does not split
    // into two pieces comes back unchanged however often this is done.
    void unsplitDeviceIsWrittenBackUnchanged_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("client address") << "DEV / COM2 / CLIENT 3";
        QTest::newRow("no separator") << "OLDDEV";
        QTest::newRow("device / port") << "Tobrina 300 / COM3";
    }
    void unsplitDeviceIsWrittenBackUnchanged()
    {
        QFETCH(QString, device);
        RecordSample s;
        s.device = device;
        QByteArray file = recordFile(s);
        View v;
        // If the save joined the fields without regard to the split, this text would be attached
        // to a device that never had a connection.
        v.connectionText = QStringLiteral("COM9");  // left by an earlier file
        // Each round opens the file the previous one saved, so a text that grew or lost a piece on
        // every save would show up here.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(v.open(file, false), 0);
            DataProcess writer;
            writer.setHeaderType(QStringLiteral("CALDIMOREX_DATA"));
            writer.setHeaderTitle(QStringLiteral("RecordData"));
            writer.setHeaderDevice(v.state.headerDeviceForSave(v.deviceText, v.connectionText));
            writer.setHeaderSerialNo(815);
            // The setters receive addresses, and both maps stay alive until the write below has
            // finished.
            const std::map<int, QString> units = {{1, QStringLiteral("\u00B0C")}};
            const std::map<int, int> exponents = {{1, -1}};
            writer.setMetaUnits(&units);
            writer.setMetaExponents(&exponents);
            platform::ChartStreamData chart;
            platform::ChartStreamSeries series;
            series.tag = 1;
            series.title = QStringLiteral("Temperature");
            // The points carry absolute day counts, not offsets: the start of the sample recording
            // and ten seconds later.
            const double t0 = at(s.date, s.time, 0);
            series.x = {t0, t0 + 10.0 / 86400.0};
            series.y = {20.5, 20.6};
            chart.series.push_back(series);
            writer.setDataChart(bufferOf(platform::encodeChartStream(chart)));
            auto out = bufferOf();
            QCOMPARE(writer.writeCSVMemoryStream(out), 0);
            // The saved bytes become the input of the next round.
            file = out->buffer();
            // Including the line end in the search proves that nothing follows the device text.
            QVERIFY2(file.contains("[DEVICE];" + device.toUtf8() + "\r\n"), file.left(200).constData());
        }
    }

    // Appending keeps the first file's memo and marks and adds the appended file's.
    void appendKeepsMemoAndMarks()
    {
        RecordSample first;
        first.memo = {QStringLiteral("first memo")};
        first.protocol = {{100, QStringLiteral("Error 1")}, {150, QStringLiteral("Segment 1")}};
        RecordSample second = first;
        // The first recording ends at 14:03:27, so this start lies after it. Serial number and
        // series are copied from the first file, and the append is accepted.
        second.time = QStringLiteral("15:00:00.0");
        second.memo = {QStringLiteral("second memo")};
        second.protocol = {{50, QStringLiteral("Error 2")}};
        View v;
        QCOMPARE(v.open(recordFile(first), false), 0);
        QCOMPARE(v.open(recordFile(second), true, QStringLiteral("second.csv")), 0);
        QVERIFY(!v.message);
        QCOMPARE(v.memo, QStringLiteral("first memo\r\nsecond memo\r\n"));
        QCOMPARE(v.errorMarks.texts, (QStringList{"Error 1", "Error 2"}));
        QCOMPARE(v.errorMarks.times.size(), size_t(2));
        // The second file has no segment entry, so this mark can only come from the first one.
        QCOMPARE(v.segmentMarks.texts, QStringList{"Segment 1"});
        QCOMPARE(v.info.value(3), QStringLiteral("second.csv"));
        // The library lists the protocol of every file read into the view.
        QCOMPARE(v.events.size(), 4);
        // The four lines are the start line and two entries of the first file plus the single
        // entry of the second; the append adds no start line of its own.
        QCOMPARE(v.events.last(), QStringLiteral("05.03.2024 15:00:05  Error 2"));
        QVERIFY(v.state.saveEnabled());

        // A memo the user edited (without a final line break) keeps its text, the appended memo follows.
        View w;
        QCOMPARE(w.open(recordFile(first), false), 0);
        // The missing line break has to be supplied before the appended memo. The original "first
        // memo" must not come back, since the user has replaced it.
        w.memo = QStringLiteral("edited");
        QCOMPARE(w.open(recordFile(second), true), 0);
        QCOMPARE(w.memo, QStringLiteral("edited\r\nsecond memo\r\n"));
        // A fresh open replaces memo and marks.
        QCOMPARE(w.open(recordFile(second), false), 0);
        QCOMPARE(w.memo, QStringLiteral("second memo\r\n"));
        QCOMPARE(w.errorMarks.texts, QStringList{"Error 2"});
        // Segment 1 belonged to the file that the fresh open replaced.
        QVERIFY(w.segmentMarks.isEmpty());
    }

    // Whether or not the library keeps the earlier files' memo and protocol across an append, the
    // view ends up with each file's memo and marks once.
    void appendMergesWhateverTheLibraryKeeps_data()
    {
        QTest::addColumn<bool>("libraryKeeps");
        QTest::newRow("library keeps earlier files") << true;
        QTest::newRow("library lists the appended file only") << false;
    }
    void appendMergesWhateverTheLibraryKeeps()
    {
        QFETCH(bool, libraryKeeps);
        // The content is filled by hand instead of being read, so that both ways the library might
        // report an append can be played through.
        FileViewContent first;
        first.device = QStringLiteral("DEV / COM1");
        first.memo = QStringLiteral("one\r\n");
        first.protocol = {{1.0, QStringLiteral("Error A")}, {2.0, QStringLiteral("Segment A")}};
        FileViewContent second = first;
        second.memo = QStringLiteral("two\r\n");
        second.protocol = {{3.0, QStringLiteral("Error B")}};
        // The kept text and entries stand in front of the new ones, exactly as accept saw them the
        // first time. It has to recognise them as already shown, or "one" and Error A would appear
        // twice.
        if (libraryKeeps) {
            second.memo = first.memo + second.memo;
            second.protocol.insert(second.protocol.begin(), first.protocol.begin(), first.protocol.end());
        }
        FileViewState state;
        // Same order of calls as in View::open: reset, record the result, then accept.
        state.beginOpen();
        state.recordResult(0, false);
        const FileViewShown a = state.accept(first, false, QString());
        state.recordResult(0, true);
        // The memo shown after the first file is handed back in, as the window would do with its
        // field.
        const FileViewShown b = state.accept(second, true, a.memo);
        QCOMPARE(b.memo, QStringLiteral("one\r\ntwo\r\n"));
        QVERIFY(b.memoFilled);
        QCOMPARE(b.errorMarks.texts, (QStringList{"Error A", "Error B"}));
        // Comparing the times as well shows that each mark kept its own time in the merge: 1.0
        // from the first file and 3.0 from the second.
        QCOMPARE(b.errorMarks.times, (std::vector<double>{1.0, 3.0}));
        QCOMPARE(b.segmentMarks.texts, QStringList{"Segment A"});
        QCOMPARE(b.deviceText, QStringLiteral("DEV"));
        QCOMPARE(b.connectionText.value_or(QString()), QStringLiteral("COM1"));
    }

    // A refused append: its message, the view stays loaded but cannot be saved until a clean open.
    void failedAppendBlocksSave_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("serial");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("code");
        // 14:03:10 lies inside the first recording, which runs from 14:03:07.1 to 14:03:27.1. The
        // other two rows start an hour later, so that serial number or series is their only reason
        // for refusal.
        QTest::newRow("starts before the end") << "14:03:10.0" << 815 << "[SIGNAL];;1;5" << 11;
        QTest::newRow("other serial number") << "15:00:00.0" << 816 << "[SIGNAL];;1;5" << 12;
        QTest::newRow("other series") << "15:00:00.0" << 815 << "[SIGNAL];;1;6" << 13;
    }
    void failedAppendBlocksSave()
    {
        QFETCH(QString, time);
        QFETCH(int, serial);
        QFETCH(QString, signal);
        QFETCH(int, code);
        RecordSample first;
        first.memo = {QStringLiteral("first memo")};
        RecordSample bad = first;
        bad.time = time;
        bad.serial = serial;
        bad.signal = signal;
        View v;
        QCOMPARE(v.open(recordFile(first), false), 0);
        QCOMPARE(v.open(recordFile(bad), true), code);
        QVERIFY(v.message);
        QVERIFY(v.message->text.startsWith(QStringLiteral("File can not be appended!\r\n")));
        // A refused append does not unload the view, and a further append stays possible.
        QVERIFY(v.state.fileLoaded());
        QVERIFY(v.state.appendEnabled());
        QVERIFY(!v.state.saveEnabled());
        // The lists were cleared by the failed call, while the memo of the first file remains.
        QVERIFY(v.info.isEmpty() && v.events.isEmpty());
        QCOMPARE(v.memo, QStringLiteral("first memo\r\n"));

        // A later good append does not make the mixed chart savable again; a clean open does.
        RecordSample later = first;
        later.time = QStringLiteral("23:00:00.0");
        // This append returns 0, so a result of 0 alone must not lift the block.
        QCOMPARE(v.open(recordFile(later), true), 0);
        QVERIFY(!v.state.saveEnabled());
        // A file without keywords gives 21. The fresh open has reset the state, but with nothing
        // loaded there is still nothing to save.
        QCOMPARE(v.open(QByteArray("garbage"), false), 21);
        QVERIFY(!v.state.saveEnabled());
        QCOMPARE(v.open(recordFile(first), false), 0);
        QVERIFY(v.state.saveEnabled());
    }

    void legacyRecordingShowsOldProtocol()
    {
        View v;
        QCOMPARE(v.open(fixture(QStringLiteral("legacy_recording.csv")), false), 0);
        QCOMPARE(v.state.dataFileFormat(), 1);
        QVERIFY(v.state.fileLoaded());
        // A legacy file can be extended by an append, but saving stays off.
        QVERIFY(v.state.appendEnabled());
        QVERIFY(!v.state.saveEnabled());
        // A second reader gets the same bytes to supply the protocol as one text, the reference
        // for the event lines.
        DataProcess p;
        QCOMPARE(p.convertCSVToChart(bufferOf(fixture(QStringLiteral("legacy_recording.csv"))), false), 0);
        QString joined = p.readDataOldProtocol();
        // Joining puts line breaks only between the lines, whereas the reference text also ends
        // with one. An empty protocol has none, so nothing is added then.
        QCOMPARE(v.events.join(QStringLiteral("\r\n")) + (joined.isEmpty() ? QString() : QStringLiteral("\r\n")), joined);
    }

    // File names outside any 8-bit code page are read as they are.
    void loadsFileByItsOwnName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Greek and CJK") << QStringLiteral("Messung_\u03A9_\u6E29\u5EA6.csv");
        QTest::newRow("Latin-1") << QStringLiteral("Me\u00DFdaten_K\u00FChler.csv");
        QTest::newRow("emoji") << QStringLiteral("run_\U0001F321.csv");
    }
    void loadsFileByItsOwnName()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        const QByteArray bytes = recordFile(RecordSample{});
        {
            // The inner scope closes the file, which flushes it before it is loaded again.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QString error;
        const auto stream = loadDataFileStream(path, &error);
        QVERIFY2(stream.has_value(), qPrintable(error));
        QCOMPARE((*stream)->buffer(), bytes);
        View v;
        QCOMPARE(v.open(bytes, false, path), 0);
        // The path is shown as it was given, so every character must survive up to the info lines.
        QCOMPARE(v.info.value(3), path);
    }

    // The read stops after the piece that holds the first zero byte; a file without one reads whole.
    void readStopsAtTheFirstZeroByte_data()
    {
        // A value of -2 marks the sparse file, whose first zero byte follows the head directly.
        // The test replaces it with the head's length, once that is known.
        QTest::addColumn<qint64>("zeroAt");  // -1: none
        QTest::addColumn<qint64>("size");
        QTest::newRow("head, then 1 GiB of zeros (sparse)") << qint64(-2) << (qint64(1) << 30);
        QTest::newRow("zero byte after 3 MiB of rows") << qint64(3 << 20) << qint64(9 << 20);
        QTest::newRow("no zero byte: whole") << qint64(-1) << qint64(5 << 20) + 17;
    }
    void readStopsAtTheFirstZeroByte()
    {
        QFETCH(qint64, zeroAt);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        const QByteArray head = recordFile(RecordSample{});
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (zeroAt == -2) {
                QVERIFY(f.write(head) == head.size());
                // Growing the file leaves a gap that reads as zeros.
                QVERIFY(f.resize(size));  // a hole: no disk
                zeroAt = head.size();
            } else {
                QByteArray bytes(size, 'x');
                // A line feed every 100 bytes keeps the lines short, so that the limit on line
                // length cannot be what ends the read.
                for (qsizetype i = 100; i < bytes.size(); i += 100)
                    bytes[i] = '\n';
                if (zeroAt >= 0)
                    bytes[zeroAt] = '\0';
                QVERIFY(f.write(bytes) == bytes.size());
            }
        }
        QString error;
        const auto file = openDataFileForReading(path, &error);
        QVERIFY2(file, qPrintable(error));
        // The opened file reports its full size, so the shorter stream below comes from the read
        // alone.
        QCOMPARE(file->size(), size);
        const auto stream = readDataFileStream(*file, &error);
        QVERIFY2(stream, qPrintable(error));
        const qint64 got = (*stream)->size();
        if (zeroAt < 0) {
            QCOMPARE(got, size);
            QVERIFY(!(*stream)->buffer().contains('\0'));
        } else {
            // The piece with the zero byte is kept, so the stream is longer than zeroAt by at
            // least one byte and at most dataFileChunkBytes.
            QVERIFY(got > zeroAt);
            QVERIFY2(got <= zeroAt + dataFileChunkBytes, qPrintable(QString::number(got)));
            // The file position shows that the rest was never read, not merely read and thrown
            // away.
            QVERIFY2(file->pos() <= zeroAt + dataFileChunkBytes, qPrintable(QString::number(file->pos())));
            // The zero byte sits at its original offset, so nothing in front of it was lost or
            // moved.
            QCOMPARE((*stream)->buffer().indexOf('\0'), zeroAt);
        }
    }

    // A gigabyte in one line without a zero byte: the read stops in the first line longer than any
    // record line, not at the file's end, and the reader refuses the file at that line.
    void readStopsInALineLongerThanARecordLine_data()
    {
        QTest::addColumn<bool>("withHead");
        QTest::addColumn<qint64>("lineBytes");  // of the last line; then a hole up to 1 GiB
        QTest::addColumn<int>("code");
        // The rows stay two or three chunks away from the limit, because the read proceeds in
        // pieces and may pass the limit by part of one.
        const qint64 limit = ProcessInterface::maxRecordLineBytes;
        QTest::newRow("one line of 1 GiB") << false << limit + 3 * dataFileChunkBytes << 1;
        QTest::newRow("a valid head, then 1 GiB in one line") << true << limit + 3 * dataFileChunkBytes << 1;
        QTest::newRow("a long memo line reads whole") << true << limit - 2 * dataFileChunkBytes << 0;
    }
    void readStopsInALineLongerThanARecordLine()
    {
        QFETCH(bool, withHead);
        QFETCH(qint64, lineBytes);
        QFETCH(int, code);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        const QByteArray head = withHead ? recordFile(RecordSample{}) : QByteArray();
        // An expected code of 0 also means that the file must arrive complete.
        const bool whole = code == 0;
        qint64 size = qint64(1) << 30;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray line(lineBytes, 'x');
            if (whole) {
                // A memo line as long as that, in front of the rows, and nothing after the file.
                line = head.left(head.indexOf("[SIGNAL]")) + "[MEMO];" + line + "\r\n\r\n\r\n" + head.mid(head.indexOf("[SIGNAL]"));
                // With the size set to that of the content, the resize below changes nothing and
                // no hole follows the memo line.
                size = line.size();
            } else {
                // The long line follows the head, if there is one, and runs on into the hole
                // without a line feed.
                line.prepend(head);
            }
            QVERIFY(f.write(line) == line.size());
            QVERIFY(f.resize(size));  // the rest a hole: no disk, and zeros if it were ever read
        }
        QString error;
        const auto file = openDataFileForReading(path, &error);
        QVERIFY2(file, qPrintable(error));
        const auto stream = readDataFileStream(*file, &error);
        QVERIFY2(stream, qPrintable(error));
        const qint64 got = (*stream)->size();
        // The hole reads as zeros, so a buffer without a zero byte proves that the read ended
        // inside the line of x.
        QVERIFY(!(*stream)->buffer().contains('\0'));
        // The overlong line starts after the head, so the limit counts from there, plus one chunk
        // for the piece in which it is passed.
        if (whole)
            QCOMPARE(got, size);
        else
            QVERIFY2(got <= head.size() + ProcessInterface::maxRecordLineBytes + dataFileChunkBytes,
                     qPrintable(QString::number(got)));
        View v;
        QCOMPARE(v.open((*stream)->buffer(), false), code);
        QCOMPARE(v.message.has_value(), !whole);
        // The memo contains no other x, so the count equals lineBytes only if no part of the long
        // line was dropped.
        if (!whole)
            QCOMPARE(v.message->text, QStringLiteral("Faulty file!"));
        else
            QCOMPARE(qint64(v.memo.count(QLatin1Char('x'))), lineBytes);
    }

    void loadReportsMissingAndEmptyFiles()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!loadDataFileStream(dir.filePath(QStringLiteral("none.csv")), &error).has_value());
        QVERIFY(!error.isEmpty());
        // Emptied so that the check for the directory below cannot pass on the message left by the
        // missing file.
        error.clear();
        QVERIFY(!loadDataFileStream(dir.path(), &error).has_value());
        QVERIFY(!error.isEmpty());
        const QString empty = dir.filePath(QStringLiteral("empty.csv"));
        {
            // Opening for writing creates the file, and closing it at once leaves it with zero
            // bytes.
            QFile f(empty);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const auto stream = loadDataFileStream(empty, &error);
        // An empty file loads as an empty stream; only the missing file and the directory are
        // errors at this stage.
        QVERIFY(stream.has_value());
        QCOMPARE((*stream)->size(), qint64(0));
    }

    // A record file name that is a pipe or a device is refused with a reason: the open of a pipe with no
    // writer waited for ever, and /dev/urandom was read as a record file up to the size limit.
    void loadRefusesPipeAndDevice_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("pipe") << true;
        QTest::newRow("endless device") << false;
    }
    void loadRefusesPipeAndDevice()
    {
        QFETCH(bool, pipe);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.csv"));
        // No process ever opens the other end of the pipe, so a blocking open would hang the test
        // here instead of failing it. The device is reached through a link, so the name looks like
        // an ordinary record file in both rows.
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), path));
        QString error;
        QVERIFY(!openDataFileForReading(path, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestFileView)
#include "tst_fileview.moc"
