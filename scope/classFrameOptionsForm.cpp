// The options frame's components and their texts in the chosen language.
#include "classFrameOptions.h"

#include "classFrameScope.h"

#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = TframeOptions::kRowHeight;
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

} // namespace

QString TframeOptions::degreeTitle(const QString& prefix)
{
    return prefix + QStringLiteral("[\u00B0C]");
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
    texts.bind(grpVariables, "title", 4);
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
    texts.bind(grpMultiplicator, "title", 56);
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
    texts.bind(grpScale, "title", 5);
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
    texts.bind(pnlTempAxisLabel, "text", 6);
    edTempAxisLabel = edit(panel2, degreeTitle(QStringLiteral("Temperatur in ")), 0);
    texts.bindCustom(edTempAxisLabel, [this](const platform::TextBindings::Lookup& t) {
        edTempAxisLabel->setText(degreeTitle(t(18)));
    });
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
    // The product's own charts name their axes without the Y1/Y2/Y3 marks.
    texts.bindCustom(this, [this](const platform::TextBindings::Lookup& t) {
        const bool product = scopeFrame && scopeFrame->isCaldimorex();
        pnlTempAxis->setText(product ? t(7) : t(7) + QStringLiteral(" (Y1)"));
        pnlPowerAxis->setText(product ? t(8) : t(8) + QStringLiteral(" (Y2)"));
        if (!product)
            pnlPowerAxis2->setText(t(8) + QStringLiteral(" (Y3)"));
    });
    edPowerMin2 = edit(pnlPowerMinMax2, QStringLiteral("-110"));
    edPowerMax2 = edit(pnlPowerMinMax2, QStringLiteral("+1000"));
    row->addWidget(pnlPowerAxis2);
    row->addWidget(edPowerMin2);
    row->addWidget(edPowerMax2);
    row->addStretch(1);
    powerRows->addWidget(pnlPowerMinMax2);
    QWidget* panel5 = rowPanel(pnlPower, row);
    pnlPowerAxisLabel = captionPanel(panel5, QStringLiteral("Bezeichner"));
    texts.bind(pnlPowerAxisLabel, "text", 6);
    edPowerAxisLabel = edit(panel5, QStringLiteral("Inkremente"), 0);
    texts.bind(edPowerAxisLabel, "text", 19);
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
    texts.bind(pnlTimeAxis, "text", 9);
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
    texts.bind(pnlTimeAxisLabel, "text", 6);
    edTimeAxisLabel = edit(panel11, QStringLiteral("Zeit in [hh:mm:ss]"), 0);
    texts.bind(edTimeAxisLabel, "text", 20);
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
    texts.bind(chkAutomaticScale, "text", 10);
    texts.bind(chkAutomaticScaleY, "text", 11);
    texts.bind(chkAutomaticScaleY2, "text", 12);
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
    texts.bind(txtTimeWindow, "text", 13);
    txtTimeWindow->setFixedWidth(kLabelWidth);
    edTimeWindow = edit(panel16, QStringLiteral("30"), 60);
    row->addWidget(txtTimeWindow);
    row->addWidget(edTimeWindow);
    row->addStretch(1);
    scale->addWidget(panel16);
    QWidget* panel17 = rowPanel(grpScale, row);
    chkTimeWindow = new QCheckBox(QStringLiteral("Zeitfenster aktivieren"), panel17);
    texts.bind(chkTimeWindow, "text", 14);
    chkTimeWindow->setChecked(true);
    row->addWidget(chkTimeWindow);
    scale->addWidget(panel17);
    scale->addStretch(1);
    plainFont(grpScale, normal);
    columns->addWidget(grpScale);

    // Look and commands.
    grpGraphic = groupBox(this, QStringLiteral("Grafik"), 177);
    texts.bind(grpGraphic, "title", 15);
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
    texts.bind(chkGradient, "text", 16);
    texts.bind(chkPrintValues, "text", 17);
    texts.bind(chkReadableExport, "text", 60);
    texts.bind(btnSeriesColor, "text", 55);
    texts.bind(btnRename, "text", 53);
    texts.bind(btnRefresh, "text", 54);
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

void TframeOptions::setupLanguage(int languageIndex)
{
    if (language)
        language->setLanguage(languageIndex);
    texts.apply([this](int id) { return text(id); });
}
