#pragma once

// The channel window: one per occupied channel slot 1..10, of one of five kinds. Its code is split by
// concern: form (components), life cycle, set-up, values, texts, connection.
//
// Threads: every operation runs on the user-interface thread. The channel's worker threads never
// reach the window directly (they hand over through the channel layer on the UI thread).

#include "ChannelSeries.h"
#include "ChannelOwner.h"
#include "ChannelSettings.h"
#include "FileViewSession.h"
#include "RecordSchedule.h"
#include "TextBindings.h"
#include "ValueRows.h"

#include "ProcessInterface.h"
#include "ChartRowFeed.h"
#include "ScopeInterface.h"
#include "series.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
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
class ChannelPageHost;
class ChannelRecording;
class ChannelRecordingHost;
class ChannelWindowHost;
struct BusClient;
struct ConnectionParameters;
class CLanguage;
class ConnectionPage;
class InfoPages;
class ProgramEditorPage;
class ProgrammerPage;
class ProgrammerRunHost;
class RecordingSession;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;
class RecordFileKeeper;

class TmdiSubWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    // What becomes of a window after FormClose: caNone stays open, caHide (passed in by the main
    // window's close-all) closes without a question, caFree goes away.
    enum class CloseAction { caNone, caHide, caFree };

    // host: the frame that opens the window (the main window); it outlives the window, as does the
    // text table its creator hands in.
    TmdiSubWindow(ChannelWindowHost* host, CLanguage& language, QWidget* owner = nullptr);
    ~TmdiSubWindow() override;

    ChannelWindowHost* host() const { return host_; }
    // While the device runs: its port, bus address and interface, as other windows' lists see it.
    std::optional<BusClient> runningBusClient() const;
    // While the device runs and the chart exists: the first line of the chart's device title.
    std::optional<QString> connectedDeviceTitle() const;

    // --- life cycle ---
    void FormActivate();
    void activateChannel(int n, bool activate);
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
    bool isClosePending() const { return closePending_ != PendingClose::none; }

    // --- identity and libraries ---
    // The channel number n of the window's slot; the main window sets it when it opens the window.
    int tag() const { return tag_; }
    void setTag(int n) { tag_ = n; }
    CLanguage& language() const { return language_; }
    // The chart view (null without its library) and the record-file object (null without its library).
    ScopeInterface* scope() const { return scope_; }
    ProcessInterface* dataProcess() const { return dataProcess_.get(); }
    // The chart view's release and the coding library's encryption were found.
    bool canReleaseFrames() const { return bool(deleteFrames_); }
    bool canEncrypt() const { return bool(encryptBlob_); }

    // --- the kind (a WindowKind value), set by the set-up of each kind and by a confirmed close ---
    int kind() const { return kind_; }
    bool isFileView() const { return kind_ == WindowKind::fileView; }
    bool isProgrammer() const { return kind_ == WindowKind::programmer; }
    bool isEditor() const { return kind_ == WindowKind::programEditor; }
    bool isServiceRecord() const { return kind_ == WindowKind::serviceRecord; }
    bool isClosed() const { return kind_ == WindowKind::closed; }
    // Data and service recordings and programmer windows own a device channel.
    bool ownsChannel() const
    {
        return kind_ == WindowKind::dataRecord || kind_ == WindowKind::programmer || kind_ == WindowKind::serviceRecord;
    }

    // --- set-up by kind ---
    // Binds the record-file and chart libraries and makes the chart's frames, once per window: a
    // set-up binds them itself, or finds them bound (a view made in steps binds them first).
    void bindLibraries();
    void setupRecordWindow(int n, bool service);
    void setupViewWindow(int n);
    void setupProgrammerWindow(int n);
    void setupEditorWindow(int n);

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
    // The value rows, the series list, the pointers to the channel's values and the description maps.
    ChannelSeries& series() { return series_; }
    const ChannelSeries& series() const { return series_; }
    void enableValueRows(const QString& group);
    void addDeviceValue(const VariableDescription& variable, bool hidden);
    // The standard series list at the start of acquisition, with units and exponents keyed by tag.
    void buildStandardSeriesList();

    // --- texts and connection tab ---
    // Puts the current language's texts on the window; every selection and typed text stays.
    void applyLanguage();
    // The connection tab (its controls, the settings file of the slot, the port and client lists).
    ConnectionPage& connectionPage() const { return *connectionPage_; }
    // The info and status tabs (memo, file and device lines, event report).
    InfoPages& infoPages() const { return *infoPages_; }
    // The program tab (tree, store, editor panel and actions) and the programmer's run and graph tab.
    ProgramEditorPage& editorPage() const { return *editorPage_; }
    ProgrammerPage& programmerPage() const { return *programmerPage_; }
    // A programmer window's view of its run (the status line's notice, the frames it sees); null in
    // the other kinds.
    ProgrammerRunHost* runView() const { return runView_.get(); }
    // The recording: the device channel and what the device told (the session), the record files,
    // the record rate and the one tick.
    ChannelRecording& channelRecording() const { return *recording_; }
    RecordingSession& recording() const;
    // Renews the tab's list of running connections.
    void tabDataConnectionShow();
    // false freezes the connection parameters once the device is identified.
    void enableConnectionControls(bool enable);
    // When the window opens in its slot: the tab takes the values of the slot's settings file.
    void readChannelSettings();
    // What the Start click does first: the tab's check and the slot's settings file (false: refused).
    bool storeChannelSettings();
    // The start button is enabled: no acquisition runs or is being started.
    bool isStartEnabled() const;

    // --- chart time and marks ---
    // Subtracted from the clock for chart times: midnight of the start day, or 0 on a clock-time axis.
    double timeBase() const;
    bool isAbsoluteTimeAxis() const { return absoluteTimeAxis_; }
    // The axis mode, and the time base it gives for a chart that starts at 'start'.
    void setTimeAxis(bool absolute, platform::TDateTime start);
    bool errorMarksVisible() const { return errorMarksVisible_; }
    bool segmentMarksVisible() const { return segmentMarksVisible_; }
    // The main window's mark actions: the chart shows or hides the marks at once.
    void setErrorMarksVisible(bool visible);
    void setSegmentMarksVisible(bool visible);

    // --- record files, chart labels, quick commands ---
    // The record files of the recording: names, schedule, saves, rotation (see RecordFileKeeper).
    RecordFileKeeper& recordFiles() const;
    // Writes the record file (and a service recording's coded copy); true only when written.
    bool saveRecordFile();
    // The user's Save of a running recording: the current file, the hourly schedule unchanged.
    bool saveRecordingNow();
    // The recording runs and path names the file it writes (its current record file or coded copy).
    bool writesRecordFile(const QString& path) const;

    using LabelTexts = std::array<QString, 100>;
    bool readChartLabels(LabelTexts& axisLabels, LabelTexts& seriesLabels);
    // Both, as the callers do after an identification (before the chart series are built).
    bool loadChartLabels();

    void startCirculation();
    void startTemperatureControl(int mode);
    void stopTemperatureControl();
    void sendSetpoint(const QString& setpointText);
    // Queues a request in the channel; refusals are reported (texts 542, 541).
    void sendCommand(const QString& request);

    // --- file view: open, append, print ---
    // Reads a whole recorded file (stream, from position 0) into the chart and the information
    // tabs; append adds it behind the data shown. The file name is only shown. Every failure is
    // reported here; no exception leaves the call.
    // file is opened (operation::openDataFileForReading) and not empty; its bytes are read on the
    // file view's worker.
    void openDataFile(const QString& fileName, std::shared_ptr<QFile> file, bool append);
    // The view's open, append and save state (loaded, format, refused appends).
    const FileViewSession& fileView() const { return fileView_; }
    // An empty file was opened: the view goes back to how a new view looks, nothing of the earlier
    // file left (chart title, series, axes, marks, memos, device and serial number).
    void emptyFileView();
    // The [DEVICE] text a save of this view writes: the file's own when it did not split.
    QString headerDeviceForSave() const;
    // A print of the window's texts runs (one at a time; the program run leaves the status line alone).
    bool isPrintJobActive() const { return printJobActive_; }
    void setPrintJobActive(bool active) { printJobActive_ = active; }
    // Runs a print job with the window's flag, which the job sets for as long as it prints.
    template <typename Job>
    auto runPrintJob(Job&& job)
    {
        return job(printJobActive_);
    }

    // --- what the frame asks and commands (it never reaches the pages behind these) ---
    // The device is identified and its channel runs.
    bool isConnected() const;
    // The temperature mode the device was last set to: 0 internal, 1 process.
    int temperatureControlMode() const;
    // The device controls the temperature (an extended device by its state, the others by their
    // control letter).
    bool isTemperatureControlOn() const;
    // The run as the frame's program buttons follow it: a program runs, its segment is held, a
    // calendar start is armed. Windows without a run keep what the frame's calendar start set.
    bool isProgramRunning() const;
    bool isSegmentHeld() const;
    bool isCalendarStartArmed() const;
    // The program file loaded in the window, 8-bit text (text 400 for a single ramp).
    QByteArray programFile() const;
    // The program tree holds at least one program.
    bool hasPrograms() const;
    // The program tab's Load; nothing while the tab does not offer it.
    void loadProgram();
    void startProgram();
    // Unless forced (the window closes) the user is asked first.
    void stopProgram(bool forced);
    void nextSegment();
    void holdSegment();
    void runSingleRamp(double& startTemperature, double& endTemperature, int& duration, bool& processControl);
    // The editor's save of the selected program, a segment's program for a segment; nothing without
    // a selection.
    void saveSelectedProgram();
    // What the frame's program buttons do after a calendar start was handed over: stay as they are,
    // lock (the start is armed) or offer load and start again.
    enum class ProgramButtons { unchanged, locked, idle };
    ProgramButtons applyCalendarStart(bool armed, double startTime, const QByteArray& file, bool recording);
    ProgramButtons clearCalendarStart();
    // The info, status and memo texts, as the print commands print them.
    QString infoText() const;
    QString serialDataText() const;
    QString memoText() const;

    // --- connect and acquisition ---
    // The Start button: checks and stores the tab's values, then connects and identifies. Start stays
    // disabled from the click until the identification has ended.
    void startRecordClick();
    // One tick of the recording (a programmer's included), as its timer runs it.
    void recordingTick();
    // A running program is held when a time-out is reported; true when one was.
    bool holdProgramOnFault();

    // --- tabs and timers ---
    enum class Tab { dataConnection, scope, options, info, status, explorer, programmerGraph, functions };
    // Brings the tab to the front.
    void showTab(Tab tab);
    bool isTabShown(Tab tab) const;
    QString tabText(Tab tab) const;
    // The tab's sheet, for what it holds (the chart view's frames).
    QWidget* tabPage(Tab tab) const;

    // Title and filter (in Qt's form) of the picture file dialog.
    struct FileDialogTexts {
        QString title;
        QString filter;
    };
    const FileDialogTexts& pictureSaveDialog() const { return pictureSaveDialog_; }

