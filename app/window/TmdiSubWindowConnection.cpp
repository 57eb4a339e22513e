// The connection tab: the list of the channels that are running.
#include "TmdiSubWindow.h"

#include "classMainWindow.h"

#include <QPlainTextEdit>

void TmdiSubWindow::tabDataConnectionShow()
{
    memConnections->clear();
    if (!frmMainWindow)
        return;
    for (int n = 1; n <= TfrmMainWindow::channelCount; ++n) {
        TmdiSubWindow* w = channelWindow(n);
        // A window without chart view has no title to offer.
        if (!w || !w->deviceConnected || !w->scope)
            continue;
        memConnections->appendPlainText(w->scope->getTitleDevice());
    }
}
