/*
 * Lets the user schedule program starts for the channel slots, with one list row per slot. The
 * values live in arrays indexed by slot number, while the file, date, time and recording editors
 * show the slot in selectedChannel. Pressing a row picks its slot and loads the editors; an edit
 * is written back to the arrays and to that row. The flag filling is raised while code changes
 * rows or editors, so that their change signals are not taken for user input. The exit button
 * first checks the start times and then reports the slots through the two calendar callbacks.
 */
#include "classDateTimeStart.h"

#include "Classlanguage.h"
#include "Clock.h"
#include "ProgramValues.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString none = QStringLiteral("---");
}

TfrmDateTimePicker::TfrmDateTimePicker(QWidget* parent) : QDialog(parent), language(CLanguage::getInstance())
{
    setObjectName(QStringLiteral("frmDateTimePicker"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    resize(674, 461);
    setMaximumSize(690, 500);

    grpNotice = new QGroupBox(this);
    auto* notice = new QVBoxLayout(grpNotice);
    txtHint = new QLabel(grpNotice);
    txtHint->setWordWrap(true);
    notice->addWidget(txtHint);
    for (QLabel*& hint : txtHints) {
        hint = new QLabel(grpNotice);
        hint->setWordWrap(true);
        notice->addWidget(hint);
    }

    txtChannels = new QLabel(this);
    lstOverview = new QTreeWidget(this);
    lstOverview->setObjectName(QStringLiteral("lstOverview"));
    lstOverview->setColumnCount(4);
    lstOverview->setRootIsDecorated(false);
    lstOverview->setSortingEnabled(false);
    lstOverview->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstOverview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstOverview->setAlternatingRowColors(true);
    const int widths[] = {150, 135, 115, 140};
    for (int i = 0; i < 4; ++i)
        lstOverview->setColumnWidth(i, widths[i]);

    txtTProgram = new QLabel(this);
    edTProgram = new QLineEdit(this);
    edTProgram->setReadOnly(true);
    btnDirectory = new QPushButton(QStringLiteral("..."), this);
    txtStartDate = new QLabel(this);
    dtpDate = new QDateEdit(this);
    dtpDate->setCalendarPopup(true);
    dtpDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    txtStartTime = new QLabel(this);
    dtpTime = new QTimeEdit(this);
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    rgpOptions = new QGroupBox(this);
    optStopRecord = new QRadioButton(rgpOptions);
    optContinueRecord = new QRadioButton(rgpOptions);
    auto* options = new QVBoxLayout(rgpOptions);
    options->addWidget(optStopRecord);
    options->addWidget(optContinueRecord);
    btnExit = new QPushButton(this);
    btnExit->setObjectName(QStringLiteral("btnExit"));

    auto* editors = new QGridLayout;
    editors->addWidget(txtTProgram, 0, 0);
    auto* file = new QHBoxLayout;
    file->addWidget(edTProgram, 1);
    file->addWidget(btnDirectory);
    editors->addLayout(file, 0, 1);
    editors->addWidget(txtStartDate, 1, 0);
    editors->addWidget(dtpDate, 1, 1);
    editors->addWidget(txtStartTime, 2, 0);
    editors->addWidget(dtpTime, 2, 1);
    editors->addWidget(rgpOptions, 3, 0, 1, 2);
    notice->setSpacing(2);
    auto* lower = new QHBoxLayout;
    lower->addLayout(editors, 1);
    lower->addWidget(grpNotice, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtChannels);
    layout->addWidget(lstOverview, 1);
    layout->addLayout(lower);
    layout->addLayout(buttons);

    // Every slot begins with the current time as its start and with recording continued. The
    // editors get these first values before their signals are connected, so nothing is written
    // back while the dialog is half built.
    const platform::TDateTime now = platform::clockNow();
    startDate.fill(now);
    startTime.fill(now);
    continueRecording.fill(true);
    const QDateTime shown = platform::toQDateTime(now);
    dtpDate->setMinimumDate(shown.date());
    dtpDate->setDate(shown.date());
    dtpTime->setTime(shown.time());

    // A press selects the row. Toggling a check box arrives as itemChanged and takes the same
    // path, which is how the new state reaches rowChecked. itemChanged also fires for texts set by
    // code, hence the test of filling.
    connect(lstOverview, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem* item) { lstOverviewMouseDown(lstOverview->indexOfTopLevelItem(item)); });
    connect(lstOverview, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!filling)
            lstOverviewMouseDown(lstOverview->indexOfTopLevelItem(item));
    });
    connect(btnDirectory, &QPushButton::clicked, this, &TfrmDateTimePicker::btnDirectoryClick);
    // The clicked signal is not emitted by setChecked(), so loadEditors() can set the options
    // without running these slots. The date and time signals below fire on any change and need the
    // filling test.
    connect(optStopRecord, &QRadioButton::clicked, this, &TfrmDateTimePicker::optStopRecordClick);
    connect(optContinueRecord, &QRadioButton::clicked, this, &TfrmDateTimePicker::optContinueRecordClick);
    connect(dtpDate, &QDateEdit::dateChanged, this, [this] {
        if (!filling)
            dtpDateChange();
    });
    connect(dtpTime, &QTimeEdit::timeChanged, this, [this] {
        if (!filling)
            dtpTimeChange();
    });
    connect(btnExit, &QPushButton::clicked, this, &TfrmDateTimePicker::btnExitClick);
    FormShow();
}

