// The identification hand-over: the polling list built from the answered groups, the window's value
// rows and device values, and the series selection file in the user's temporary folder.

#include "ChannelTestSupport.h"

#include <Classtransceiver.h>
#include <Folders.h>
#include <IniFile.h>
#include <SeriesSelection.h>
#include <classChannelInterface.h>

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A channel that is ready to use, with a scripted identification in place of a real one. The
// channel is declared last and so destroyed first, while the owner and the ui object, whose
// addresses it was built with, still exist.
struct Fixture {
    explicit Fixture(int n = 3, int kind = 0)
        : owner(n)
    {
        owner.kind = kind;
        auto scripted = std::make_unique<ScriptedIdentification>(&ui);
        // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
        // The channel owns the object from then on, so the pointer is good only as long as the
        // channel keeps it.
        identification = scripted.get();
        channel = std::make_unique<ChannelInterface>(&owner, nullptr, std::move(scripted));
        ConnectionParameters parameters;
        parameters.interfaceType = 1;
        parameters.port = QStringLiteral("COM2");
        // This address comes back in the frames pollingList expects and in the address
        // selectionReadAtStart checks.
        parameters.slaveNumber = 7;
        channel->createConnection(parameters);
    }
    // Stands in for the end of an identification run. The codes are taken by value, so the pointer
    // handed on refers to a vector that lives until the call returns.
    void finish(bool ok, std::vector<QString> codes) { channel->identificationFinished(ok, &codes); }

    QObject ui;
    RecordingOwner owner;
    ScriptedIdentification* identification = nullptr;
    std::unique_ptr<ChannelInterface> channel;
};

VariableDescription variable(int number, const QString& name)
{
    VariableDescription v;
    v.variable = number;
    v.name = name;
    v.unit = QStringLiteral("°C");
    return v;
}

} // namespace

class TestHandover : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void pollingList_data();
    void pollingList();
    void listedVariables();
    void failedRun();
    void selectionFile_data();
    void selectionFile();
    void selectionReadAtStart();
    void withoutTransceiver();

private:
    // Lives as long as the test object, so the temporary folder set in initTestCase exists for the
    // whole run.
    QTemporaryDir temp;
};

void TestHandover::initTestCase()
{
    QVERIFY(temp.isValid());
    // The user's temporary folder of this run lies inside the test's own folder.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QVERIFY(!platform::userTempFolder().isEmpty());
    // This check matters because init deletes files there: if it fails, Qt Test runs none of the
    // test functions, and the user's real temporary folder is left alone.
    QVERIFY(platform::userTempFolder().startsWith(temp.path()));
}

// Runs before each test function and each data row, so no selection file is carried over from one
// to the next. The channels used here have the numbers 2, 3 and 4, well inside the range cleared.
void TestHandover::init()
{
    for (int n = 1; n <= 10; ++n)
        QFile::remove(seriesselection::filePath(n));
}

void TestHandover::pollingList_data()
{
    QTest::addColumn<QStringList>("codes");
    // The expected frames are built by CommandInterpreter as well, so the rows check which
    // commands are chosen and in what order, not the bytes of a frame.
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("rows");
    const int a = 7;
    // Of these 13 codes, seven lead to a frame and six to a value row: Y is polled but gets no
    // row, while V, F, L, Z, X and T add neither.
    QTest::newRow("every group") << QStringList{"V", "F", "L", "Z", "S1", "S2", "S3", "C", "P", "G", "X", "Y", "T"}
                                 << QStringList{CommandInterpreter::buildCommandS(a, 1), CommandInterpreter::buildCommandS(a, 2),
                                                CommandInterpreter::buildCommandS(a, 3), CommandInterpreter::buildCommandC(a),
                                                CommandInterpreter::buildCommandP(a), CommandInterpreter::buildCommandG(a),
                                                CommandInterpreter::buildCommandY(a)}
                                 << QStringList{"S1", "S2", "S3", "C", "P", "G"};
    QTest::newRow("nothing answered") << QStringList{} << QStringList{} << QStringList{};
    // A repeated code is not merged; it is polled twice and gets two rows.
    QTest::newRow("twice") << QStringList{"G", "G"}
                           << QStringList{CommandInterpreter::buildCommandG(a), CommandInterpreter::buildCommandG(a)}
                           << QStringList{"G", "G"};
    // The comparison is exact: S4 lies beyond the three known S groups, and a small g is not G.
    QTest::newRow("only ignored codes") << QStringList{"V", "F", "L", "X", "T", "S4", "g"} << QStringList{} << QStringList{};
}

