/*
 * Offers a picture format and a pixel size, and turns the given chart copy into a file or a
 * clipboard picture. Either way the copy is first laid out at the chosen size and then rendered at
 * that same size, so the two calls belong together. A save goes from the button through the file
 * prompt and the suffix helper into saveTo, which renders into memory, writes the result and
 * reports a failure itself. PDF is painted as vectors, the other formats go through a pixmap.
 */
#include "ScopeExportDialog.h"

#include "Prompts.h"
#include "SafeFile.h"
#include "SaveFileName.h"
#include "classFrameScope.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QImageWriter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ScopeExportDialog::ScopeExportDialog(TframeScope* copy, QWidget* parent) : QDialog(parent), copy_(copy)
{
    setWindowTitle(QStringLiteral("Grafik editieren"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cmbFormat = new QComboBox(this);
    // The upper-case name is only for show; the lower-case one travels as item data and is what
    // chooseAndSave passes on.
    for (const QString& f : formats())
        cmbFormat->addItem(f.toUpper(), f);
    edWidth = new QSpinBox(this);
    edHeight = new QSpinBox(this);
    for (QSpinBox* s : {edWidth, edHeight})
        s->setRange(50, 10000);
    // A plot 50 pixels wide or less, or no copy, gives 1200 x 700 as the starting size instead of
    // the widget's own.
    edWidth->setValue(copy_ && copy_->plot()->width() > 50 ? copy_->plot()->width() : 1200);
    edHeight->setValue(copy_ && copy_->plot()->height() > 50 ? copy_->plot()->height() : 700);
    form->addRow(QStringLiteral("Format"), cmbFormat);
    form->addRow(QStringLiteral("Breite / Width"), edWidth);
    form->addRow(QStringLiteral("Höhe / Height"), edHeight);
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* save = buttons->addButton(QStringLiteral("Speichern / Save..."), QDialogButtonBox::ActionRole);
    QPushButton* clip = buttons->addButton(QStringLiteral("Zwischenablage / Clipboard"), QDialogButtonBox::ActionRole);
    // Buttons in the ActionRole emit neither accepted nor rejected from the box, so their clicks
    // are connected one by one; Close arrives as rejected.
    connect(save, &QPushButton::clicked, this, &ScopeExportDialog::chooseAndSave);
    connect(clip, &QPushButton::clicked, this, &ScopeExportDialog::copyToClipboard);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

QStringList ScopeExportDialog::formats()
{
    // Icon formats hold at most 256 x 256 pixels and would shrink the chart without a word: not offered.
    const QStringList skipped{QStringLiteral("gif"), QStringLiteral("jpeg"), QStringLiteral("cur"),
                              QStringLiteral("ico"), QStringLiteral("icns")};
    QStringList out{QStringLiteral("png")};
    for (const QByteArray& f : QImageWriter::supportedImageFormats()) {
        const QString s = QString::fromLatin1(f).toLower();
        // "jpeg" is a second name for "jpg", and the check against out keeps "png", already placed
        // first, from appearing twice.
        if (skipped.contains(s) || out.contains(s))
            continue;
        out << s;
    }
    out << QStringLiteral("pdf");
    return out;
}

bool ScopeExportDialog::saveTo(const QString& path, const QString& format, int width, int height)
{
    // Stays false for a missing copy, an empty path or a buffer that does not open, so these end
    // in the same message as a failed write.
    bool ok = false;
    // Drawn into memory, then written whole: a full disk never leaves a cut picture under the name.
    QBuffer file;
    if (copy_ && !path.isEmpty() && file.open(QIODevice::WriteOnly)) {
        copy_->layOutAt(QSize(width, height));
        if (format == QLatin1String("pdf")) {
            QPdfWriter pdf(&file);
            // At 72 dots per inch one device unit is one point: 1200 x 700 gives a page of 1200 x
            // 700 points that the chart fills exactly.
            pdf.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            pdf.setResolution(72);
            QCPPainter painter;
            if (painter.begin(&pdf)) {
                // ScopeLegend::draw looks for this mode and then paints text and lines directly
                // instead of its cached pixmap.
                painter.setMode(QCPPainter::pmVectorized);
                painter.setMode(QCPPainter::pmNoCaching);
                copy_->plot()->toPainter(&painter, width, height);
                ok = painter.end();
            }
        } else {
            const QImage image = copy_->plot()->toPixmap(width, height).toImage();
            // A buffer has no file name to take the format from, so it is named here.
            QImageWriter writer(&file, format.toLatin1());
            ok = !image.isNull() && writer.write(image);
        }
        file.close();
        // The target path is touched only when rendering succeeded; the buffer keeps its bytes
        // after close.
        ok = ok && platform::writeFileSafely(path, file.data());
    }
    if (!ok) {
        const bool german = copy_ && copy_->textTable()->language() == 0;
        platform::prompter().message(this, copy_ ? copy_->textTable()->getText(49) : QStringLiteral("Fehler"),
                                     (german ? QStringLiteral("Die Grafik konnte nicht gespeichert werden: ")
                                             : QStringLiteral("The graph could not be saved: ")) +
                                         QDir::toNativeSeparators(path),
                                     platform::MessageIcon::Error);
    }
    return ok;
}

void ScopeExportDialog::chooseAndSave()
{
    const QString format = cmbFormat->currentData().toString();
    QString path = platform::prompter().saveFileName(this, windowTitle(), QString(),
                                                     format.toUpper() + QStringLiteral(" (*.") + format + QLatin1Char(')'));
    // An empty path ends the save quietly here, because saveTo would report it as a failure.
    path = saveFileNameWithSuffix(this, path, format, copy_ ? *copy_->textTable() : ScopeLanguage());
    if (path.isEmpty())
        return;
    saveTo(path, format, edWidth->value(), edHeight->value());
}

void ScopeExportDialog::copyToClipboard()
{
    if (!copy_)
        return;
    copy_->layOutAt(QSize(edWidth->value(), edHeight->value()));
    QApplication::clipboard()->setPixmap(copy_->plot()->toPixmap(edWidth->value(), edHeight->value()));
}
