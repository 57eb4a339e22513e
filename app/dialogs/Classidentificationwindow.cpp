/*
 * Runs the dialog that accompanies a device identification: it shows what the device reports and
 * lets the user choose the series to record. The factory from viewsFor creates the window, which
 * keeps the channel window disabled until dispose. Setters and add methods fill it while the
 * identification runs, then showResult unlocks the OK button. A click goes through buttonClick to
 * confirmChoice, which stores the selection and notifies. Entry i of listedVariables belongs to
 * row i of the list, so the variables must be added before the fixed series.
 */
#include "Classidentificationwindow.h"

#include <Classlanguage.h>
#include <FormatSettings.h>
#include <Prompts.h>
#include <ReentryGuard.h>

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int windowWidth = 300;
constexpr int captionWidth = 100;

// Texts of this window that the program's text table does not carry (German, English).
QString tooManyText(const CLanguage* language, int limit)
{
    const QString text = language->getLanguage() == CLanguage::German
        ? QStringLiteral("Es können höchstens %1 Wertereihen aufgezeichnet werden!")
        : QStringLiteral("At most %1 value series can be recorded!");
    return text.arg(limit);
}

// Sizes are given in pixels, so the text keeps its proportion to the fixed widths of window and
// captions.
QFont windowFont(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

class IdentificationWindows : public IdentificationViews {
public:
    explicit IdentificationWindows(QWidget* channelWindow) : owner(channelWindow) {}

    // Returns a raw pointer to a window that closing does not free; dispose has to be called to
    // get rid of it.
    IdentificationView* createView() override { return new TIdentificationWindow(owner); }

    void showFatalError(const QString& caption, const QString& text) override
    {
        platform::prompter().message(owner, caption, text, platform::MessageIcon::Warning);
    }

private:
    // Turns null when the channel window is destroyed, so a factory that outlives it passes on
    // null and no dangling pointer.
    QPointer<QWidget> owner;
};

} // namespace

std::shared_ptr<IdentificationViews> TIdentificationWindow::viewsFor(QWidget* owner)
{
    return std::make_shared<IdentificationWindows>(owner);
}

// Without a parent, as when the channel window is itself top-level, the link to that window is
// made in present.
TIdentificationWindow::TIdentificationWindow(QWidget* channelWindow)
    // A child window of a disabled widget is disabled with it: hang the dialog on the top-level
    // window when the channel window sits inside one.
    : QDialog(channelWindow && !channelWindow->isWindow() ? channelWindow->window() : nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      language(CLanguage::getInstance()),
      owner(channelWindow)
{
    setObjectName(QStringLiteral("IdentificationWindow"));
    // Closing only hides the window; the object and its selection last until it is deleted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(windowFont(12));
    setFixedWidth(windowWidth);
    setWindowTitle(language->getText(292));

    auto* layout = new QVBoxLayout(this);
    // Ties the dialog to the layout's size hint, so it resizes by itself when showPumpControl or
    // showResult shows or hides a part.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* pnlIdentification = new QWidget(this);
    auto* identificationLayout = new QVBoxLayout(pnlIdentification);
    identificationLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlIdentification);

    auto* pnlDevice = new QWidget(pnlIdentification);
    auto* deviceLayout = new QVBoxLayout(pnlDevice);
    deviceLayout->setContentsMargins(0, 0, 0, 0);
    deviceLayout->setSpacing(2);
    identificationLayout->addWidget(pnlDevice);
    pnlDeviceNameValue = addRow(pnlDevice, 520, true, 12);
    pnlSerialNumberValue = addRow(pnlDevice, 199, true, 12);

    grpLimits = new QGroupBox(language->getText(296), pnlIdentification);
    auto* limitsLayout = new QVBoxLayout(grpLimits);
    limitsLayout->setSpacing(2);
    pnlHigherLimitValue = addRow(grpLimits, 297, false, 11);
    pnlLowerLimitValue = addRow(grpLimits, 298, false, 11);
    identificationLayout->addWidget(grpLimits);

    grpPumpControl = new QGroupBox(language->getText(522), pnlIdentification);
    auto* pumpLayout = new QVBoxLayout(grpPumpControl);
    stPumpControl = new QLabel(grpPumpControl);
    stPumpControl->setFont(windowFont(11));
    pumpLayout->addWidget(stPumpControl);
    grpPumpControl->hide();
    identificationLayout->addWidget(grpPumpControl);

    grpSeries = new QGroupBox(language->getText(91), pnlIdentification);
    grpSeries->setFont(windowFont(11));
    auto* seriesLayout = new QVBoxLayout(grpSeries);
    pnlSelectAll = new QWidget(grpSeries);
    auto* selectAllLayout = new QHBoxLayout(pnlSelectAll);
    selectAllLayout->setContentsMargins(0, 0, 0, 0);
    btnSelectAll = new QPushButton(language->getText(546), pnlSelectAll);
    btnSelectAll->setEnabled(false);
    selectAllLayout->addWidget(btnSelectAll);
    selectAllLayout->addStretch();
    seriesLayout->addWidget(pnlSelectAll);
    clbSeries = new QListWidget(grpSeries);
    clbSeries->setSelectionMode(QAbstractItemView::SingleSelection);
    clbSeries->setEnabled(false);
    // This makes 174 pixels. The failure text below takes the same height, so exchanging the two
    // does not make the list area jump.
    clbSeries->setFixedHeight(17 * 10 + 4);
    seriesLayout->addWidget(clbSeries);
    memIdentification = new QPlainTextEdit(grpSeries);
    memIdentification->setReadOnly(true);
    memIdentification->setFixedHeight(clbSeries->height());
    memIdentification->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #FF0000; color: #FFFFFF; }"));
    memIdentification->hide();
    seriesLayout->addWidget(memIdentification);
    identificationLayout->addWidget(grpSeries);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    layout->addWidget(progressBar);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    button = new QPushButton(QStringLiteral("OK"), this);
    // Stays off until showResult, so nothing can be confirmed while the list is still being
    // filled.
    button->setEnabled(false);
    button->setAutoDefault(false);
    buttonRow->addWidget(button);
    layout->addLayout(buttonRow);

    connect(button, &QPushButton::clicked, this, &TIdentificationWindow::buttonClick);
    connect(btnSelectAll, &QPushButton::clicked, this, &TIdentificationWindow::btnSelectAllClick);
    // The list reports each change of an item this way, not just a check mark. Code that changes
    // many items or their sizes therefore blocks the list's signals first.
    connect(clbSeries, &QListWidget::itemChanged, this, [this] { clbSeriesClickCheck(); });

    blockOwner(true);
}

