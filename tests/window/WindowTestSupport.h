#pragma once

// A program folder for the channel-window tests: a temporary copy holding the libraries a test
// wants, a main window started on it, and a scripted prompter that answers every question.

#include "Classlanguage.h"
#include "classMainWindow.h"

#include "ConnectionPage.h"
#include "InfoPages.h"
#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"
#include "TmdiSubWindow.h"

#include "Colors.h"
#include "FindPart.h"
#include "Prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace windowtest {

inline const QStringList allLibraries{"libQuellmira.so", "libTessaprun.so", "libFernolith.so", "libMorvadel.so"};

// Copies the named libraries of the built program folder into a temporary program folder.
class ProgramFolder {
public:
    explicit ProgramFolder(const QStringList& libraries = allLibraries)
    {
        for (const QString& name : libraries)
            copied = QFile::copy(QStringLiteral(CALDI_BIN_DIR "/") + name, dir.filePath(name)) && copied;
    }
    QString path() const { return dir.path() + QLatin1Char('/'); }
    bool copied = true;

private:
    QTemporaryDir dir;
};

// Keeps the per-user folders of a test (settings files, free record names, ports table) in its own
// temporary folder: TMPDIR points below it.
inline bool useTempFolderIn(const QTemporaryDir& temp)
{
    if (!temp.isValid())
        return false;
    qputenv("TMPDIR", QFile::encodeName(temp.filePath(QStringLiteral("tmp"))));
    return QDir().mkpath(temp.filePath(QStringLiteral("tmp")));
}

// The connection tab's controls of window w, found by their names as a user finds them on screen.
struct ConnectionControls {
    explicit ConnectionControls(const QWidget* w)
        : interfaceControl(find<QTabWidget>(w, "interfaceControl"))
        , ipHost(find<QLineEdit>(w, "ipHost"))
        , ipPort(find<QLineEdit>(w, "ipPort"))
        , serialPort(find<QComboBox>(w, "serialPort"))
        , serialBaudrate(find<QComboBox>(w, "serialBaudrate"))
        , serialDatabits(find<QComboBox>(w, "serialDatabits"))
        , serialStopbits(find<QComboBox>(w, "serialStopbits"))
        , serialParity(find<QComboBox>(w, "serialParity"))
        , rs485Port(find<QComboBox>(w, "rs485Port"))
        , rs485Baudrate(find<QComboBox>(w, "rs485Baudrate"))
        , rs485Databits(find<QComboBox>(w, "rs485Databits"))
        , rs485Stopbits(find<QComboBox>(w, "rs485Stopbits"))
        , rs485Parity(find<QComboBox>(w, "rs485Parity"))
        , rs485Client(find<QComboBox>(w, "rs485Client"))
        , recordRateList(find<QComboBox>(w, "recordRate"))
        , recordAxisStyle(find<QComboBox>(w, "recordAxisStyle"))
        , recordSize(find<QComboBox>(w, "recordSize"))
        , recordSegment(find<QCheckBox>(w, "recordSegment"))
        , startRecord(find<QPushButton>(w, "startRecord"))
        , memConnections(find<QPlainTextEdit>(w, "memConnections"))
        , commParam(find<QGroupBox>(w, "commParam"))
        , recordParam(find<QGroupBox>(w, "recordParam"))
        , grpConnections(find<QGroupBox>(w, "grpConnections"))
    {
    }
    QTabWidget* interfaceControl;
    QLineEdit* ipHost;
    QLineEdit* ipPort;
    QComboBox* serialPort;
    QComboBox* serialBaudrate;
    QComboBox* serialDatabits;
    QComboBox* serialStopbits;
    QComboBox* serialParity;
    QComboBox* rs485Port;
    QComboBox* rs485Baudrate;
    QComboBox* rs485Databits;
    QComboBox* rs485Stopbits;
    QComboBox* rs485Parity;
    QComboBox* rs485Client;
    QComboBox* recordRateList;
    QComboBox* recordAxisStyle;
    QComboBox* recordSize;
    QCheckBox* recordSegment;
    QPushButton* startRecord;
    QPlainTextEdit* memConnections;
    QGroupBox* commParam;
    QGroupBox* recordParam;
    QGroupBox* grpConnections;

private:
    // A missing control fails loudly rather than as a null pointer deep in a test.
    template <class T>
    static T* find(const QWidget* w, const char* name)
    {
        T* control = w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
};

inline ConnectionControls connectionTab(const QWidget* w)
{
    return ConnectionControls(w);
}

using testparts::part;
using testparts::parts;

// The channel bar's panel of slot n.
inline TChannelPanel* channelPanel(const QObject& main, int n)
{
    return part<TChannelPanel>(main, QStringLiteral("pnlChannel%1").arg(n).toLatin1().constData());
}

// Runs the deletions the closed windows asked for.
inline void flushDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline int openWindowCount(const TfrmMainWindow& main)
{
    int count = 0;
    for (QMdiSubWindow* w : part<QMdiArea>(main, "mdiArea")->subWindowList())
        count += w->isVisible() ? 1 : 0;
    return count;
}

// A started program: folder, prompter and main window (English), torn down in that order's reverse.
struct Program {
    explicit Program(const QStringList& libraries = allLibraries)
        : folder(libraries)
    {
        platform::setPrompter(&prompts);
        main = std::make_unique<TfrmMainWindow>(nullptr, folder.path());
        main->applyLanguage(CLanguage::English);
        main->setLanguageIndex(CLanguage::English);
        part<QTimer>(*main, "tmrPopUp")->stop();
        main->resize(1200, 800);
        main->show();
        startMessages = prompts.messages();
        prompts.clear();
    }
    ~Program()
    {
        main.reset();
        flushDeletes();
        platform::setPrompter(nullptr);
    }
    QString text(int id) const { return CLanguage::getTextForLanguage(CLanguage::English, id); }

