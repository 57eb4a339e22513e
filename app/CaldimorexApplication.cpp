#include "CaldimorexApplication.h"

#include "SingleInstance.h"
#include "classMainWindow.h"
#include "classTitleControl.h"

#include "Folders.h"
#include "LanguageId.h"
#include "LargeBuffer.h"
#include "Prompts.h"

#include <cstdio>
#include <exception>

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

int runCaldimorex(int argc, char** argv)
{
    platform::keepLargeBlocksMapped();
    if (!desktopSessionAvailable()) {
        // Said here in plain words: Qt would abort with a message about its platform plug-ins.
        std::fputs("Caldimorex needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                   "Start it from a graphical desktop (X11 or Wayland).\n",
                   stderr);
        return 1;
    }
    CaldimorexApplication app(argc, argv);
    const unsigned short languageId = platform::systemDefaultLangId();

    const QString tempFolder = platform::userTempFolder();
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
        TfrmMainWindow mainWindow;
        TfrmTitleControl titleControl;
        mainWindow.showMaximized();
        return app.exec();
    });
}
