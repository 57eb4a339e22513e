#include "CaldimorexApplication.h"

#include "SingleInstance.h"
#include "classMainWindow.h"
#include "classTitleControl.h"

#include "EndRequests.h"
#include "Folders.h"
#include "LanguageId.h"
#include "LargeBuffer.h"
#include "OpenBoxes.h"
#include "Prompts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <vector>

CaldimorexApplication::CaldimorexApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool CaldimorexApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QString());
    }
    return false;
}

void showException(const QString& message)
{
    QString caption = QCoreApplication::applicationName();
    if (caption.isEmpty())
        caption = QStringLiteral("Caldimorex");
    platform::prompter().message(QApplication::activeWindow(), caption, message, platform::MessageIcon::Error);
}

int runStartupSteps(const std::function<int()>& steps)
{
    try {
        return steps();
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QString());
    }
    // A start-up that failed must not look like a clean run to whoever started the program.
    return 1;
}

bool desktopSessionAvailable()
{
    // An explicit platform (offscreen, vnc, ...) needs no display of its own.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

namespace {

void sayNoDesktop(const char* detail)
{
    std::fprintf(stderr,
                 "Caldimorex needs a desktop session: %s.\n"
                 "Start it from a graphical desktop (X11 or Wayland).\n",
                 detail);
}

// A folder Qt accepts as the session's runtime folder as it is, so it creates none of its own.
bool isRuntimeFolder(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// What the start of the platform may say and do, held while the application object is made. Qt
// looks up the session's runtime folder there; without XDG_RUNTIME_DIR it warns and makes a folder
// "runtime-<user>" in the temporary folder, at the file-system root when TMPDIR names no folder.
// A display that cannot be reached makes Qt abort; the program says so in its own words instead.
class PlatformStart {
public:
    explicit PlatformStart(const QString& tempFolder)
    {
        // A folder named that exists but will not do sends Qt to its fallback as well.
        const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
        struct stat st {};
        if (given.isEmpty()
            || (::lstat(QFile::encodeName(given).constData(), &st) == 0 && !isRuntimeFolder(given))) {
            const QString session = QStringLiteral("/run/user/%1").arg(::geteuid());
            if (isRuntimeFolder(session))
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
            else if (isRuntimeFolder(tempFolder))
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::cleanPath(tempFolder)));
            else {
                // No folder to offer: Qt's own choice is pointed where nothing can be made, and
                // its words about it are not the user's concern.
                hadTmpdir_ = qEnvironmentVariableIsSet("TMPDIR");
                tmpdir_ = qgetenv("TMPDIR");
                qputenv("TMPDIR", "/dev/null");
                redirected_ = true;
            }
        }
        current_ = this;
        previous_ = qInstallMessageHandler(&PlatformStart::handle);
    }

    ~PlatformStart()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
        if (redirected_) {
            if (hadTmpdir_)
                qputenv("TMPDIR", tmpdir_);
            else
                qunsetenv("TMPDIR");
        }
        // The platform started: what it said is passed on.
        for (const Held& m : held_)
            forward(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
    }

    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;

private:
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        PlatformStart* self = current_;
        if (!self)
            return;
        if (type == QtFatalMsg) {
            // The only fatal error while the application object is made: no platform could start.
            const QByteArray display = qgetenv("DISPLAY");
            const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
            const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
            QByteArray detail;
            if (!platform.isEmpty())
                detail = "the platform '" + platform + "' (QT_QPA_PLATFORM) could not be started";
            else if (!display.isEmpty())
                detail = "the display '" + display + "' (DISPLAY) cannot be reached";
            else
                detail = "the display '" + wayland + "' (WAYLAND_DISPLAY) cannot be reached";
            sayNoDesktop(detail.constData());
            std::fflush(nullptr);
            std::_Exit(1);
        }
        const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
        if (self->redirected_ && text.startsWith(QLatin1String("QStandardPaths:")))
            return;
        if (category.startsWith("qt.qpa.")) {
            self->held_.push_back({type, category, text});
            return;
        }
        self->forward(type, context, text);
    }

    void forward(QtMsgType type, const QMessageLogContext& context, const QString& text) const
    {
        if (previous_)
            previous_(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }

    static inline PlatformStart* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::vector<Held> held_;
    QByteArray tmpdir_;
    bool hadTmpdir_ = false;
    bool redirected_ = false;
};

} // namespace

int runCaldimorex(int argc, char** argv)
{
    platform::keepLargeBlocksMapped();
    if (!desktopSessionAvailable()) {
        // Said here in plain words: Qt would abort with a message about its platform plug-ins.
        sayNoDesktop("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return 1;
    }
    const QString tempFolder = platform::userTempFolder();
    std::optional<PlatformStart> platformStart(std::in_place, tempFolder);
    CaldimorexApplication app(argc, argv);
    platformStart.reset();
    const unsigned short languageId = platform::systemDefaultLangId();

    const SingleInstance instance(tempFolder);
    if (instance.state() == SingleInstance::State::AlreadyRunning) {
        // The other instance serves the user; this one ends before building anything.
        const AlreadyRunningMessage m = alreadyRunningMessage(languageId);
        platform::prompter().message(nullptr, m.caption, m.text, platform::MessageIcon::None);
        return 0;
    }
    if (tempFolder.isEmpty()) {
        // Said once here; the users of the folder then quietly write nothing.
        const AlreadyRunningMessage m = noTempFolderMessage(languageId);
        platform::prompter().message(nullptr, m.caption, m.text, platform::MessageIcon::None);
    }

    return runStartupSteps([&app] {
        QCoreApplication::setApplicationName(QStringLiteral("Caldimorex"));
        // The forms in their fixed order; only the main window shows by itself.
        // A shutdown or logout closes the program as the user would: every recording is saved first.
        // Taken from the start: a request while the forms are made (a box of theirs open) ends the box
        // and is served once the loop runs.
        QPointer<TfrmMainWindow> shown;
        const platform::EndRequests endRequests([&app, &shown] {
            platform::whenBoxesEnded(&app, [&shown] {
                if (shown)
                    shown->endOnSystemRequest();
            });
        });
        TfrmMainWindow mainWindow;
        TfrmTitleControl titleControl;
        shown = &mainWindow;
        mainWindow.showMaximized();
        return app.exec();
    });
}