signals:
    // After the window has released its slot, just before it goes away.
    void windowClosed(int n);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The recording's hand-over (UI thread; the identification thread waits meanwhile): the record
    // files' names (false refuses), a refusal, the start of the acquisition and its running state.
    bool prepareRecording(int n);
    void recordingRefused();
    void acquisitionStarting(int n);
    void acquisitionRunning(int n);
    void FormCreate();
    void FormClose(QObject* sender, CloseAction& action);
    void initDefaultSeries();
    void fillRecordMetaMaps();
    void fillViewMetaMaps();
    // The tab's file size as the recording takes it.
    void recordSizeChange();
    // The close of a recording window: the final save; when it fails the user decides whether the
    // unsaved data may go (false: the window stays open and records on).
    bool saveRecordingBeforeClose();
    void applyChartLabels(const LabelTexts& axisLabels, const LabelTexts& seriesLabels, bool complete);
    void showDataFileTabs();
    void setIdentifiedDevice(const QByteArray& name, int n);
    // Settles the record-file names; false when there is no safe place to record to.
    bool prepareRecordFileName(int n);
    // Whether an existing file may be written over (the user's answer).
    bool askOverwrite();
    void setupAcquisitionLayout();
    // What a data recording and a programmer window set up alike: the connection tab, the
    // libraries, the record's meta maps and chart, the other kinds' tabs hidden; then shown.
    void setupRecordingTabs();
    void finishRecordingSetup(int n);
    void startAcquisition();
    void tmrMessageTimer();
    // The polling thread ended on an error: the message, outside the tick.
    void showThreadFaultMessage();
    void tmrAbortTimer();
    void showErrorMarks();
    // Start button and message timers to their handlers; the form makes the timers after the
    // connection tab, so they are wired at the first start.
    void wireAcquisition();
    void createForm();
    void wireConnectionTab();
    void bindTexts();
    void createRecording();
    // The recording with the window's side of its record files.
    std::unique_ptr<ChannelRecording> makeRecording(ChannelRecordingHost* host);
    void wireRecordingFaults();
    void setTabShown(QWidget* tab, bool shown);
    void closeEditorSession();
    void releaseSlot();
    void finishPendingClose();
    void enterHandler();
    void leaveHandler();
    QString text(int id) const;
    // The frame's language (0 German, 1 English); the text table's without a frame.
    int frameLanguage() const;

    ChannelWindowHost* host_ = nullptr;
    int kind_ = WindowKind::dataRecord;
    int tag_ = 0;  // channel number n
    CLanguage& language_;

    // Libraries. The frames belong to the tab sheets but are released only through deleteFrames_,
    // before the record-file reference; both while the libraries are loaded.
    ScopeInterface* scope_ = nullptr;
    std::function<void(ScopeInterface*)> deleteFrames_;
    std::shared_ptr<ProcessInterface> dataProcess_;
    std::function<int(std::shared_ptr<QBuffer>, std::shared_ptr<QBuffer>)> encryptBlob_;
    // The record-file object and the chart view point into it; the destructor releases both first.
    ChannelSeries series_;

    bool absoluteTimeAxis_ = false;
    QString pendingMessage_;
    bool errorMarksVisible_ = true;
    bool segmentMarksVisible_ = true;
    bool printJobActive_ = false;
    bool startRecordWired_ = false;
    bool librariesBound_ = false;
    bool timersWired_ = false;

    QTabWidget* tabDataControl_ = nullptr;
    QWidget* tabDataConnection_ = nullptr;
    QWidget* tabScope_ = nullptr;
    QWidget* tabOptions_ = nullptr;
    QWidget* tabExplorer_ = nullptr;
    QWidget* tabProgrammerGraph_ = nullptr;
    QWidget* tabFunctions_ = nullptr;
    QTimer* tmrMessage_ = nullptr;
    QTimer* tmrAbort_ = nullptr;
    FileDialogTexts pictureSaveDialog_;
    ConnectionPage* connectionPage_ = nullptr;
    InfoPages* infoPages_ = nullptr;
    FileViewSession fileView_;
    ProgramEditorPage* editorPage_ = nullptr;
    ProgrammerPage* programmerPage_ = nullptr;
    class RecordFilesPart;  // the window's side of the record files
    std::unique_ptr<RecordFilesPart, void (*)(RecordFilesPart*)> recordFilesPart_{nullptr, nullptr};
    enum class PendingClose { none, asked, forced };
    int handlerDepth_ = 0;
    PendingClose closePending_ = PendingClose::none;
    bool forceClose_ = false;
    bool sessionClosed_ = false;
    platform::TextBindings texts_;
    class PageSide;  // the window as its program pages see it
    std::unique_ptr<ChannelPageHost> pageSide_;
    class RecordingHost;  // the window as its recording sees it
    std::unique_ptr<RecordingHost, void (*)(RecordingHost*)> recordingHost_{nullptr, nullptr};
    // The window's programs are its recording's; a programmer window's run has this view.
    std::unique_ptr<ProgrammerRunHost, void (*)(ProgrammerRunHost*)> runView_{nullptr, nullptr};
    // The rows of the recording on their way to the chart.
    ChartRowFeed chartRows_;
    std::unique_ptr<ChannelRecording> recording_;  // destroyed first: it ends the channel
};
