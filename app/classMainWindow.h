#pragma once

#include "ChannelSettings.h"
#include "ChannelWindowHost.h"
#include "TextBindings.h"
#include "TmdiSubWindow.h"

#include <QByteArray>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CLanguage;
class CLogoThread;
class QAction;
class QComboBox;
class QLineEdit;
class QMdiArea;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;
class QToolButton;
class QTranslator;
class TfrmDateTimePicker;
class TfrmSingleRamp;
class QWidget;

// One panel of the channel bar: names the window of its slot; a click brings that window forward.
class TChannelPanel : public QLabel {
    Q_OBJECT
public:
    explicit TChannelPanel(const QString& caption, QWidget* parent);

    // 0 never used, 1 a window was opened on the slot, 2 the slot's device text is shown.
    int Tag = 0;

    void setColour(unsigned tcolor);
    // The caption as the panel shows it: elided with an ellipsis when it does not fit.
    QString shownText() const;

signals:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The main window: the frame of the channel windows, with the channel bar, menus, actions and tool
// bar; it sets the program's formats and language and loads the four libraries. It is the host of
// the channel windows it opens.
class TfrmMainWindow : public QMainWindow, public ChannelWindowHost {
    Q_OBJECT
public:
    // folder: where "version.ini" and the libraries are looked for, with its trailing separator;
    // empty means the program folder.
    explicit TfrmMainWindow(QWidget* parent = nullptr, const QString& folder = QString());
    ~TfrmMainWindow() override;

    // Gives every language-dependent text of the window the wording of language (0 German,
    // 1 English), after storing it in the shared language setting.
    void applyLanguage(int language);

    // The yes/no question of the whole program: caption and buttons from the text table in the
    // window's language; true for yes.
    bool askYesNo(const QString& question, QWidget* about) override;
    // A question of the main window's own.
    bool askYesNo(const QString& question) { return askYesNo(question, this); }

    bool isChannelInUse(int n) const override;
    void setChannelInUse(int n, bool inUse) override;

    // The open commands: each takes the first free slot; the editor exists at most once.
    void actDataRecordExecute();
    void actServiceRecordExecute();
    void actProgrammerExecute();
    void actSegmoraExecute();
    // Handler of actFileOpen and actVisualization: a view window for the latter or when no channel
    // window exists (reading the file is the view window's).
    void actFileOpenExecute(QObject* sender);
    // Opens a file view on the first free slot; the new window, or null when none was opened.
    TmdiSubWindow* openViewWindow();
    // shown false: the window's set-up shows it (a view window, laid out once with its own tabs).
    // made: a window already constructed (in no slot yet) to take slot n instead of a new one.
    TmdiSubWindow* openChannelWindow(const QString& caption, int n, bool shown = true, TmdiSubWindow* made = nullptr);
    void setFormatSettings();
    // The program's number and date formats (decimal ',', no thousands separator, "dd.mm.yyyy").
    static void setProgramFormats();
    // Gives every channel window in use its texts in the current language, slots 1 to 10; a window
    // that fails is skipped.
    void applyLanguageToChannels();
    // Channel windows in the frame, those still closing included.
    int mdiChildCount() const;
    // The lowest free slot, or 0.
    int firstFreeSlot() const;
    // The active channel window, or null (also while it closes).
    TmdiSubWindow* activeChannelWindow() const;
    // Visibility of the channel bar and its panels, then updateControls.
    void updateChannelBar() override;
    // Panel colours and the enabling of menus, actions and tool buttons.
    void updateControls() override;

    // Called by the banner thread on the UI thread. The close also ends the start-up (startupState 0).
    void showTitleBanner();
    void closeTitleBanner();

    // --- data files, forwarders to the active window, printing ---
    // Each command catches whatever its work throws and reports it; nothing reaches the event loop.
    void actFileAppendExecute();
    void actFileSaveExecute();
    void actFuncSegmentsExecute();
    void actFuncErrorsExecute();
    void actFuncChannelCaptionExecute();
    void mnuPrintProtocolClick();
    void mnuPrintMemoClick();
    // Reads fileName whole and hands it to window w (a file view); false when it could not be read.
    bool loadDataFile(TmdiSubWindow* w, const QString& fileName, bool append);
    QString programFolderPath() const override { return folder_; }
    // The printer of the print commands, made on first use and kept (null before); a test puts a PDF
    // printer here.
    QPrinter* printer() const { return printer_.get(); }
    void setPrinter(std::unique_ptr<QPrinter> printer);

    // The system asks the program to end (a shutdown, a logout): the close of every channel window
    // with its final save, as the close-all does, without the close-all question. Boxes open end
    // first (as if escaped), and their callers return, before the close begins.
    void endOnSystemRequest();

    // --- quick device commands of the tool bar, on the active channel window ---
    void connectQuickCommands();

