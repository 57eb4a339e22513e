#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace platform {

enum class MessageIcon { None, Information, Warning, Error, Question };

// Every modal interaction goes through one Prompter: message boxes, yes/no questions, input boxes,
// file dialogs, the colour dialog and the program's own dialogs. The default shows Qt dialogs; tests
// install a ScriptedPrompter. Because the platform layer is linked into each deliverable, each has its
// own current prompter. UI thread only: a worker that needs an answer hands the question over with
// platform::runBlockingOn.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void message(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon) = 0;
    // Buttons captioned yesText / noText; true for yes, false for no and for closing the dialog.
    virtual bool askYesNo(QWidget* parent, const QString& caption, const QString& text,
                          const QString& yesText, const QString& noText,
                          MessageIcon icon = MessageIcon::Question) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& label,
                                             const QString& initial) = 0;
    // File dialogs; empty when cancelled. In a dialog for one file the name typed is the name chosen, a '"' in
    // it included; the dialog for several files reads quotes as Qt does, around each of the names.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) = 0;
    // The save dialog without its own question before it replaces a file: for a caller that refuses some
    // names first and asks itself after.
    virtual QString saveFileNameUnconfirmed(QWidget* parent, const QString& caption, const QString& folder,
                                            const QString& filter) = 0;
    // Runs a dialog of the program modally; returns its result (QDialog::Accepted / Rejected), Rejected
    // when it was ended unanswered (its parent closed, the program ends). A dialog with a parent is made
    // on the heap (platform::OwnedBox), never on the caller's stack: a parent that goes takes it along.
    virtual int runDialog(QDialog& dialog);
    // The colour dialog; nullopt when cancelled.
    virtual std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial, const QString& caption);
};

// The prompter in force in this deliverable. Never null.
Prompter& prompter();
// Installs p (not owned); nullptr restores the default.
void setPrompter(Prompter* p);
// The prompter that shows Qt dialogs, whatever CALDIMOREX_NO_DIALOGS says: for tests of the boxes themselves.
Prompter& dialogPrompter();

// A prompter for tests and headless runs: records every prompt and answers from a queue of scripted
// answers, falling back to the given defaults. It never blocks.
class ScriptedPrompter : public Prompter {
public:
    struct Asked {
        // "message", "askYesNo", "input", "open", "openMany", "save", "dialog", "colour", and "replace" for the
        // save dialog's own question before it replaces a file (its text the file)
        QString kind;
        QString caption;
        QString text;
        MessageIcon icon = MessageIcon::None;
    };

    void message(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon) override;
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text, const QString& yesText,
                  const QString& noText, MessageIcon icon = MessageIcon::Question) override;
    std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& label,
                                     const QString& initial) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override;
    // Recorded as "save" alone: this dialog asks nothing before it replaces a file.
    QString saveFileNameUnconfirmed(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) override;
    // Never shows the dialog: a scripted answer may fill its widgets and return its result.
    int runDialog(QDialog& dialog) override;
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial, const QString& caption) override;

    std::vector<Asked> asked;
    std::deque<bool> yesNoAnswers;                  // default: no
    std::deque<std::optional<QString>> inputAnswers; // default: cancelled
    std::deque<QStringList> fileAnswers;             // default: cancelled
    std::deque<std::function<int(QDialog&)>> dialogAnswers; // default: QDialog::Rejected
    std::deque<std::optional<QColor>> colourAnswers; // default: cancelled
    // Code a test runs while a prompt is "open" (one entry per prompt, oldest first), as a timer or
    // an automation client could while a real box runs its nested event loop.
    std::deque<std::function<void()>> whileOpen;
    bool logToStderr = false;

    void clear() { asked.clear(); }

private:
    void runWhileOpen();

public:
    // The texts of every message box shown so far.
    QStringList messages() const;
};

// Under CALDIMOREX_NO_DIALOGS (set by the test runner) the default prompter is scripted, so no
// run ever waits for a person.
bool dialogsSuppressed();

} // namespace platform
