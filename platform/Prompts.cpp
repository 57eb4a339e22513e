/*
 * Answers the program's modal questions, either with Qt dialogs or from queues of scripted
 * answers. Callers go through prompter(), which gives the installed object or else a default
 * picked from the environment. The dialog side runs a box through runBox and reads its answer only
 * if the box still exists. The scripted side keeps one order: record the question, run the next
 * whileOpen entry, then take the front answer, or the cancelled one when the queue is empty.
 */
#include "Prompts.h"

#include "FileNameDialog.h"
#include "OpenBoxes.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <utility>

namespace platform {
namespace {

QMessageBox::Icon toQtIcon(MessageIcon icon)
{
    // No default label, so a compiler that checks enum switches can report an enumerator added
    // later.
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Common path of the file prompts. An empty list stands for cancelled, ended unanswered or gone
// with the parent; the callers that want one name use value(0), which turns it into an empty text.
QStringList runFileDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                          QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                          QFileDialog::Options options = {})
{
    OwnedBox<FileNameDialog> dialog(parent, caption, folder, filter, mode, accept, options);
    dialog->setSupportedSchemes({QStringLiteral("file")});
    // An empty optional compares unequal to Accepted, so a box ended unanswered leaves here too.
    // alive() must be asked after runBox, since the parent may delete the dialog during its event
    // loop.
    if (runBox(*dialog) != QDialog::Accepted || !dialog.alive())
        return {};
    return dialog->chosenFiles();
}

// Every box runs through runBox: closing the widget it speaks for, or ending the program, ends it
// with its escape answer (nothing, no, cancelled) before the close goes on.
class DialogPrompter : public Prompter {
public:
    void message(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon) override
    {
        OwnedBox<QMessageBox> box(parent);
        box->setWindowTitle(caption);
        box->setText(text);
        box->setIcon(toQtIcon(icon));
        box->setStandardButtons(QMessageBox::Ok);
        // The result is dropped because there is only one answer. The box may be gone after this
        // call, so nothing may touch it here.
        runBox(*box);
    }

    bool askYesNo(QWidget* parent, const QString& caption, const QString& text, const QString& yesText,
                  const QString& noText, MessageIcon icon) override
    {
        OwnedBox<QMessageBox> box(parent);
        box->setWindowTitle(caption);
        box->setText(text);
        box->setIcon(toQtIcon(icon));
        QPushButton* yes = box->addButton(yesText, QMessageBox::YesRole);
        QPushButton* no = box->addButton(noText, QMessageBox::NoRole);
        // Enter on the default and Escape both answer no, so yes takes a deliberate choice.
        box->setDefaultButton(no);
        box->setEscapeButton(no);
        // Tests whether runBox returned a value, not which one: a result of 0 still counts as
        // answered, and the clicked button decides. The order matters, as clickedButton() may be
        // read only from a box that still exists.
        return runBox(*box) && box.alive() && box->clickedButton() == yes;
    }

    std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& label,
                                     const QString& initial) override
    {
        OwnedBox<QInputDialog> dialog(parent);
        dialog->setWindowTitle(caption);
        dialog->setLabelText(label);
        dialog->setTextValue(initial);
        dialog->setTextEchoMode(QLineEdit::Normal);
        if (runBox(*dialog) != QDialog::Accepted || !dialog.alive())
            return std::nullopt;
        // An accepted empty text is an optional holding an empty string, which callers can tell
        // from the nullopt of a cancelled box.
        return dialog->textValue();
    }

    QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return runFileDialog(parent, caption, folder, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen).value(0);
    }

    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return runFileDialog(parent, caption, folder, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
    }

    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return runFileDialog(parent, caption, folder, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave).value(0);
    }

    QString saveFileNameUnconfirmed(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) override
    {
        return runFileDialog(parent, caption, folder, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave,
                             QFileDialog::DontConfirmOverwrite)
            .value(0);
    }
};

// Null while the default is in force. Whoever installs a prompter must replace it here before
// destroying it.
Prompter* installed = nullptr;

Prompter& defaultPrompter()
{
    // One object serves the whole process, so its record in asked grows across prompts until
    // clear().
    static ScriptedPrompter headless = [] {
        ScriptedPrompter p;
        p.logToStderr = true;
        return p;
    }();
    return dialogsSuppressed() ? static_cast<Prompter&>(headless) : dialogPrompter();
}

} // namespace

Prompter& dialogPrompter()
{
    static DialogPrompter dialogs;
    return dialogs;
}

int Prompter::runDialog(QDialog& dialog)
{
    // The dialog is not touched after runBox, as it may have gone with its parent. Other results
    // pass unchanged: a dialog that calls done(2) gives 2.
    return runBox(dialog).value_or(int(QDialog::Rejected));
}