    ProgramFolder folder;
    platform::ScriptedPrompter prompts;
    QStringList startMessages;  // what the main window said while loading the libraries
    std::unique_ptr<TfrmMainWindow> main;
};

// The five open commands, by the kind they make.
inline void openKind(TfrmMainWindow& main, int kind)
{
    switch (kind) {
    case WindowKind::dataRecord: main.actDataRecordExecute(); break;
    case WindowKind::fileView: main.actFileOpenExecute(part<QAction>(main, "actVisualization")); break;
    case WindowKind::programmer: main.actProgrammerExecute(); break;
    case WindowKind::programEditor: main.actSegmoraExecute(); break;
    case WindowKind::serviceRecord: main.actServiceRecordExecute(); break;
    default: QFAIL("no such kind");
    }
}

inline bool tabShown(TmdiSubWindow* w, TmdiSubWindow::Tab tab)
{
    return w->isTabShown(tab);
}

inline QString tabText(TmdiSubWindow* w, TmdiSubWindow::Tab tab)
{
    return w->tabText(tab);
}

// Closes every channel window without a question and runs the deletions: no window outlives a test.
inline void closeEveryWindow(Program& p)
{
    for (int n = 1; n <= TfrmMainWindow::channelCount; ++n)
        if (TmdiSubWindow* w = channelWindow(n))
            w->closeWithoutQuestion();
    flushDeletes();
    QCOMPARE(p.main->mdiChildCount(), 0);
}

// Closes the window of slot n through its own close, answering the question with yes.
inline void closeSlot(Program& p, int n)
{
    TmdiSubWindow* w = channelWindow(n);
    QVERIFY(w);
    p.prompts.yesNoAnswers.push_back(true);
    QVERIFY(w->close());
    flushDeletes();
}

// A file of the test's in its temporary folder; a test that cannot write it stops there.
inline QString writeTestFile(const QTemporaryDir& temp, const QString& name, const QByteArray& bytes)
{
    const QString path = temp.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A view window on slot 1 with path opened through the Visualisation command.
inline TmdiSubWindow* openView(Program& p, const QString& path)
{
    p.prompts.fileAnswers.push_back({path});
    p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
    TmdiSubWindow* w = channelWindow(1);
    if (!w)
        qFatal("no view window");
    return w;
}

inline unsigned panelColour(const TfrmMainWindow& main, int n)
{
    return platform::fromQColor(channelPanel(main, n)->palette().color(QPalette::Window));
}

} // namespace windowtest
