#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// The borderless title banner: the title picture and, when "version.ini" vouches for them, the
// release and version texts. Made hidden once at start-up; shown and closed by the banner thread.
class TfrmTitleControl : public QWidget {
    Q_OBJECT
public:
    // folder: where "version.ini" is looked for; empty means the program folder.
    explicit TfrmTitleControl(QWidget* owner = nullptr, const QString& folder = QString());
    ~TfrmTitleControl() override;

    // Fills txtRelease and txtVersion from "version.ini"; both keep "UNKNOWN" unless its key matches.
    void showVersion();

    QFrame* TitlePanel = nullptr;
    QLabel* TitleImage = nullptr;
    QLabel* txtRelease = nullptr;
    QLabel* txtVersion = nullptr;

private:
    QString folder_;
};

// The banner form of the running program; null while none exists.
extern TfrmTitleControl* frmTitleControl;
