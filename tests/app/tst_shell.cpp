// The program's windows under offscreen: main window construction, texts in both languages, the
// yes/no question, the closing question, About, handbook, title banner, start-up failures, and
// screenshots of the main window.
#include "CaldimorexApplication.h"
#include "Classlanguage.h"
#include "ProgramLibraries.h"
#include "classInfoWindow.h"
#include "classInformation.h"
#include "classLogoThread.h"
#include "classMainWindow.h"
#include "classTitleControl.h"

#include "FindPart.h"
#include "FormatSettings.h"
#include "Prompts.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

using testparts::part;
using testparts::parts;

// The number goes into the object name without padding, so 3 gives "pnlChannel3" and 10 gives
// "pnlChannel10". The tests use 1 to 10, and there is no panel 0.
TChannelPanel* channelPanel(const QObject& main, int n)
{
    // The byte array from toLatin1() lives until the end of this full expression, so the pointer
    // stays valid for the whole lookup. Kept in a variable, constData() would dangle after the
    // statement.
    return part<TChannelPanel>(main, QStringLiteral("pnlChannel%1").arg(n).toLatin1().constData());
}

// Records the button captions of each yes/no question too.
class RecordingPrompter : public platform::ScriptedPrompter {
public:
    // Notes the two captions as one entry, such as "&Yes/&No", then leaves the answer and the rest
    // of the record to ScriptedPrompter. The base call must stay, because the tests read the
    // question from asked and script its answer through yesNoAnswers.
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text, const QString& yesText,
                  const QString& noText, platform::MessageIcon icon) override
    {
        buttons << (yesText + QLatin1Char('/') + noText);
        return ScriptedPrompter::askYesNo(parent, caption, text, yesText, noText, icon);
    }
    // One entry per question. The inherited clear() knows nothing of this list; it is emptied when
    // makeMainWindow assigns a fresh prompter.
    QStringList buttons;
};

// Returns void because QVERIFY leaves the function with a plain return. A failed open therefore
// marks the test as failed but ends just this helper, and the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Without QIODevice::Text the bytes reach the disk as given, so the tests decide between
    // "\r\n" and "\n" themselves. The file is closed when f goes out of scope, so the program can
    // read it right after the call.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// QTemporaryDir::path() has no trailing slash, while the windows are given their program folder
// with one. The construction test compares programFolderPath() with exactly this string.
QString folderOf(const QTemporaryDir& dir)
{
    return dir.path() + QLatin1Char('/');
}

// The texts applyLanguage sets, in one string, for comparing whole states.
QStringList visibleTexts(const TfrmMainWindow& w)
{
    // The order of the entries is fixed, so two results can be compared element by element and a
    // difference points at one text. The wait box is read through the global frmWait, so a main
    // window has to exist when this is called.
    QStringList t;
    for (QMenu* m : parts<QMenu>(w, {"mnuFile", "mnuEdit", "mnuWindow", "mnuZoom", "mnuLanguage", "mnuHelp",
                                     "mnuFileNewItem", "mnuPrint", "mnuDevice", "mnuFunc"}))
        t << m->title() << m->menuAction()->statusTip();
    for (QAction* a : parts<QAction>(w, {"actDataRecord", "actVisualization", "actProgrammer",
                                         "actServiceRecord", "actFileOpen", "actFileAppend", "actFileClose",
                                         "actFileSave", "actFilePrint", "mnuPrintProtocol", "actFilePrintSetup",
                                         "actFileExit", "actEditCut", "actEditCopy", "actEditPaste",
                                         "actWindowCascade", "actWindowHorizontal", "actWindowVertical",
                                         "actWindowMinimize", "actWindowArrange", "mnuTotalFocus",
                                         "mnuSeriesShowLeft", "mnuSeriesShowRight", "mnuGerman", "mnuEnglish",
                                         "actHelpHandbook", "actInfo", "actAbout", "actTempCirculation",
                                         "actTempStart", "actTempStop", "actTempSet", "actFileExport",
                                         "actFuncSegments", "actFuncErrors", "actFuncShowAll", "actFuncHideAll",
                                         "actFuncChannelCaption"}))
        t << a->text() << a->toolTip() << a->statusTip();
    for (QToolButton* b : parts<QToolButton>(w, {"cmdAutomaticStart", "cmdRamp", "cmdTPLoad", "cmdTPStartStop",
                                                 "cmdNextSegment", "cmdHoldSegment"}))
        t << b->toolTip();
    // Both entries are read by index, which keeps the result independent of the current selection.
    // A language switch sets the selection back to 0, and that must not count as a changed text.
    const QComboBox* mode = part<QComboBox>(w, "cmbTempMode");
    t << part<QLabel>(w, "lblSetpoint")->text() << part<QLabel>(w, "lblTemp")->text() << mode->itemText(0)
      << mode->itemText(1)
      << frmWait->txtWait->text() << w.dataFileOpenTitle() << w.dataFileOpenFilter() << w.dataFileSaveTitle()
      << w.dataFileSaveFilter();
    return t;
}

