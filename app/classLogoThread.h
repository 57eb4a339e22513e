#pragma once

#include <QPointer>
#include <QThread>

#include <atomic>

class TfrmMainWindow;

// Opens the title banner and closes it again once the main window no longer wants it. Runs at the
// lowest priority and only polls one flag; every step that touches a window is handed to the UI
// thread and waited for.
class CLogoThread : public QThread {
    Q_OBJECT
public:
    explicit CLogoThread(TfrmMainWindow* mainWindow);
    ~CLogoThread() override;

    // True while the banner is wanted; written by the UI thread only.
    std::atomic<bool> showRequested{false};

    // True while the UI thread runs one of this thread's hand-overs (UI thread only). Whoever the
    // hand-over's event processing calls must not wait for this thread: it cannot end before then.
    bool isHandingOver() const { return handingOver_; }

protected:
    void run() override;

private:
    void showBanner();   // UI thread
    void closeBanner();  // UI thread

    QPointer<TfrmMainWindow> mainWindow_;  // read on the UI thread only
    bool bannerOpen_ = false;
    bool handingOver_ = false;  // UI thread only
};
