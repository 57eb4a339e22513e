#include "classFrameOptions.h"

#include "Colors.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "Helperfunctions.h"
#include "Prompts.h"
#include "ScopeAxis.h"
#include "ScopeSeries.h"
#include "classFrameScope.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kRowHeight = 22;
constexpr int kLabelWidth = 150;
constexpr int kEditWidth = 70;

QLabel* captionPanel(QWidget* parent, const QString& text, int width = kLabelWidth)
{
    auto* l = new QLabel(text, parent);
    l->setFixedWidth(width);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    l->setIndent(4);
    return l;
}

QWidget* rowPanel(QWidget* parent, QHBoxLayout*& row)
{
    auto* w = new QWidget(parent);
    row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    w->setFixedHeight(kRowHeight + 2);
    return w;
}

QLineEdit* edit(QWidget* parent, const QString& text, int width = kEditWidth)
{
    auto* e = new QLineEdit(parent);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    e->setFont(f);
    e->setText(text);
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

QToolButton* backButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(Qt::LeftArrow);
    b->setAutoRaise(true);
    b->setFixedSize(kRowHeight, kRowHeight);
    return b;
}

QGroupBox* groupBox(QWidget* parent, const QString& caption, int width)
{
    auto* g = new QGroupBox(caption, parent);
    QFont f = g->font();
    f.setBold(true);
    g->setFont(f);
    g->setFixedWidth(width);
    return g;
}

// Children of a bold group box keep the frame's normal font.
void plainFont(QWidget* w, const QFont& f)
{
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        c->setFont(f);
}

