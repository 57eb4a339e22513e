// The identification run against the simulated device over real links, with its real window:
// request order per kind of device and window, faults, the user's OK, preselection, cancel by
// closing during each step, two channels at once, screenshots.

#include "IdentificationRig.h"

#include <Classidentificationwindow.h>
#include <Classlanguage.h>
#include <IniFile.h>
#include <Prompts.h>
#include <UiThread.h>

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One request per entry of the listing, sent after the bare "ZU". With "V", "F", "L********" and
// "ZU" before them they are requests 5 to 12 of a run, so "G******" is the 13th and "T03B1" the
// 14th. The positions and request counts in the tests below rest on this.
const QStringList listing = {"ZU0001", "ZU0002", "ZU0003", "ZU0004", "ZU0005", "ZU0006", "ZU0007", "ZU0008"};
// The normal listing of the simulated device, in listing order: 100, 1, 2, 3, 445, 448, 411, 201.
const QString listedNumbers = QStringLiteral("0064000100020003") + QStringLiteral("01BD01C0019B00C9");

// Null while there is no window to look at: the probe has no identification, the run has not made
// its view yet, or the view is of another kind.
TIdentificationWindow* windowOf(const Probe& probe)
{
    return probe.identification ? dynamic_cast<TIdentificationWindow*>(probe.identification->currentView())
                                : nullptr;
}

// True only while a result is on display and not yet acknowledged. It turns false with the press
// of OK, so a second confirm() waits for the next display instead of clicking on the old one.
bool awaitingOk(const Probe& probe)
{
    const TIdentificationWindow* window = windowOf(probe);
    return window && window->button->isEnabled() && !window->isConfirmed();
}

// Waits for the result display and presses OK.
bool confirm(const Probe& probe)
{
    // Serves events while it waits, since the window is filled from this thread. The closing
    // isConfirmed() shows that the click reached the button and was taken as the OK.
    if (!waitUntil([&] { return awaitingOk(probe); }))
        return false;
    QTest::mouseClick(windowOf(probe)->button, Qt::LeftButton);
    return windowOf(probe)->isConfirmed();
}

// For a failed wait: what the run had sent by then.
QByteArray sentText(const Probe& probe)
{
    return ("sent: " + probe.requests().join(QLatin1Char(' '))).toUtf8();
}

// Waits for the count of reports and not for reportedOk, because a failed run reports too and the
// tests check its outcome afterwards.
bool reported(const Probe& probe)
{
    return waitUntil([&] { return probe.reports > 0; });
}

// Copies the codes into a QStringList, so that a failed QCOMPARE can print both lists.
QStringList groups(const Probe& probe)
{
    QStringList list;
    for (const QString& code : probe.reportedGroups)
        list << code;
    return list;
}

// Windows given up with deleteLater() stay among the top-level widgets until their deferred delete
// is handled. It is forced here, so that only windows still in use are counted.
int identificationWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<TIdentificationWindow*>(widget) ? 1 : 0;
    return count;
}

// A failing QVERIFY in a helper marks the test as failed but leaves only the helper; the calling
// test goes on with its next line.
void saveScreenshot(QWidget* widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
    QVERIFY(widget->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/%1.png").arg(name)));
}

} // namespace

// The tests declare the rig, the probe, the owner widget and then the identification. Locals are
// destroyed in reverse, so the identification ends while the probe its callbacks point to and the
// link it sends through still exist. Keep this order in new tests. A probe without a link gets a
// null pointer, which is only possible where the run sends nothing.
class TestIdentification : public QObject {
    Q_OBJECT

private:
    // Takes the place of the message boxes for the whole test program, so that a message is
    // recorded and does not block the run.
    platform::ScriptedPrompter prompter;

private slots:
    void initTestCase() { platform::setPrompter(&prompter); }
    void cleanupTestCase() { platform::setPrompter(nullptr); }