// Asks the main window to close, once, when the watched window is shown.
class CloseOnShow : public QObject {
public:
    explicit CloseOnShow(QWidget* window)
        : window_(window)
    {
    }
    // Serves twice: it keeps later show events from asking for another close, and the test waits
    // on it to learn that the banner was shown.
    bool posted = false;

protected:
    // The close is queued, so it does not run inside the show event itself but as soon as events
    // are next processed. The result of the base class is passed on, so the watched window still
    // gets its event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !posted) {
            posted = true;
            QMetaObject::invokeMethod(window_, "close", Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned. It is used just for the first show event, so the window may be destroyed once
    // posted is true, even while the filter is still installed.
    QWidget* window_;
};

} // namespace

// The tests share one program folder, one prompter and the program's globals such as
// frmMainWindow, frmWait and the CLanguage instance. Whatever a test changes there is either reset
// by init and makeMainWindow or has to be put back by the test.
class TestAppShell : public QObject {
    Q_OBJECT

    QTemporaryDir programDir;  // no libraries, no version.ini unless a test writes one
    // A member and not a local, because init hands its address to the platform layer and the
    // address has to hold for the whole test.
    RecordingPrompter prompts;

    // Builds a window on the temporary program folder with an empty prompt record. Construction
    // itself reports the four missing libraries, so a test that counts its own prompts calls
    // prompts.clear() afterwards. A version.ini has to be written before this call to have an
    // effect.
    std::unique_ptr<TfrmMainWindow> makeMainWindow()
    {
        // Assigning in place drops old answers, records and captions but keeps the object's
        // address, which init has already registered.
        prompts = RecordingPrompter();
        auto w = std::make_unique<TfrmMainWindow>(nullptr, folderOf(programDir));
        // Keep the start-up banner out of the tests that are not about it.
        part<QTimer>(*w, "tmrPopUp")->stop();
        return w;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so a
    // version.ini left by one test cannot change the captions in the next.
    void init()
    {
        platform::setPrompter(&prompts);
        QFile::remove(programDir.filePath("version.ini"));
    }

    // Qt Test runs this after a failed check too, so the platform layer does not keep a pointer to
    // the prompter beyond the test.
    void cleanup()
    {
        platform::setPrompter(nullptr);
    }

    // The test program runs with LC_ALL=de_AT (see main): an Austrian system starts in German.
    void startsInTheSystemLanguage()
    {
        auto w = makeMainWindow();
        QCOMPARE(w->currentLanguage(), CLanguage::German);
        QCOMPARE(CLanguage::getInstance()->getLanguage(), CLanguage::German);
        // The current language is marked by an icon on its menu entry, so exactly one of the two
        // entries may carry one.
        QVERIFY(!part<QAction>(*w, "mnuGerman")->icon().isNull());
        QVERIFY(part<QAction>(*w, "mnuEnglish")->icon().isNull());
        QCOMPARE(part<QMenu>(*w, "mnuFile")->title(), QStringLiteral("&Datei"));
        QCOMPARE(frmWait->txtWait->text(), QStringLiteral("Datei wird geladen. Bitte warten."));
    }

    void constructionWithoutLibrariesGoesOn()
    {
        auto w = makeMainWindow();
        // The whole list is compared, so the loading order counts, and so does the fact that a
        // failed library does not stop the attempts for the ones after it.
        QCOMPARE(prompts.messages(), QStringList({"'libQuellmira.so' could not be loaded!",
                                                  "'libTessaprun.so' could not be loaded!",
                                                  "'libFernolith.so' could not be loaded!",
                                                  "'libMorvadel.so' could not be loaded!"}));
        QVERIFY(!chartViewLibrary && !recordFileLibrary && !linkLibrary && !codingLibrary);
        QCOMPARE(w->windowTitle(), QStringLiteral("Caldimorex"));
        QVERIFY(w->versionMajor().isEmpty() && w->versionMinor().isEmpty());
        QCOMPARE(frmMainWindow, w.get());
        QCOMPARE(w->programFolderPath(), folderOf(programDir));
        for (int n = 1; n <= TfrmMainWindow::channelCount; ++n)
            QVERIFY(!w->isChannelInUse(n));
        // Uses findChild directly because a null result is what is expected here: panel numbers
        // start at 1.
        QVERIFY(!w->findChild<TChannelPanel*>(QStringLiteral("pnlChannel0")));
        QCOMPARE(channelPanel(*w, 10)->objectName(), QStringLiteral("pnlChannel10"));
        QVERIFY(!part<QWidget>(*w, "pnlBigPanel")->isVisible());
        QVERIFY(!w->isEditorWindowOpen() && !w->isBannerShown());
        // The connection record a new window starts from.
        QCOMPARE(ChannelSettings().ipPort, QStringLiteral("8101"));
        // Number texts follow the German format: 2.5 is written as "2,5". With the comma taken as
        // decimal separator, lists are separated by a semicolon.
        const platform::FormatSettings& fs = platform::formatSettings();
        QCOMPARE(fs.decimalSeparator, QLatin1Char(','));
        QCOMPARE(fs.listSeparator, QLatin1Char(';'));
        QCOMPARE(fs.shortDateFormat, QStringLiteral("dd.mm.yyyy"));
        QCOMPARE(platform::floatToStr(2.5), QStringLiteral("2,5"));
    }

    void captionFromVersionFile()
    {
        // The minor number is written with a leading zero to show that it is kept as text: "02"
        // has to come back as "02", not as "2". The "\r\n" line ends must not show up in the
        // values either.
        writeFile(programDir.filePath("version.ini"), "[General]\r\nmodule_version=2.1.7\r\nmajor=3\r\nminor=02\r\n");
        auto w = makeMainWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Caldimorex 2.1.7"));
        QCOMPARE(w->versionMajor(), QStringLiteral("3"));
        QCOMPARE(w->versionMinor(), QStringLiteral("02"));
    }

    // Compares complete snapshots before and after the trip. A text that is set for one language
    // and forgotten for the other keeps its English wording after the way back, and the last
    // comparison finds it.
    void languageSwitchRoundTrip()
    {
        auto w = makeMainWindow();
        const QStringList german = visibleTexts(*w);
        // Index 1 is chosen so that the reset to 0 by the language switch can be seen. With the
        // initial 0 the check further down would prove nothing.
        part<QComboBox>(*w, "cmbTempMode")->setCurrentIndex(1);
        part<QAction>(*w, "mnuEnglish")->trigger();
        QCOMPARE(w->currentLanguage(), CLanguage::English);
        QCOMPARE(CLanguage::getInstance()->getLanguage(), CLanguage::English);
        QVERIFY(part<QAction>(*w, "mnuGerman")->icon().isNull());
        QVERIFY(!part<QAction>(*w, "mnuEnglish")->icon().isNull());
        QCOMPARE(part<QMenu>(*w, "mnuFile")->title(), QStringLiteral("&File"));
        // This title names the menu in both languages at once and stays the same after each
        // switch, so that a user can find it whatever language is set.
        QCOMPARE(part<QMenu>(*w, "mnuLanguage")->title(), QStringLiteral("S&prache / &Language"));
        QCOMPARE(part<QAction>(*w, "actFileOpen")->toolTip(), QStringLiteral("Open"));
        QCOMPARE(part<QAction>(*w, "actFileOpen")->statusTip(), QStringLiteral("Open file"));
        QCOMPARE(part<QComboBox>(*w, "cmbTempMode")->currentIndex(), 0);
        QCOMPARE(part<QComboBox>(*w, "cmbTempMode")->currentText(), QStringLiteral("Internal"));
        QCOMPARE(w->dataFileOpenFilter(), QStringLiteral("Data files (*.csv)"));
        QCOMPARE(w->dataFileOpenTitle(), QStringLiteral("Open data file"));
        QCOMPARE(frmWait->txtWait->text(), QStringLiteral("File is loading. Please wait."));
        const QStringList english = visibleTexts(*w);
        QVERIFY(english != german);

        part<QAction>(*w, "mnuGerman")->trigger();
        QCOMPARE(visibleTexts(*w), german);
        QCOMPARE(part<QMenu>(*w, "mnuLanguage")->title(), QStringLiteral("S&prache / &Language"));
        QVERIFY(!part<QAction>(*w, "mnuGerman")->icon().isNull());
    }

    void waitBoxLineChangesWhileShown()
    {
        auto w = makeMainWindow();
        // The box is already on screen when the language changes, so the new line has to reach the
        // existing label and not just the next showing.
        frmWait->showCentred();
        QVERIFY(frmWait->isVisible());
        w->applyLanguage(CLanguage::English);
        QCOMPARE(frmWait->txtWait->text(), QStringLiteral("File is loading. Please wait."));
        frmWait->hide();
        w->applyLanguage(CLanguage::German);
    }

    void askYesNo_data()
    {
        // This column is the index given to setLanguageIndex: 0 is German, 1 is English. Each
        // language runs with both answers, because the result must follow the answer and not the
        // captions.
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("buttons");
        QTest::newRow("English, yes") << 1 << true << "Warning" << "&Yes/&No";
        QTest::newRow("English, no") << 1 << false << "Warning" << "&Yes/&No";
        QTest::newRow("German, yes") << 0 << true << "Warnung" << "&Ja/&Nein";
        QTest::newRow("German, no") << 0 << false << "Warnung" << "&Ja/&Nein";
    }

    void askYesNo()
    {
        QFETCH(int, language);
        QFETCH(bool, answer);
        QFETCH(QString, caption);
        QFETCH(QString, buttons);
        auto w = makeMainWindow();
        // Removes the four library messages from construction, so that the question below is entry
        // 0 and the count of 1 holds.
        prompts.clear();
        w->setLanguageIndex(language);
        prompts.yesNoAnswers = {answer};
        QCOMPARE(w->askYesNo(QStringLiteral("Weiter?")), answer);
        QCOMPARE(prompts.asked.size(), size_t(1));
        QCOMPARE(prompts.asked[0].kind, QStringLiteral("askYesNo"));
        QCOMPARE(prompts.asked[0].caption, caption);
        QCOMPARE(prompts.asked[0].text, QStringLiteral("Weiter?"));
        QCOMPARE(prompts.asked[0].icon, platform::MessageIcon::Warning);
        QCOMPARE(prompts.buttons, QStringList{buttons});
    }

    void askYesNoPassesTheCodePage()
    {
        auto w = makeMainWindow();
        prompts.clear();
        // The "ß" survives the conversion, while the single character U+4E2D comes out as two
        // question marks. No answer is scripted and the result is ignored, since just the text
        // matters here.
        w->askYesNo(QString::fromUtf8("Kanal 3 schließen \u4e2d?"));
        QCOMPARE(prompts.asked.at(0).text, QString::fromUtf8("Kanal 3 schließen ??"));
    }

    void closingWithoutChannelsAsksNothing()
    {
        auto w = makeMainWindow();
        w->show();
        prompts.clear();
        QVERIFY(w->close());
        QVERIFY(prompts.asked.empty());
    }

    void closingWithChannelsAsksFirst()
    {
        auto w = makeMainWindow();
        w->show();
        // A bare widget is enough: the question depends on a sub-window being open, not on what it
        // holds. The MDI area takes ownership of it.
        part<QMdiArea>(*w, "mdiArea")->addSubWindow(new QWidget)->show();
        prompts.clear();
        // The answers are used in order. The first close() gets "no" and must leave the window
        // open, the second gets "yes" and must close it together with its sub-windows.
        prompts.yesNoAnswers = {false, true};
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(prompts.asked.size(), size_t(1));
        QCOMPARE(prompts.asked[0].text, CLanguage::getTextForLanguage(w->currentLanguage(), 123));
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        QVERIFY(part<QMdiArea>(*w, "mdiArea")->subWindowList().isEmpty());
    }

    void aboutTextFromTheWorkingFolder()
    {
        QTemporaryDir work;
        const QString before = QDir::currentPath();
        // The About text is looked up relative to the working folder, not the program folder, so
        // the test has to move the whole process there.
        QVERIFY(QDir::setCurrent(work.path()));
        // The byte 0xE4 is "ä" in a single-byte Western encoding and would be invalid as UTF-8 at
        // this place, so the test shows which way the file is decoded. The hex escape ends at the
        // "l", which is not a hex digit.
        writeFile(work.filePath("Caldimorex_About.txt"), "Caldimorex\r\nK\xe4ltemittel\r\n");
        TfrmInformation info(nullptr);
        info.loadAboutText();
        QCOMPARE(info.reInfo->toPlainText(), QString::fromUtf8("Caldimorex\nKältemittel\n"));
        QVERIFY(info.reInfo->isReadOnly());

        // An existing but empty file is no error: the form just stays empty.
        writeFile(work.filePath("Caldimorex_About.txt"), "");
        TfrmInformation empty(nullptr);
        empty.loadAboutText();
        QVERIFY(empty.reInfo->toPlainText().isEmpty());
        QDir::setCurrent(before);
    }

    void aboutWithoutTheFileShowsTheError()
    {
        QTemporaryDir work;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        auto w = makeMainWindow();
        prompts.clear();
        part<QAction>(*w, "actAbout")->trigger();
        // The old folder is restored before the checks, because a failing check returns at once
        // and work is deleted on return.
        QDir::setCurrent(before);
        QCOMPARE(prompts.asked.size(), size_t(1));
        QCOMPARE(prompts.asked[0].icon, platform::MessageIcon::Error);
        QVERIFY(prompts.asked[0].text.contains(QStringLiteral("Caldimorex_About.txt")));
    }

    // Started from the program folder, as run.sh does, About shows the shipped text.
    void aboutFromTheProgramFolder()
    {
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(CALDI_BIN_DIR)));
        auto w = makeMainWindow();
        prompts.clear();
        part<QAction>(*w, "actAbout")->trigger();
        QDir::setCurrent(before);
        // The prompter records the dialog in place of a person closing it, so trigger() returns
        // and the test can go on. The entry tells that the form opened without an error box.
        QCOMPARE(prompts.asked.size(), size_t(1));
        QCOMPARE(prompts.asked[0].kind, QStringLiteral("dialog"));
        QCOMPARE(prompts.asked[0].caption, QStringLiteral("Information"));

