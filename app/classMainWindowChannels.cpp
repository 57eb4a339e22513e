// The main window's channel slots: the channel windows, the channel bar, switching between windows,
// and the enabling of commands.
#include "classMainWindow.h"

#include "Classlanguage.h"

#include "FormatSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

#include "Colors.h"

// Keeps the table of channel slots and derives the look of the channel bar and the enabling of
// commands from it. Channel numbers run from 1 to channelCount, while this array and channelInUse
// are indexed from 0. openChannelWindow fills a slot, and channelWindow hands the window out only
// while the slot is marked in use. updateControls turns the kind and state of the active window
// into colours and enabled commands through the kindControls table; setFormatSettings, showChannel
// and updateChannelBar lead to it. The QPointer becomes null when its window is destroyed, so a
// slot cannot keep a dangling pointer.
std::array<QPointer<TmdiSubWindow>, TfrmMainWindow::channelCount> channelWindows;

namespace {

constexpr unsigned unusedSlotColour = 0xC0C0C0;
constexpr unsigned bigPanelGrey = 0x808080;

// When a kind's command is enabled.
enum class When {
    never,
    always,
    acquiring,      // the window's acquisition has started
    acquiringIdle,  // acquiring, and no program runs or holds
    notBusy,        // no program runs or holds
    fileLoaded,     // a view with a file
    appendable,     // a view that takes an append
    savable,        // a view whose file can be saved as it is
    programs,       // the program tree holds a program
};

// off disables all five program buttons, loadOnly leaves just cmdTPLoad, and programmer lets
// updateProgramButtons decide from the state of the run.
enum class ProgramButtons { off, loadOnly, programmer };

// The enabling of the commands that depend on the kind of the active window, and the panel colours.
struct KindControls {
    unsigned inUse;   // panel colour of a slot in use
    unsigned active;  // panel colour of the active window's slot
    // Each of these is a rule, not a state: holds() evaluates it against the window at every
    // update.
    When open, append, save, exportGraph, chart, device;
    ProgramButtons programButtons;
};

// By window kind 0..4; a closed window's slot is not in use.
constexpr KindControls kindControls[] = {
    // data recording
    {0x87584A, 0xFFCE31, When::never, When::never, When::acquiring, When::always, When::acquiring,
     When::acquiringIdle, ProgramButtons::off},
    // file view
    {0x008000, 0x00FF00, When::always, When::appendable, When::savable, When::fileLoaded, When::always, When::never,
     ProgramButtons::off},
    // programmer
    {0x2994B5, 0x80FFFF, When::notBusy, When::never, When::acquiring, When::always, When::acquiring,
     When::acquiringIdle, ProgramButtons::programmer},
    // program editor
    {0x0076EC, 0x79BCFF, When::always, When::never, When::programs, When::never, When::never, When::never,
     ProgramButtons::loadOnly},
    // service recording
    {0x13458B, 0x3F85CD, When::never, When::never, When::acquiring, When::always, When::acquiring,
     When::acquiringIdle, ProgramButtons::off},
};

// A kind outside 0..4 gives null, and callers must check for it: updateControls then paints the
// slot as unused and leaves the kind-dependent commands alone.
const KindControls* controlsOf(int kind)
{
    return kind >= 0 && kind < int(std::size(kindControls)) ? &kindControls[kind] : nullptr;
}

// Evaluates one rule of the table for a window. Example: a programmer window that is acquiring
// while a segment is held has acquiring and busy both true, so its save rule (acquiring) gives
// true and its device rule (acquiringIdle) gives false.
bool holds(When when, const TmdiSubWindow& w)
{
    const bool busy = w.isProgramRunning() || w.isSegmentHeld();
    // Start being disabled is what counts as a started acquisition here.
    const bool acquiring = !w.isStartEnabled();
    switch (when) {
    case When::never: return false;
    case When::always: return true;
    case When::acquiring: return acquiring;
    case When::acquiringIdle: return acquiring && !busy;
    case When::notBusy: return !busy;
    case When::fileLoaded: return w.fileView().fileLoaded();
    case When::appendable: return w.fileView().appendEnabled();
    case When::savable: return w.fileView().saveEnabled();
    case When::programs: return w.hasPrograms();
    }
    return false;
}

void setBigPanelColour(QWidget* panel, const QColor& colour)
{
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colour);
    panel->setPalette(pal);
}

} // namespace

