/*
 * Asks for a serial number in a small modal dialog and returns it as an integer. run() sets the
 * texts and shows the dialog, the button or Return parses the entry and accepts, and run() then
 * hands back the stored number. Zero stands for no usable number throughout.
 */
#include "classSerialNumberWindow.h"

#include "Prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The window flags ask for a title bar without a close button; Escape still rejects the dialog.
TfrmSerialNumber::TfrmSerialNumber(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSerialNumber"));
    setModal(true);
    setMinimumWidth(250);
    setMaximumWidth(255);
    setMaximumHeight(120);
    resize(250, 81);

    txtSerialNumber = new QLabel(this);
    txtSerialNumber->setObjectName(QStringLiteral("txtSerialNumber"));
    txtSerialNumber->setWordWrap(true);
    edSerialNumber = new QLineEdit(this);
    edSerialNumber->setObjectName(QStringLiteral("edSerialNumber"));
    bitSerialNumber = new QPushButton(QStringLiteral("OK"), this);
    bitSerialNumber->setObjectName(QStringLiteral("bitSerialNumber"));
    bitSerialNumber->setDefault(true);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(bitSerialNumber);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtSerialNumber);
    layout->addWidget(edSerialNumber, 1);
    layout->addLayout(bottom);

    connect(bitSerialNumber, &QPushButton::clicked, this, &TfrmSerialNumber::bitSerialNumberClick);
    // Return in the entry acts like the button.
    connect(edSerialNumber, &QLineEdit::returnPressed, this, &TfrmSerialNumber::bitSerialNumberClick);
}

// Surrounding blanks are ignored and a sign is accepted: " 42 " gives 42, while "12a" and a number
// too large for int give 0. An entered 0 cannot be told from a failed entry.
int TfrmSerialNumber::readSerialNumber(const QString& entry)
{
    bool ok = false;
    const int value = entry.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

void TfrmSerialNumber::bitSerialNumberClick()
{
    serialNumber = readSerialNumber(edSerialNumber->text());
    accept();
}

void TfrmSerialNumber::FormShow()
{
    edSerialNumber->setFocus();
}

void TfrmSerialNumber::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (parentWidget()) {
        // Centred on the main window.
        QWidget* top = parentWidget()->window();
        // Both centres are needed because move() sets the top left corner. For a parent window of
        // 800 by 600 at (100, 100) and a dialog of 250 by 81, this is (499, 399) - (124, 40) =
        // (375, 359).
        move(top->geometry().center() - rect().center());
    }
    FormShow();
}

int TfrmSerialNumber::run(const QString& caption, const QString& prompt)
{
    setWindowTitle(caption);
    txtSerialNumber->setText(prompt);
    // Cleared so that closing without OK does not return the number of an earlier run.
    serialNumber = 0;
    const QPointer<TfrmSerialNumber> self(this);
    platform::prompter().runDialog(*this);
    // Closed without OK, or gone with its window: 0.
    return self ? serialNumber : 0;
}
