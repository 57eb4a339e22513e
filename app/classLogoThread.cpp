#include "classLogoThread.h"

#include "classMainWindow.h"

#include "Prompts.h"
#include "UiThread.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <exception>

CLogoThread::CLogoThread(TfrmMainWindow* mainWindow)
    : mainWindow_(mainWindow)
{
}

CLogoThread::~CLogoThread() = default;

void CLogoThread::run()
{
    try {
        while (!isInterruptionRequested()) {
            if (showRequested.load() && !bannerOpen_) {
                platform::runBlockingOn(QCoreApplication::instance(), [this] { showBanner(); });
                bannerOpen_ = true;
            } else if (!showRequested.load()) {
                platform::runBlockingOn(QCoreApplication::instance(), [this] { closeBanner(); });
                bannerOpen_ = false;
                requestInterruption();
            }
            // Polling one flag needs no more than this; the banner is a matter of seconds.
            if (!isInterruptionRequested())
                QThread::msleep(10);
        }
    } catch (...) {
        // A worker never opens a dialog itself: the message goes to the UI thread.
        platform::postTo(QCoreApplication::instance(), [] {
            platform::prompter().message(nullptr, QStringLiteral("Warning"),
                                         QStringLiteral("A fatal error (thread exception) has been detected. "
                                                        "Save your data and restart the application."),
                                         platform::MessageIcon::None);
        });
    }
    QThread::msleep(10);
}

void CLogoThread::showBanner()
{
    handingOver_ = true;
    const auto done = qScopeGuard([this] { handingOver_ = false; });
    if (mainWindow_)
        mainWindow_->showTitleBanner();
    // Painted at once, even while the UI thread is busy with start-up work.
    QCoreApplication::processEvents();
}

void CLogoThread::closeBanner()
{
    if (!mainWindow_)
        return;
    mainWindow_->closeTitleBanner();
}