    // --- temperature programs: calendar start, single ramp, program buttons ---
    void connectProgramCommands();
    void cmdAutomaticStartClick();
    void cmdRampClick();
    void cmdTPLoadClick();
    void cmdTPStartStopClick();
    void cmdTPNextSegmentClick();
    void cmdTPHoldSegmentClick();
    void loadCalendarProgram(int n);
    void applyCalendarStart(int n);
    void clearCalendarStart(int n);
    void startSingleRamp(int& n, double& startTemperature, double& endTemperature, int& duration,
                         bool& processControl);
    // The ramp's temperatures from the current setpoint (0 without one), cut to whole degrees.
    static void presetSingleRamp(TfrmSingleRamp& dialog, std::optional<double> value);

    static constexpr int channelCount = ChannelWindowHost::channelCount;

    // --- the rest of what a channel window asks of its host (classMainWindowHost.cpp) ---
    TmdiSubWindow* channelWindowOf(int n) const override;
    void forgetChannelWindow(int n, const TmdiSubWindow* window) override;
    int channelPanelTag(int n) const override;
    void setChannelPanelTag(int n, int tag) override;
    void setChannelPanelText(int n, const QString& text) override;
    void setFileSaveEnabled(bool enabled) override;
    void editorWindowClosed() override;
    void showWaitBox(const QString& text) override;
    void hideWaitBox() override;
    int currentLanguage() const override;
    QString dataFileSaveTitle() const override;
    QString dataFileSaveFilter() const override;
    QString temporaryFolder() const override;
    QString renewTemporaryFolder() override;
    QString versionMajor() const override;
    QString versionMinor() const override;
    std::vector<BusClient> runningBusClients() const override;
    QStringList connectedDeviceTitles() const override;
    std::optional<int> recordingChannelWriting(const QString& path) const override;

    // --- the frame's own state ---
    // The program editor window is open (at most one).
    bool isEditorWindowOpen() const { return editorWindowOpen; }
    // The title banner shows, and the thread that shows and closes it (null when none was started).
    bool isBannerShown() const { return bannerShown; }
    CLogoThread* bannerThread() const { return logoThread.get(); }
    // 1 until the start-up banner has closed; the Info command waits for 0.
    int startupState() const { return startupMarker; }
    // The language of the texts read by index (0 German, 1 English); the language menu sets it
    // with the window's texts.
    void setLanguageIndex(int language) { languageIndex = language; }
    // Title and filter (in Qt's form) of the data-file open dialog.
    QString dataFileOpenTitle() const { return dlgOpenDialog.title; }
    QString dataFileOpenFilter() const { return dlgOpenDialog.filter; }

public slots:
    void mnuGermanClick();
    void mnuEnglishClick();
    void actHelpHandbookExecute();
    void actAboutExecute();
    void actInfoExecute();
    void actFileExitExecute();
    void tmrPopUpTimer();
    void tmrKillThreadTimerTimer();
    void showChannel(int n);
    void pnlChannelAddClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The activation coming back (a dialog closed) refreshes the enabling for the current window.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction of the components (the form itself), by concern.
    void createActions();
    void createMenus();
    void createToolBar();
    void createChannelBar();
    void connectCommands();
    void connectFileCommands();
    // A new channel window on the first free slot, if there is one, opened under the big panel: its caption
    // followed by the slot number, set up by setup, the slot's panel named panelText; finish runs last,
    // before the panel goes.
    void openInFirstFreeSlot(const QString& caption, const QString& panelText,
                             const std::function<void(TmdiSubWindow*, int)>& setup,
                             const std::function<void(TmdiSubWindow*, int)>& finish = {});
    // The record, service and programmer open commands: the window on the first free slot, set up
    // by kind, with the slot's stored connection settings.
    void openConnectedWindow(int captionText, int panelText, const std::function<void(TmdiSubWindow*, int)>& setup);

    void markLanguage(int language);
    // Loads Qt's own German texts for German, removes them for English.
    void applyQtTranslations(int language);
    QTranslator* qtTranslator = nullptr;
    void startBanner();
    void stopBanner();
    // The program's closing question; false keeps the window open.
    bool FormCloseQueryMain();

    void arrangeHorizontally();
    void arrangeVertically();
    void tileWindows(Qt::Orientation direction);
    void minimizeAll();
    void arrangeIcons();
    void forwardEdit(const char* slot);

    // Runs one command; whatever it throws is shown, never passed on to the event loop.
    void guarded(const std::function<void()>& work);
    QString chooseDataFile();
    void printWindowTexts(bool protocol);
    // The five program buttons for the active programmer window w, by its run.
    void updateProgramButtons(const TmdiSubWindow& w);
    // The program buttons after a calendar start was handed to window w (only while w is active).
    void setProgramButtons(const TmdiSubWindow& w, TmdiSubWindow::ProgramButtons buttons);
    // Each component carries its member's name: tests find it as a user would.
    void nameComponents();

