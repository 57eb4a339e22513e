/*
 * Asks for the two search parameters as plain text and closes with accept(), without reading or
 * checking what was typed. The caller takes the entries from the public edits, and all controls
 * are children of the dialog, so they live as long as it does.
 */
#include "classAddOns.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmAddOns::TfrmAddOns(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAddOns"));
    setWindowTitle(QStringLiteral("Zeitabschnitt suchen"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    StaticText1 = new QLabel(QStringLiteral("Konstanz (K)"), this);
    StaticText2 = new QLabel(QStringLiteral("Zeitfenster (min)"), this);
    Edit1 = new QLineEdit(QStringLiteral("0,1"), this);
    Edit2 = new QLineEdit(QStringLiteral("00:30:00"), this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(75, 25);

    // The edits widen with the form; the button stays at the lower left.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(StaticText1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(StaticText2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    // The alignment keeps the button at its fixed size in the corner of its cell when the form
    // grows.
    grid->addWidget(Button1, 2, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->setColumnStretch(1, 1);
    resize(214, 101);
    setMinimumSize(206, 90);

    connect(Button1, &QPushButton::clicked, this, &TfrmAddOns::Button1Click);
}

void TfrmAddOns::Button1Click()
{
    // The button is still disabled after accept(), so it has to be enabled again before the dialog
    // can be confirmed another time.
    Button1->setEnabled(false);
    accept();
}
