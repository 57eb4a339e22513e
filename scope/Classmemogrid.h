#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTableWidget;

// The result table of one statistics run: a grid whose column 0 holds the labels, and a save to a
// semicolon-separated UTF-16 text file. Made, filled, shown modally and deleted by each run.
// User-interface thread only.
class TfrmMemoGrid : public QDialog {
    Q_OBJECT

public:
    explicit TfrmMemoGrid(QWidget* owner);

    QPushButton* btnOk = nullptr;
    QTableWidget* sgMemo = nullptr;
    QPushButton* btnSave = nullptr;

    QString defaultFileName;  // proposed by the save dialog
    QString savedFileName;    // the path of the last confirmed save dialog
    bool saved = false;       // the last save wrote every row

    // The grid as the statistics fill it: cell(column, row).
    int colCount() const;
    int rowCount() const;
    void setColCount(int n);
    void setRowCount(int n);
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    // The form's outer width (client width plus the border that the form's sizes include).
    int formWidth() const { return width() + kBorderWidth; }
    static constexpr int kBorderWidth = 16;
    static constexpr int kMinimumFormWidth = 400;

    void FormShow();
    void btnOkClick();
    void btnSaveClick();
    // The grid's rows as written by a save: each cell followed by ";", each line by CR LF, UTF-16LE.
    QByteArray gridFileBytes() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
};