// Null for a number out of range, before the main window exists, for a slot not marked in use and
// for a window already destroyed. A window object that outlives its slot's flag is therefore no
// longer reachable here.
TmdiSubWindow* channelWindow(int n)
{
    if (n < 1 || n > TfrmMainWindow::channelCount || !frmMainWindow || !frmMainWindow->isChannelInUse(n))
        return nullptr;
    return channelWindows[n - 1].data();
}

bool TfrmMainWindow::isChannelInUse(int n) const
{
    return n >= 1 && n <= channelCount && channelInUse[n - 1];
}

void TfrmMainWindow::setChannelInUse(int n, bool inUse)
{
    if (n >= 1 && n <= channelCount)
        channelInUse[n - 1] = inUse;
}

void TfrmMainWindow::applyLanguageToChannels()
{
    for (int n = 1; n <= channelCount; ++n) {
        if (TmdiSubWindow* w = channelWindow(n)) {
            try {
                w->applyLanguage();
            } catch (...) {
                // The next window still gets its texts.
            }
        }
    }
}

// Counts the sub-windows found anywhere below the area, of whatever class, and not the used slots.
// The two can differ, for instance while a window with a released slot still exists, so the
// opening code checks both this and firstFreeSlot.
int TfrmMainWindow::mdiChildCount() const
{
    return int(mdiArea->findChildren<QMdiSubWindow*>().size());
}

// Returns the lowest free number, so with 1 and 3 taken it gives 2. As channels start at 1, 0 can
// stand for "none free".
int TfrmMainWindow::firstFreeSlot() const
{
    for (int n = 1; n <= channelCount; ++n)
        if (!channelInUse[n - 1])
            return n;
    return 0;
}

TmdiSubWindow* TfrmMainWindow::activeChannelWindow() const
{
    if (mdiChildCount() == 0)
        return nullptr;
    // While a dialog or another window holds the activation the area reports no active child; the
    // window the user works with is still its current one.
    QMdiSubWindow* current = mdiArea->activeSubWindow();
    if (!current)
        current = mdiArea->currentSubWindow();
    auto* active = qobject_cast<TmdiSubWindow*>(current);
    if (!active || active->tag() <= 0)
        return nullptr;
    // Looks the window up again by its tag, so that one whose slot has been released is not
    // treated as active.
    TmdiSubWindow* w = channelWindow(active->tag());
    return w && !w->isClosed() ? w : nullptr;
}

