#include "FileNameDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace platform {
namespace {

QLineEdit* nameField(const QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

} // namespace

FileNameDialog::FileNameDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                               FileMode mode, AcceptMode accept, Options options)
    : QFileDialog(parent, caption, folder, filter)
{
    setFileMode(mode);
    setAcceptMode(accept);
    setOptions(options);
}

QStringList FileNameDialog::chosenFiles() const
{
    return typedChoice_ ? QStringList{*typedChoice_} : selectedFiles();
}

std::optional<QString> FileNameDialog::quotedName() const
{
    if (fileMode() != ExistingFile && fileMode() != AnyFile)
        return std::nullopt;
    // A platform's own dialog shows instead of Qt's widgets, and returns the name as typed.
    const QLineEdit* field = nameField(*this);
    if (!field || testAttribute(Qt::WA_DontShowOnScreen))
        return std::nullopt;
    const QString typed = field->text();
    if (!typed.contains(QLatin1Char('"')))
        return std::nullopt;
    return typed;
}

QString FileNameDialog::typedPath(const QString& typed) const
{
    if (QDir::isAbsolutePath(typed))
        return typed;
    const QDir shown = directory();
    // As Qt reads a name without quotes: a file of that name in the folder shown goes before the home folder.
    if ((typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))) && !QFileInfo::exists(shown.filePath(typed)))
        return QDir::homePath() + typed.mid(1);
    return shown.absoluteFilePath(typed);
}

void FileNameDialog::accept()
{
    const std::optional<QString> typed = quotedName();
    if (!typed) {
        typedChoice_.reset();
        QFileDialog::accept();
        return;
    }
    const QString path = typedPath(*typed);
    const QFileInfo info(path);
    if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
        if (QLineEdit* field = nameField(*this))
            field->clear();
        return;
    }
    // A folder path that is not there names no file (the accept button is off for it, Enter is not).
    if (info.fileName().isEmpty())
        return;
    if (fileMode() == ExistingFile && !info.exists()) {
        askOrTell(tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(info.fileName()), false);
        return;
    }
    if (acceptMode() == AcceptSave && info.exists() && !testOption(DontConfirmOverwrite)
        && !askOrTell(tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()), true))
        return;
    typedChoice_ = path;
    QDialog::accept();
}

bool FileNameDialog::askOrTell(const QString& text, bool question)
{
    const QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, windowTitle(), text,
                        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    if (question)
        box->setDefaultButton(QMessageBox::No);
    const int answer = box->exec();
    delete box.data();
    return answer == QMessageBox::Yes;
}

QPushButton* FileNameDialog::acceptButton() const
{
    const auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons)
        return nullptr;
    return buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
}

void FileNameDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // Qt sets its accept button from its own reading of the field, whenever that changes and whenever
    // the field's text does: the name as typed decides it here, after Qt.
    if (QLineEdit* field = nameField(*this); field && !watchedButton_) {
        watchedButton_ = acceptButton();
        if (watchedButton_)
            watchedButton_->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, [this] { settleAcceptButton(); });
    }
    settleAcceptButton();
}

bool FileNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedButton_ && event->type() == QEvent::EnabledChange)
        settleAcceptButton();
    return QFileDialog::eventFilter(watched, event);
}

void FileNameDialog::settleAcceptButton()
{
    const std::optional<QString> typed = quotedName();
    QPushButton* button = acceptButton();
    if (!typed || !button || settling_)
        return;
    const QFileInfo info(typedPath(*typed));
    // Qt's rule for a name without quotes: a folder can be entered; a file to open must exist; a file to
    // save needs a name.
    const bool usable = info.isDir() || (fileMode() == ExistingFile ? info.exists() : !info.fileName().isEmpty());
    if (button->isEnabled() == usable)
        return;
    settling_ = true;
    button->setEnabled(usable);
    settling_ = false;
}

} // namespace platform