void TestHandover::pollingList()
{
    QFETCH(QStringList, codes);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, rows);
    Fixture f;
    std::vector<QString> list(codes.begin(), codes.end());
    f.finish(true, list);
    const std::vector<QString>& built = f.channel->getCommandList();
    QCOMPARE(QStringList(built.begin(), built.end()), frames);
    QCOMPARE(f.owner.valueRows, rows);
    QCOMPARE(f.owner.finishedCalls.size(), std::size_t(1));
    QCOMPARE(f.owner.finishedCalls[0], (std::pair<int, bool>{3, true}));
    QVERIFY(!f.channel->isIdentifying());
}

void TestHandover::listedVariables()
{
    Fixture f(3, 4);
    // Variable 3 is selected but not among the listed numbers 1 and 311. It is still handed to the
    // owner, so there are three device values, but its flag is set to hidden.
    f.identification->selected = {variable(1, QStringLiteral("TIntern")), variable(3, QStringLiteral("TProcess")),
                                  variable(311, QStringLiteral("Power"))};
    f.identification->listed = {1, 311};
    f.finish(true, {QStringLiteral("Z")});
    QCOMPARE(f.owner.deviceValues.size(), std::size_t(3));
    QCOMPARE(f.owner.deviceValues[1].name, QStringLiteral("TProcess"));
    QCOMPARE(f.owner.deviceValues[1].unit, QStringLiteral("°C"));
    QCOMPARE(f.owner.hiddenFlags, (std::vector<bool>{false, true, false}));

    // Without listed numbers every variable is visible.
    Fixture g;
    g.identification->selected = f.identification->selected;
    g.finish(true, {QStringLiteral("Z")});
    QCOMPARE(g.owner.hiddenFlags, (std::vector<bool>{false, false, false}));
}

void TestHandover::failedRun()
{
    Fixture f;
    // The file has to exist beforehand, so that the last check can show a failed run leaves the
    // stored names untouched.
    platform::IniFile(seriesselection::filePath(3)).writeString("RECORDING", "signals", ";Old;");
    f.identification->selected = {variable(1, QStringLiteral("A"))};
    // Codes and a selected variable are supplied on purpose: with a failed run neither may reach
    // the polling list or the owner, who is still told that the run has ended.
    f.finish(false, {QStringLiteral("G"), QStringLiteral("Z")});
    QVERIFY(f.channel->getCommandList().empty());
    QVERIFY(f.owner.valueRows.isEmpty());
    QVERIFY(f.owner.deviceValues.empty());
    QCOMPARE(f.owner.finishedCalls[0], (std::pair<int, bool>{3, false}));
    QCOMPARE(seriesselection::read(3), QStringLiteral(";Old;"));
}

void TestHandover::selectionFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("stored"); // "-" when there is no file afterwards
    QTest::newRow("two names") << true << 0 << QStringList{"G", "Z"} << ";N1;N2;";
    // Without Z the selected names are not stored, and the old entry is emptied rather than left
    // standing.
    QTest::newRow("no Z: empty") << true << 0 << QStringList{"G"} << "";
    // The hand-over updates an existing selection file but does not create one.
    QTest::newRow("missing file stays missing") << false << 0 << QStringList{"Z"} << "-";
    // Kind 4 is the one kind in this table that leaves the stored names alone, even though Z
    // answered.
    QTest::newRow("service window leaves it") << true << 4 << QStringList{"Z"} << ";Old;";
    QTest::newRow("programmer writes") << true << 2 << QStringList{"Z"} << ";N1;N2;";
}