QString degreeTitle(const QString& prefix)
{
    return prefix + QStringLiteral("[\u00B0C]");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TframeOptions::TframeOptions(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frameOptions"));
    language = CLanguage::getInstance();
    QFont frameFont(QStringLiteral("Tahoma"));
    frameFont.setPixelSize(11);
    setFont(frameFont);
    resize(1019, 600);
    buildComponents();

    chooseColour = [](QWidget* parent, const QColor& initial) -> std::optional<QColor> {
        if (platform::dialogsSuppressed())
            return std::nullopt;
        const QColor c = QColorDialog::getColor(initial, parent);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    };

    // The frame fills its tab page.
    if (owner) {
        QLayout* l = owner->layout();
        if (!l) {
            l = new QVBoxLayout(owner);
            l->setContentsMargins(0, 0, 0, 0);
        }
        l->addWidget(this);
    }
    edTimeMin->setInputMask(QStringLiteral("00.00.0000 00:00:00;_"));
    edTimeMax->setInputMask(QStringLiteral("00.00.0000 00:00:00;_"));
    // Handlers last, so that building the frame leaves it unchanged.
    connectHandlers();
}

TframeOptions::~TframeOptions()
{
    if (QWidget* p = parentWidget()) {
        if (p->layout())
            p->layout()->removeWidget(this);
    }
    if (scopeFrame && scopeFrame->optionsFrame == this)
        scopeFrame->optionsFrame = nullptr;
    clbData->setChart(nullptr);
    scopeFrame = nullptr;
    pendingMultipliers.clear();
    language.reset();
}

void TframeOptions::buildComponents()
{
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    QFont normal = font();
    normal.setBold(false);  // stated, so that the bold group captions do not pass on their weight

    // Series list.
    grpVariables = groupBox(this, QStringLiteral("Wertereihen"), 233);
    auto* varLayout = new QVBoxLayout(grpVariables);
    varLayout->setContentsMargins(2, 24 - 16, 2, 2);
    sbData = new QScrollArea(grpVariables);
    sbData->setFrameShape(QFrame::NoFrame);
    sbData->setWidgetResizable(true);
    clbData = new TChartListBox(sbData);
    clbData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row i of the multiplier list stands for row i of the series list: once the multiplier rows
    // are built, the bit-field traces they left out stay out of the series list.
    clbData->leaveOut = [this](const ScopeSeries* s) {
        return lbMultiplicator && lbMultiplicator->count() > 0 && s->vertAxis == ScopeAxisId::Custom1;
    };
    sbData->setWidget(clbData);
    varLayout->addWidget(sbData);
    plainFont(grpVariables, normal);
    columns->addWidget(grpVariables);

    // Multipliers.
    grpMultiplicator = groupBox(this, QStringLiteral("Multiplikator"), 185);
    auto* mulLayout = new QVBoxLayout(grpMultiplicator);
    mulLayout->setContentsMargins(2, 8, 2, 2);
    mulLayout->setSpacing(0);
    Panel1 = new QWidget(grpMultiplicator);
    Panel1->setFixedHeight(kRowHeight);
    auto* p1 = new QHBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    edMultiplicator = new QLineEdit(Panel1);
    QFont console(QStringLiteral("Lucida Console"));
    console.setStyleHint(QFont::Monospace);
    console.setPixelSize(13);
    edMultiplicator->setFont(console);
    edMultiplicator->setFixedWidth(55);
    // Six characters for typing only: a maximum length would also cut the texts the frame sets
    // itself, and the cut number would be taken over instead of the one the row shows.
    edMultiplicator->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,6}")), edMultiplicator));
    p1->addWidget(edMultiplicator);
    p1->addStretch(1);
    sbMultiplcator = new TSpinButton(Panel1);
    p1->addWidget(sbMultiplcator);
    mulLayout->addWidget(Panel1);
    sbMultiplicator = new QScrollArea(grpMultiplicator);
    sbMultiplicator->setFrameShape(QFrame::NoFrame);
    sbMultiplicator->setWidgetResizable(true);
    lbMultiplicator = new TPressList(sbMultiplicator);
    lbMultiplicator->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbMultiplicator->setUniformItemSizes(true);
    QFont listFont = console;
    listFont.setPixelSize(11);
    lbMultiplicator->setFont(listFont);
    sbMultiplicator->setWidget(lbMultiplicator);
    sbMultiplicator->setAlignment(Qt::AlignTop);
    mulLayout->addWidget(sbMultiplicator, 1);
    plainFont(grpMultiplicator, normal);
    grpMultiplicator->hide();
    columns->addWidget(grpMultiplicator);

    // Scaling.
    grpScale = groupBox(this, QStringLiteral("Skalierung"), 393);
    auto* scale = new QVBoxLayout(grpScale);
    scale->setContentsMargins(4, 8, 4, 4);
    scale->setSpacing(1);
    QHBoxLayout* row = nullptr;

    pnlMinMax = rowPanel(grpScale, row);
    row->addSpacing(kLabelWidth + 2);
    auto* hdrMin = new QLabel(QStringLiteral("min."), pnlMinMax);
    hdrMin->setFixedWidth(kEditWidth);
    auto* hdrMax = new QLabel(QStringLiteral("max."), pnlMinMax);
    hdrMax->setFixedWidth(kEditWidth);
    row->addWidget(hdrMin);
    row->addWidget(hdrMax);
    row->addStretch(1);
    scale->addWidget(pnlMinMax);

    pnlTemp = new QWidget(grpScale);
    auto* tempRows = new QVBoxLayout(pnlTemp);
    tempRows->setContentsMargins(0, 0, 0, 0);
    tempRows->setSpacing(1);
    QWidget* panel3 = rowPanel(pnlTemp, row);
    pnlTempAxis = captionPanel(panel3, QStringLiteral("Temperaturachse"));
    edTempMin = edit(panel3, QStringLiteral("-61"));
    edTempMax = edit(panel3, QStringLiteral("+40"));
    row->addWidget(pnlTempAxis);
    row->addWidget(edTempMin);
    row->addWidget(edTempMax);
    row->addStretch(1);
    tempRows->addWidget(panel3);
    QWidget* panel2 = rowPanel(pnlTemp, row);
    pnlTempAxisLabel = captionPanel(panel2, QStringLiteral("Bezeichner"));
    edTempAxisLabel = edit(panel2, degreeTitle(QStringLiteral("Temperatur in ")), 0);
    btnBackTempAxis = backButton(panel2);
    row->addWidget(pnlTempAxisLabel);
    row->addWidget(edTempAxisLabel, 1);
    row->addWidget(btnBackTempAxis);
    tempRows->addWidget(panel2);
    scale->addWidget(pnlTemp);

    pnlPower = new QWidget(grpScale);
    auto* powerRows = new QVBoxLayout(pnlPower);
    powerRows->setContentsMargins(0, 0, 0, 0);
    powerRows->setSpacing(1);
    QWidget* panel7 = rowPanel(pnlPower, row);
    pnlPowerAxis = captionPanel(panel7, QStringLiteral("Inkrementachse"));
    edPowerMin = edit(panel7, QStringLiteral("-110"));
    edPowerMax = edit(panel7, QStringLiteral("+1000"));
    row->addWidget(pnlPowerAxis);
    row->addWidget(edPowerMin);
    row->addWidget(edPowerMax);
    row->addStretch(1);
    powerRows->addWidget(panel7);
    pnlPowerMinMax2 = rowPanel(pnlPower, row);
    pnlPowerAxis2 = captionPanel(pnlPowerMinMax2, QStringLiteral("Inkrementachse (Y3)"));
    edPowerMin2 = edit(pnlPowerMinMax2, QStringLiteral("-110"));
    edPowerMax2 = edit(pnlPowerMinMax2, QStringLiteral("+1000"));
    row->addWidget(pnlPowerAxis2);
    row->addWidget(edPowerMin2);
    row->addWidget(edPowerMax2);
    row->addStretch(1);
    powerRows->addWidget(pnlPowerMinMax2);
    QWidget* panel5 = rowPanel(pnlPower, row);
    pnlPowerAxisLabel = captionPanel(panel5, QStringLiteral("Bezeichner"));
    edPowerAxisLabel = edit(panel5, QStringLiteral("Inkremente"), 0);
    btnBackPowerAxis = backButton(panel5);
    row->addWidget(pnlPowerAxisLabel);
    row->addWidget(edPowerAxisLabel, 1);
    row->addWidget(btnBackPowerAxis);
    powerRows->addWidget(panel5);
    scale->addWidget(pnlPower);

    auto* panel9 = new QWidget(grpScale);
    auto* timeRows = new QVBoxLayout(panel9);
    timeRows->setContentsMargins(0, 0, 0, 0);
    timeRows->setSpacing(1);
    QWidget* panel13 = rowPanel(panel9, row);
    pnlTimeAxis = captionPanel(panel13, QStringLiteral("Zeitachse"), 80);
    edTimeMin = edit(panel13, QString(), 140);
    edTimeMax = edit(panel13, QString(), 140);
    edTimeMin->setMaxLength(19);
    edTimeMax->setMaxLength(19);
    row->addWidget(pnlTimeAxis);
    row->addWidget(edTimeMin);
    row->addWidget(edTimeMax);
    row->addStretch(1);
    timeRows->addWidget(panel13);
    QWidget* panel11 = rowPanel(panel9, row);
    pnlTimeAxisLabel = captionPanel(panel11, QStringLiteral("Bezeichner"));
    edTimeAxisLabel = edit(panel11, QStringLiteral("Zeit in [hh:mm:ss]"), 0);
    btnBackTimeAxis = backButton(panel11);
    row->addWidget(pnlTimeAxisLabel);
    row->addWidget(edTimeAxisLabel, 1);
    row->addWidget(btnBackTimeAxis);
    timeRows->addWidget(panel11);
    scale->addWidget(panel9);

    pnlAxes = new QWidget(grpScale);
    auto* axesRows = new QVBoxLayout(pnlAxes);
    axesRows->setContentsMargins(0, 4, 0, 0);
    axesRows->setSpacing(1);
    chkAutomaticScale = new QCheckBox(QStringLiteral("Zeitachse anpassen"), pnlAxes);
    chkAutomaticScaleY = new QCheckBox(QStringLiteral("Y-Achse anpassen"), pnlAxes);
    chkAutomaticScaleY2 = new QCheckBox(QStringLiteral("Y2-Achse anpassen"), pnlAxes);
    for (QCheckBox* c : {chkAutomaticScale, chkAutomaticScaleY, chkAutomaticScaleY2}) {
        c->setChecked(true);
        axesRows->addWidget(c);
    }
    pnlAutomaticScaleY3 = rowPanel(pnlAxes, row);
    chkAutomaticScaleY3 = new QCheckBox(QStringLiteral("Y3-Achse anpassen"), pnlAutomaticScaleY3);
    chkAutomaticScaleY3->setChecked(true);
    row->addWidget(chkAutomaticScaleY3);
    axesRows->addWidget(pnlAutomaticScaleY3);
    scale->addWidget(pnlAxes);

    QWidget* panel16 = rowPanel(grpScale, row);
    txtTimeWindow = new QLabel(QStringLiteral("Zeitfenster [min]"), panel16);
    txtTimeWindow->setFixedWidth(kLabelWidth);
    edTimeWindow = edit(panel16, QStringLiteral("30"), 60);
    row->addWidget(txtTimeWindow);
    row->addWidget(edTimeWindow);
    row->addStretch(1);
    scale->addWidget(panel16);
    QWidget* panel17 = rowPanel(grpScale, row);
    chkTimeWindow = new QCheckBox(QStringLiteral("Zeitfenster aktivieren"), panel17);
    chkTimeWindow->setChecked(true);
    row->addWidget(chkTimeWindow);
    scale->addWidget(panel17);
    scale->addStretch(1);
    plainFont(grpScale, normal);
    columns->addWidget(grpScale);

    // Look and commands.
    grpGraphic = groupBox(this, QStringLiteral("Grafik"), 177);
    auto* look = new QVBoxLayout(grpGraphic);
    look->setContentsMargins(4, 24 - 8, 4, 4);
    look->setSpacing(2);
    chkGradient = new QCheckBox(QStringLiteral("Verlauf"), grpGraphic);
    chkGradient->setChecked(true);
    chkPrintValues = new QCheckBox(QStringLiteral("Akt. Werte ausdrucken"), grpGraphic);
    chkReadableExport = new QCheckBox(QStringLiteral("Readable export"), grpGraphic);
    chkSplitAxes = new QCheckBox(QStringLiteral("Split Axes"), grpGraphic);
    btnSeriesColor = new QPushButton(QStringLiteral("Alle Farben \u00E4ndern"), grpGraphic);
    btnRename = new QPushButton(QStringLiteral("Wertereihe umbenennen"), grpGraphic);
    btnRefresh = new QPushButton(QStringLiteral("Werte \u00FCbernehmen"), grpGraphic);
    btnRefresh->setEnabled(false);
    look->addWidget(chkGradient);
    look->addWidget(chkPrintValues);
    look->addWidget(chkReadableExport);
    look->addWidget(chkSplitAxes);
    look->addSpacing(24);
    look->addWidget(btnSeriesColor);
    renameGap = new QWidget(grpGraphic);
    renameGap->setFixedHeight(0);
    look->addWidget(renameGap);
    look->addWidget(btnRename);
    look->addWidget(btnRefresh);
    look->addStretch(1);
    plainFont(grpGraphic, normal);
    columns->addWidget(grpGraphic);
    columns->addStretch(1);
}

