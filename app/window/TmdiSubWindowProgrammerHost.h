#pragma once

// The programmer window's side of a program run: what it shows and the selection it reads. The
// run's device side is the channel recording's.
//
// Threads: user-interface thread only (the run control calls it).

#include "ProgrammerPage.h"

#include <functional>

class TmdiSubWindow;

class ProgrammerWindowHost final : public ProgrammerRunHost {
public:
    explicit ProgrammerWindowHost(TmdiSubWindow& window);

    void showProfile(const ProgramProfile& profile) override;
    void runStateChanged() override;
    void showStatus(const QString& text) override;
    void showNotice(const QString& text) override;
    void clearNotice(const QString& text) override;
    void showWaitBox(const QString& text) override;
    void hideWaitBox() override;
    bool hasProgramNodes() const override;
    TreeNodeRef selectedNode() const override;
    void showMessage(const QString& caption, const QString& text) override;
    bool askYesNo(const QString& caption, const QString& text, const QString& yesText, const QString& noText) override;
    void dropNotice() override { notice_.clear(); }


    // Sees every frame the run queues on the channel, in order (the window's tests read them).
    void setFrameObserver(std::function<void(const QString&)> observer);
    // The latest report of the run, kept on the status line beside the remaining time until its
    // condition ends or the next start or calendar start.
    const QString& notice() const { return notice_; }

private:
    QString notice_;
    QString text(int id) const;

    TmdiSubWindow& w;
};