int TfrmDateTimePicker::run()
{
    FormShow();
    return platform::prompter().runDialog(*this);
}

// Reads the texts anew on each call, so a changed language shows at the next run(). The date and
// time editors go back to now under filling, since the new values would otherwise be stored in the
// selected slot. The editors stay disabled until a row enables them.
void TfrmDateTimePicker::FormShow()
{
    auto t = [this](int id) { return language->getText(id); };
    setWindowTitle(t(371));
    grpNotice->setTitle(t(372));
    txtChannels->setText(t(373));
    txtTProgram->setText(t(375));
    txtStartDate->setText(t(376));
    txtStartTime->setText(t(377));
    rgpOptions->setTitle(t(378));
    optStopRecord->setText(t(379));
    optContinueRecord->setText(t(380));
    btnExit->setText(t(382));
    txtHint->setText(t(417));
    for (int i = 0; i < 5; ++i)
        txtHints[std::size_t(i)]->setText(t(410 + i));
    txtHints[5]->setText(t(415));
    txtHints[6]->setText(t(416));
    lstOverview->setHeaderLabels({t(418), t(419), t(420), t(421)});

    filling = true;
    const QDateTime now = platform::toQDateTime(platform::clockNow());
    limitDateRange();
    dtpDate->setDate(now.date());
    dtpTime->setTime(now.time());
    filling = false;
    enableEditors(false);
}

void TfrmDateTimePicker::limitDateRange()
{
    // A start up to three days ahead; never before today.
    const QDate today = platform::toQDateTime(platform::clockNow()).date();
    // On 10 March the editor takes 10 to 13 March. Qt moves a date outside the new range to the
    // nearest end, which can emit dateChanged; FormShow() raises filling against that.
    dtpDate->setDateRange(today, today.addDays(3));
}

// Empties the list but leaves the arrays alone, so programmer rows added afterwards get their
// check marks, start times and options back.
void TfrmDateTimePicker::clearOverview()
{
    filling = true;
    lstOverview->clear();
    filling = false;
}

// Stores the state of slot n and appends its row. rowOf() expects slot n at index n - 1, so after
// clearOverview() the slots have to be passed once each, in ascending order from 1. A number
// outside 1 to channelCount is ignored.
void TfrmDateTimePicker::setChannelState(int n, bool identified, int kind, bool running, const QString& file,
                                         bool armed)
{
    if (n < 1 || n > channelCount)
        return;
    deviceIdentified[std::size_t(n)] = identified;
    windowKind[std::size_t(n)] = kind;
    programRunning[std::size_t(n)] = running;
    calendarStartActive[std::size_t(n)] = armed;
    programFile[std::size_t(n)] = file;
    auto t = [this](int id) { return language->getText(id); };
    switch (kind) {
    case 0:
    case 4: addOverviewRow(n, t(7), t(385)); break;
    case 1: addOverviewRow(n, t(8), t(385)); break;
    case programmerKind: addProgrammerRow(n, file, running); break;
    case 3: addOverviewRow(n, QStringLiteral("TP Segmora"), t(385)); break;
    case closedKind: addOverviewRow(n, t(386), t(385)); break;
    default: break;
    }
}

// Appends a row with placeholders in columns 1 to 3; the list owns the item. filling ends as false
// whatever it was before, so a caller that goes on changing the returned item has to raise it
// again.
QTreeWidgetItem* TfrmDateTimePicker::appendRow(int n, const QString& kindText, bool checked)
{
    filling = true;
    auto* item = new QTreeWidgetItem(lstOverview);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setText(0, language->getText(374) + QString::number(n) + QStringLiteral(" - ") + kindText);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    for (int c = 1; c < 4; ++c)
        item->setText(c, none);
    filling = false;
    return item;
}

