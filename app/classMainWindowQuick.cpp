// The tool bar's quick device commands: each acts on the active channel window, which checks,
// asks and queues the request itself.
#include "classMainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

void TfrmMainWindow::connectQuickCommands()
{
    connect(actTempCirculation, &QAction::triggered, this, [this] {
        if (TmdiSubWindow* w = activeChannelWindow())
            w->startCirculation();
    });
    connect(actTempStart, &QAction::triggered, this, [this] {
        if (TmdiSubWindow* w = activeChannelWindow())
            w->startTemperatureControl(cmbTempMode->currentIndex());
    });
    connect(actTempStop, &QAction::triggered, this, [this] {
        if (TmdiSubWindow* w = activeChannelWindow())
            w->stopTemperatureControl();
    });
    const auto sendSetpoint = [this] {
        if (TmdiSubWindow* w = activeChannelWindow())
            w->sendSetpoint(edSetPoint->text());
    };
    connect(actTempSet, &QAction::triggered, this, sendSetpoint);
    connect(edSetPoint, &QLineEdit::returnPressed, this, sendSetpoint);
}