void TframeOptions::connectHandlers()
{
    for (QLineEdit* e : {edTempMin, edTempMax, edTempAxisLabel, edPowerMin, edPowerMax, edPowerMin2, edPowerMax2,
                         edPowerAxisLabel, edTimeMin, edTimeMax, edTimeAxisLabel, edTimeWindow})
        connect(e, &QLineEdit::textChanged, this, &TframeOptions::enableRefresh);
    connect(btnBackTempAxis, &QToolButton::clicked, this, &TframeOptions::btnBackTempAxisClick);
    connect(btnBackPowerAxis, &QToolButton::clicked, this, &TframeOptions::btnBackPowerAxisClick);
    connect(btnBackTimeAxis, &QToolButton::clicked, this, &TframeOptions::btnBackTimeAxisClick);
    // Check boxes react to every change of their check, as the class library's click event does.
    connect(chkGradient, &QCheckBox::toggled, this, &TframeOptions::chkGradientClick);
    connect(chkAutomaticScale, &QCheckBox::toggled, this, &TframeOptions::chkAutomaticScaleClick);
    connect(chkAutomaticScaleY, &QCheckBox::toggled, this, &TframeOptions::chkAutomaticScaleYClick);
    connect(chkAutomaticScaleY2, &QCheckBox::toggled, this, &TframeOptions::chkAutomaticScaleY2Click);
    connect(chkAutomaticScaleY3, &QCheckBox::toggled, this, &TframeOptions::chkAutomaticScaleY3Click);
    connect(chkPrintValues, &QCheckBox::toggled, this, &TframeOptions::chkPrintValuesClick);
    connect(chkSplitAxes, &QCheckBox::toggled, this, &TframeOptions::chkSplitAxesClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TframeOptions::btnRefreshClick);
    connect(btnSeriesColor, &QPushButton::clicked, this, &TframeOptions::btnSeriesColorClick);
    connect(btnRename, &QPushButton::clicked, this, &TframeOptions::btnRenameClick);
    connect(sbMultiplcator, &TSpinButton::upClick, this, &TframeOptions::sbMultiplcatorUpClick);
    connect(sbMultiplcator, &TSpinButton::downClick, this, &TframeOptions::sbMultiplcatorDownClick);
    connect(edMultiplicator, &QLineEdit::textChanged, this, &TframeOptions::edMultiplicatorChange);
    connect(clbData, &TChartListBox::changeActive, this, &TframeOptions::clbDataChangeActive);
    connect(clbData, &TChartListBox::dblClickSeries, this, &TframeOptions::clbDataDblClickSeries);
    connect(clbData, &TChartListBox::mouseDown, this, [this] { clbDataMouseDown(clbData); });
    connect(lbMultiplicator, &TPressList::mouseDown, this, [this] { lbMultiplicatorMouseDown(lbMultiplicator); });
    // The two lists scroll together.
    connect(sbMultiplicator->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TframeOptions::sbMultiplicatorCanResize);
    connect(sbData->verticalScrollBar(), &QScrollBar::valueChanged, this, &TframeOptions::sbDataCanResize);
}

