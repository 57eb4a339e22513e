#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QSpinBox;
class TframeScope;

// The export page of the chart editor: saves the printable copy of a chart as a picture in one of
// the formats Qt writes (or as PDF), or copies it to the clipboard. A failed save is reported.
class ScopeExportDialog : public QDialog {
    Q_OBJECT

public:
    ScopeExportDialog(TframeScope* copy, QWidget* parent);

    static QStringList formats();  // lower-case suffixes, "png" first; never "gif" nor icon formats
    // Writes the copy to path in format at the given pixel size; false (after a message) on failure.
    bool saveTo(const QString& path, const QString& format, int width, int height);
    void copyToClipboard();

    QComboBox* cmbFormat = nullptr;
    QSpinBox* edWidth = nullptr;
    QSpinBox* edHeight = nullptr;

private:
    void chooseAndSave();
    TframeScope* copy_;
};