    // Runs before each test and each data row. Messages of an earlier test must not be counted
    // again, and the language is fixed because the tests compare texts shown in the window, such
    // as "Unknown" and "Setpoint".
    void init()
    {
        prompter.clear();
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    // Runs after each test and data row, when the test's locals are gone: whichever way the run
    // ended, its window must have gone with it.
    void cleanup() { QCOMPARE(identificationWindows(), 0); }

    void listingDevice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("RS232 pseudo-terminal") << int(Rig::Pty);
        QTest::newRow("RS485 bus") << int(Rig::Bus);
        QTest::newRow("TCP/IP 127.0.0.1") << int(Rig::Tcp);
    }

    void listingDevice()
    {
        QFETCH(int, kind);
        Rig rig{Rig::Kind(kind)};
        QVERIFY(rig.isReady());
        // The kind serves as the interface type as well: the values of Rig::Kind (0, 1, 2) are the
        // ones the identification expects for RS232, RS485 and TCP/IP. Renumbering the enum would
        // break this.
        Probe probe(rig.link.get(), rig.channelFor(1), kind);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->start();
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));

        // The whole conversation, 16 requests. Numbers travel as four hex digits each: "X03B1"
        // followed by the listed numbers asks for 03B1 (945), then 0064 (100), 0001 (1) and so on.
        // "X" and "Y" come last because they depend on the user's choice and leave only after the
        // OK.
        const QStringList expected = QStringList{"V", "F", "L********", "ZU"} + listing
            + QStringList{"G******", "T03B1", "X03B1" + listedNumbers, "Y"};
        QCOMPARE(probe.requests(), expected);
        QVERIFY(probe.reportedOk);
        QCOMPARE(groups(probe), (QStringList{"Z", "X", "Y"}));
        QCOMPARE(probe.reportedSelection.size(), std::size_t(8));
        // Serial links repair the device's UTF-8 before the mailbox; TCP/IP hands the text on as it came.
        if (kind != Rig::Tcp)
            QCOMPARE(probe.reportedSelection.front().unit, QStringLiteral("\u00B0C"));
        // Nine numbers were verified with "X": 03B1, which the probe "T03B1" had shown to be
        // readable, and the eight listed variables.
        QCOMPARE(probe.reportedVerifiedCount, 9);
        QVERIFY(probe.reportedState);
        QVERIFY(probe.remembered.startsWith(QLatin1String("[M01X")));
        QVERIFY(owner.isEnabled());
    }

    void deviceWithoutListing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("RS232 pseudo-terminal") << int(Rig::Pty);
        QTest::newRow("TCP/IP 127.0.0.1") << int(Rig::Tcp);
    }

    void deviceWithoutListing()
    {
        QFETCH(int, kind);
        Rig rig(Rig::Kind(kind), {QStringLiteral("--no-listing")});
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), rig.channelFor(1), kind);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        // A stored choice is set on purpose: it must have no effect on a device that gives no
        // listing.
        identification->setRecordedSignals(QStringLiteral(";TC;"));
        identification->start();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        QListWidget* list = windowOf(probe)->clbSeries;
        // Twenty entries, which come from the fixed value groups and not from the device.
        QCOMPARE(list->count(), 3 + 6 + 3 + 3 + 2 + 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("TC"));
        QCOMPARE(list->item(list->count() - 1)->text(), QStringLiteral("Setpoint"));
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState(), Qt::Checked); // no preselection without a listing
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        // The bare "ZU" brings no listing, so the run goes on to the fixed groups "S1" to "P". The
        // probe "T03B1" is still sent, but without listed variables there is nothing to verify, so
        // neither "X" nor "Y" follows and the reported selection stays empty.
        QCOMPARE(probe.requests(), (QStringList{"V", "F", "L********", "ZU", "S1", "S2", "S3", "C*************",
                                                "P*********", "G******", "T03B1"}));
        QVERIFY(probe.reportedOk);
        QCOMPARE(groups(probe), (QStringList{"S1", "S2", "S3", "C", "P", "G"}));
        QVERIFY(probe.reportedSelection.empty());
    }

    void programmerWindow()
    {
        Rig rig(Rig::Pty);
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        // The mode must be set before start(), since it decides which entries are locked and what
        // is read in addition.
        identification->setProgrammerMode();
        identification->start();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        TIdentificationWindow* window = windowOf(probe);
        QVERIFY(!window->grpPumpControl->isHidden());
        QCOMPARE(window->stPumpControl->text(), QStringLiteral("Speed Control\r\nFlow Control"));
        // Variables 100, 1 and 3 are fixed in a programmer window.
        const QList<bool> enabled{false, false, true, false, true, true, true, true};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(bool(window->clbSeries->item(i)->flags() & Qt::ItemIsEnabled), enabled[i]);
        // These two numbers are the ones in the request checked below: 10174 is 27BE and 998 is
        // 03E6 in hex, which makes "T27BE03E6". It directly follows "T03B1", at index 13 + 1 = 14,
        // because 4 opening requests, 8 of the listing and "G******" come before the pair.
        QCOMPARE(identification->getReadList(), (std::vector<int>{10174, 998}));
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        QCOMPARE(probe.requests().mid(13, 2), (QStringList{"T03B1", "T27BE03E6"}));
        QVERIFY(probe.reportedOk);
    }

    void serviceWindow()
    {
        Rig rig(Rig::Pty);
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->setServiceMode();
        // Names a single signal, yet the window must show all eight entries ticked and locked: in
        // service mode the stored choice does not count.
        identification->setRecordedSignals(QStringLiteral(";TI;"));
        identification->start();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        QListWidget* list = windowOf(probe)->clbSeries;
        QCOMPARE(list->count(), 8);
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->item(i)->checkState(), Qt::Checked);
            QVERIFY(!(list->item(i)->flags() & Qt::ItemIsEnabled));
        }
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        QStringList service;
        // Thirteen service entries, numbered in four upper-case hex digits: 9 gives "ZS0009", 10
        // gives "ZS000A" and 13 gives "ZS000D". QString::arg() writes the digits a to f in lower
        // case, hence toUpper().
        for (int p = 1; p <= 13; ++p)
            service << QStringLiteral("ZS") + QStringLiteral("%1").arg(p, 4, 16, QLatin1Char('0')).toUpper();
        const QStringList sent = probe.requests();
        const QStringList normal = QStringList{"V", "F", "L********", "ZU"} + listing;
        // The normal listing is read in full first: indexes 0 to 11. The bare "ZS" and its 13
        // entries take 12 to 25, "G******" and the probe 26 and 27, so the "X" request stands at
        // 28.
        QCOMPARE(sent.mid(0, 12), normal);
        QCOMPARE(sent.mid(12, 14), QStringList{"ZS"} + service);
        QCOMPARE(sent.mid(26, 2), (QStringList{"G******", "T03B1"}));
        QVERIFY(sent.at(28).startsWith(QLatin1String("X03B10064")));
        QVERIFY(probe.reportedOk);
        QCOMPARE(groups(probe), (QStringList{"Z", "X", "Y"}));
        // The selection holds the 13 service variables, while getListedNumbers() still gives the
        // eight of the normal listing in the device's order.
        QCOMPARE(probe.reportedSelection.size(), std::size_t(13));
        QCOMPARE(identification->getListedNumbers(), (std::vector<int>{100, 1, 2, 3, 445, 448, 411, 201}));
    }

    // One request, then the hints; nothing more goes out, also not after OK.
    void silentDevice_data()
    {
        // An answer that cannot be read counts like no answer, so garbage and a bad checksum end
        // as silence does. The number of hint lines depends on the link and not on the fault:
        // seven for the serial links, four for TCP/IP.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("hintLines");
        QTest::newRow("RS232 silent") << int(Rig::Pty) << "silent" << 7;
        QTest::newRow("RS485 silent") << int(Rig::Bus) << "silent" << 7;
        QTest::newRow("TCP/IP silent") << int(Rig::Tcp) << "silent" << 4;
        QTest::newRow("garbage") << int(Rig::Pty) << "garbage" << 7;
        QTest::newRow("bad checksum") << int(Rig::Tcp) << "badchecksum" << 4;
    }

    void silentDevice()
    {
        QFETCH(int, kind);
        QFETCH(QString, fault);
        QFETCH(int, hintLines);
        Rig rig(Rig::Kind(kind), {QStringLiteral("--fault"), fault});
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), rig.channelFor(1), kind);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->start();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        QPlainTextEdit* hints = windowOf(probe)->memIdentification;
        QVERIFY(!hints->isHidden());
        // Lines are counted by splitting at the line breaks, so an empty line or a break at the
        // end would count as well.
        QCOMPARE(hints->toPlainText().split(QLatin1Char('\n')).size(), hintLines);
        QCOMPARE(windowOf(probe)->pnlDeviceNameValue->text(), QStringLiteral("-"));
        // One row only, as the picture has a fixed name and other rows would overwrite it.
        if (kind == Rig::Pty && fault == QLatin1String("silent"))
            saveScreenshot(windowOf(probe), QStringLiteral("identification_failed"));
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        // Checked after the OK and the report, so it also shows that acknowledging the failure
        // does not make the run try again.
        QCOMPARE(probe.requests(), QStringList{"V"});
        QVERIFY(!probe.reportedOk);
        QVERIFY(probe.reportedGroups.empty());
    }

    // Faults in single answers and what the run makes of them.
    void faultyAnswers_data()
    {
        // The last column is the number of results the user has to acknowledge. A failure before
        // the first OK replaces the normal result, so one OK is enough. "X" and "Y" are sent only
        // after that OK, so a failure there brings up a second display and needs a second one.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("expectedGroups");
        QTest::addColumn<int>("confirmations");
        // A damaged listing is no listing: the fixed value groups are asked instead.
        QTest::newRow("bad checksum on Z") << QStringList{"--fault", "badchecksum", "--fault-letters", "Z"} << true
                                           << QStringList{"S1", "S2", "S3", "C", "P", "G"} << 1;
        QTest::newRow("garbage on Z") << QStringList{"--fault", "garbage", "--fault-letters", "Z"} << true
                                      << QStringList{"S1", "S2", "S3", "C", "P", "G"} << 1;
        // Without the echo nothing is verified: the listing "Z" is the only group left.
        QTest::newRow("no X echo") << QStringList{"--fault", "silent", "--fault-letters", "X"} << false
                                   << QStringList{"Z"} << 2;
        // The echo of "X" came, so "X" stays among the groups although the values asked for with
        // "Y" did not.
        QTest::newRow("error answer to Y") << QStringList{"--fault", "error", "--fault-letters", "Y"} << false
                                           << QStringList{"Z", "X"} << 2;
        // At 2600 ms the answer comes after the wait for it has ended, and the run treats the
        // device as silent. No group is reported.
        QTest::newRow("late V") << QStringList{"--fault", "late", "--fault-letters", "V", "--late-ms", "2600"}
                                << false << QStringList{} << 1;
        QTest::newRow("silent G") << QStringList{"--fault", "silent", "--fault-letters", "G"} << false
                                  << QStringList{"Z"} << 1;
    }

    void faultyAnswers()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, ok);
        QFETCH(QStringList, expectedGroups);
        QFETCH(int, confirmations);
        Rig rig(Rig::Pty, options);
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->start();
        // Each confirm() waits for a display of its own, so a run that shows fewer results than
        // expected fails here when the wait runs out.
        for (int i = 0; i < confirmations; ++i)
            QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        QCOMPARE(probe.reportedOk, ok);
        QCOMPARE(groups(probe), expectedGroups);
        // The verified count follows the echo of "X" and not the success of the run: with "X"
        // among the groups it is 03B1 and eight variables, 9 in all, even though "Y" failed.
        // Without it the count is 0.
        if (!ok)
            QCOMPARE(probe.reportedVerifiedCount, expectedGroups.contains("X") ? 9 : 0);
    }

    // Without limits the window says so, and the listing still counts.
    void unknownLimits()
    {
        // Only the request for the limits goes unanswered. Unlike a silent "V" or "G", this does
        // not end the run.
        Rig rig(Rig::Pty, {"--fault", "silent", "--fault-letters", "L"});
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->start();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        QCOMPARE(windowOf(probe)->pnlHigherLimitValue->text(), QStringLiteral("Unknown"));
        QCOMPARE(windowOf(probe)->pnlLowerLimitValue->text(), QStringLiteral("Unknown"));
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        QVERIFY(probe.reportedOk);
        QCOMPARE(groups(probe), (QStringList{"Z", "X", "Y"}));
    }

    // A probe answered too late does not count: the verified list and the state mark agree.
    void lateProbe()
    {
        Rig rig(Rig::Pty, {"--fault", "late", "--fault-letters", "T", "--late-ms", "2600"});
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->start();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        // Let the late answer arrive before the OK.
        QTest::qWait(800);
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        QVERIFY(probe.reportedOk);
        QVERIFY(!probe.reportedState);
        // One less than in a normal run, because 03B1 is left out. The "X" request checked next
        // accordingly starts with the first listed number, "X0064...", instead of "X03B1".
        QCOMPARE(probe.reportedVerifiedCount, 8);
        QCOMPARE(probe.requests().mid(14), (QStringList{"X" + listedNumbers, "Y"}));
    }

    // The user-interface thread also writes the request and reads the answer for the run. Held longer than
    // the answer wait, before it gets to the write (a slow first paint of the window on a busy machine) or
    // right after it (the device has answered meanwhile), the device is still given the whole wait and its
    // answer counts.
    void busyUserInterfaceThreadKeepsTheAnswer_data()
    {
        QTest::addColumn<bool>("afterTheWrite");
        QTest::newRow("held before the write") << false;
        QTest::newRow("held after the write") << true;
    }
    void busyUserInterfaceThreadKeepsTheAnswer()
    {
        QFETCH(bool, afterTheWrite);
        Rig rig(Rig::Pty);
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        // Lives on the test's thread, so whatever is posted to it runs there, in turn with the
        // link's own queued work.
        QObject uiThread;
        // Sleeps on the user-interface thread for longer than the run waits for an answer, so a
        // wait measured from the sending of the request alone would already be over.
        const auto hold = [] { QThread::msleep(Identification::answerWaitMs + 500); };
        // Runs on the run's thread just before the link gets the request, which fixes the order in
        // the queue: what is posted here comes ahead of the write. Only "V" is held up, so the
        // rest of the run takes its normal time.
        probe.beforeSend = [&](const QString& frame) {
            if (frame.mid(4, 1) != QLatin1String("V"))
                return;
            // Posted directly, the hold runs before the write. In the other case the posted step
            // runs before the write too, but only posts the hold again, which then lands behind
            // the write queued in the meantime.
            if (!afterTheWrite)
                platform::postTo(&uiThread, hold);
            else  // queued behind the write that the link is about to queue
                platform::postTo(&uiThread, [&uiThread, hold] { platform::postTo(&uiThread, hold); });
        };
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->start();
        QVERIFY2(confirm(probe), sentText(probe));
        QVERIFY(reported(probe));
        QVERIFY(probe.reportedOk);
        // "F" directly after "V" shows that the run accepted the held answer and did not ask a
        // second time.
        QCOMPARE(probe.requests().mid(0, 3), (QStringList{"V", "F", "L********"}));
        QCOMPARE(groups(probe), (QStringList{"Z", "X", "Y"}));
    }

    void preselectionFromTheSelectionFile()
    {
        QTemporaryDir folder;
        platform::IniFile file(folder.filePath(QStringLiteral("1.ini")));
        QVERIFY(file.writeString(QStringLiteral("RECORDING"), QStringLiteral("signals"), QStringLiteral(";TI;TE;")));
        // Read through a second IniFile object, so the value has gone through the file and is not
        // just what the writing object may still hold.
        const QString stored = platform::IniFile(file.fileName())
                                   .readString(QStringLiteral("RECORDING"), QStringLiteral("signals"), QString());

        Rig rig(Rig::Tcp);
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Tcp);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->setRecordedSignals(stored);
        identification->start();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        QListWidget* list = windowOf(probe)->clbSeries;
        QList<bool> checked;
        for (int i = 0; i < list->count(); ++i)
            checked << (list->item(i)->checkState() == Qt::Checked);
        // The window lists the entries in the device's order, 100, 1, 2, 3 and so on. "TI" is
        // variable 1 at index 1 and "TE" is variable 3 at index 3, so only these two are ticked.
        QCOMPARE(checked, (QList<bool>{false, true, false, true, false, false, false, false}));
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        // The request after the probe, index 14, carries the choice: 03B1, then 0001 and 0003.
        // Entries without a tick are not asked for.
        QCOMPARE(probe.requests().at(14), QStringLiteral("X03B100010003"));
        QCOMPARE(probe.reportedSelection.size(), std::size_t(2));
        QCOMPARE(probe.reportedSelection.at(1).name, QStringLiteral("TE"));
        QVERIFY(probe.reportedOk);
    }

    void addressZeroReportsAtOnce()
    {
        // No link is needed: with address 0 the run must report its failure before any request
        // goes out and without showing a window.
        Probe probe(nullptr, 1, 0);
        QWidget owner;
        auto identification = probe.makeIdentification(0, &owner);
        identification->start();
        QVERIFY(reported(probe));
        QVERIFY(!probe.reportedOk);
        QVERIFY(probe.reportedGroups.empty());
        QCOMPARE(probe.requestCount(), 0);
        QCOMPARE(identificationWindows(), 0);
    }

    void showFailureWithoutRun()
    {
        // Interface type 2 is TCP/IP, so the display has the four hint lines that silentDevice()
        // expects for that link. Nothing is sent, which is why the link may be null.
        Probe probe(nullptr, 1, 2);
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->showFailure();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        QCOMPARE(windowOf(probe)->memIdentification->toPlainText().split(QLatin1Char('\n')).size(), 4);
        // The owner is locked for as long as the display waits for its OK. It must be usable again
        // once the failure has been reported.
        QVERIFY(!owner.isEnabled());
        QVERIFY(confirm(probe));
        QVERIFY(reported(probe));
        QVERIFY(!probe.reportedOk);
        QVERIFY(owner.isEnabled());
    }

    // A fault outside the query steps: the message, then the channel hears of the failure.
    void threadFaultEndsTheRun()
    {
        class BrokenViews : public IdentificationViews {
        public:
            // Thrown while the run makes its view, outside the query steps and their handling of
            // missing answers. The exception must end as a message and a report, not leave the
            // thread.
            IdentificationView* createView() override { throw std::runtime_error("no window"); }
            void showFatalError(const QString& caption, const QString& text) override
            {
                // Goes through the scripted prompter, where the test finds the caption and text
                // that the run passed on.
                platform::prompter().message(nullptr, caption, text, platform::MessageIcon::Warning);
            }
        };
        Probe probe(nullptr, 1, 0);
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->setViews(std::make_shared<BrokenViews>());
        identification->start();
        QVERIFY(reported(probe));
        QVERIFY(!probe.reportedOk);
        QCOMPARE(prompter.messages(), QStringList{"A fatal error (thread exception) has been detected. Save your "
                                                  "data and restart the application."});
        QCOMPARE(prompter.asked.front().caption, QStringLiteral("Warning"));
    }

    // Closing the channel window during any step ends the run at once: no report, no window left. The device
    // answers at once up to the step, and late from its request on, so the close comes while that request is
    // out; a late answer to every step would eat each step's answer wait on a busy machine.
    void cancelByClosing_data()
    {
        // The number of requests sent when the window closes: 1 is "V", 3 is "L********", 6 is
        // "ZU0002", 13 is "G******", 14 is "T03B1" and 15 is "X". With -1 the device has no fault
        // and the run is closed while its result is on display.
        QTest::addColumn<int>("afterRequests");
        QTest::newRow("during V") << 1;
        QTest::newRow("during L") << 3;
        QTest::newRow("during the listing") << 6;
        QTest::newRow("during G") << 13;
        QTest::newRow("during the probe") << 14;
        QTest::newRow("waiting for OK") << -1;
        QTest::newRow("during X") << 15;
    }

    void cancelByClosing()
    {
        QFETCH(int, afterRequests);
        QStringList lateFrom;
        // The device answers late from exactly the request at which the test closes, so that
        // request is still open when the identification is destroyed.
        if (afterRequests > 0)
            lateFrom << "--fault" << "late" << "--late-ms" << "400" << "--fault-from" << QString::number(afterRequests);
        Rig rig(Rig::Pty, lateFrom);
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        auto owner = std::make_unique<QWidget>();
        auto identification = probe.makeIdentification(1, owner.get());
        identification->start();
        if (afterRequests < 0) {
            // On a failed wait the message lists the requests sent so far, which shows the step
            // where the run got stuck.
            QVERIFY2(waitUntil([&] { return awaitingOk(probe); }, 30000), sentText(probe));
        } else if (afterRequests > 14) {
            // Request 15 leaves only after the user's OK, so the result has to be acknowledged
            // before it can be waited for.
            QVERIFY2(confirm(probe), sentText(probe));
            QVERIFY2(waitUntil([&] { return probe.requestCount() >= afterRequests; }, 30000), sentText(probe));
        } else {
            QVERIFY2(waitUntil([&] { return probe.requestCount() >= afterRequests; }, 30000), sentText(probe));
        }
        // Cleared first: the late answer can still reach the probe after the identification is
        // gone, and receiveMessage() drops it when this pointer is null.
        probe.identification = nullptr;
        identification.reset();
        QCOMPARE(probe.reports, 0);
        QVERIFY(owner->isEnabled());
        const int sent = probe.requestCount();
        // Longer than the 400 ms by which the device is late, so the open answer arrives within
        // this time. Neither it nor anything left over from the run may cause another request.
        QTest::qWait(600);
        QCOMPARE(probe.requestCount(), sent);
        owner.reset();
    }

    void cancelShowFailure()
    {
        Probe probe(nullptr, 1, 1);
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->showFailure();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        // Destroying the identification has to end the wait for the OK by itself, without a report
        // and with the owner unlocked.
        identification.reset();
        QCOMPARE(probe.reports, 0);
        QVERIFY(owner.isEnabled());
    }

    // The wait for the user's OK sleeps until the view reports the OK: the view is not asked before.
    void okWakesTheWait_data()
    {
        QTest::addColumn<bool>("run");
        QTest::newRow("the run's wait") << true;
        QTest::newRow("the failure display's wait") << false;
    }

    void okWakesTheWait()
    {
        QFETCH(bool, run);
        // Stands in for the window and counts how often the run asks for the OK. A run that polled
        // would raise the count before pressOk() is called.
        class LateView : public HeadlessIdentificationView {
        public:
            void showResult(bool failed, int, const QString&) override
            {
                failedShown = failed;
                ++results;
            }
            bool isConfirmed() const override
            {
                ++asked;
                return confirmed;
            }
            void pressOk()
            {
                // The state is set before the notice, since the wait it wakes asks isConfirmed()
                // and would find no OK in the other order.
                confirmed = true;
                notifyConfirmed();
            }
            int results = 0;
            // Mutable because isConfirmed() is const and still has to count its calls.
            mutable int asked = 0;
        };
        class LateViews : public IdentificationViews {
        public:
            // Keeps a copy of the pointer it hands out, which is how the test reaches the view the
            // run is using.
            IdentificationView* createView() override { return view = new LateView; }
            void showFatalError(const QString&, const QString&) override {}
            LateView* view = nullptr;
        };
        std::unique_ptr<Rig> rig;
        if (run) {
            // Without a listing the run sends nothing more after the OK, so the report follows
            // directly from the wake-up.
            rig = std::make_unique<Rig>(Rig::Pty, QStringList{QStringLiteral("--no-listing")});
            QVERIFY(rig->isReady());
        }
        Probe probe(rig ? rig->link.get() : nullptr, 1, Rig::Pty);
        if (rig)
            QVERIFY(rig->open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        auto views = std::make_shared<LateViews>();
        identification->setViews(views);
        if (run)
            identification->start();
        else
            identification->showFailure();
        QVERIFY(waitUntil([&] { return views->view && views->view->results > 0; }, 30000));
        // Time enough for a poll every 100 ms to have asked a few times.
        QTest::qWait(400);
        QCOMPARE(views->view->asked, 0);
        QCOMPARE(probe.reports, 0);
        views->view->pressOk();
        QVERIFY(reported(probe));
        // The run with a device succeeds after the OK. The failure display reports a failure even
        // when it is acknowledged.
        QCOMPARE(probe.reportedOk, run);
    }

    // The channel window goes first (its children with it): the run notices and ends cleanly.
    void ownerFreedUnderTheRun()
    {
        Rig rig(Rig::Pty);
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        auto mainWindow = std::make_unique<QWidget>();
        // A child of the main window, so that deleting the main window takes the owner away while
        // the run is waiting and the identification object itself lives on.
        auto* owner = new QWidget(mainWindow.get());
        auto identification = probe.makeIdentification(1, owner);
        identification->start();
        QVERIFY(waitUntil([&] { return awaitingOk(probe); }));
        mainWindow.reset();
        // Unlike cancelByClosing(), where the identification is destroyed and nothing is reported,
        // the object still exists here. The run therefore has to report, as a failure because
        // there was no OK.
        QVERIFY(reported(probe));
        QVERIFY(!probe.reportedOk);
    }

    void twoChannelsAtOnce()
    {
        Rig rig(Rig::Bus, {}, QStringLiteral("1,2"));
        QVERIFY(rig.isReady());
        // Both probes share one link. On the bus the channel equals the device address, so each
        // identification gets the answers of its own device.
        Probe first(rig.link.get(), 1, Rig::Bus);
        Probe second(rig.link.get(), 2, Rig::Bus);
        QVERIFY(rig.open(first, 1));
        QVERIFY(rig.open(second, 2));
        QWidget mainWindow;
        auto* firstOwner = new QWidget(&mainWindow);
        auto* secondOwner = new QWidget(&mainWindow);
        mainWindow.show();
        auto one = first.makeIdentification(1, firstOwner);
        auto two = second.makeIdentification(2, secondOwner);
        one->start();
        two->start();
        QVERIFY(waitUntil([&] { return awaitingOk(first) && awaitingOk(second); }, 30000));
        // Each run locks only its own channel window. The first window must take its OK while the
        // second is still open, as it would not if the second locked the whole application.
        QVERIFY(!firstOwner->isEnabled());
        QVERIFY(!secondOwner->isEnabled());
        // The older window is not locked out by the newer one.
        QVERIFY(confirm(first));
        QVERIFY(confirm(second));
        QVERIFY(reported(first));
        QVERIFY(reported(second));
        QVERIFY(first.reportedOk);
        QVERIFY(second.reportedOk);
        QCOMPARE(groups(first), (QStringList{"Z", "X", "Y"}));
        QCOMPARE(groups(second), (QStringList{"Z", "X", "Y"}));
        QVERIFY(firstOwner->isEnabled());
        QVERIFY(secondOwner->isEnabled());
    }

    void screenshotDuringListing()
    {
        // Request 9 is "ZU0005": its late answer holds the window in the middle of the listing for the picture;
        // the rest of the listing comes at once again.
        Rig rig(Rig::Pty, {"--fault", "late", "--fault-letters", "Z", "--late-ms", "300", "--fault-from", "9"});
        QVERIFY(rig.isReady());
        Probe probe(rig.link.get(), 1, Rig::Pty);
        QVERIFY(rig.open(probe, 1));
        QWidget owner;
        auto identification = probe.makeIdentification(1, &owner);
        identification->setProgrammerMode();
        identification->start();
        // A request is noted before the link gets it, so this wait ends while the answer to
        // "ZU0005" is still outstanding and the window shows a listing half done.
        QVERIFY2(waitUntil([&] { return probe.requests().contains(QStringLiteral("ZU0005")); }), sentText(probe));
        QVERIFY(windowOf(probe));
        saveScreenshot(windowOf(probe), QStringLiteral("identification_listing"));
        // The reply shows that the device has taken the command, so the remaining answers are no
        // longer delayed when the test goes on to wait for the result.
        QCOMPARE(rig.simulator->command(QStringLiteral("fault none")), QStringLiteral("ok fault none"));
        QVERIFY2(confirm(probe), sentText(probe));
        QVERIFY(reported(probe));
        QVERIFY(probe.reportedOk);
    }
};

QTEST_MAIN(TestIdentification)
#include "tst_identification.moc"