// ---------------------------------------------------------------------------------------------
// Operations the chart frame calls

void TframeOptions::setScope(TframeScope* frame)
{
    scopeFrame = frame;
    clbData->setChart(frame);
}

QString TframeOptions::text(int id) const
{
    return language ? language->getText(id) : QString();
}

void TframeOptions::setupLanguage(int languageIndex)
{
    if (language)
        language->setLanguage(languageIndex);
    const bool product = scopeFrame && scopeFrame->caldimorexFlag;
    pnlTempAxis->setText(product ? text(7) : text(7) + QStringLiteral(" (Y1)"));
    pnlPowerAxis->setText(product ? text(8) : text(8) + QStringLiteral(" (Y2)"));
    if (!product)
        pnlPowerAxis2->setText(text(8) + QStringLiteral(" (Y3)"));
    grpVariables->setTitle(text(4));
    grpMultiplicator->setTitle(text(56));
    grpScale->setTitle(text(5));
    pnlTempAxisLabel->setText(text(6));
    pnlPowerAxisLabel->setText(text(6));
    pnlTimeAxisLabel->setText(text(6));
    pnlTimeAxis->setText(text(9));
    chkAutomaticScale->setText(text(10));
    chkAutomaticScaleY->setText(text(11));
    chkAutomaticScaleY2->setText(text(12));
    txtTimeWindow->setText(text(13));
    chkTimeWindow->setText(text(14));
    grpGraphic->setTitle(text(15));
    chkGradient->setText(text(16));
    chkPrintValues->setText(text(17));
    chkReadableExport->setText(text(60));
    edTempAxisLabel->setText(degreeTitle(text(18)));
    edPowerAxisLabel->setText(text(19));
    edTimeAxisLabel->setText(text(20));
    btnSeriesColor->setText(text(55));
    btnRename->setText(text(53));
    btnRefresh->setText(text(54));
}