// Puts a window into slot n, which the caller must have checked: n - 1 is used as an index without
// a test. A window built beforehand can be passed as made; otherwise one is created here. With
// shown false it is returned hidden, and the caller goes on with the set-up.
TmdiSubWindow* TfrmMainWindow::openChannelWindow(const QString& caption, int n, bool shown, TmdiSubWindow* made)
{
    auto* w = made ? made : new TmdiSubWindow(this, *language);
    channelWindows[n - 1] = w;
    mdiArea->addSubWindow(w);
    connect(w, &TmdiSubWindow::windowClosed, this, [this] {
        // closeAfterChannels is set when the program was asked to end while windows still had to
        // close. The close is queued so that it runs after the window's own close handling has
        // returned.
        if (closeAfterChannels && std::none_of(channelInUse.begin(), channelInUse.end(), [](bool used) { return used; }))
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    w->setWindowTitle(caption);
    // The tag must equal the slot number: activeChannelWindow and updateControls find the slot and
    // its panel by it.
    w->setTag(n);
    w->series().setStandardCount(20);
    // From here on channelWindow(n) returns the window; storing the pointer above is not enough.
    setChannelInUse(n, true);
    w->applyLanguage();
    cmbTempMode->setCurrentIndex(0);
    if (!shown)
        return w;
    w->showMaximized();
    // The new window is the current one at once, also while the frame itself is not active.
    mdiArea->setActiveSubWindow(w);
    return w;
}

void TfrmMainWindow::setProgramFormats()
{
    // A reference to the shared settings, so the assignments below take effect for whatever else
    // reads them.
    platform::FormatSettings& fs = platform::formatSettings();
    fs.thousandSeparator = QChar();
    fs.decimalSeparator = QLatin1Char(',');
    fs.dateSeparator = QLatin1Char('.');
    fs.timeSeparator = QLatin1Char(':');
    // The comma is already the decimal separator, so lists need a different character.
    fs.listSeparator = QLatin1Char(';');
    fs.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    fs.shortTimeFormat = QStringLiteral("hh:nn:ss");
    fs.longTimeFormat = QStringLiteral("hh:nn:ss");
}

void TfrmMainWindow::setFormatSettings()
{
    updateControls();
    setProgramFormats();
}

// Brings channel n to the front. If n has no window or is already active, only the controls are
// refreshed.
void TfrmMainWindow::showChannel(int n)
{
    if (mdiChildCount() == 0)
        return;
    TmdiSubWindow* target = channelWindow(n);
    // May be null while a dialog holds the activation; the switch then goes ahead without the
    // covering panel and without the call on the old window.
    auto* active = qobject_cast<TmdiSubWindow*>(mdiArea->activeSubWindow());
    if (target && target != active) {
        // For an old window of at least 901 by 556 the big panel is raised during the switch, in
        // the button colour, and hidden again once the target is active.
        if (active && active->height() >= 556 && active->width() >= 901) {
            setBigPanelColour(pnlBigPanel, QApplication::palette().color(QPalette::Button));
            pnlBigPanel->show();
            pnlBigPanel->raise();
        }
        if (active)
            active->activateChannel(n, true);
        target->show();
        mdiArea->setActiveSubWindow(target);
        pnlBigPanel->hide();
        setBigPanelColour(pnlBigPanel, platform::toQColor(bigPanelGrey));
        // Mode 1 selects entry 1; every other mode falls back to entry 0.
        cmbTempMode->setCurrentIndex(target->temperatureControlMode() == 1 ? 1 : 0);
    }
    updateControls();
}

void TfrmMainWindow::updateChannelBar()
{
    int highest = 0;
    // Panels are indexed by the channel number itself, unlike the window array. Tags 0 and -1 both
    // mean a free slot. With slots 1 and 3 taken, highest is 3, so panel 2 stays visible although
    // it is free.
    for (int n = 1; n <= channelCount; ++n)
        if (channelPanels[n]->Tag != 0 && channelPanels[n]->Tag != -1)
            highest = n;
    fpnlGroup->setVisible(highest > 0);
    pnlChannelAdd->setVisible(highest < channelCount);
    // Panel 1 always stays; free slots below the highest used one stay visible in grey.
    for (int n = 2; n <= channelCount; ++n)
        channelPanels[n]->setVisible(n <= highest);
    updateControls();
}

// Works in two passes: every panel first gets its in-use or unused colour, then the active window
// sets the commands and recolours its own panel. Reversing them would wipe out the active colour.
void TfrmMainWindow::updateControls()
{
    for (int n = 1; n <= channelCount; ++n) {
        const TmdiSubWindow* w = channelWindow(n);
        const KindControls* kind = w ? controlsOf(w->kind()) : nullptr;
        channelPanels[n]->setColour(kind ? kind->inUse : unusedSlotColour);
    }

    TmdiSubWindow* w = activeChannelWindow();
    const QList<QAction*> windowCommands{actWindowCascade, actWindowHorizontal, actWindowVertical, actWindowMinimize,
                                         actWindowArrange};
    const QList<QAction*> chartCommands{mnuTotalFocus, mnuSeriesShowLeft, mnuSeriesShowRight,
                                        actFuncShowAll, actFuncHideAll, actFuncErrors, actFuncSegments};
    const QList<QAction*> deviceActions{actTempStart, actTempCirculation, actTempStop, actTempSet};
    const QList<QToolButton*> programButtons{cmdRamp, cmdTPLoad, cmdTPStartStop, cmdNextSegment, cmdHoldSegment};
    auto setDevice = [&](bool on) {
        for (QAction* a : deviceActions)
            a->setEnabled(on);
        cmbTempMode->setEnabled(on);
        edSetPoint->setEnabled(on);
    };
    auto setOpenItems = [&](bool on) {
        for (QAction* a : {mnuFileNewItem->menuAction(), actDataRecord, actVisualization, actProgrammer, actSegmora})
            a->setEnabled(on);
    };

    // Also reached when sub-windows exist but none of them is a usable channel window. What needs
    // a window is switched off, while opening stays possible.
    if (!w) {
        setOpenItems(true);
        actFileOpen->setEnabled(true);
        actFileAppend->setEnabled(false);
        actFileSave->setEnabled(false);
        actFileClose->setEnabled(false);
        // Nothing to export without a chart window.
        actFileExport->setEnabled(false);
        mnuPrint->menuAction()->setEnabled(false);
        for (QAction* a : windowCommands)
            a->setEnabled(true);
        for (QAction* a : chartCommands)
            a->setEnabled(false);
        cmdAutomaticStart->setEnabled(false);
        actFuncChannelCaption->setEnabled(false);
        setDevice(false);
        for (QToolButton* b : programButtons)
            b->setEnabled(false);
        return;
    }

    // New windows are offered only while there are fewer sub-windows than channels.
    setOpenItems(mdiChildCount() < channelCount);
    actFileClose->setEnabled(true);
    mnuPrint->menuAction()->setEnabled(true);
    for (QAction* a : windowCommands)
        a->setEnabled(true);
    cmdAutomaticStart->setEnabled(true);
    actFuncChannelCaption->setEnabled(true);
    const KindControls* kind = controlsOf(w->kind());
    // For an unknown kind the remaining commands keep the state they had.
    if (!kind)
        return;
    channelPanels[w->tag()]->setColour(kind->active);

    // Example: a programmer window that is acquiring with a program running gets open off (notBusy
    // fails), append off, save, export and chart on, and the device commands off.
    actFileOpen->setEnabled(holds(kind->open, *w));
    actFileAppend->setEnabled(holds(kind->append, *w));
    actFileSave->setEnabled(holds(kind->save, *w));
    actFileExport->setEnabled(holds(kind->exportGraph, *w));
    const bool chart = holds(kind->chart, *w);
    for (QAction* a : chartCommands)
        a->setEnabled(chart);
    // A window without a chart leaves the marks as they were.
    if (kind->chart != When::never) {
        actFuncSegments->setChecked(w->segmentMarksVisible());
        actFuncErrors->setChecked(w->errorMarksVisible());
    }
    setDevice(holds(kind->device, *w));
    switch (kind->programButtons) {
    case ProgramButtons::off:
        for (QToolButton* b : programButtons)
            b->setEnabled(false);
        break;
    case ProgramButtons::loadOnly:
        for (QToolButton* b : programButtons)
            b->setEnabled(b == cmdTPLoad);
        break;
    case ProgramButtons::programmer:
        updateProgramButtons(*w);
        break;
    }
}

void TfrmMainWindow::updateProgramButtons(const TmdiSubWindow& w)
{
    // Sets the five buttons together. A startStopTag below 0 leaves the old Tag of the start/stop
    // button in place.
    auto program = [&](bool ramp, bool load, std::optional<bool> startStop, int startStopTag, bool next, bool hold) {
        cmdRamp->setEnabled(ramp);
        cmdTPLoad->setEnabled(load);
        if (startStop) {
            cmdTPStartStop->setEnabled(*startStop);
            if (startStopTag >= 0)
                cmdTPStartStop->setProperty("Tag", startStopTag);
        }
        cmdNextSegment->setEnabled(next);
        cmdHoldSegment->setEnabled(hold);
    };
    // The first matching case wins, so an armed calendar start locks all the buttons whatever else
    // is true. While a program runs unheld, start/stop carries Tag 0, and next and hold are
    // enabled. With acquisition started and nothing running or held, the last case enables ramp,
    // load and start/stop, now with Tag 1.
    if (w.isCalendarStartArmed())
        program(false, false, false, -1, false, false);
    else if (w.isProgramRunning() && !w.isSegmentHeld())
        program(false, false, true, 0, true, true);
    else if (w.isProgramRunning() && w.isSegmentHeld())
        ;  // left as the hold command set them
    else if (w.isSegmentHeld())
        program(false, false, true, 0, false, true);
    else if (w.isStartEnabled())
        program(false, false, false, 0, false, false);
    else
        program(true, true, true, 1, false, false);
}