// Frees the channel window also when the dialog is deleted without dispose, for example by its
// parent. After dispose the call does nothing.
TIdentificationWindow::~TIdentificationWindow()
{
    blockOwner(false);
}

// The row is added to the parent's own layout, which therefore has to be set before the call. The
// value label starts with a dash and is returned for the setters to fill.
QLabel* TIdentificationWindow::addRow(QWidget* parent, int captionId, bool bold, int pixelSize)
{
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(language->getText(captionId), row);
    caption->setFixedWidth(captionWidth);
    caption->setFont(windowFont(pixelSize, bold));
    auto* value = new QLabel(QStringLiteral("-"), row);
    value->setFont(windowFont(pixelSize, bold));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rowLayout->addWidget(caption);
    rowLayout->addWidget(value, 1);
    parent->layout()->addWidget(row);
    return value;
}

// ownerBlocked remembers what this dialog has done, so a repeated call does not touch the owner,
// and a release without a preceding block cannot enable a window that other code has disabled.
void TIdentificationWindow::blockOwner(bool block)
{
    if (block == ownerBlocked || !owner)
        return;
    ownerBlocked = block;
    owner->setEnabled(!block);
}

void TIdentificationWindow::showPumpControl()
{
    grpPumpControl->show();
}

void TIdentificationWindow::setDeviceName(const QString& name)
{
    pnlDeviceNameValue->setText(name);
}

void TIdentificationWindow::setSerialNumber(int serialNumber)
{
    pnlSerialNumberValue->setText(QString::number(serialNumber));
}

// The higher limit comes first; as both are plain doubles, exchanged arguments would compile and
// show the wrong way round.
void TIdentificationWindow::setSetpointLimits(double high, double low)
{
    const QString unit = QStringLiteral(" \u00B0C");
    pnlHigherLimitValue->setText(platform::floatToStr(high) + unit);
    pnlLowerLimitValue->setText(platform::floatToStr(low) + unit);
}

void TIdentificationWindow::setLimitsUnknown()
{
    pnlHigherLimitValue->setText(language->getText(176));
    pnlLowerLimitValue->setText(language->getText(176));
}

// Feeds only the captions, and the next update of a caption picks it up; rows are neither added
// nor refused because of it.
void TIdentificationWindow::setExpectedSeriesCount(int total)
{
    expectedSeriesCount = total;
}

// Counts the calls and not the rows, so each method that adds a row has to call it exactly once.
void TIdentificationWindow::updateSeriesCount()
{
    ++seriesCount;
    grpSeries->setTitle(seriesChoice::listingCaption(language->getText(91), seriesCount, expectedSeriesCount));
}

