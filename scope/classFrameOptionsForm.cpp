// The options frame's components and their texts in the chosen language.
#include "classFrameOptions.h"

#include "classFrameScope.h"

#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Lets the free helpers below use the height shared with the lists.
constexpr int kRowHeight = TframeOptions::kRowHeight;
constexpr int kLabelWidth = 150;
constexpr int kEditWidth = 70;

// The fixed width makes the edits behind the captions start at the same x position in rows of
// equal caption width.
QLabel* captionPanel(QWidget* parent, const QString& text, int width = kLabelWidth)
{
    auto* l = new QLabel(text, parent);
    l->setFixedWidth(width);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    l->setIndent(4);
    return l;
}

// Hands back two things: the panel as the result and its layout through row. The panel is not
// placed anywhere yet; the caller has to add it to a layout. Its height is 22 + 2 = 24 pixels.
QWidget* rowPanel(QWidget* parent, QHBoxLayout*& row)
{
    auto* w = new QWidget(parent);
    row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    w->setFixedHeight(kRowHeight + 2);
    return w;
}

// The edits' font, stated in full: an edit first laid out in its group's bold caption weight would
// pay for a missing family's substitution twice.
QFont editFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(false);
    return font;
}

// The font is set before the text, for the reason given at editFont. A width of 0 leaves the width
// to the row's layout, which the title rows use to fill the space up to their button.
QLineEdit* edit(QWidget* parent, const QString& text, int width = kEditWidth)
{
    auto* e = new QLineEdit(parent);
    e->setFont(editFont());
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

// The bold weight set here is inherited by child widgets that do not state a weight of their own,
// which is why each group builder finishes with plainFont.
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
    // Direct children are enough: deeper widgets inherit from them, while edits and lists with an
    // explicit font keep it. It has to run after the group's children exist, because one added
    // later would take the bold weight.
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        c->setFont(f);
}

} // namespace

QString TframeOptions::degreeTitle(const QString& prefix)
{
    return prefix + QStringLiteral("[\u00B0C]");
}

// One row of the scaling group: a caption panel, then an axis range (minimum and maximum) or an axis
// title with the button that puts its default back.
struct TframeOptions::ScaleRow {
    int section = 0;  // the row's panel in the group: 0 temperature, 1 increments, 2 time
    // Pointers to members let a table entry name the frame's field that buildScaleRow fills in.
    // caption and edit are written without a check and must be set in each entry.
    QWidget* TframeOptions::*panel = nullptr;  // where the frame keeps the row's panel, if it does
    QLabel* TframeOptions::*caption = nullptr;
    QString captionText{};
    int captionTextId = -1;  // -1: the caption's text is chosen by the chart (axis marks)
    int captionWidth = kLabelWidth;
    QLineEdit* TframeOptions::*edit = nullptr;  // the minimum, or the title
    QString editText{};
    int editTextId = -1;
    int editWidth = kEditWidth;  // 0: the edit takes the row's width
    // This field decides the kind of row. When it is set, back is ignored; when it is null, back
    // must be set, because buildScaleRow then writes through it unchecked.
    QLineEdit* TframeOptions::*maximum = nullptr;  // range rows
    QString maximumText{};
    QToolButton* TframeOptions::*back = nullptr;  // title rows
};

void TframeOptions::buildComponents()
{
    // Each builder appends its group to this layout, so the order of the calls below is the order
    // on screen.
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    QFont normal = font();
    normal.setBold(false);  // stated, so that the bold group captions do not pass on their weight

    buildSeriesGroup(columns, normal);
    buildMultiplierGroup(columns, normal);
    buildScaleGroup(columns, normal);
    buildGraphicGroup(columns, normal);
    // The groups have fixed widths; the stretch takes the rest and keeps them together at the
    // left.
    columns->addStretch(1);
}

// The template's body is in this source file, so it can only be used from here. Widget needs a
// constructor taking a text and a parent, as labels, check boxes and push buttons have.
template <typename Widget>
Widget* TframeOptions::boundText(QWidget* parent, const QString& text, int textId)
{
    // text is the parameter here and hides the member function text(int).
    auto* w = new Widget(text, parent);
    texts.bind(w, "text", textId);
    return w;
}