void TestHandover::selectionFile()
{
    QFETCH(bool, exists);
    QFETCH(int, kind);
    QFETCH(QStringList, codes);
    QFETCH(QString, stored);
    Fixture f(3, kind);
    const QString path = seriesselection::filePath(3);
    if (exists) {
        platform::IniFile ini(path);
        // A foreign entry, read again at the end, shows that only the signals entry is rewritten.
        QVERIFY(ini.writeString("Other", "keep", "1"));
        QVERIFY(ini.writeString("RECORDING", "signals", ";Old;"));
    }
    f.identification->selected = {variable(1, QStringLiteral("N1")), variable(3, QStringLiteral("N2"))};
    f.finish(true, std::vector<QString>(codes.begin(), codes.end()));
    if (stored == QLatin1String("-")) {
        QVERIFY(!QFile::exists(path));
        return;
    }
    platform::IniFile ini(path);
    // No row expects "?", so an entry that is missing altogether cannot pass for a stored one.
    QCOMPARE(ini.readString("RECORDING", "signals", "?"), stored);
    QCOMPARE(ini.readString("Other", "keep", "?"), QStringLiteral("1"));
}

void TestHandover::selectionReadAtStart()
{
    {
        // First without a file: the start still succeeds and hands over an empty selection. The
        // block ends this fixture before the next one uses the same channel number.
        Fixture f(4);
        QVERIFY(f.channel->startConnection());
        QCOMPARE(f.identification->recordedSignals, QString());
    }
    platform::IniFile(seriesselection::filePath(4)).writeString("RECORDING", "signals", ";A;B;");
    Fixture f(4, 2);
    // Must be set before startConnection, which hands the mode on to the identification.
    f.owner.programmer = true;
    QVERIFY(f.channel->startConnection());
    QCOMPARE(f.identification->recordedSignals, QStringLiteral(";A;B;"));
    QCOMPARE(f.identification->address, 7);
    QCOMPARE(f.identification->interfaceType, 1);
    // Compares pointers: the identification must work with the channel's own interpreter and not
    // with another one.
    QVERIFY(f.identification->interpreter == f.channel->getInterpreter());
    QVERIFY(f.identification->programmerMode);
    QVERIFY(f.identification->seriesQueries);
    QVERIFY(!f.identification->serviceMode);
    QCOMPARE(f.owner.timerTag, 4);
    // Each name is closed by a semicolon and one more stands in front, so a search for ";N1;"
    // matches whole names only. An empty list leaves just the leading one.
    QCOMPARE(seriesselection::text({"N1", "N2"}), QStringLiteral(";N1;N2;"));
    QCOMPARE(seriesselection::text({}), QStringLiteral(";"));
}

void TestHandover::withoutTransceiver()
{
    QObject ui;
    RecordingOwner owner(2);
    // createConnection is left out here, so the channel has no Transceiver. The end of a run is
    // then ignored, without even a call to the owner, and starting or queueing returns false.
    ChannelInterface channel(&owner, nullptr, std::make_unique<ScriptedIdentification>(&ui));
    std::vector<QString> codes{QStringLiteral("G")};
    channel.identificationFinished(true, &codes);
    QVERIFY(channel.getCommandList().empty());
    QVERIFY(owner.finishedCalls.empty());
    QVERIFY(!channel.startConnection());
    QVERIFY(!channel.queueCommand(CommandInterpreter::buildCommandG(1)));
    channel.controlTransceiver(3); // nothing happens without a Transceiver
}

QTEST_GUILESS_MAIN(TestHandover)
#include "tst_handover.moc"
