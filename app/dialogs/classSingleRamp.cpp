/*
 * Collects a duration and two temperatures for a single ramp and starts it through a callback. The
 * OK button has the entries parsed together: if one fails, a message appears and the dialog stays
 * open. Otherwise the values are stored in the members, the dialog is accepted and
 * startSingleRamp, if set, receives them. run() renews the captions before showing the dialog.
 */
#include "classSingleRamp.h"

#include "Classlanguage.h"
#include "FormatSettings.h"
#include "ProgramValues.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Accepts just the digits 0 to 9 at positions at and at + 1, so a blank left in the input mask
// fails. value is written on success alone; "07" gives 0 * 10 + 7 = 7.
bool twoDigits(const QString& text, int at, int& value)
{
    if (text.size() < at + 2)
        return false;
    const QChar a = text.at(at), b = text.at(at + 1);
    if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9'))
        return false;
    value = (a.unicode() - '0') * 10 + (b.unicode() - '0');
    return true;
}

// A point typed by the user is the decimal separator; only the first one is taken as such.
bool readTemperature(QString text, double& value)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text[point] = QLatin1Char(',');
    double v = 0;
    if (!platform::tryStrToFloat(text.trimmed(), v) || !std::isfinite(v))
        return false;
    // 20.126 becomes 2012.6, then 2013, and ends as 20.13; the tie 20.125 becomes 2012.5 and goes
    // to the even 2012, giving 20.12. The range test comes afterwards, so it judges the value that
    // is handed on.
    v = std::nearbyint(v * 100.0) * 0.01;  // nearest hundredth, ties to even
    if (!programs::isValidEndTemperature(v))
        return false;
    value = v;
    return true;
}

} // namespace

TfrmSingleRamp::TfrmSingleRamp(QWidget* parent) : QDialog(parent), language(CLanguage::getInstance())
{
    setObjectName(QStringLiteral("frmSingleRamp"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    setFixedHeight(160);
    setMinimumWidth(281);
    setMaximumWidth(300);

    auto* form = new QFormLayout;
    pnlDuration = new QLabel(this);
    edSingleDuration = new QLineEdit(this);
    edSingleDuration->setObjectName(QStringLiteral("edSingleDuration"));
    // Each 0 in the mask is a digit that may be left empty, and an empty place shows as a space.
    // The mask is set before the text so that the colon is already in place.
    edSingleDuration->setInputMask(QStringLiteral("00:00; "));
    edSingleDuration->setText(QStringLiteral("00:03"));
    pnlStartTemperature = new QLabel(this);
    edStartTemperature = new QLineEdit(QStringLiteral("20"), this);
    edStartTemperature->setObjectName(QStringLiteral("edStartTemperature"));
    pnlSingleTemperature = new QLabel(this);
    edSingleTemperature = new QLineEdit(QStringLiteral("30"), this);
    edSingleTemperature->setObjectName(QStringLiteral("edSingleTemperature"));
    form->addRow(pnlDuration, edSingleDuration);
    form->addRow(pnlStartTemperature, edStartTemperature);
    form->addRow(pnlSingleTemperature, edSingleTemperature);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSingleRamp::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSingleRamp::btnCancelClick);
    FormShow();
}

// Renews captions only; the entries keep what was typed last when the dialog is opened again.
void TfrmSingleRamp::FormShow()
{
    setWindowTitle(language->getText(383));
    pnlDuration->setText(language->getText(221));
    pnlStartTemperature->setText(language->getText(220));
    pnlSingleTemperature->setText(language->getText(222));
    btnCancel->setText(language->getText(381));
}

int TfrmSingleRamp::run()
{
    FormShow();
    return platform::prompter().runDialog(*this);
}

// Parses all three entries and writes the outputs only when each is valid, so a failed call leaves
// the caller's values untouched. "01:30" gives (1 * 60 + 30) * 60 = 5400 seconds. The two
// temperatures are checked separately and not against each other.
bool TfrmSingleRamp::readInputs(const QString& durationText, const QString& startText, const QString& endText,
                                int& seconds, double& start, double& end)
{
    int hours = 0, minutes = 0;
    if (durationText.size() != 5 || durationText.at(2) != QLatin1Char(':') || !twoDigits(durationText, 0, hours)
        || !twoDigits(durationText, 3, minutes))
        return false;
    double s = 0, e = 0;
    if (!readTemperature(startText, s) || !readTemperature(endText, e))
        return false;
    seconds = (hours * 60 + minutes) * 60;
    start = s;
    end = e;
    return true;
}

void TfrmSingleRamp::btnOKClick()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    int seconds = 0;
    double start = 0, end = 0;
    // displayText() keeps the blanks of the mask, so the colon stays at index 2: a half-filled "0
    // :03" still has five characters and fails at the digit test.
    if (!readInputs(edSingleDuration->displayText(), edStartTemperature->text(), edSingleTemperature->text(),
                    seconds, start, end)) {
        // Nothing is started; the fields stay as typed for correction.
        platform::prompter().message(this, language->getText(130), language->getText(124),
                                     platform::MessageIcon::None);
        return;
    }
    rampDuration = seconds;
    startTemperature = start;
    endTemperature = end;
    // accept() closes the dialog but does not leave this method, so the ramp is started with the
    // dialog already closed.
    accept();
    if (startSingleRamp) {
        int c = channel, d = rampDuration;
        double s = startTemperature, e = endTemperature;
        bool p = processControl;
        // The duration comes after both temperatures here, unlike in readInputs(), where it comes
        // first.
        startSingleRamp(c, s, e, d, p);
    }
}

void TfrmSingleRamp::btnCancelClick()
{
    reject();
}