QVBoxLayout* TframeOptions::addGroup(QGroupBox*& group, const QString& caption, int textId, int width,
                                     const QMargins& margins, int spacing)
{
    // group refers to the frame's own member, which is set by this line. The box is not yet in the
    // columns; the calling builder adds it at its end.
    group = groupBox(this, caption, width);
    texts.bind(group, "title", textId);
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(margins);
    if (spacing >= 0)
        rows->setSpacing(spacing);
    return rows;
}

void TframeOptions::buildSeriesGroup(QHBoxLayout* columns, const QFont& normal)
{
    QVBoxLayout* varLayout = addGroup(grpVariables, QStringLiteral("Wertereihen"), 4, 233, {2, 24 - 16, 2, 2});
    sbData = new QScrollArea(grpVariables);
    sbData->setFrameShape(QFrame::NoFrame);
    sbData->setWidgetResizable(true);
    clbData = new TChartListBox(sbData);
    // The list's own vertical bar is off, so vertical scrolling by bar is left to the sbData area
    // around it.
    clbData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row i of the multiplier list stands for row i of the series list: once the multiplier rows
    // are built, the bit-field traces they left out stay out of the series list.
    clbData->leaveOut = [this](const ScopeSeries* s) {
        // The test runs when the list asks, not now. The multiplier list is built after this
        // group, so its pointer is still null here and has to be checked first. While that list is
        // empty, no series is left out.
        return lbMultiplicator && lbMultiplicator->count() > 0 && s->vertAxis == ScopeAxisId::Custom1;
    };
    sbData->setWidget(clbData);
    varLayout->addWidget(sbData);
    plainFont(grpVariables, normal);
    columns->addWidget(grpVariables);
}

void TframeOptions::buildMultiplierGroup(QHBoxLayout* columns, const QFont& normal)
{
    // A spacing of 0 puts the edit's panel directly on top of the list.
    QVBoxLayout* mulLayout = addGroup(grpMultiplicator, QStringLiteral("Multiplikator"), 56, 185, {2, 8, 2, 2}, 0);
    Panel1 = new QWidget(grpMultiplicator);
    Panel1->setFixedHeight(kRowHeight);
    auto* p1 = new QHBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    edMultiplicator = new QLineEdit(Panel1);
    QFont console(QStringLiteral("Lucida Console"));
    // Multiplier rows are padded with blanks to line up, which works only in a fixed-pitch font.
    // The hint asks for such a font where the named family is missing.
    console.setStyleHint(QFont::Monospace);
    console.setPixelSize(13);
    console.setBold(false);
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
    // With this set, Qt may take one item's size for all of them, so the rows must keep the same
    // height.
    lbMultiplicator->setUniformItemSizes(true);
    // A copy of the edit's font, so the list differs from it only in its size of 11 instead of 13
    // pixels.
    QFont listFont = console;
    listFont.setPixelSize(11);
    lbMultiplicator->setFont(listFont);
    sbMultiplicator->setWidget(lbMultiplicator);
    sbMultiplicator->setAlignment(Qt::AlignTop);
    mulLayout->addWidget(sbMultiplicator, 1);
    plainFont(grpMultiplicator, normal);
    // An explicit hide keeps the group hidden when the frame itself is shown; it takes a separate
    // call to bring it up.
    grpMultiplicator->hide();
    columns->addWidget(grpMultiplicator);
}

