// A channel window with a host of the test's own in place of the main window: the window reaches its
// frame only through ChannelWindowHost. The test links the window without the main window.
#include "ChannelSettingsFile.h"
#include "ChannelWindowHost.h"
#include "Classlanguage.h"
#include "ConnectionPage.h"
#include "TmdiSubWindow.h"

#include "TextBindings.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <vector>

namespace {

// Records what the window asks of its frame and answers every question with answer.
class RecordingHost final : public ChannelWindowHost {
public:
    bool answer = true;
    QString folder;
    std::array<bool, channelCount + 1> inUse{};
    std::array<int, channelCount + 1> panelTags{};
    std::array<QString, channelCount + 1> panelTexts;
    QStringList questions;
    std::vector<int> forgotten;
    int channelBarUpdates = 0;
    int controlUpdates = 0;

    bool isChannelInUse(int n) const override { return valid(n) && inUse[n]; }
    void setChannelInUse(int n, bool used) override
    {
        if (valid(n))
            inUse[n] = used;
    }
    TmdiSubWindow* channelWindowOf(int) const override { return nullptr; }
    void forgetChannelWindow(int n, const TmdiSubWindow*) override { forgotten.push_back(n); }
    int channelPanelTag(int n) const override { return valid(n) ? panelTags[n] : 0; }
    void setChannelPanelTag(int n, int tag) override
    {
        if (valid(n))
            panelTags[n] = tag;
    }
    void setChannelPanelText(int n, const QString& text) override
    {
        if (valid(n))
            panelTexts[n] = text;
    }
    void updateChannelBar() override { ++channelBarUpdates; }
    void updateControls() override { ++controlUpdates; }
    void setFileSaveEnabled(bool) override {}
    void editorWindowClosed() override {}
    void showWaitBox(const QString&) override {}
    void hideWaitBox() override {}
    bool askYesNo(const QString& question, QWidget*) override
    {
        questions << question;
        return answer;
    }
    int currentLanguage() const override { return CLanguage::English; }
    QString dataFileSaveTitle() const override { return QString(); }
    QString dataFileSaveFilter() const override { return QString(); }
    QString temporaryFolder() const override { return folder; }
    QString renewTemporaryFolder() override { return folder; }
    QString programFolderPath() const override { return QString(); }
    QString versionMajor() const override { return QStringLiteral("1"); }
    QString versionMinor() const override { return QStringLiteral("0"); }
    std::vector<BusClient> runningBusClients() const override { return {}; }
    QStringList connectedDeviceTitles() const override { return {}; }
    std::optional<int> recordingChannelWriting(const QString&) const override { return std::nullopt; }

private:
    static bool valid(int n) { return n >= 1 && n <= channelCount; }
};

void flushDeletes()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestWindowHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { CLanguage::getInstance()->setLanguage(CLanguage::English); }

    // The question, the released slot and the refreshed bar all go to the host, for the window's
    // own channel number.
    void closeAsksTheHostAndReleasesTheSlot()
    {
        RecordingHost host;
        QPointer<TmdiSubWindow> w = new TmdiSubWindow(&host, *CLanguage::getInstance());
        w->setTag(3);
        host.setChannelInUse(3, true);
        w->close();
        flushDeletes();
        QVERIFY(!w);
        QCOMPARE(host.questions, QStringList{QStringLiteral("Really close data channel 3?")});
        QVERIFY(!host.isChannelInUse(3));
        QVERIFY(host.channelBarUpdates >= 1);
        QVERIFY(host.controlUpdates >= 1);
        QCOMPARE(host.forgotten, std::vector<int>{3});
    }

    void noKeepsTheWindowAndItsSlot()
    {
        RecordingHost host;
        host.answer = false;
        QPointer<TmdiSubWindow> w = new TmdiSubWindow(&host, *CLanguage::getInstance());
        w->setTag(2);
        host.setChannelInUse(2, true);
        w->close();
        flushDeletes();
        QVERIFY(w);
        QCOMPARE(host.questions.size(), 1);
        QVERIFY(host.isChannelInUse(2));
        delete w;
        QCOMPARE(host.forgotten, std::vector<int>{2});
    }

    // The window names its kind on its channel panel while the panel shows a window (tag 1), and
    // the free slot's name while it shows none (tag 0).
    void languageReachesTheChannelPanel()
    {
        RecordingHost host;
        auto* w = new TmdiSubWindow(&host, *CLanguage::getInstance());
        w->setTag(4);
        host.setChannelPanelTag(4, 1);
        w->applyLanguage();
        QCOMPARE(host.panelTexts[4], CLanguage::getTextForLanguage(CLanguage::English, 7));
        host.setChannelPanelTag(4, 0);
        w->applyLanguage();
        QCOMPARE(host.panelTexts[4], CLanguage::getTextForLanguage(CLanguage::English, 138 + 4));
        delete w;
    }

    // The connection page writes the slot's settings file in the host's folder and reads it back,
    // with no main window.
    void connectionPageReadsWhatItWrote()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RecordingHost host;
        host.folder = dir.path();
        const auto english = [](int id) { return CLanguage::getTextForLanguage(CLanguage::English, id); };

        ConnectionPage written(&host, *CLanguage::getInstance(), nullptr);
        platform::TextBindings writtenTexts;
        written.bindTexts(writtenTexts);
        writtenTexts.apply(english);
        ChannelSettings s;
        s.interfacePage = 0;
        s.ipAddress = QStringLiteral("127.000.000.001");
        s.ipPort = QStringLiteral("9101");
        s.update = QStringLiteral("10");
        s.timeAxis = 0;
        s.fileSize = QStringLiteral("24 ") + english(532);
        s.log = true;
        written.applySettings(s);
        QCOMPARE(written.chosenRecordRate(), std::optional<int>(10));
        QCOMPARE(written.chosenRecordSpan(), std::optional<int>(86400));
        QVERIFY(written.storeSettings(5));
        QVERIFY(QFile::exists(channelSettingsPath(dir.path(), QStringLiteral("1"), QStringLiteral("0"), 5)));

        ConnectionPage read(&host, *CLanguage::getInstance(), nullptr);
        platform::TextBindings readTexts;
        read.bindTexts(readTexts);
        readTexts.apply(english);
        QSignalSpy restored(&read, &ConnectionPage::recordRateRestored);
        QSignalSpy changed(&read, &ConnectionPage::recordRateChanged);
        read.readSettings(5);
        // The restored rate is handed on as such; no change handler runs.
        QCOMPARE(restored.count(), 1);
        QCOMPARE(restored.first().first().toInt(), 10);
        QCOMPARE(changed.count(), 0);
        const ChannelSettings back = read.settings();
        QCOMPARE(back.interfacePage, 0);
        QCOMPARE(back.ipAddress, s.ipAddress);
        QCOMPARE(back.ipPort, s.ipPort);
        QCOMPARE(back.update, s.update);
        QCOMPARE(back.timeAxis, 0);
        QCOMPARE(back.fileSize, s.fileSize);
        QVERIFY(back.log);
        QCOMPARE(read.connectionParameters().host, s.ipAddress);
        QCOMPARE(read.connectionParameters().port, s.ipPort);

        // A stored rate the list does not hold leaves the list and the recording as they were.
        ChannelSettings odd = s;
        odd.update = QStringLiteral("7");
        read.applySettings(odd);
        QCOMPARE(restored.count(), 1);
        QCOMPARE(read.chosenRecordRate(), std::optional<int>(10));
    }
};

QTEST_MAIN(TestWindowHost)
#include "tst_window_host.moc"