    QString folder_;
    std::unique_ptr<QPrinter> printer_;
    // The two program dialogs, made with the window and kept between showings.
    TfrmDateTimePicker* frmDateTimePicker = nullptr;
    TfrmSingleRamp* frmSingleRamp = nullptr;

    std::array<bool, channelCount> channelInUse{};
    QString majorVersion;
    QString minorVersion;
    std::unique_ptr<CLogoThread> logoThread;
    CLanguage* language = nullptr;
    int languageIndex = 0;
    bool editorWindowOpen = false;
    // The close-all was confirmed while a channel window's handler still ran: the program closes
    // once the last channel window has gone.
    bool closeAfterChannels = false;
    bool bannerShown = false;
    QString tempFolder;
    std::array<TChannelPanel*, channelCount + 1> channelPanels{};  // entry n for slot n; entry 0 stays null
    int startupMarker = 1;

    // Components
    QMdiArea* mdiArea = nullptr;
    QWidget* pnlBigPanel = nullptr;

    QMenu* mnuFile = nullptr;
    QMenu* mnuFileNewItem = nullptr;
    QMenu* mnuPrint = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuWindow = nullptr;
    QMenu* mnuZoom = nullptr;
    QMenu* mnuFunc = nullptr;
    QMenu* mnuDevice = nullptr;
    QMenu* mnuLanguage = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* popupAdd = nullptr;
    QAction* mnuPrintProtocol = nullptr;
    QAction* mnuPrintMemo = nullptr;
    QAction* mnuTotalFocus = nullptr;
    QAction* mnuSeriesShowLeft = nullptr;
    QAction* mnuSeriesShowRight = nullptr;
    QAction* mnuGerman = nullptr;
    QAction* mnuEnglish = nullptr;

    QAction* actDataRecord = nullptr;
    QAction* actVisualization = nullptr;
    QAction* actProgrammer = nullptr;
    QAction* actSegmora = nullptr;
    QAction* actServiceRecord = nullptr;
    QAction* actFileOpen = nullptr;
    QAction* actFileAppend = nullptr;
    QAction* actFileClose = nullptr;
    QAction* actFileSave = nullptr;
    QAction* actFilePrint = nullptr;
    QAction* actFilePrintSetup = nullptr;
    QAction* actFileExport = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actEditCut = nullptr;
    QAction* actEditCopy = nullptr;
    QAction* actEditPaste = nullptr;
    QAction* actWindowCascade = nullptr;
    QAction* actWindowHorizontal = nullptr;
    QAction* actWindowVertical = nullptr;
    QAction* actWindowMinimize = nullptr;
    QAction* actWindowArrange = nullptr;
    QAction* actFuncShowAll = nullptr;
    QAction* actFuncHideAll = nullptr;
    QAction* actFuncSegments = nullptr;
    QAction* actFuncErrors = nullptr;
    QAction* actFuncChannelCaption = nullptr;
    QAction* actTempStart = nullptr;
    QAction* actTempCirculation = nullptr;
    QAction* actTempStop = nullptr;
    QAction* actTempSet = nullptr;
    QAction* actHelpHandbook = nullptr;
    QAction* actAbout = nullptr;
    QAction* actInfo = nullptr;

    QToolBar* brToolBar = nullptr;
    QToolButton* cmdAutomaticStart = nullptr;
    QToolButton* cmdRamp = nullptr;
    QToolButton* cmdTPLoad = nullptr;
    QToolButton* cmdTPStartStop = nullptr;
    QToolButton* cmdNextSegment = nullptr;
    QToolButton* cmdHoldSegment = nullptr;
    QLabel* lblTemp = nullptr;
    QComboBox* cmbTempMode = nullptr;
    QLabel* lblSetpoint = nullptr;
    QLineEdit* edSetPoint = nullptr;

    QWidget* fpnlGroup = nullptr;
    TChannelPanel* pnlChannelAdd = nullptr;

    QTimer* tmrPopUp = nullptr;
    QTimer* tmrKillThread = nullptr;

    // Titles and filters (in Qt's form) of the data-file dialogs.
    struct FileDialogTexts {
        QString title;
        QString filter;
    };
    FileDialogTexts dlgOpenDialog;
    FileDialogTexts dlgSaveDialog;

    // The window's texts, bound where each component is made; applyLanguage replays them.
    platform::TextBindings texts;
};

// The main window of the running program.
extern TfrmMainWindow* frmMainWindow;
// The channel window of each slot 1..10 (entry n-1). Guarded: a window that has gone reads as null.
extern std::array<QPointer<TmdiSubWindow>, TfrmMainWindow::channelCount> channelWindows;
// The window of slot n while the slot is in use; null otherwise.
TmdiSubWindow* channelWindow(int n);

// Whether two values are equal within 1e-5, absolutely or relative to the larger one.
bool approximatelyEqual(double a, double b);