// Builds one table entry and stores its widgets in the frame's fields. The section must already
// have a layout, since the finished panel is added to it at the end.
QWidget* TframeOptions::buildScaleRow(QWidget* section, const ScaleRow& r)
{
    QHBoxLayout* row = nullptr;
    QWidget* panel = rowPanel(section, row);
    // In the table only the Y3 range row asks for this; btnRefreshClick checks whether that panel
    // is hidden before it applies the range.
    if (r.panel)
        this->*r.panel = panel;
    QLabel* caption = captionPanel(panel, r.captionText, r.captionWidth);
    this->*r.caption = caption;
    // Captions with -1 are not bound here; the custom binding in buildScaleGroup sets them,
    // because their text depends on the chart as well as the language.
    if (r.captionTextId >= 0)
        texts.bind(caption, "text", r.captionTextId);
    QLineEdit* first = edit(panel, r.editText, r.editWidth);
    this->*r.edit = first;
    if (r.editTextId >= 0)
        texts.bind(first, "text", r.editTextId);
    row->addWidget(caption);
    // Range rows end in a stretch, so their edits keep their fixed widths. In title rows the edit
    // itself stretches and pushes the button to the right end.
    if (r.maximum) {
        QLineEdit* maximum = edit(panel, r.maximumText, r.editWidth);
        this->*r.maximum = maximum;
        row->addWidget(first);
        row->addWidget(maximum);
        row->addStretch(1);
    } else {
        QToolButton* back = backButton(panel);
        this->*r.back = back;
        row->addWidget(first, 1);
        row->addWidget(back);
    }
    section->layout()->addWidget(panel);
    return panel;
}

void TframeOptions::buildScaleGroup(QHBoxLayout* columns, const QFont& normal)
{
    QVBoxLayout* scale = addGroup(grpScale, QStringLiteral("Skalierung"), 5, 393, {4, 8, 4, 4}, 1);
    QHBoxLayout* row = nullptr;

    pnlMinMax = rowPanel(grpScale, row);
    // 150 for the caption plus the row spacing of 2 puts "min." at 152, above the minimum edits of
    // the rows with standard widths; "max." follows at 152 + 70 + 2 = 224.
    row->addSpacing(kLabelWidth + 2);
    auto* hdrMin = new QLabel(QStringLiteral("min."), pnlMinMax);
    hdrMin->setFixedWidth(kEditWidth);
    auto* hdrMax = new QLabel(QStringLiteral("max."), pnlMinMax);
    hdrMax->setFixedWidth(kEditWidth);
    row->addWidget(hdrMin);
    row->addWidget(hdrMax);
    row->addStretch(1);
    scale->addWidget(pnlMinMax);

    const QString titleCaption = QStringLiteral("Bezeichner");
    // Entries appear on screen in table order, and rows of one section must stand next to each
    // other. The time range needs room for a full date, so its caption shrinks to 80 and its edits
    // grow to 140: 80 + 140 + 140 with two gaps of 2 is 364, within the group's width of 393.
    const ScaleRow rows[] = {
        {.section = 0, .caption = &TframeOptions::pnlTempAxis, .captionText = QStringLiteral("Temperaturachse"),
         .edit = &TframeOptions::edTempMin, .editText = QStringLiteral("-61"),
         .maximum = &TframeOptions::edTempMax, .maximumText = QStringLiteral("+40")},
        {.section = 0, .caption = &TframeOptions::pnlTempAxisLabel, .captionText = titleCaption, .captionTextId = 6,
         .edit = &TframeOptions::edTempAxisLabel, .editText = degreeTitle(QStringLiteral("Temperatur in ")),
         .editWidth = 0, .back = &TframeOptions::btnBackTempAxis},
        {.section = 1, .caption = &TframeOptions::pnlPowerAxis, .captionText = QStringLiteral("Inkrementachse"),
         .edit = &TframeOptions::edPowerMin, .editText = QStringLiteral("-110"),
         .maximum = &TframeOptions::edPowerMax, .maximumText = QStringLiteral("+1000")},
        {.section = 1, .panel = &TframeOptions::pnlPowerMinMax2, .caption = &TframeOptions::pnlPowerAxis2,
         .captionText = QStringLiteral("Inkrementachse (Y3)"), .edit = &TframeOptions::edPowerMin2,
         .editText = QStringLiteral("-110"), .maximum = &TframeOptions::edPowerMax2,
         .maximumText = QStringLiteral("+1000")},
        {.section = 1, .caption = &TframeOptions::pnlPowerAxisLabel, .captionText = titleCaption, .captionTextId = 6,
         .edit = &TframeOptions::edPowerAxisLabel, .editText = QStringLiteral("Inkremente"), .editTextId = 19,
         .editWidth = 0, .back = &TframeOptions::btnBackPowerAxis},
        {.section = 2, .caption = &TframeOptions::pnlTimeAxis, .captionText = QStringLiteral("Zeitachse"),
         .captionTextId = 9, .captionWidth = 80, .edit = &TframeOptions::edTimeMin, .editWidth = 140,
         .maximum = &TframeOptions::edTimeMax},
        {.section = 2, .caption = &TframeOptions::pnlTimeAxisLabel, .captionText = titleCaption, .captionTextId = 6,
         .edit = &TframeOptions::edTimeAxisLabel, .editText = QStringLiteral("Zeit in [hh:mm:ss]"), .editTextId = 20,
         .editWidth = 0, .back = &TframeOptions::btnBackTimeAxis},
    };
    QWidget* section = nullptr;
    // No section has the number -1, so the first entry opens a panel.
    int sectionIndex = -1;
    for (const ScaleRow& r : rows) {
        // A change of number opens a new panel, so going back to an earlier section would create a
        // second panel for it and overwrite the stored pointer.
        if (r.section != sectionIndex) {
            sectionIndex = r.section;
            section = new QWidget(grpScale);
            auto* sectionRows = new QVBoxLayout(section);
            sectionRows->setContentsMargins(0, 0, 0, 0);
            sectionRows->setSpacing(1);
            scale->addWidget(section);
            // Sections 0 and 1 are kept in fields of the frame; the time section is reachable only
            // through its parent.
            if (sectionIndex == 0)
                pnlTemp = section;
            else if (sectionIndex == 1)
                pnlPower = section;
        }
        buildScaleRow(section, r);
    }
    // Text 18 is just the prefix, so a plain binding would lose the unit. Applying a language puts
    // this default over whatever stands in the edit.
    texts.bindCustom(edTempAxisLabel, [this](const platform::TextBindings::Lookup& t) {
        edTempAxisLabel->setText(degreeTitle(t(18)));
    });
    // The product's own charts name their axes without the Y1/Y2/Y3 marks.
    texts.bindCustom(this, [this](const platform::TextBindings::Lookup& t) {
        // With no chart frame set, the axes get their marks. The choice is made anew each time the
        // texts are applied, so it follows a change of chart only after another setupLanguage.
        const bool product = scopeFrame && scopeFrame->isCaldimorex();
        pnlTempAxis->setText(product ? t(7) : t(7) + QStringLiteral(" (Y1)"));
        pnlPowerAxis->setText(product ? t(8) : t(8) + QStringLiteral(" (Y2)"));
        // For the product's charts the third caption simply keeps the text it had.
        if (!product)
            pnlPowerAxis2->setText(t(8) + QStringLiteral(" (Y3)"));
    });
    // 19 is the length of "dd.mm.yyyy hh:nn:ss", whose last field readMaskedDateTime reads at
    // positions 17 and 18.
    edTimeMin->setMaxLength(19);
    edTimeMax->setMaxLength(19);

    buildAutomaticScaleRows(scale);
    buildTimeWindowRows(scale);
    scale->addStretch(1);
    plainFont(grpScale, normal);
    columns->addWidget(grpScale);
}