void TIdentificationWindow::addVariable(const VariableDescription& variable, bool fixed)
{
    listedVariables.push_back(variable);
    // Checked before it joins the list, so no check change is reported.
    auto* item = new QListWidgetItem(seriesChoice::entryText(variable, language->getLanguage()));
    // A fixed entry lacks the enabled flag: the user cannot uncheck it, and showResult leaves it
    // checked too.
    item->setFlags(fixed ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Checked);
    clbSeries->addItem(item);
    updateSeriesCount();
}

// Adds a row without an entry in listedVariables, so it is counted in the caption of checked
// series but never reaches the selection or counts towards the limit.
void TIdentificationWindow::addFixedSeries(const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setFlags(Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    clbSeries->addItem(item);
    updateSeriesCount();
}

// Can be called several times, each valid mode adding a line: mode 2 takes textIds[1], which is
// text 526. Modes outside 1 to 3 are ignored.
void TIdentificationWindow::setPumpControlMode(int mode)
{
    static constexpr int textIds[] = {525, 526, 527};
    if (mode < 1 || mode > 3)
        return;
    QString text = stPumpControl->text();
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    stPumpControl->setText(text + language->getText(textIds[mode - 1]));
}

void TIdentificationWindow::stepProgress(int delta)
{
    // The progress bar ignores a value outside its range, so a step of 10 from 95 would leave it
    // at 95; clamped, it reaches 100.
    progressBar->setValue(std::clamp(progressBar->value() + delta, progressBar->minimum(), progressBar->maximum()));
}

void TIdentificationWindow::setSelectionLimit(int limit)
{
    selectionLimit = limit;
}

// Includes the rows of fixed series, so the number can be higher than the size of the selection.
int TIdentificationWindow::checkedCount() const
{
    int count = 0;
    for (int i = 0; i < clbSeries->count(); ++i)
        count += clbSeries->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return count;
}

// On failure, hints take the place of the list; on success, the list becomes usable with the
// earlier choice applied. Both ways end with OK enabled and okPressed reset, so the user can
// confirm.
void TIdentificationWindow::showResult(bool failed, int interfaceType, const QString& recordedSignals)
{
    failureShown = failed;
    if (failed) {
        progressBar->setValue(progressBar->minimum());
        grpSeries->setTitle(QString());
        clbSeries->hide();
        pnlSelectAll->hide();
        memIdentification->show();
        memIdentification->clear();
        // Texts 302 and 303 open the hints for each type; interface type 2 then gets 507 and 508,
        // another type the five texts of the else branch.
        QList<int> lines{302, 303};
        if (interfaceType == 2)
            lines << 507 << 508;
        else
            lines << 304 << 305 << 306 << 424 << 307;
        for (int id : lines)
            memIdentification->appendPlainText(language->getText(id));
    } else {
        progressBar->setValue(progressBar->maximum());
        // Without recorded names the entries stay checked, as they were when added.
        if (!recordedSignals.isEmpty()) {
            const QStringList names = seriesChoice::selectionNames(recordedSignals);
            {
                // Blocks the report for each single item; the caption is renewed once after the
                // loop.
                const QSignalBlocker quiet(clbSeries);
                for (int i = 0; i < clbSeries->count(); ++i) {
                    QListWidgetItem* item = clbSeries->item(i);
                    // Entries start checked, so only those missing from the names need a change.
                    // Disabled ones are fixed and are skipped.
                    if ((item->flags() & Qt::ItemIsEnabled) && !names.contains(seriesChoice::entryName(item->text())))
                        item->setCheckState(Qt::Unchecked);
                }
            }
            clbSeriesClickCheck();
        }
        fitSeriesScrollWidth();
        clbSeries->setEnabled(true);
        btnSelectAll->setEnabled(true);
    }
    okPressed = false;
    button->setEnabled(true);
    button->setDefault(true);
}

void TIdentificationWindow::present()
{
    // Only the first call places the window; later ones leave it where the user has moved it.
    if (!centred) {
        centred = true;
        // Centring uses the window's own size, so the size must be settled before the move.
        adjustSize();
        const QWidget* host = owner ? owner->window() : nullptr;
        const QRect area = host ? host->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
        if (area.isValid())
            move(area.center() - rect().center());
        if (!parentWidget() && host && host->windowHandle()) {
            // Forces the native window into being, since windowHandle can be null before that. The
            // transient parent then tells the window system which window this parentless dialog
            // belongs to.
            winId();
            if (windowHandle())
                windowHandle()->setTransientParent(host->windowHandle());
        }
    }
    show();
    raise();
    activateWindow();
}

void TIdentificationWindow::dispose()
{
    // The owner is enabled before the dialog hides, because a disabled window could not take over
    // the focus.
    blockOwner(false);
    hide();
    // Freed under a handler that still runs (its warning box open) the window would be used after
    // its deletion: it goes when that handler has returned.
    if (platform::ReentryGuard::anyRunning(this))
        disposePending = true;
    else
        deleteLater();
}

void TIdentificationWindow::buttonClick()
{
    {
        // The inner block ends the guard before the test below it; otherwise anyRunning would
        // still count this call and a postponed deletion would never happen here.
        const platform::ReentryGuard guard(this, __func__);
        // A nested click leaves the whole method, so the postponed deletion remains with the outer
        // call.
        if (!guard)
            return;
        confirmChoice();
    }
    if (disposePending && !platform::ReentryGuard::anyRunning(this)) {
        disposePending = false;
        deleteLater();
    }
}

// Collects the checked variables and has seriesChoice::judge decide on them. A refusal empties the
// selection and leaves okPressed false, so the user can correct the choice and press again. With
// no listed variables or after a failure, an empty selection is confirmed without being judged.
void TIdentificationWindow::confirmChoice()
{
    if (okPressed)
        return;
    selection.clear();
    // After a failure the hints replace the list: the user only acknowledges them.
    if (!listedVariables.empty() && !failureShown) {
        // The second bound leaves out the rows of fixed series, which follow the variables and
        // have no entry in listedVariables.
        for (int i = 0; i < clbSeries->count() && std::size_t(i) < listedVariables.size(); ++i) {
            if (clbSeries->item(i)->checkState() == Qt::Checked)
                selection.push_back(listedVariables[std::size_t(i)]);
        }
        const auto verdict = seriesChoice::judge(int(listedVariables.size()), int(selection.size()), selectionLimit);
        if (verdict != seriesChoice::Verdict::Accept) {
            selection.clear();
            const QString text = verdict == seriesChoice::Verdict::NoneChecked ? language->getText(533)
                                                                                : tooManyText(language, selectionLimit);
            platform::prompter().message(this, language->getText(265), text, platform::MessageIcon::Warning);
            return;
        }
    }
    // The state is complete before the notification, as its receiver may use the selection or call
    // dispose at once. In that case buttonClick's guard is still active, and the deletion waits
    // for its end.
    okPressed = true;
    button->setEnabled(false);
    notifyConfirmed();
}

void TIdentificationWindow::fitSeriesScrollWidth()
{
    // Each entry can be scrolled into view whole: the list's scroll width grows with each entry
    // wider than it to that entry's text plus 40 pixels (room for the check box).
    const QFontMetrics metrics(clbSeries->font());
    int scrollWidth = 0;
    for (int i = 0; i < clbSeries->count(); ++i) {
        const int textWidth = metrics.horizontalAdvance(clbSeries->item(i)->text());
        // With text widths 100, 130 and 150 the first sets 140, the second does not exceed that
        // and changes nothing, and the third raises it to 190.
        if (textWidth > scrollWidth)
            scrollWidth = textWidth + 40;
    }
    // An empty list, or one with only empty texts, keeps its default sizes.
    if (scrollWidth == 0)
        return;
    // A size is no check change: the count caption stays as it is.
    const QSignalBlocker quiet(clbSeries);
    for (int i = 0; i < clbSeries->count(); ++i) {
        QListWidgetItem* item = clbSeries->item(i);
        // Each row gets the common width but keeps its own height, which is read before the new
        // hint replaces it.
        item->setSizeHint(QSize(scrollWidth, clbSeries->sizeHintForRow(i)));
    }
}

// Serves both as the handler for a single check change and as the closing step after changes made
// with signals blocked.
void TIdentificationWindow::clbSeriesClickCheck()
{
    grpSeries->setTitle(seriesChoice::checkedCaption(language->getText(91), checkedCount(), expectedSeriesCount));
}

void TIdentificationWindow::btnSelectAllClick()
{
    // Without variables there are at most fixed rows, and those are checked already.
    if (listedVariables.empty())
        return;
    {
        const QSignalBlocker quiet(clbSeries);
        for (int i = 0; i < clbSeries->count(); ++i)
            clbSeries->item(i)->setCheckState(Qt::Checked);
    }
    clbSeriesClickCheck();
}

void TIdentificationWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the dialog behind the identification's back; only OK ends it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A spontaneous event comes from the window system, such as a keyboard shortcut for closing, and
// is refused; a close called by the program goes through.
void TIdentificationWindow::closeEvent(QCloseEvent* event)
{
    // No close button: the identification closes the window when it is done.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
