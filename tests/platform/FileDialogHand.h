#pragma once

// Someone at Qt's own file dialog (the dialog prompter's, under the offscreen platform): each time a file
// dialog shows, the next list of entries is typed into its name field, one entry after another, each
// followed by Enter, as a person types a folder (the dialog enters it) and then a name. A box over the
// dialog (its question before it replaces a file, its "File not found") is noted and answered; a dialog
// still open once its entries are used up is escaped, so no run waits on a dialog.
//
// Threads: the test's (user-interface) thread.

#include "Prompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <optional>

namespace testsupport {

class FileDialogHand : public QObject {
public:
    FileDialogHand() { qApp->installEventFilter(this); }
    ~FileDialogHand() override { qApp->removeEventFilter(this); }

    // Per dialog shown, the entries typed into it.
    std::deque<QStringList> entries;
    // The answer to a question over the dialog: Yes, else No.
    bool answerYes = true;
    // The texts of the boxes shown over a file dialog.
    QStringList boxes;
    // Entries whose Enter found the dialog's accept button off.
    QStringList buttonOff;
    int shown = 0;
    // Dialogs escaped with their entries used up.
    int leftOpen = 0;
    // The name field could not be given the focus: the dialog was escaped untouched.
    bool noFocus = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
            ++shown;
            QStringList typed = entries.empty() ? QStringList{} : entries.front();
            if (!entries.empty())
                entries.pop_front();
            QMetaObject::invokeMethod(this, [this, d = QPointer<QFileDialog>(dialog), typed] { typeInto(d, typed); },
                                      Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(watched); box && box->parentWidget()
                                                                    && qobject_cast<QFileDialog*>(box->parentWidget()->window())) {
            QMetaObject::invokeMethod(this, [this, b = QPointer<QMessageBox>(box)] { answer(b); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static QPushButton* acceptButton(QFileDialog* dialog)
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!buttons)
            return nullptr;
        return buttons->button(dialog->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                              : QDialogButtonBox::Save);
    }

    void typeInto(const QPointer<QFileDialog>& dialog, QStringList typed)
    {
        if (!dialog || !dialog->isVisible())
            return;
        if (typed.isEmpty()) {
            ++leftOpen;
            dialog->reject();
            return;
        }
        const QString entry = typed.takeFirst();
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field) {
            dialog->reject();
            return;
        }
        // Typed with the field in focus, as a person types: Qt drops the list's selection it made for the
        // text typed so far only then.
        QApplication::setActiveWindow(dialog);
        field->setFocus();
        if (!field->hasFocus()) {
            noFocus = true;
            dialog->reject();
            return;
        }
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, entry);
        // A folder typed opens the completer's list of its entries, which takes the Enter: closed first,
        // as a person escapes it.
        if (QCompleter* completer = field->completer(); completer && completer->popup() && completer->popup()->isVisible())
            QTest::keyClick(completer->popup(), Qt::Key_Escape);
        if (const QPushButton* button = acceptButton(dialog); button && !button->isEnabled())
            buttonOff << entry;
        QTest::keyClick(field, Qt::Key_Return);
        // Still open (a folder entered, a box answered no): the next entry, or the escape.
        if (dialog && dialog->isVisible())
            QMetaObject::invokeMethod(this, [this, dialog, typed] { typeInto(dialog, typed); }, Qt::QueuedConnection);
    }

    void answer(const QPointer<QMessageBox>& box)
    {
        if (!box || !box->isVisible())
            return;
        boxes << box->text();
        if (QAbstractButton* yes = box->button(QMessageBox::Yes); yes && answerYes)
            yes->click();
        else if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
        else
            box->accept();
    }
};

// The given scripted prompter, but with Qt's own file dialogs: the typed name comes from the dialog itself.
class RealFileDialogs : public platform::Prompter {
public:
    explicit RealFileDialogs(platform::ScriptedPrompter& script) : script_(script) {}

    void message(QWidget* parent, const QString& caption, const QString& text, platform::MessageIcon icon) override
    {
        script_.message(parent, caption, text, icon);
    }
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text, const QString& yesText,
                  const QString& noText, platform::MessageIcon icon) override
    {
        return script_.askYesNo(parent, caption, text, yesText, noText, icon);
    }
    std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& label,
                                     const QString& initial) override
    {
        return script_.inputText(parent, caption, label, initial);
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return platform::dialogPrompter().openFileName(parent, caption, folder, filter);
    }
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return platform::dialogPrompter().openFileNames(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return platform::dialogPrompter().saveFileName(parent, caption, folder, filter);
    }
    QString saveFileNameUnconfirmed(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) override
    {
        return platform::dialogPrompter().saveFileNameUnconfirmed(parent, caption, folder, filter);
    }
    int runDialog(QDialog& dialog) override { return script_.runDialog(dialog); }
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial, const QString& caption) override
    {
        return script_.chooseColour(parent, initial, caption);
    }

private:
    platform::ScriptedPrompter& script_;
};

} // namespace testsupport
