#pragma once

// The channel window: one per occupied channel slot 1..10, of one of five kinds. Its code is split by
// concern: form (components), life cycle, set-up, values, texts, connection.
//
// Threads: every operation runs on the user-interface thread. The channel's worker threads never
// reach the window directly (they hand over through the channel layer on the UI thread).

#include "ChannelSettings.h"
#include "FileViewSession.h"
#include "RecordSchedule.h"
#include "TextBindings.h"
#include "ValueRows.h"

#include "ProcessInterface.h"
#include "ScopeInterface.h"
#include "series.h"

#include <QBuffer>
#include <QByteArray>
#include <QMdiSubWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ChannelInterface;
class ChannelOwner;
class ChannelWindowHost;
struct BusClient;
struct ConnectionParameters;
class CLanguage;
class CommandInterpreter;
class ConnectionPage;
class InfoPages;
class RecordingSession;
class RecordingSessionHost;
class Programmer;
class ProgramRunControl;
class ProgramRunHost;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;
class ProgramProfileView;
struct ProgramSettings;
namespace editorpanel {
struct SegmentFields;
}
class QWidget;

// The kind of a channel window; kinds 0, 2 and 4 own a device channel.
struct WindowKind {
    enum : int {
        dataRecord = 0,
        fileView = 1,
        programmer = 2,
        programEditor = 3,
        serviceRecord = 4,
        closed = 5,
    };
};

class TmdiSubWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    // What becomes of a window after FormClose: caNone stays open, caHide (passed in by the main
    // window's close-all) closes without a question, caFree goes away.
    enum class CloseAction { caNone, caHide, caFree };

    // host: the frame that opens the window (the main window); it outlives the window.
    explicit TmdiSubWindow(ChannelWindowHost* host = nullptr, QWidget* owner = nullptr);
    ~TmdiSubWindow() override;

    ChannelWindowHost* host() const { return host_; }
    // While the device runs: its port, bus address and interface, as other windows' lists see it.
    std::optional<BusClient> runningBusClient() const;
    // While the device runs and the chart exists: the first line of the chart's device title.
    std::optional<QString> connectedDeviceTitle() const;

    // --- life cycle ---
    void FormCreate();
    void FormActivate();
    void activateChannel(int n, bool activate);
    void FormClose(QObject* sender, CloseAction& action);
    // Ends the window's work by kind and releases its slot; called by FormClose only.
    void closeSession();
    // The main window's close-all: no question; the window goes away once no handler of it runs.
    void closeWithoutQuestion();
    // Marks a handler that may open a modal box or process events: a close requested meanwhile
    // waits until the outermost such handler has returned.
    class HandlerScope {
    public:
        explicit HandlerScope(TmdiSubWindow* w);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        TmdiSubWindow* w_;
    };
    bool isHandlerRunning() const { return handlerDepth_ > 0; }
    bool isClosePending() const { return closePending_ != PendingClose::none; }

    // --- set-up by kind ---
    void setupRecordWindow(int n, bool service);
    void setupViewWindow(int n);
    void setupProgrammerWindow(int n);
    void setupEditorWindow(int n);
    void bindLibraries();
    void createProgrammer(int n);

    // --- forwarding to the chart view (each does nothing without one) ---
    void alignSeriesLeft();
    void alignSeriesRight();
    void totalFocus();
    void showAllSeries(bool show);
    void previewChart();
    void exportChart();
    void tabOptionsShow();
    void addChartTitle(const QByteArray& text);
    void cleanChart();
    std::optional<double> getSetpointValue() const;

    // --- value rows and maps ---
    void initDefaultSeries();
    void enableValueRows(const QString& group);
    void addDeviceValue(const VariableDescription& variable, bool hidden);
    void fillRecordMetaMaps();
    void fillViewMetaMaps();
    // The standard series list at the start of acquisition, with units and exponents keyed by tag.
    void buildStandardSeriesList();

    // --- texts and connection tab ---
    // Puts the current language's texts on the window; every selection and typed text stays.
    void applyLanguage();
    // The connection tab (its controls, the settings file of the slot, the port and client lists).
    ConnectionPage& connectionPage() const { return *connectionPage_; }
    // The info and status tabs (memo, file and device lines, event report).
    InfoPages& infoPages() const { return *infoPages_; }
    // The recording: the device channel, what the device told, the record rate, the tick.
    RecordingSession& recording() const { return *recording_; }
    // Renews the tab's list of running connections.
    void tabDataConnectionShow();
    // The tab's rate and file size as the recording takes them.
    void recordRateChange();
    void recordSizeChange();
    // false freezes the connection parameters once the device is identified.
    void enableConnectionControls(bool enable);
    // When the window opens in its slot: the tab takes the values of the slot's settings file.
    void readChannelSettings();
    // What the Start click does first: the tab's check and the slot's settings file (false: refused).
    bool storeChannelSettings();
    // The start button is enabled: no acquisition runs or is being started.
    bool isStartEnabled() const;

    // Identity, device and channel
    int Tag = 0;  // channel number n
    int windowKind = WindowKind::dataRecord;
    CLanguage* language = nullptr;
    std::unique_ptr<CommandInterpreter> interpreter;

    // Libraries. The frames belong to the tab sheets but are released only through deleteFrames,
    // before the record-file reference; both while the libraries are loaded.
    ScopeInterface* scope = nullptr;
    std::function<void(ScopeInterface*)> deleteFrames;
    std::shared_ptr<ProcessInterface> dataProcess;
    std::function<int(std::shared_ptr<QBuffer>, std::shared_ptr<QBuffer>)> encryptBlob;

    // Value series and meta data
    std::vector<series> valueRows;
    std::vector<series> seriesList;
    int standardSeriesCount = standardValueRowCount;
    std::array<const double*, standardValueRowCount> valuePointers{};
    bool extendedValueList = false;
    ValueMaps valueMaps;  // the five maps keyed by value id, under their own names below
    std::map<int, QString>& metaDescriptions = valueMaps.descriptions;
    std::map<int, QString>& metaAxes = valueMaps.axes;
    std::map<int, QString>& metaColors = valueMaps.colors;
    std::map<int, QString>& metaUnits = valueMaps.units;
    std::map<int, int>& metaExponents = valueMaps.exponents;
    std::map<QString, QString> controlDescriptions;
    int chartLabelMode = 0;
    std::optional<int> internalTempValueIndex;
    std::optional<int> processTempValueIndex;
    std::optional<int> setpointValueIndex;

    // Acquisition
    double timeBase = 0;
    bool absoluteTimeAxis = false;
    QString pendingMessage;
    bool errorMarksVisible = true;
    bool segmentMarksVisible = true;

    // Record files
    int maxRecordSpan = 43200;
    int recordCounter = 1;
    double recordFileStart = 0;
    double lastRecordSave = 0;
    QByteArray recordBasePath;
    QByteArray recordBaseName;
    QByteArray firstRecordPath;
    QByteArray recordPath;
    bool recordSaving = false;

    // --- record files, chart labels, quick commands ---
    // The start of acquisition: file 1, started and last saved now (the clock of platform/Clock.h).
    void startRecordFiles();
    // Once per tick (the acquisition tick with false, the programmer tick with true): the hourly
    // save and, after a successful save, the rotation into the next free numbered file. Nothing
    // while a save of this window is in progress; a failed save keeps the chart and is retried.
    void rotateRecordFile(bool programmerMode);
    // The next numbered file (rotateRecordFile only, once it has made sure that number is free).
    void startNextRecordFile(bool programmerMode);
    void setRecordSaving(bool saving);
    // Writes the record file (and a service recording's coded copy); true only when written.
    bool saveRecordFile();
    // The user's Save of a running recording: the current file, the hourly schedule unchanged.
    bool saveRecordingNow();
    // A programmer window's calendar start: save, and only after a successful save move on to the
    // next free number (the chart is the caller's to clear). False when the save failed.
    bool restartRecordFileAtCalendarStart();
    // The close of a recording window: the final save; when it fails the user decides whether the
    // unsaved data may go (false: the window stays open and records on).
    bool saveRecordingBeforeClose();
    operation::RecordSchedule recordSchedule;
    bool recordScheduleStarted = false;

    using LabelTexts = std::array<QString, 100>;
    bool readChartLabels(LabelTexts& axisLabels, LabelTexts& seriesLabels);
    void applyChartLabels(const LabelTexts& axisLabels, const LabelTexts& seriesLabels, bool complete);
    // Both, as the callers do after an identification (before the chart series are built).
    bool loadChartLabels();

    void startCirculation();
    void startTemperatureControl(int mode);
    void stopTemperatureControl();
    void sendSetpoint(const QString& setpointText);
    // Queues a request in the channel; refusals are reported (texts 542, 541).
    void sendCommand(const QString& request);

    // File view
    bool fileViewWindow = false;

    // --- file view: open, append, print ---
    // Reads a whole recorded file (stream, from position 0) into the chart and the information
    // tabs; append adds it behind the data shown. The file name is only shown. Every failure is
    // reported here; no exception leaves the call.
    void openDataFile(const QString& fileName, std::shared_ptr<QBuffer> stream, bool append);
    void showDataFileTabs();
    // The view's open, append and save state (loaded, format, refused appends).
    const FileViewSession& fileView() const { return fileView_; }
    // An empty file was opened: the view goes back to how a new view looks, nothing of the earlier
    // file left (chart title, series, axes, marks, memos, device and serial number).
    void emptyFileView();
    // The [DEVICE] text a save of this view writes: the file's own when it did not split.
    QString headerDeviceForSave() const;
    bool printJobActive = false;

    // Temperature programs
    bool programmerMode = false;
    bool editorWindow = false;
    std::unique_ptr<Programmer> programmer;
    bool programRunning = false;
    bool segmentHeld = false;
    int segmentLimit = 200;
    QByteArray calendarStartFile;
    double calendarStartTime = 0;
    bool calendarStartActive = false;
    bool recordingEnabled = true;

    // --- connect and acquisition ---
    // The Start button: checks and stores the tab's values, then connects and identifies. Start stays
    // disabled from the click until the identification has ended.
    void startRecordClick();
    // The recording's hand-over (UI thread; the identification thread waits meanwhile): the record
    // files' names (false refuses), a refusal, the start of the acquisition and its running state.
    bool prepareRecording(int n);
    void recordingRefused();
    void acquisitionStarting(int n);
    void acquisitionRunning(int n);
    void setIdentifiedDevice(const QByteArray& name, int n);
    // Settles the record-file names; false when there is no safe place to record to.
    bool prepareRecordFileName(int n);
    void setupAcquisitionLayout();
    void startAcquisition();
    // One acquisition tick of the recording; never blocks.
    void tmrDataUpdateTimer();
    void tmrMessageTimer();
    // The polling thread ended on an error: the message, outside the tick.
    void showThreadFaultMessage();
    void tmrAbortTimer();
    void showErrorMarks();
    // Start button and message timers to their handlers; the form makes the timers after the
    // connection tab, so they are wired at the first start.
    void wireAcquisition();
    bool startRecordWired = false;
    bool timersWired = false;
    // A running program is held when a time-out is reported; true when one was.
    bool holdProgramOnFault();

    // --- components ---
    QTabWidget* tabDataControl = nullptr;
    QWidget* tabDataConnection = nullptr;
    QWidget* tabScope = nullptr;
    QWidget* tabOptions = nullptr;
    QWidget* tabExplorer = nullptr;
    QWidget* tabProgrammerGraph = nullptr;
    QWidget* tabFunctions = nullptr;

    // Program tabs
    QTreeWidget* treeTProgram = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* txtHint1 = nullptr;
    QToolButton* btnSaveTP = nullptr;  // the button of actProgSave
    QSplitter* Splitter2 = nullptr;
    QGroupBox* grpProgrammerGraph = nullptr;
    QWidget* graProgrammerGraph = nullptr;
    QGroupBox* grpProgrammerLegend = nullptr;
    QGroupBox* grpProgrammerProtocol = nullptr;
    QPlainTextEdit* memProtocol = nullptr;

    QAction* actProgDelete = nullptr;
    QAction* actProgLoad = nullptr;
    QAction* actProgSave = nullptr;
    QAction* actProgCreate = nullptr;
    QAction* actSegInsert = nullptr;
    QAction* actSegAdd = nullptr;
    QAction* actSegDelete = nullptr;
    QAction* actProgStartStop = nullptr;
    QAction* actSegPause = nullptr;
    QAction* actSegCancel = nullptr;

    QTimer* tmrProgrammer = nullptr;
    QTimer* tmrMessage = nullptr;
    QTimer* tmrAbort = nullptr;
    int tmrProgrammerTag = 0;

    // Titles and filters (in Qt's form) of the program and picture file dialogs.
    struct FileDialogTexts {
        QString title;
        QString filter;
    };
    FileDialogTexts dlgOpenDialog2;
    FileDialogTexts dlgSaveDialog2;
    FileDialogTexts dlgPictureSaveDialog;

    // Test seam: the program editor's save of one program (the editor issue binds the real save).
    std::function<void()> actProgSaveExecute;

    // --- program run (programmer windows) ---
    // The run's decisions; made with the program store of a programmer window, null otherwise.
    std::unique_ptr<ProgramRunHost> runHost;
    std::unique_ptr<ProgramRunControl> runControl;
    QByteArray programFile;  // the program file loaded in the window (text 400 for a single ramp)
    void createRunControl();
    // Load, delete and the single ramp: refused with text 392 while a run exists (held included).
    bool mayChangePrograms();
    void startProgram();
    // Unless forced (the window closes) the user is asked first.
    void stopProgram(bool forced);
    void actProgStartStopExecute();
    void actSegPauseExecute();
    void actSegCancelExecute();
    void tmrProgrammerTimer();
    void programmerTick();
    // After a programmer window's identification: the first recording step, then the timer.
    void programmerAcquisitionStarted();
    void runSingleRamp(double& startTemperature, double& endTemperature, int& duration, bool& processControl);
    // The calendar start as the main window hands it over.
    void armCalendarStart(double startTime, const QByteArray& file, bool recording);
    void clearCalendarStart();
    // Puts the run's state on the window's actions, editor fields and mirrored flags.
    void applyRunState();
    void setRunEditorFields(bool enabled);
    bool runLocksEditorFields = false;  // the editor fields were disabled for a run or a calendar start

    // --- program editor panel and actions ---
    // The tree's programs and segments, the panel that shows and applies their values, and the
    // program and segment actions. The store holds the applied values only: the run and its checks
    // read the store (appliedProgramSettings), never the panel's fields.
    ProgramSettings appliedProgramSettings(int slot) const;
    void showSegment(QTreeWidgetItem* node);
    void showProgramProperties(QTreeWidgetItem* node);
    void disableSegmentFields();
    void enableEditorFields();
    void disableEditorFields();
    // The tree's handlers: before the selection moves (false keeps it), after it moved, a press.
    bool treeTProgramChanging(QTreeWidgetItem* node);
    void treeTProgramChange(QTreeWidgetItem* node);
    void treeTProgramMouseDown(QTreeWidgetItem* node, Qt::MouseButton button);
    void programmerChanged();
    void cmbFunctionChange();
    void cmbPumpControlChange();
    void cmbStirrerSelect();
    void cmbPokoSelect();
    // Apply of the panel to the selected node: true when stored. On any error nothing is stored,
    // the fields keep what the user typed and the edits stay pending.
    bool btnApplyValuesClick();
    editorpanel::SegmentFields segmentFields() const;
    void tabProgrammerGraphShow();
    void tabSegmoraShow();
    void actProgCreateExecute();
    void actProgDeleteExecute();
    void actProgLoadExecute();
    void saveSelectedProgram();  // bound to the actProgSaveExecute seam
    void actSegAddExecute();
    void actSegInsertExecute();
    void actSegDeleteExecute();
    // Reads a program file (".tp" by its extension, else XML) into a free slot, tree and store.
    bool loadProgramFile(int slot, const QString& path);
    bool valuesModified = false;
    QTreeWidgetItem* editorNode = nullptr;
    QString programOpenFileName;  // last file chosen in the load dialog
    QString programSaveFileName;  // last name chosen in the save dialog
    Qt::MouseButton treePressButton = Qt::NoButton;
    bool selectionReverting = false;  // a refused move puts the selection back
    QGroupBox* grpProgrammeditor = nullptr;
    QLineEdit* edProgramName = nullptr;
    QLineEdit* edIterations = nullptr;
    QComboBox* cmbEndofProgram = nullptr;
    QComboBox* cmbStirrer = nullptr;
    QComboBox* cmbPoko = nullptr;
    QLineEdit* edCurrentSegment = nullptr;
    QLineEdit* edDuration = nullptr;
    QLineEdit* edTemperature = nullptr;
    QLineEdit* edStirrer = nullptr;
    QComboBox* cmbPoko2 = nullptr;
    QComboBox* cmbTemperatureControl = nullptr;
    QComboBox* cmbExecution = nullptr;
    QComboBox* cmbFunction = nullptr;
    QLineEdit* edConstant = nullptr;
    QWidget* pnlPumpControl = nullptr;
    QComboBox* cmbPumpControl = nullptr;
    QWidget* pnlPumpSetpoint = nullptr;
    QLineEdit* edPumpSetpoint = nullptr;
    QLabel* pnlPumpSetpointUnit = nullptr;
    QPushButton* btnApplyValues = nullptr;
    QMenu* puProgrammer = nullptr;
    ProgramProfileView* programProfileView = nullptr;

