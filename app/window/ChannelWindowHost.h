#pragma once

// What a channel window needs of the frame that holds it: its slot and channel panel, the refresh of
// the frame's commands, the program-wide question, folders, version, dialog texts and language, and
// the ports and bus clients of the channels that run in the other slots. The main window implements
// it and hands it to each window it opens; a window without a host (none is handed in) takes the
// language of the text table its creator hands in and uses its own dialogs.
//
// Threads: user-interface thread only.

#include "ChannelSettingsFile.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;
class TmdiSubWindow;

class ChannelWindowHost {
public:
    static constexpr int channelCount = 10;

    virtual ~ChannelWindowHost() = default;

    // --- slots ---
    virtual bool isChannelInUse(int n) const = 0;
    virtual void setChannelInUse(int n, bool inUse) = 0;
    // The window of slot n while the slot is in use; null otherwise.
    virtual TmdiSubWindow* channelWindowOf(int n) const = 0;
    // A window going away: slot n no longer names it (nothing when the slot names another window).
    virtual void forgetChannelWindow(int n, const TmdiSubWindow* window) = 0;

    // --- channel panel n: 0 never used, 1 a window was opened on the slot, 2 the device is named ---
    virtual int channelPanelTag(int n) const = 0;
    virtual void setChannelPanelTag(int n, int tag) = 0;
    virtual void setChannelPanelText(int n, const QString& text) = 0;
    virtual void updateChannelBar() = 0;

    // --- the frame's commands ---
    virtual void updateControls() = 0;
    virtual void setFileSaveEnabled(bool enabled) = 0;
    virtual void editorWindowClosed() = 0;
    virtual void showWaitBox(const QString& text) = 0;
    virtual void hideWaitBox() = 0;

    // --- questions, texts, folders ---
    // The program's yes/no question in the frame's language, on behalf of `about` (the box's parent: its
    // close ends the question as no); true for yes.
    virtual bool askYesNo(const QString& question, QWidget* about) = 0;
    // 0 German, 1 English.
    virtual int currentLanguage() const = 0;
    virtual QString dataFileSaveTitle() const = 0;
    virtual QString dataFileSaveFilter() const = 0;
    // The per-user temporary folder as the frame settled it; renew asks the platform again.
    virtual QString temporaryFolder() const = 0;
    virtual QString renewTemporaryFolder() = 0;
    // With its trailing separator.
    virtual QString programFolderPath() const = 0;
    virtual QString versionMajor() const = 0;
    virtual QString versionMinor() const = 0;

    // --- the channels whose device runs, slots 1..10 in order ---
    // Port, bus address and interface of each, as the port and client lists offer them.
    virtual std::vector<BusClient> runningBusClients() const = 0;
    // The first line of each one's chart title (those with a chart only).
    virtual QStringList connectedDeviceTitles() const = 0;
    // The channel n whose running recording writes the file at path; none when no recording does.
    virtual std::optional<int> recordingChannelWriting(const QString& path) const = 0;
};
