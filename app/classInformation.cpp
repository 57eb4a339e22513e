/*
 * Reads a text file into a read-only box and shows it in a fixed-size dialog. Each showing loads
 * the file again, gathers its bytes in pieces up to a cap and converts them from Windows-1252 in
 * one go. A failed open throws before the dialog appears.
 */
#include "classInformation.h"

#include "Cp1252.h"
#include "Prompts.h"
#include "ReadFile.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
const QString aboutFileName = QStringLiteral("Caldimorex_About.txt");
constexpr qint64 chunkSize = 1 << 20;
// An information text is a few pages; a larger file is cut here instead of filling memory.
constexpr qint64 maxAboutBytes = 16 * chunkSize;
} // namespace

TfrmInformation::TfrmInformation(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Information"));
    setFixedSize(600, 500);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(12);
    setFont(f);
    reInfo = new QPlainTextEdit(this);
    reInfo->setReadOnly(true);
    reInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    reInfo->setFont(mono);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(reInfo);
}

void TfrmInformation::loadAboutText()
{
    // Looked up in the working folder, as the program always has.
    QFile file(aboutFileName);
    QString why;
    if (!platform::openRegularFile(file, &why))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(aboutFileName, why)
                                     .toStdString());
    QByteArray bytes;
    while (bytes.size() < maxAboutBytes) {
        // The last request shrinks to what the cap leaves: with 15.5 MiB read, at most 0.5 MiB
        // more is asked for.
        const QByteArray chunk = file.read(std::min(chunkSize, maxAboutBytes - bytes.size()));
        // An empty chunk means the end or a read error; either way the bytes so far are kept.
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    reInfo->setPlainText(platform::fromCp1252(bytes));
}

void TfrmInformation::showAboutText()
{
    loadAboutText();
    // The fixed 600 by 500 size makes the offset (300, 250); geometry() is in screen coordinates
    // only for a top-level owner.
    if (parentWidget())
        move(parentWidget()->geometry().center() - QPoint(width() / 2, height() / 2));
    platform::prompter().runDialog(*this);
}
