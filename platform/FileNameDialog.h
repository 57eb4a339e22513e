#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QEvent;
class QPushButton;

namespace platform {

// Qt's own file dialog, for one file: the name in its field is the name typed. Qt reads a '"' in that
// field as a list of quoted names ("a" "b") and keeps only what stands between the quotes, each in the
// dialog's current folder: a"b gives b, run"1 gives 1, and a folder typed before the quote is dropped,
// so the file lands in whatever folder the dialog shows (at first the program's working folder). In
// the modes for one file (ExistingFile, AnyFile) this dialog takes such a field as one name, in the
// folder typed or else the one shown, and answers for it as Qt answers for a name without quotes:
// a folder is entered, a missing file to open is told, an existing file to save over is asked about.
// Other modes, and a platform's own (native) dialog, which takes quotes as typed, stay Qt's.
//
// Threads: UI thread only.
class FileNameDialog : public QFileDialog {
public:
    FileNameDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                   FileMode mode, AcceptMode accept, Options options);

    // The files chosen once the dialog was accepted: the name as typed where Qt would have split it.
    QStringList chosenFiles() const;

protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field's text when it holds a '"' that Qt would split, in a mode for one file and with Qt's own
    // widgets in use; nothing otherwise.
    std::optional<QString> quotedName() const;
    // The typed name as a path: absolute as typed, "~" for the home folder, else in the folder shown.
    QString typedPath(const QString& typed) const;
    QPushButton* acceptButton() const;
    // The accept button as Qt sets it for a name without quotes, for the name as typed.
    void settleAcceptButton();
    // Qt's own question or warning over the dialog; the box goes with the dialog if the dialog goes first.
    bool askOrTell(const QString& text, bool question);

    std::optional<QString> typedChoice_;
    QPushButton* watchedButton_ = nullptr;
    bool settling_ = false;
};

} // namespace platform
