/*
 * Builds a small titled box around one label and places it over its owner whenever it is shown.
 */
#include "classInfoWindow.h"

#include <QLabel>
#include <QVBoxLayout>

TfrmWait* frmWait = nullptr;

TfrmWait::TfrmWait(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Information"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    txtWait = new QLabel(QStringLiteral("Datei wird geladen...bitte warten..."), this);
    txtWait->setStyleSheet(QStringLiteral("color: black;"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtWait, 0, Qt::AlignLeft | Qt::AlignTop);
    setMinimumSize(220, 80);
    setMaximumHeight(87);
}

void TfrmWait::showCentred()
{
    // Settles the size for the current line first, since the centring below halves it.
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        // Screen coordinates: an owner centred at (600, 400) and a 220 by 80 box give (490, 360).
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}