// Gives null for zero, for a negative number and for a slot whose row has not been added yet.
QTreeWidgetItem* TfrmDateTimePicker::rowOf(int n) const
{
    return n >= 1 && n <= lstOverview->topLevelItemCount() ? lstOverview->topLevelItem(n - 1) : nullptr;
}

void TfrmDateTimePicker::addOverviewRow(int n, const QString& kindText, const QString& statusText)
{
    QTreeWidgetItem* item = appendRow(n, kindText, false);
    filling = true;
    item->setText(1, statusText);
    filling = false;
}

QString TfrmDateTimePicker::startText(platform::TDateTime t) const
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat, t) + QLatin1Char(' ')
        + platform::formatDateTime(fs.longTimeFormat, t);
}

// Adds the row of a programmer window and selects its slot, so after several calls the editors
// show the identified programmer slot added last. Without an identified device the slot gets a
// plain unchecked row and the selection stays as it was. The check mark is drawn from rowChecked,
// which outlives a rebuild of the list.
void TfrmDateTimePicker::addProgrammerRow(int n, const QString& file, bool running)
{
    const std::size_t i = std::size_t(n);
    if (!deviceIdentified[i]) {
        addOverviewRow(n, language->getText(9), language->getText(387));
        return;
    }
    // A running program cannot be scheduled again.
    if (running)
        rowChecked[i] = false;
    QTreeWidgetItem* item = appendRow(n, language->getText(9), rowChecked[i]);
    filling = true;
    if (!file.isEmpty()) {
        // Zero counts as no start time yet. The replacement is stored, not just displayed, so that
        // loadEditors() below shows the same time as the row.
        if (startTime[i] == 0)
            startTime[i] = platform::clockNow();
        item->setText(1, startText(startTime[i]));
        item->setText(2, file);
        item->setText(3, running ? language->getText(390) : QStringLiteral("standby"));
    } else {
        item->setText(1, language->getText(389));
    }
    filling = false;
    selectedChannel = n;
    loadEditors(n);
    enableEditors(true);
}

void TfrmDateTimePicker::setProgramFile(const QString& path)
{
    if (selectedChannel < 1 || selectedChannel > channelCount)
        return;
    programFile[std::size_t(selectedChannel)] = path;
    edTProgram->setText(programs::fileNameOf(path));
}

// Indexes the arrays directly, so the caller has to limit n first, as lstOverviewMouseDown() does.
bool TfrmDateTimePicker::schedulable(int n) const
{
    const std::size_t i = std::size_t(n);
    return windowKind[i] == programmerKind && deviceIdentified[i] && !programRunning[i];
}

void TfrmDateTimePicker::enableEditors(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{edTProgram, btnDirectory, dtpDate, dtpTime, optStopRecord,
                                                      optContinueRecord})
        w->setEnabled(on);
}

void TfrmDateTimePicker::loadEditors(int n)
{
    const std::size_t i = std::size_t(n);
    // Without filling, setDate() would emit dateChanged and refreshSelectedRow() would store the
    // time still standing in dtpTime, the previous slot's, into startTime before it is read here.
    filling = true;
    edTProgram->setText(programs::fileNameOf(programFile[i]));
    dtpDate->setDate(platform::toQDateTime(startDate[i]).date());
    dtpTime->setTime(platform::toQDateTime(startTime[i]).time());
    optContinueRecord->setChecked(continueRecording[i]);
    optStopRecord->setChecked(!continueRecording[i]);
    filling = false;
}

// The row index counts from zero, so row 2 is slot 3. An index without an item disables the
// editors and keeps the earlier selection.
void TfrmDateTimePicker::lstOverviewMouseDown(int row)
{
    QTreeWidgetItem* item = row >= 0 ? lstOverview->topLevelItem(row) : nullptr;
    if (!item) {
        enableEditors(false);
        return;
    }
    lstOverview->setCurrentItem(item);
    const int n = row + 1;
    if (n > channelCount)
        return;
    selectedChannel = n;
    // A check mark that is not allowed is withdrawn before rowChecked is read from the item below.
    // A slot that cannot be scheduled also loses its editors; one that only lacks a file keeps
    // them, so the user can choose a file and then check the row. filling stops setCheckState()
    // from entering this method again through itemChanged.
    filling = true;
    if (!schedulable(n)) {
        item->setCheckState(0, Qt::Unchecked);
        enableEditors(false);
    } else {
        if (programFile[std::size_t(n)].isEmpty())
            item->setCheckState(0, Qt::Unchecked);
        enableEditors(true);
    }
    filling = false;
    loadEditors(n);
    rowChecked[std::size_t(n)] = item->checkState(0) == Qt::Checked;
}