std::optional<QColor> Prompter::chooseColour(QWidget* parent, const QColor& initial, const QString& caption)
{
    OwnedBox<QColorDialog> dialog(initial, parent);
    if (!caption.isEmpty())
        dialog->setWindowTitle(caption);
    if (runBox(*dialog) != QDialog::Accepted || !dialog.alive())
        return std::nullopt;
    const QColor c = dialog->selectedColor();
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

bool dialogsSuppressed()
{
    // Only the variable's presence counts: a value of 0 suppresses the dialogs too.
    return qEnvironmentVariableIsSet("CALDIMOREX_NO_DIALOGS");
}

Prompter& prompter()
{
    return installed ? *installed : defaultPrompter();
}

void setPrompter(Prompter* p)
{
    installed = p;
}

void ScriptedPrompter::runWhileOpen()
{
    if (whileOpen.empty())
        return;
    // Taken off the queue before it runs, so that a prompt opened by this code gets the next
    // entry. With entries A and B, where A shows a message, B runs inside A. An empty function
    // just uses up one prompt's turn.
    const std::function<void()> during = std::move(whileOpen.front());
    whileOpen.pop_front();
    if (during)
        during();
}

void ScriptedPrompter::message(QWidget*, const QString& caption, const QString& text, MessageIcon icon)
{
    asked.push_back({QStringLiteral("message"), caption, text, icon});
    runWhileOpen();
    if (logToStderr)
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
}

bool ScriptedPrompter::askYesNo(QWidget*, const QString& caption, const QString& text, const QString&, const QString&,
                                MessageIcon icon)
{
    asked.push_back({QStringLiteral("askYesNo"), caption, text, icon});
    // Runs before the queue is looked at, so this code can still add the answer to the question
    // now open; a question it asks itself takes the front answer first.
    runWhileOpen();
    if (yesNoAnswers.empty())
        return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

// The initial text is neither recorded nor returned: without a scripted answer the box counts as
// cancelled.
std::optional<QString> ScriptedPrompter::inputText(QWidget*, const QString& caption, const QString& label, const QString&)
{
    asked.push_back({QStringLiteral("input"), caption, label, MessageIcon::None});
    runWhileOpen();
    if (inputAnswers.empty())
        return std::nullopt;
    // Taken as the text itself: a copy of the optional makes GCC's optimiser warn falsely.
    const bool given = inputAnswers.front().has_value();
    QString answer = given ? std::move(*inputAnswers.front()) : QString();
    // A scripted nullopt uses up its turn as well: entries nullopt and "a" give cancelled, then
    // "a".
    inputAnswers.pop_front();
    if (!given)
        return std::nullopt;
    return answer;
}

namespace {
// Each call uses up one whole entry. For a prompt that wants one name, an entry of two files
// yields the first and the second is lost; an empty entry is a scripted cancel.
QStringList takeFiles(std::deque<QStringList>& answers)
{
    if (answers.empty())
        return {};
    QStringList a = answers.front();
    answers.pop_front();
    return a;
}
} // namespace

QString ScriptedPrompter::openFileName(QWidget*, const QString& caption, const QString& folder, const QString&)
{
    asked.push_back({QStringLiteral("open"), caption, folder, MessageIcon::None});
    runWhileOpen();
    const QStringList a = takeFiles(fileAnswers);
    return a.isEmpty() ? QString() : a.first();
}

QStringList ScriptedPrompter::openFileNames(QWidget*, const QString& caption, const QString& folder, const QString&)
{
    asked.push_back({QStringLiteral("openMany"), caption, folder, MessageIcon::None});
    runWhileOpen();
    return takeFiles(fileAnswers);
}

QString ScriptedPrompter::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                       const QString& filter)
{
    // Records "save" first, so choosing an existing file leaves "save" then "replace", while a new
    // name, a folder or a cancel leaves "save" alone. The "replace" record takes no entry from
    // yesNoAnswers or whileOpen.
    const QString chosen = saveFileNameUnconfirmed(parent, caption, folder, filter);
    // The dialog asks before it replaces a file; the scripted answer stands for its yes.
    if (const QFileInfo file(chosen); !chosen.isEmpty() && file.exists() && !file.isDir())
        asked.push_back({QStringLiteral("replace"), caption, chosen, MessageIcon::Question});
    return chosen;
}

QString ScriptedPrompter::saveFileNameUnconfirmed(QWidget*, const QString& caption, const QString& folder,
                                                  const QString&)
{
    asked.push_back({QStringLiteral("save"), caption, folder, MessageIcon::None});
    runWhileOpen();
    const QStringList a = takeFiles(fileAnswers);
    return a.isEmpty() ? QString() : a.first();
}

int ScriptedPrompter::runDialog(QDialog& dialog)
{
    asked.push_back({QStringLiteral("dialog"), dialog.windowTitle(), QString(), MessageIcon::None});
    runWhileOpen();
    if (logToStderr)
        std::fprintf(stderr, "[%s] dialog not shown\n", qPrintable(dialog.windowTitle()));
    if (dialogAnswers.empty())
        return QDialog::Rejected;
    // Moved out and popped before the call, because the answer may open prompts of its own, which
    // then find the next entry at the front.
    const std::function<int(QDialog&)> answer = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer ? answer(dialog) : int(QDialog::Rejected);
}

std::optional<QColor> ScriptedPrompter::chooseColour(QWidget*, const QColor& initial, const QString& caption)
{
    // name() gives the colour as #rrggbb, so its alpha is not recorded.
    asked.push_back({QStringLiteral("colour"), caption, initial.name(), MessageIcon::None});
    runWhileOpen();
    if (colourAnswers.empty())
        return std::nullopt;
    const std::optional<QColor> answer = colourAnswers.front();
    colourAnswers.pop_front();
    return answer;
}

// Built from asked on each call, in the order shown, so clear() empties this list too.
QStringList ScriptedPrompter::messages() const
{
    QStringList texts;
    for (const Asked& a : asked)
        if (a.kind == QLatin1String("message"))
            texts << a.text;
    return texts;
}

} // namespace platform
