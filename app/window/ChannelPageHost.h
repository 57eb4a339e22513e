#pragma once

// What the program tab and the programmer's page need of the channel window that holds them: the
// widget their dialogs, actions and menus hang from, the text table, the frame, the window's kind,
// the run's notice on the status line, and the marking of handlers that may open a modal box.
// The window implements it; the pages never see the window itself.
//
// Threads: user-interface thread only.

class ChannelWindowHost;
class CLanguage;
class QWidget;

class ChannelPageHost {
public:
    virtual ~ChannelPageHost() = default;

    // The window, as the parent of the pages' dialogs, actions and menus.
    virtual QWidget* widget() const = 0;
    virtual CLanguage& language() const = 0;
    // The frame that holds the window; null without one.
    virtual ChannelWindowHost* host() const = 0;
    virtual bool isEditor() const = 0;
    virtual bool isProgrammer() const = 0;
    // A start or a calendar start: the status line drops the run's latest notice.
    virtual void dropRunNotice() = 0;

    // Marks a handler that may open a modal box or process events: a close of the window requested
    // meanwhile waits until the outermost such handler has returned.
    class HandlerScope {
    public:
        explicit HandlerScope(ChannelPageHost& host)
            : host_(host)
        {
            host_.enterHandler();
        }
        ~HandlerScope() { host_.leaveHandler(); }
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        ChannelPageHost& host_;
    };

protected:
    virtual void enterHandler() = 0;
    virtual void leaveHandler() = 0;
};