platform::TDateTime TfrmDateTimePicker::pickedDateTime() const
{
    return platform::fromQDateTime(QDateTime(dtpDate->date(), dtpTime->time()));
}

// Copies the editors into the arrays of the selected slot and redraws its row. startDate and
// startTime both receive the full date and time, which lets btnExitClick() compare startTime
// alone. With no slot selected, or no row for it, nothing is stored.
void TfrmDateTimePicker::refreshSelectedRow()
{
    const int n = selectedChannel;
    QTreeWidgetItem* item = rowOf(n);
    if (n < 1 || n > channelCount || !item)
        return;
    const std::size_t i = std::size_t(n);
    programFile[i] = edTProgram->text();
    startDate[i] = pickedDateTime();
    startTime[i] = pickedDateTime();
    filling = true;
    const bool hasFile = !programFile[i].isEmpty();
    // The row of a running program keeps its start and file columns; just the status is rewritten.
    if (programRunning[i]) {
        item->setText(3, hasFile ? language->getText(390) : none);
    } else if (hasFile) {
        item->setText(1, startText(startTime[i]));
        item->setText(2, programFile[i]);
        item->setText(3, QStringLiteral("standby"));
    } else {
        item->setText(3, none);
    }
    filling = false;
}

void TfrmDateTimePicker::btnDirectoryClick()
{
    if (loadCalendarProgram)
        loadCalendarProgram(selectedChannel);
    // setProgramFile() stores the path and fills edTProgram but does not touch the list, so the
    // row has to be redrawn after the callback.
    refreshSelectedRow();
}

void TfrmDateTimePicker::optStopRecordClick()
{
    if (selectedChannel >= 1 && selectedChannel <= channelCount)
        continueRecording[std::size_t(selectedChannel)] = false;
    refreshSelectedRow();
}

void TfrmDateTimePicker::optContinueRecordClick()
{
    if (selectedChannel >= 1 && selectedChannel <= channelCount)
        continueRecording[std::size_t(selectedChannel)] = true;
    refreshSelectedRow();
}

void TfrmDateTimePicker::dtpDateChange()
{
    // The range is taken anew at each change, so in a dialog left open past midnight it moves on
    // to the new day.
    limitDateRange();
    refreshSelectedRow();
}

void TfrmDateTimePicker::dtpTimeChange()
{
    refreshSelectedRow();
}

// Works in two passes, so that no callback runs before all checked rows have passed the time test.
// With slots 2 and 5 checked and the start of 5 already past, the click shows the message,
// unchecks 5 and returns; slot 2 is not applied yet. The next click applies 2 and clears the
// others. Leaving with Escape calls neither callback.
void TfrmDateTimePicker::btnExitClick()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    // Every checked row is checked first: a start in the past changes no channel at all, and the
    // user corrects it with the other rows as they were.
    for (int n = 1; n <= channelCount; ++n) {
        const std::size_t i = std::size_t(n);
        // A start still at its initial value, the time the dialog was built, counts as past once
        // the clock has moved on, so the user has to pick a later one.
        if (rowChecked[i] && startTime[i] < platform::clockNow()) {
            platform::prompter().message(this, language->getText(200), language->getText(398),
                                         platform::MessageIcon::None);
            rowChecked[i] = false;
            // rowChecked was already cleared above; filling keeps the visible change from being
            // handled as a press, which would also select this row.
            if (QTreeWidgetItem* item = rowOf(n)) {
                filling = true;
                item->setCheckState(0, Qt::Unchecked);
                filling = false;
            }
            return;
        }
    }
    // Unchecked slots are reported too, whatever their window kind, so unchecking a row is how an
    // earlier calendar start is withdrawn.
    for (int n = 1; n <= channelCount; ++n) {
        if (rowChecked[std::size_t(n)]) {
            if (applyCalendarStart)
                applyCalendarStart(n);
        } else if (clearCalendarStart) {
            clearCalendarStart(n);
        }
    }
    accept();
}