        // The text itself is read from a second form loaded here, which needs the program folder
        // as working folder once more.
        QVERIFY(QDir::setCurrent(QStringLiteral(CALDI_BIN_DIR)));
        TfrmInformation info(nullptr);
        info.loadAboutText();
        QDir::setCurrent(before);
        const QString text = info.reInfo->toPlainText();
        // The literals join at compile time, so the first line has to be exactly the name, a space
        // and the project version. A shipped text left at an older version fails here.
        QVERIFY2(text.startsWith(QStringLiteral("Caldimorex " CALDI_PROJECT_VERSION "\n")), qPrintable(text));
        QVERIFY(text.contains(QString::fromUtf8("Temperiergeräte")));
    }

    void handbookMissing()
    {
        auto w = makeMainWindow();
        part<QAction>(*w, "mnuEnglish")->trigger();
        prompts.clear();
        part<QAction>(*w, "actHelpHandbook")->trigger();
        QCOMPARE(prompts.messages(), QStringList{"Handbook can not be opened!"});
        QCOMPARE(prompts.asked[0].caption, QStringLiteral("Warning"));
        // The language is held in the shared CLanguage instance, so the test goes back to German
        // before it ends.
        part<QAction>(*w, "mnuGerman")->trigger();
    }

    void channelBarFollowsTheUsedPanels()
    {
        auto w = makeMainWindow();
        // isVisible() is false for a child of a hidden window, so without show() the checks for
        // visible panels could not pass.
        w->show();
        w->updateChannelBar();
        QVERIFY(!part<QWidget>(*w, "fpnlGroup")->isVisible());
        // A Tag other than 0 marks a slot as used. The bar shows the panels up to the highest used
        // one: with just panel 7 tagged, 1 to 7 are visible and 8 to 10 are not.
        channelPanel(*w, 7)->Tag = 1;
        w->updateChannelBar();
        QVERIFY(part<QWidget>(*w, "fpnlGroup")->isVisible());
        QVERIFY(part<TChannelPanel>(*w, "pnlChannelAdd")->isVisible());
        for (int n = 1; n <= 10; ++n)
            QCOMPARE(channelPanel(*w, n)->isVisible(), n <= 7);
        // Panel 3 is visible but unused, which its silver background shows.
        QCOMPARE(channelPanel(*w, 3)->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        // With the last slot taken there is no room for another channel, so the panel for adding
        // one goes away.
        channelPanel(*w, 10)->Tag = 2;
        w->updateChannelBar();
        QVERIFY(!part<TChannelPanel>(*w, "pnlChannelAdd")->isVisible());
        QVERIFY(channelPanel(*w, 10)->isVisible());
    }

    void idleControlsWithoutChannelWindows()
    {
        // Without a channel window the commands that start or open something stay enabled, while
        // those that act on a channel or its data are off. Cascade stays enabled even with nothing
        // to arrange.
        auto w = makeMainWindow();
        QVERIFY(part<QAction>(*w, "actDataRecord")->isEnabled());
        QVERIFY(part<QAction>(*w, "actFileOpen")->isEnabled());
        QVERIFY(part<QAction>(*w, "actWindowCascade")->isEnabled());
        QVERIFY(!part<QAction>(*w, "actFileSave")->isEnabled());
        QVERIFY(!part<QAction>(*w, "actFileClose")->isEnabled());
        QVERIFY(!part<QAction>(*w, "actTempStart")->isEnabled());
        QVERIFY(!part<QComboBox>(*w, "cmbTempMode")->isEnabled());
        QVERIFY(!part<QToolButton>(*w, "cmdTPLoad")->isEnabled());
        QVERIFY(!part<QAction>(*w, "actEditPaste")->isEnabled());
    }

    // Disabled tool-bar commands look disabled: their picture turns grey and faint.
    void disabledToolButtonsLookDisabled()
    {
        auto w = makeMainWindow();
        const QSize iconSize = part<QToolBar>(*w, "brToolBar")->iconSize();
        for (QToolButton* b : parts<QToolButton>(*w, {"cmdAutomaticStart", "cmdRamp", "cmdTPLoad",
                                                      "cmdTPStartStop", "cmdNextSegment", "cmdHoldSegment"})) {
            const QImage normal = b->icon().pixmap(iconSize, QIcon::Normal).toImage();
            // Converted to plain ARGB32 so that the colour and alpha values below do not depend on
            // the pixmap's own format.
            const QImage disabled =
                b->icon().pixmap(iconSize, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
            QVERIFY(normal != disabled);
            int coloured = 0;
            int opaque = 0;
            for (int y = 0; y < disabled.height(); ++y)
                for (int x = 0; x < disabled.width(); ++x) {
                    const QRgb px = disabled.pixel(x, y);
                    // A grey pixel has equal red, green and blue. The comparison adds 1 for each
                    // pixel where they differ: (120, 120, 120) adds 0, (120, 121, 120) adds 1.
                    coloured += qRed(px) != qGreen(px) || qGreen(px) != qBlue(px);
                    // Faint means an alpha of 128 at most: 128 adds nothing, 129 counts as opaque
                    // and fails the test.
                    opaque += qAlpha(px) > 128;
                }
            QCOMPARE(coloured, 0);
            QCOMPARE(opaque, 0);
        }
        // For these actions it is enough that the two pictures differ; grey and alpha are not
        // measured.
        for (QAction* a : parts<QAction>(*w, {"actTempStart", "actTempStop", "actTempCirculation",
                                              "actFileSave", "actEditPaste"}))
            QVERIFY(a->icon().pixmap(iconSize, QIcon::Normal).toImage()
                    != a->icon().pixmap(iconSize, QIcon::Disabled).toImage());
    }

    // At the window's normal size the whole tool bar shows, up to the setpoint field and its
    // command, in both languages.
    void toolBarFitsAtNormalSize()
    {
        auto w = makeMainWindow();
        w->resize(1200, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        for (int language : {CLanguage::German, CLanguage::English}) {
            language == CLanguage::German ? w->mnuGermanClick() : w->mnuEnglishClick();
            QCoreApplication::processEvents();
            // The tool bar makes its own button for an action, and widgetForAction is the way to
            // reach it. Entries that do not fit are hidden behind the extension arrow, which is
            // why visibility is checked as well as position.
            QWidget* setButton = part<QToolBar>(*w, "brToolBar")->widgetForAction(part<QAction>(*w, "actTempSet"));
            QVERIFY(setButton);
            QTRY_VERIFY(part<QLineEdit>(*w, "edSetPoint")->isVisible());
            QVERIFY2(setButton->isVisible(), language == CLanguage::German ? "German" : "English");
            // QRect::right() is left + width - 1, so in a bar 1200 pixels wide the last usable
            // position is 1199 and "less than the width" is the exact limit.
            const int right = setButton->geometry().right();
            const int barWidth = part<QToolBar>(*w, "brToolBar")->width();
            QVERIFY2(right < barWidth, qPrintable(QStringLiteral("%1 >= %2").arg(right).arg(barWidth)));
            QVERIFY(part<QLineEdit>(*w, "edSetPoint")->geometry().right() < setButton->geometry().left());
            // The setpoint field keeps its whole width instead of being squeezed.
            QCOMPARE(part<QLineEdit>(*w, "edSetPoint")->width(), part<QLineEdit>(*w, "edSetPoint")->maximumWidth());
            const QString name = language == CLanguage::German ? "main_window_toolbar_de.png" : "main_window_toolbar_en.png";
            QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
            QVERIFY(part<QToolBar>(*w, "brToolBar")->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + name));
        }
        w->mnuGermanClick();
    }

    void bannerShowsVouchedVersion()
    {
        // The form reads the file while it is constructed, so each file is written before its form
        // is made. Key 143 is accepted for version 1.0; with 144 both fields show UNKNOWN, even
        // the module version, which did not change.
        writeFile(programDir.filePath("version.ini"), "[General]\nversion=1.0\nkey=143\nmodule_version=2.1.7\n");
        TfrmTitleControl vouched(nullptr, folderOf(programDir));
        QCOMPARE(vouched.txtRelease->text(), QStringLiteral("1.0"));
        QCOMPARE(vouched.txtVersion->text(), QStringLiteral("2.1.7"));
        writeFile(programDir.filePath("version.ini"), "[General]\nversion=1.0\nkey=144\nmodule_version=2.1.7\n");
        TfrmTitleControl refused(nullptr, folderOf(programDir));
        QCOMPARE(refused.txtRelease->text(), QStringLiteral("UNKNOWN"));
        QCOMPARE(refused.txtVersion->text(), QStringLiteral("UNKNOWN"));
        QVERIFY(!refused.isVisible());
    }

    // Start-up banner for 3 s; Info refused meanwhile; afterwards Info shows it once for 5 s.
    void bannerLifecycle()
    {
        // The window is made by hand because makeMainWindow stops tmrPopUp, the timer this test
        // needs for the start-up banner.
        prompts = RecordingPrompter();
        TfrmMainWindow w(nullptr, folderOf(programDir));
        TfrmTitleControl banner(nullptr, folderOf(programDir));
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(banner.isVisible(), 10000);
        QCOMPARE(w.startupState(), 1);
        CLogoThread* startupThread = w.bannerThread();
        // The refusal shows in two ways: the thread is still the same, and isBannerShown() stays
        // false, since it stands for the Info banner and not for the start-up one.
        part<QAction>(w, "actInfo")->trigger();
        QVERIFY(!w.isBannerShown());
        QCOMPARE(w.bannerThread(), startupThread);

        QTRY_COMPARE_WITH_TIMEOUT(w.startupState(), 0, 15000);
        QVERIFY(!banner.isVisible());
        // The thread may still be running for a moment after the state is back at 0, and the next
        // Info command should meet a finished one.
        QTRY_VERIFY_WITH_TIMEOUT(w.bannerThread()->isFinished(), 5000);

        part<QAction>(w, "actInfo")->trigger();
        QVERIFY(w.isBannerShown());
        QCOMPARE(part<QTimer>(w, "tmrKillThread")->interval(), 5000);
        CLogoThread* infoThread = w.bannerThread();
        QVERIFY(infoThread != startupThread);
        QTRY_VERIFY_WITH_TIMEOUT(banner.isVisible(), 10000);
        // A second Info command while the banner is up must not start another thread.
        part<QAction>(w, "actInfo")->trigger();
        QCOMPARE(w.bannerThread(), infoThread);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isBannerShown(), 20000);
        QVERIFY(!banner.isVisible());
    }

    // Closing the program while the banner is up ends the banner thread first.
    void destroyedWhileBannerShows()
    {
        prompts = RecordingPrompter();
        auto banner = std::make_unique<TfrmTitleControl>(nullptr, folderOf(programDir));
        auto w = std::make_unique<TfrmMainWindow>(nullptr, folderOf(programDir));
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 10000);
        // QPointer turns null when the thread object is deleted, so the last check shows that the
        // window's destructor not only ended the thread but also removed it. The banner is owned
        // apart from the window so that it can still be asked afterwards.
        QPointer<CLogoThread> thread = w->bannerThread();
        w.reset();
        QVERIFY(!banner->isVisible());
        QVERIFY(thread.isNull());
    }

    // A close request pending when the banner appears is handled inside the banner thread's own
    // hand-over: the window must close without waiting on that thread, which cannot end before the
    // hand-over returns.
    void closedWhileTheBannerIsBeingShown()
    {
        prompts = RecordingPrompter();
        TfrmTitleControl banner(nullptr, folderOf(programDir));
        auto w = std::make_unique<TfrmMainWindow>(nullptr, folderOf(programDir));
        CloseOnShow closer(w.get());
        // Installed before the window is shown, so that the banner's first show event cannot be
        // missed.
        banner.installEventFilter(&closer);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(closer.posted, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 30000);
        // Closing hides the window but does not destroy it, so its thread can still be asked for
        // here. It must have ended by itself before reset() deletes the window.
        QTRY_VERIFY_WITH_TIMEOUT(w->bannerThread()->isFinished(), 10000);
        QVERIFY(!banner.isVisible());
        QPointer<CLogoThread> thread = w->bannerThread();
        w.reset();
        QVERIFY(thread.isNull());
    }

    void failedStartupGivesNonZeroExitCode()
    {
        QCOMPARE(runStartupSteps([] { return 0; }), 0);
        prompts.clear();
        // The lambda needs "-> int", because a body that just throws would be deduced as void. The
        // exception's text is shown in an error box and the result is non-zero.
        QVERIFY(runStartupSteps([]() -> int { throw std::runtime_error("form could not be created"); }) != 0);
        QCOMPARE(prompts.messages(), QStringList{"form could not be created"});
        QCOMPARE(prompts.asked[0].icon, platform::MessageIcon::Error);
        prompts.clear();
        // A thrown value that is not a std::exception has no text to show. It is still reported,
        // as one message with an empty text, and still gives a non-zero result.
        QVERIFY(runStartupSteps([]() -> int { throw 42; }) != 0);
        QCOMPARE(prompts.messages(), QStringList{QString()});
    }

    void exceptionInTheLoopIsShownAndTheLoopGoesOn()
    {
        prompts.clear();
        bool later = false;
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error("handler failed"); });
        // This timer fires after the throwing one, so later can become true just if the event loop
        // outlived the exception.
        QTimer::singleShot(10, qApp, [&later] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
        QCOMPARE(prompts.messages(), QStringList{"handler failed"});
    }

    void approximatelyEqual_data()
    {
        // Two tolerances are at work. Near 0 a difference of 0.00001 is equal and 0.0001 is not.
        // At 1e6 a difference of 5 is equal (5e-6 of the value) and 20 is not (2e-5), although
        // both are far beyond the absolute limit.
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << 20.0 << 20.0 << true;
        QTest::newRow("absolute") << 0.0 << 0.00001 << true;
        QTest::newRow("too far") << 0.0 << 0.0001 << false;
        QTest::newRow("relative") << 1e6 << 1e6 + 5.0 << true;
        QTest::newRow("relative too far") << 1e6 << 1e6 + 20.0 << false;
    }

    void approximatelyEqual()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, equal);
        // The "::" is needed because this test function has the same name and would hide the
        // program's function.
        QCOMPARE(::approximatelyEqual(a, b), equal);
    }

    void screenshots()
    {
        const QString dir = QStringLiteral(CALDI_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(dir));
        // Written before the window is made, so that the pictures show a title with a version.
        writeFile(programDir.filePath("version.ini"), "[General]\nmodule_version=2.1.7\nmajor=2\nminor=1\n");
        auto w = makeMainWindow();
        w->resize(1280, 720);
        // Two used slots, so the channel bar shows.
        channelPanel(*w, 1)->Tag = 1;
        channelPanel(*w, 2)->Tag = 1;
        w->updateChannelBar();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        for (int language : {CLanguage::German, CLanguage::English}) {
            language == CLanguage::German ? w->mnuGermanClick() : w->mnuEnglishClick();
            // Panel texts are set again in each round, looked up in the language just chosen, so
            // that no picture mixes the two languages.
            channelPanel(*w, 1)->setText(CLanguage::getTextForLanguage(language, 7));
            channelPanel(*w, 2)->setText(CLanguage::getTextForLanguage(language, 8));
            QCoreApplication::processEvents();
            const QString name = language == CLanguage::German ? "main_window_de.png" : "main_window_en.png";
            QVERIFY(w->grab().save(dir + QLatin1Char('/') + name));
        }
        // The file menu opened, in English.
        part<QMenu>(*w, "mnuFile")->popup(w->mapToGlobal(QPoint(0, 0)));
        // popup() returns at once, unlike exec(), so the menu can be grabbed while it is open
        // after its events are handled.
        QCoreApplication::processEvents();
        QVERIFY(part<QMenu>(*w, "mnuFile")->grab().save(dir + QStringLiteral("/main_window_file_menu_en.png")));
        part<QMenu>(*w, "mnuFile")->close();

        // The earlier file has no key. This one carries the accepted pair, so the banner picture
        // shows real versions and not UNKNOWN.
        writeFile(programDir.filePath("version.ini"), "[General]\nversion=1.0\nkey=143\nmodule_version=2.1.7\n");
        TfrmTitleControl banner(nullptr, folderOf(programDir));
        QVERIFY(banner.grab().save(dir + QStringLiteral("/title_banner.png")));
        w->mnuGermanClick();
    }
};

// Written by hand in place of QTEST_MAIN, because the tests need the program's own application
// class: the one about an exception in the loop depends on it.
int main(int argc, char** argv)
{
    // An Austrian system: the program has to start in German.
    qputenv("LC_ALL", "de_AT.UTF-8");
    // Has to come after the variable is set, since the locale is read from the environment when
    // the application starts up.
    CaldimorexApplication app(argc, argv);
    TestAppShell test;
    // Returns the number of failed tests, so the process ends with 0 just when all of them passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