signals:
    // After the window has released its slot, just before it goes away.
    void windowClosed(int n);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createForm();
    void wireConnectionTab();
    void createProgramTabs();
    void createEditorPanel(QWidget* parent);  // program editor panel
    void bindEditorTexts();                  // program editor panel
    void wireEditorPanel();                  // program editor panel
    void bindTexts();
    void createRecording();
    void wireRecordingFaults();
    // A list's items in the current language: the first fill selects firstSelection, a later one
    // re-translates the items in place and keeps the selection; no change handler runs.
    static void retranslateItems(QComboBox* box, const QStringList& items, int firstSelection);
    void setTabShown(QWidget* tab, bool shown);
    void setProgramActions(bool editor);
    void closeEditorSession();
    void releaseSlot();
    void finishPendingClose();
    QString text(int id) const;

    ChannelWindowHost* host_ = nullptr;
    ConnectionPage* connectionPage_ = nullptr;
    InfoPages* infoPages_ = nullptr;
    FileViewSession fileView_;
    enum class PendingClose { none, asked, forced };
    int handlerDepth_ = 0;
    PendingClose closePending_ = PendingClose::none;
    bool forceClose_ = false;
    bool sessionClosed_ = false;
    platform::TextBindings texts_;
    std::unique_ptr<RecordingSessionHost> recordingHost_;
    std::unique_ptr<RecordingSession> recording_;  // destroyed first: it ends the channel
};
