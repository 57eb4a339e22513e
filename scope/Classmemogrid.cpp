/*
 * Shows a table of texts in a dialog and can write it to a file the user names. The caller sets
 * the column and row counts, then fills the cells, then shows the dialog, since the column widths
 * are worked out at show time from the column count. Saving turns the cells into bytes and passes
 * them to writeFileSafely. The dialog is accepted through OK or after a successful write, and
 * saved tells the caller whether the last attempt to save succeeded.
 */
#include "Classmemogrid.h"

#include "Classlanguage.h"
#include "FileFilter.h"
#include "Prompts.h"
#include "SafeFile.h"
#include "SaveFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

QString profileFolder()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    return profile.isEmpty() ? QDir::homePath() : profile;
}
} // namespace

TfrmMemoGrid::TfrmMemoGrid(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMemoGrid"));
    setWindowTitle(QStringLiteral("Information"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    sgMemo = new QTableWidget(3, 2, this);
    btnSave = new QPushButton(QStringLiteral("Speichern"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    sgMemo->setObjectName(QStringLiteral("sgMemo"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    sgMemo->horizontalHeader()->hide();
    sgMemo->verticalHeader()->hide();
    sgMemo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgMemo->verticalHeader()->setDefaultSectionSize(20);
    setTabOrder(btnOk, sgMemo);
    setTabOrder(sgMemo, btnSave);

    resize(384, 462);
    setMinimumSize(kMinimumFormWidth - kBorderWidth, 462);
    placeControls();

    connect(btnOk, &QPushButton::clicked, this, &TfrmMemoGrid::btnOkClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmMemoGrid::btnSaveClick);
}

int TfrmMemoGrid::colCount() const { return sgMemo->columnCount(); }
int TfrmMemoGrid::rowCount() const { return sgMemo->rowCount(); }
void TfrmMemoGrid::setColCount(int n) { sgMemo->setColumnCount(std::max(n, 1)); }
void TfrmMemoGrid::setRowCount(int n) { sgMemo->setRowCount(std::max(n, 1)); }

QString TfrmMemoGrid::cell(int col, int row) const
{
    const QTableWidgetItem* item = sgMemo->item(row, col);
    return item ? item->text() : QString();
}

// Takes column before row, the reverse of QTableWidget. A cell outside the current counts is
// dropped before an item is made, because the table takes ownership only of items it can place; it
// deletes the one replaced.
void TfrmMemoGrid::setCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= colCount() || row >= rowCount())
        return;
    auto* item = new QTableWidgetItem(text);
    if (col == 0)  // the label column
        item->setBackground(palette().button());
    sgMemo->setItem(row, col, item);
}

void TfrmMemoGrid::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void TfrmMemoGrid::placeControls()
{
    // The grid fills the form above the buttons, which keep to the lower right corner.
    const int w = width(), h = height();
    sgMemo->setGeometry(0, 0, w, h - kButtonHeight);
    btnOk->setGeometry(w - kButtonWidth, h - kButtonHeight, kButtonWidth, kButtonHeight);
    // In a 384 by 462 form OK starts at x 309 and this button at 233, leaving one pixel between
    // them; both start at y 437, where the grid ends.
    btnSave->setGeometry(w - 2 * kButtonWidth - 1, h - kButtonHeight, kButtonWidth, kButtonHeight);
}

void TfrmMemoGrid::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmMemoGrid::FormShow()
{
    btnOk->setFocus();
    const int q = sgMemo->width() / 4;
    sgMemo->setColumnWidth(0, q);
    const int n = colCount();
    if (n == 2) {
        sgMemo->setColumnWidth(1, 3 * q);
        return;
    }
    // With a grid 384 wide, q is 96: two columns get 96 and 288. Three get 96, 144 and 144, and
    // the form asks for 96 + 288 + 50 = 434, or the minimum if that is larger.
    const int w = int(q * 1.5);
    for (int c = 1; c < n; ++c)
        sgMemo->setColumnWidth(c, w);
    const int outer = std::max(sgMemo->columnWidth(0) + w * (n - 1) + 50, kMinimumFormWidth);
    // The limit from an earlier showing would cap the resize, so it is lifted first and then set
    // to the new width: the user can narrow the form but not widen it.
    setMaximumWidth(QWIDGETSIZE_MAX);
    resize(outer - kBorderWidth, height());
    setMaximumWidth(width());
    placeControls();
}

void TfrmMemoGrid::btnOkClick()
{
    accept();
}

// Ends every cell with a semicolon, the last of a row included, so "a" and "b" give "a;b;" and a
// line break. Each UTF-16 unit is written low byte first: "A" becomes 41 00 in hex.
QByteArray TfrmMemoGrid::gridFileBytes() const
{
    QString text;
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < colCount(); ++c)
            text += cell(c, r) + QLatin1Char(';');
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar ch : text) {
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }
    return bytes;
}

void TfrmMemoGrid::btnSaveClick()
{
    // Cleared first, so that cancelling after an earlier attempt does not leave its result
    // standing.
    saved = false;
    savedFileName.clear();
    QString path = platform::prompter().saveFileName(this, QString(), QDir(profileFolder()).filePath(defaultFileName),
                                                     platform::qtFileFilter(QStringLiteral("CSV-Dateien|*.csv")));
    // The window's texts are German only (a new table's language).
    path = saveFileNameWithSuffix(this, path, QStringLiteral("csv"), ScopeLanguage());
    if (path.isEmpty())
        return;
    // Set before the write: after a failure the name is filled while saved is false, and the
    // dialog stays open for another try.
    savedFileName = path;
    saved = platform::writeFileSafely(path, gridFileBytes());
    if (!saved) {
        platform::prompter().message(this, QStringLiteral("Fehler"), QStringLiteral("Fehler beim Schreiben der Ergebnisse!"),
                                     platform::MessageIcon::Error);
        return;
    }
    accept();
}