void TframeOptions::buildAutomaticScaleRows(QVBoxLayout* scale)
{
    pnlAxes = new QWidget(grpScale);
    auto* axesRows = new QVBoxLayout(pnlAxes);
    axesRows->setContentsMargins(0, 4, 0, 0);
    axesRows->setSpacing(1);
    chkAutomaticScale = boundText<QCheckBox>(pnlAxes, QStringLiteral("Zeitachse anpassen"), 10);
    chkAutomaticScaleY = boundText<QCheckBox>(pnlAxes, QStringLiteral("Y-Achse anpassen"), 11);
    chkAutomaticScaleY2 = boundText<QCheckBox>(pnlAxes, QStringLiteral("Y2-Achse anpassen"), 12);
    // The boxes start checked. btnRefreshClick reads the first one: a new time window is taken
    // over only while it is checked.
    for (QCheckBox* c : {chkAutomaticScale, chkAutomaticScaleY, chkAutomaticScaleY2}) {
        c->setChecked(true);
        axesRows->addWidget(c);
    }
    QHBoxLayout* row = nullptr;
    pnlAutomaticScaleY3 = rowPanel(pnlAxes, row);
    // Not bound to a text id, so setupLanguage leaves this caption as it is.
    chkAutomaticScaleY3 = new QCheckBox(QStringLiteral("Y3-Achse anpassen"), pnlAutomaticScaleY3);
    chkAutomaticScaleY3->setChecked(true);
    row->addWidget(chkAutomaticScaleY3);
    axesRows->addWidget(pnlAutomaticScaleY3);
    scale->addWidget(pnlAxes);
}