void TframeOptions::setupDataVisual()
{
    pnlAxes->hide();
    if (scopeFrame)
        scopeFrame->printValues = true;
    chkPrintValues->setChecked(true);
    sbData->setAlignment(Qt::AlignTop);
}

void TframeOptions::setupDataRecord()
{
    chkReadableExport->hide();
    chkSplitAxes->hide();
    btnSeriesColor->hide();
    // The rename button takes the place of the hidden colour button.
    renameGap->setFixedHeight(24);
}

void TframeOptions::fillTimeAxisEdits(double minimum, double maximum)
{
    const QString fmt = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    edTimeMin->setText(platform::formatDateTime(fmt, minimum));
    edTimeMax->setText(platform::formatDateTime(fmt, maximum));
}

QString TframeOptions::multiplierRowText(int tag, double multiplier) const
{
    QString unit;
    if (scopeFrame) {
        const auto it = scopeFrame->unitTexts.find(tag);
        if (it != scopeFrame->unitTexts.end())
            unit = it->second;
    }
    if (unit.size() < 10)
        unit = unit.leftJustified(10, QLatin1Char(' '));
    return unit + QLatin1Char('x') + platform::floatToStr(multiplier);
}

void TframeOptions::fillFromChart()
{
    if (!scopeFrame)
        return;
    TframeScope* f = scopeFrame;
    clbData->refresh();

    // 1. The list shows every row, or fills its scroll box.
    const auto fitListHeight = [this] {
        const int h = kRowHeight * clbData->count() + 5;
        clbData->setFixedHeight(h < sbData->height() ? sbData->height() - 5 : h);
    };
    fitListHeight();

    // 2. Multiplier rows, built once; bit-field traces have no multiplier and leave the series list.
    if (!grpMultiplicator->isHidden() && !f->unitTexts.empty() && !f->multipliers.empty()) {
        if (lbMultiplicator->count() == 0) {
            int i = 0;
            while (i < clbData->rowCount()) {
                ScopeSeries* s = clbData->seriesAt(i);
                if (s && s->vertAxis == ScopeAxisId::Custom1) {
                    clbData->deleteRow(i);
                    continue;
                }
                const auto m = s ? f->multipliers.find(s->tag) : f->multipliers.end();
                auto* item = new QListWidgetItem(
                    multiplierRowText(s ? s->tag : -1, m != f->multipliers.end() ? m->second : 1.0), lbMultiplicator);
                item->setSizeHint(QSize(0, kRowHeight));
                ++i;
            }
            fitListHeight();
            edMultiplicator->setText(QStringLiteral("1"));
            lbMultiplicator->setCurrentRow(0);
        }
        lbMultiplicator->setFixedHeight(clbData->height());
    }

    // 3.-5. Time axis.
    if (f->recordMode && chkAutomaticScale->isChecked() && chkAutomaticScale->isEnabled()) {
        edTimeMin->setEnabled(false);
        edTimeMax->setEnabled(false);
    }
    fillTimeAxisEdits(f->bottomAxis()->minimum(), f->bottomAxis()->maximum());
    edTimeWindow->setText(QString::number(qint64(roundHalfEven(f->timeWindow * 1440.0))));

    // 6.-8. Vertical axes, shown to two decimals.
    const auto fillRange = [f](QCheckBox* box, QLineEdit* edMin, QLineEdit* edMax, const ScopeAxis* a) {
        if (f->recordMode && box->isChecked() && box->isEnabled()) {
            edMin->setEnabled(false);
            edMax->setEnabled(false);
        }
        edMin->setText(platform::floatToStr(roundHalfEven(a->minimum() * 100.0) * 0.01));
        edMax->setText(platform::floatToStr(roundHalfEven(a->maximum() * 100.0) * 0.01));
    };
    fillRange(chkAutomaticScaleY, edTempMin, edTempMax, f->leftAxis());
    fillRange(chkAutomaticScaleY2, edPowerMin, edPowerMax, f->y2Axis);
    fillRange(chkAutomaticScaleY3, edPowerMin2, edPowerMax2, f->customAxis(0));

    // 9. Filling is no user change; changed keeps what the text changes made it.
    btnRefresh->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Applying the entries

void TframeOptions::warn(int textId)
{
    platform::prompter().message(this, text(48), text(textId), platform::MessageIcon::None);
}

bool TframeOptions::readMaskedDateTime(const QString& shown, int parts[6])
{
    // dd.mm.yyyy hh:nn:ss, read by position.
    static constexpr int kStart[6] = {0, 3, 6, 11, 14, 17};
    static constexpr int kLength[6] = {2, 2, 4, 2, 2, 2};
    for (int k = 0; k < 6; ++k) {
        if (!platform::tryStrToInt(shown.mid(kStart[k], kLength[k]), parts[k]))
            return false;
        if (shown.mid(kStart[k], kLength[k]).trimmed().size() != kLength[k])
            return false;
    }
    return true;
}

bool TframeOptions::readUserNumber(const QString& typed, double& value)
{
    // Whichever separator the user typed counts as the decimal separator.
    const QChar sep = platform::formatSettings().decimalSeparator;
    QString t = typed;
    t.replace(QLatin1Char('.'), sep);
    t.replace(QLatin1Char(','), sep);
    if (t.endsWith(sep))
        return false;
    return platform::tryStrToFloat(t, value);
}

bool TframeOptions::applyYRange(QLineEdit* edMin, QLineEdit* edMax, ScopeAxis* axis)
{
    double hi = 0.0, lo = 0.0;
    if (platform::tryStrToFloat(edMax->text(), hi) && platform::tryStrToFloat(edMin->text(), lo)) {
        if (!(hi < lo)) {
            axis->setMinMax(lo, hi);
            return true;
        }
        warn(22);
    } else {
        warn(24);
    }
    edMin->setText(platform::floatToStr(axis->minimum()));
    edMax->setText(platform::floatToStr(axis->maximum()));
    return false;
}

void TframeOptions::btnRefreshClick()
{
    TframeScope* f = scopeFrame;
    if (!f || f->seriesCount() == 0)
        return;

    // 1.
    btnRefresh->setEnabled(false);
    changed = false;

    // 2. Time axis. An impossible date is refused like a blank position, and the other entries
    // still apply.
    ScopeAxis* bottom = f->bottomAxis();
    const auto refillTime = [this, bottom] { fillTimeAxisEdits(bottom->minimum(), bottom->maximum()); };
    int maxParts[6], minParts[6];
    if (!readMaskedDateTime(edTimeMax->displayText(), maxParts) || !readMaskedDateTime(edTimeMin->displayText(), minParts)) {
        warn(24);
        refillTime();
    } else {
        const auto compose = [](const int p[6], double& v) {
            platform::DateTimeParts d;
            d.day = p[0];
            d.month = p[1];
            d.year = p[2];
            d.hour = p[3];
            d.minute = p[4];
            d.second = p[5];
            return platform::tryEncodeDateTime(d, v);
        };
        double tMax = 0.0, tMin = 0.0;
        if (!compose(maxParts, tMax) || !compose(minParts, tMin)) {
            warn(24);
            refillTime();
        } else if (!(tMax < tMin)) {
            bottom->setMinMax(tMin, tMax);
        } else {
            warn(22);
            refillTime();
        }
    }

    // 3.-5. Vertical axes.
    if (applyYRange(edTempMin, edTempMax, f->leftAxis()))
        f->setLeftAxisIncrement();
    if (applyYRange(edPowerMin, edPowerMax, f->y2Axis))
        f->setRightAxisIncrement();
    if (!pnlPowerMinMax2->isHidden() && applyYRange(edPowerMin2, edPowerMax2, f->customAxis(0)))
        f->setRightAxisIncrement();

    // 6. Time window.
    if (f->recordMode) {
        int m = 0;
        if (!platform::tryStrToInt(edTimeWindow->text(), m)) {
            warn(24);
            edTimeWindow->setText(QString::number(timeWindowMinutes));
        } else if (m < 10 || m > 720) {
            warn(23);
            edTimeWindow->setText(QString::number(timeWindowMinutes));
        } else if (chkAutomaticScale->isChecked()) {
            f->timeWindow = m * 60.0 / 86400.0;
            timeWindowMinutes = m;
        }
    }

    // 7. Titles.
    if (f->leftAxis()->visible())
        f->leftAxis()->setTitle(edTempAxisLabel->text());
    if (f->rightAxis()->visible())
        f->rightAxis()->setTitle(edPowerAxisLabel->text());
    if (bottom->visible())
        bottom->setTitle(edTimeAxisLabel->text());

    // 8. File view: slide overlay and multipliers.
    if (f->visualMode) {
        ScopeAxis* top = f->topAxis();
        if (top->visible())
            top->setMinMax(top->minimum(), top->minimum() + (bottom->maximum() - bottom->minimum()));
        std::vector<std::pair<ScopeSeries*, double>> rescaled;
        for (int i = 0; i < f->seriesCount(); ++i) {
            ScopeSeries* s = f->seriesAt(i);
            const auto oldIt = f->multipliers.find(s->tag);
            const auto newIt = pendingMultipliers.find(s->tag);
            if (oldIt == f->multipliers.end() || newIt == pendingMultipliers.end())
                continue;
            const double oldValue = oldIt->second, newValue = newIt->second;
            if (isNearlyEqual(oldValue, newValue))
                continue;
            const double factor = newValue / oldValue;
            s->points().transformY([factor](double v) { return v == 0.0 ? v : v * factor; });
            rescaled.emplace_back(s, newValue);
        }
        if (!rescaled.empty()) {
            for (const auto& [s, value] : rescaled)
                f->multipliers[s->tag] = value;
            f->totalFocus();
        }
    }
    f->requestReplot();
}

// ---------------------------------------------------------------------------------------------
// Event handlers

void TframeOptions::enableRefresh()
{
    btnRefresh->setEnabled(true);
    changed = true;
}

void TframeOptions::btnBackTempAxisClick()
{
    edTempAxisLabel->setText(degreeTitle(text(18)));
    if (scopeFrame && scopeFrame->leftAxis()->visible())
        scopeFrame->leftAxis()->setTitle(edTempAxisLabel->text());
    btnRefresh->setEnabled(false);
    changed = false;
}

void TframeOptions::btnBackPowerAxisClick()
{
    edPowerAxisLabel->setText(text(19));
    if (scopeFrame && scopeFrame->y2Axis->visible())
        scopeFrame->y2Axis->setTitle(edPowerAxisLabel->text());
    btnRefresh->setEnabled(false);
    changed = false;
}

void TframeOptions::btnBackTimeAxisClick()
{
    edTimeAxisLabel->setText(text(20));
    if (scopeFrame && scopeFrame->bottomAxis()->visible())
        scopeFrame->bottomAxis()->setTitle(edTimeAxisLabel->text());
    btnRefresh->setEnabled(false);
    changed = false;
}

void TframeOptions::chkGradientClick()
{
    if (scopeFrame)
        scopeFrame->setBackgroundGradient(chkGradient->isChecked());
}

void TframeOptions::btnSeriesColorClick()
{
    if (!scopeFrame || !scopeFrame->visualMode || !chooseColour)
        return;
    const QColor initial = scopeFrame->seriesCount() > 0 ? platform::toQColor(scopeFrame->seriesAt(0)->colour()) : QColor(Qt::black);
    const std::optional<QColor> chosen = chooseColour(this, initial);
    if (!chosen || !chosen->isValid())
        return;
    const platform::TColor c = platform::fromQColor(*chosen);
    for (int i = 0; i < scopeFrame->seriesCount(); ++i)
        scopeFrame->seriesAt(i)->setColour(c);
    scopeFrame->refreshLegend();
    scopeFrame->requestReplot();
}

void TframeOptions::chkAutomaticScaleClick()
{
    if (!scopeFrame || !scopeFrame->recordMode)
        return;
    const bool b = chkAutomaticScale->isChecked();
    if (!scopeFrame->isZoomed())
        scopeFrame->savedAutoScale[0] = b;
    for (QWidget* w : {static_cast<QWidget*>(edTempMin), static_cast<QWidget*>(edTempMax),
                       static_cast<QWidget*>(edPowerMin), static_cast<QWidget*>(edPowerMax),
                       static_cast<QWidget*>(edTimeMin), static_cast<QWidget*>(edTimeMax)})
        w->setEnabled(!b);
    for (QWidget* w : {static_cast<QWidget*>(chkAutomaticScaleY), static_cast<QWidget*>(chkAutomaticScaleY2),
                       static_cast<QWidget*>(txtTimeWindow), static_cast<QWidget*>(edTimeWindow),
                       static_cast<QWidget*>(chkTimeWindow)})
        w->setEnabled(b);
}

void TframeOptions::chkAutomaticScaleYClick()
{
    if (!scopeFrame || !scopeFrame->recordMode)
        return;
    if (!scopeFrame->isZoomed())
        scopeFrame->savedAutoScale[1] = chkAutomaticScaleY->isChecked();
    edTempMin->setEnabled(!chkAutomaticScaleY->isChecked());
    edTempMax->setEnabled(!chkAutomaticScaleY->isChecked());
}

void TframeOptions::chkAutomaticScaleY2Click()
{
    if (!scopeFrame || !scopeFrame->recordMode)
        return;
    if (!scopeFrame->isZoomed())
        scopeFrame->savedAutoScale[2] = chkAutomaticScaleY2->isChecked();
    edPowerMin->setEnabled(!chkAutomaticScaleY2->isChecked());
    edPowerMax->setEnabled(!chkAutomaticScaleY2->isChecked());
}

void TframeOptions::chkAutomaticScaleY3Click()
{
    if (!scopeFrame || !scopeFrame->recordMode)
        return;
    edPowerMin2->setEnabled(!chkAutomaticScaleY3->isChecked());
    edPowerMax2->setEnabled(!chkAutomaticScaleY3->isChecked());
}

void TframeOptions::chkPrintValuesClick()
{
    if (scopeFrame)
        scopeFrame->printValues = chkPrintValues->isChecked();
}

void TframeOptions::btnRenameClick()
{
    if (!scopeFrame)
        return;
    clbData->refresh();
    const int row = clbData->currentRow();
    if (row < 0 || clbData->selectedItems().isEmpty() || !clbData->seriesAt(row))
        return;
    clbData->renameSeries(row, [this] {
        if (scopeFrame)
            scopeFrame->computeLegendNameWidth();
    });
}

void TframeOptions::clbDataDblClickSeries(int row)
{
    if (!scopeFrame || scopeFrame->recordMode)
        return;
    clbData->renameSeries(row);
}

ScopeSeries* TframeOptions::seriesOfMultiplierRow() const
{
    const int row = lbMultiplicator->currentRow();
    if (row < 0 || lbMultiplicator->selectedItems().isEmpty())
        return nullptr;
    return clbData->seriesAt(row);
}

void TframeOptions::edMultiplicatorChange()
{
    if (lbMultiplicator->currentRow() < 0 || lbMultiplicator->selectedItems().isEmpty())
        return;
    const QString typed = edMultiplicator->text();
    double number = 0.0;
    if (!readUserNumber(typed, number))
        return;
    const float single = float(number);
    if (!std::isfinite(single))
        return;
    const double v = roundHalfEven(double(single) * 1000.0) * 0.001;
    if (v == 0.0)
        return;
    ScopeSeries* s = seriesOfMultiplierRow();
    if (!s)
        return;
    pendingMultipliers[s->tag] = v;
    const QString shown = platform::floatToStr(v);
    if (shown != typed)
        edMultiplicator->setText(shown);  // runs this handler once more on the rounded text
    if (QListWidgetItem* item = lbMultiplicator->currentItem())
        item->setText(multiplierRowText(s->tag, v));
    btnRefresh->setEnabled(true);
    changed = true;
}

void TframeOptions::sbMultiplcatorUpClick()
{
    if (lbMultiplicator->count() == 0 || lbMultiplicator->selectedItems().isEmpty() || edMultiplicator->text().isEmpty())
        return;
    double v = 0.0;
    if (!readUserNumber(edMultiplicator->text(), v))
        return;  // no number: nothing to step
    if (v == 0.0 || !(v < 100000.0))
        return;
    v *= 10.0;
    ScopeSeries* s = seriesOfMultiplierRow();
    if (!s)
        return;
    pendingMultipliers[s->tag] = v;
    edMultiplicator->setText(platform::floatToStr(v));
}

void TframeOptions::sbMultiplcatorDownClick()
{
    if (lbMultiplicator->count() == 0 || lbMultiplicator->selectedItems().isEmpty() || edMultiplicator->text().isEmpty())
        return;
    double v = 0.0;
    if (!readUserNumber(edMultiplicator->text(), v))
        return;
    if (!(v > 0.001))
        return;
    v /= 10.0;
    ScopeSeries* s = seriesOfMultiplierRow();
    if (!s)
        return;
    pendingMultipliers[s->tag] = v;
    edMultiplicator->setText(platform::floatToStr(v));
}

void TframeOptions::clbDataChangeActive()
{
    if (scopeFrame && !grpMultiplicator->isHidden())
        scopeFrame->updateAxes();
}

void TframeOptions::sbMultiplicatorCanResize()
{
    sbData->verticalScrollBar()->setValue(sbMultiplicator->verticalScrollBar()->value());
}

void TframeOptions::sbDataCanResize()
{
    sbMultiplicator->verticalScrollBar()->setValue(sbData->verticalScrollBar()->value());
}

void TframeOptions::lbMultiplicatorMouseDown(QObject* sender)
{
    if (sender != lbMultiplicator)
        return;
    const int i = lbMultiplicator->currentRow();
    clbData->setCurrentRow(i);
    clbData->update();
    showPendingMultiplier(i);
}

void TframeOptions::clbDataMouseDown(QObject* sender)
{
    if (sender != clbData || grpMultiplicator->isHidden())
        return;
    const int i = clbData->currentRow();
    lbMultiplicator->setCurrentRow(i);
    showPendingMultiplier(i);
}

void TframeOptions::showPendingMultiplier(int row)
{
    // Setting the text runs edMultiplicatorChange, as typing it would.
    ScopeSeries* s = clbData->seriesAt(row);
    const auto it = s ? pendingMultipliers.find(s->tag) : pendingMultipliers.end();
    if (row >= 0 && row < int(pendingMultipliers.size()) && it != pendingMultipliers.end())
        edMultiplicator->setText(platform::floatToStr(it->second));
    else
        edMultiplicator->clear();
}

void TframeOptions::chkSplitAxesClick()
{
    if (scopeFrame)
        scopeFrame->applySplitAxes(chkSplitAxes->isChecked());
}

// ---------------------------------------------------------------------------------------------
// The chart frame's operations that work on its options frame

void TframeScope::updateOptions()
{
    if (optionsFrame)
        optionsFrame->fillFromChart();
}

void TframeScope::hideRefreshOption()
{
    if (optionsFrame)
        optionsFrame->btnRefresh->hide();
}

void TframeScope::setupMultiplicator()
{
    multipliers.clear();
    if (optionsFrame)
        optionsFrame->pendingMultipliers.clear();
    for (int i = 0; i < seriesCount(); ++i) {
        const int tag = seriesAt(i)->tag;
        multipliers[tag] = 1.0;
        if (optionsFrame)
            optionsFrame->pendingMultipliers[tag] = 1.0;
    }
    if (optionsFrame)
        optionsFrame->grpMultiplicator->show();
}