void TframeOptions::buildTimeWindowRows(QVBoxLayout* scale)
{
    QHBoxLayout* row = nullptr;
    QWidget* panel16 = rowPanel(grpScale, row);
    txtTimeWindow = boundText<QLabel>(panel16, QStringLiteral("Zeitfenster [min]"), 13);
    txtTimeWindow->setFixedWidth(kLabelWidth);
    // The same number as the initial timeWindowMinutes, to which a refused entry is reset; the two
    // have to be changed together.
    edTimeWindow = edit(panel16, QStringLiteral("30"), 60);
    row->addWidget(txtTimeWindow);
    row->addWidget(edTimeWindow);
    row->addStretch(1);
    scale->addWidget(panel16);
    QWidget* panel17 = rowPanel(grpScale, row);
    chkTimeWindow = boundText<QCheckBox>(panel17, QStringLiteral("Zeitfenster aktivieren"), 14);
    chkTimeWindow->setChecked(true);
    row->addWidget(chkTimeWindow);
    scale->addWidget(panel17);
}

void TframeOptions::buildGraphicGroup(QHBoxLayout* columns, const QFont& normal)
{
    QVBoxLayout* look = addGroup(grpGraphic, QStringLiteral("Grafik"), 15, 177, {4, 24 - 8, 4, 4}, 2);
    chkGradient = boundText<QCheckBox>(grpGraphic, QStringLiteral("Verlauf"), 16);
    chkGradient->setChecked(true);
    chkPrintValues = boundText<QCheckBox>(grpGraphic, QStringLiteral("Akt. Werte ausdrucken"), 17);
    chkReadableExport = boundText<QCheckBox>(grpGraphic, QStringLiteral("Readable export"), 60);
    // Also without a text id, so the caption does not follow the language.
    chkSplitAxes = new QCheckBox(QStringLiteral("Split Axes"), grpGraphic);
    btnSeriesColor = boundText<QPushButton>(grpGraphic, QStringLiteral("Alle Farben \u00E4ndern"), 55);
    btnRename = boundText<QPushButton>(grpGraphic, QStringLiteral("Wertereihe umbenennen"), 53);
    btnRefresh = boundText<QPushButton>(grpGraphic, QStringLiteral("Werte \u00FCbernehmen"), 54);
    // There is nothing to apply at first; btnRefreshClick disables the button again on each run
    // that has a chart with series.
    btnRefresh->setEnabled(false);
    look->addWidget(chkGradient);
    look->addWidget(chkPrintValues);
    look->addWidget(chkReadableExport);
    look->addWidget(chkSplitAxes);
    look->addSpacing(24);
    look->addWidget(btnSeriesColor);
    // A widget takes the place of a fixed spacing here because its height can still be changed
    // after the layout is built. It starts at 0, so the rename button follows the colour button
    // with just the normal spacing.
    renameGap = new QWidget(grpGraphic);
    renameGap->setFixedHeight(0);
    look->addWidget(renameGap);
    look->addWidget(btnRename);
    look->addWidget(btnRefresh);
    look->addStretch(1);
    // Comes last, when all boxes and buttons of the group exist.
    plainFont(grpGraphic, normal);
    columns->addWidget(grpGraphic);
}

void TframeOptions::setupLanguage(int languageIndex)
{
    // The language object may still be absent; the bound texts are applied all the same.
    if (language)
        language->setLanguage(languageIndex);
    // Must follow the switch above, since the lookups run during this call and would otherwise
    // fetch the previous language.
    texts.apply([this](int id) { return text(id); });
}
