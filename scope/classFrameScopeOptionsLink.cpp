// Where the chart frame meets its options frame, and the library's two exports that pair them.
#include "classFrameScope.h"

#include "classFrameOptions.h"

namespace {
// Passes the chart frame's questions and commands about options on to the widgets of the attached
// options frame. Without one, readers fall back to the detachedOptions flags or default texts, and
// commands change those flags or do nothing. The two lookup functions turn an enumerator into its
// widget and give null for a value outside the enumeration, so callers test the result.
// createFrames links the frames both ways, and deleteFrames cuts both links before it deletes
// either frame.
QCheckBox* box(TframeOptions* o, OptionBox which)
{
    switch (which) {
    case OptionBox::AutomaticScale:
        return o->chkAutomaticScale;
    case OptionBox::AutomaticScaleY:
        return o->chkAutomaticScaleY;
    case OptionBox::AutomaticScaleY2:
        return o->chkAutomaticScaleY2;
    case OptionBox::AutomaticScaleY3:
        return o->chkAutomaticScaleY3;
    case OptionBox::TimeWindow:
        return o->chkTimeWindow;
    case OptionBox::SplitAxes:
        return o->chkSplitAxes;
    case OptionBox::ReadableExport:
        return o->chkReadableExport;
    }
    return nullptr;
}

QLineEdit* edit(TframeOptions* o, OptionEdit which)
{
    switch (which) {
    case OptionEdit::TempAxisLabel:
        return o->edTempAxisLabel;
    case OptionEdit::PowerAxisLabel:
        return o->edPowerAxisLabel;
    case OptionEdit::TimeAxisLabel:
        return o->edTimeAxisLabel;
    }
    return nullptr;
}
} // namespace


// Clears the link only if the given frame is the attached one, so a call for another frame leaves
// the pair intact. The pointer is compared and not dereferenced.
void TframeScope::detachOptions(const TframeOptions* options)
{
    if (optionsFrame == options)
        optionsFrame = nullptr;
}

bool TframeScope::optionChecked(OptionBox which) const
{
    if (optionsFrame)
        if (QCheckBox* b = box(optionsFrame, which))
            return b->isChecked();
    // The enumerator's value is the index, so detachedOptions needs an element for each OptionBox
    // value.
    return detachedOptions[size_t(which)];
}

// Unlike optionChecked, a ticked but disabled box counts as off here. A ticked time window box
// that optionsManualScaling has disabled gives true there and false here.
bool TframeScope::optionEnabledChecked(OptionBox which) const
{
    if (optionsFrame)
        if (QCheckBox* b = box(optionsFrame, which))
            return b->isEnabled() && b->isChecked();
    return detachedOptions[size_t(which)];
}

void TframeScope::setOptionChecked(OptionBox which, bool on)
{
    if (optionsFrame) {
        if (QCheckBox* b = box(optionsFrame, which))
            b->setChecked(on);
        // With a frame attached the widget alone holds the state, and the stored flag keeps its
        // old value.
        return;
    }
    detachedOptions[size_t(which)] = on;
}

QString TframeScope::optionText(OptionEdit which) const
{
    if (optionsFrame)
        if (QLineEdit* e = edit(optionsFrame, which))
            return e->text();
    // Without an edit to read, these are the same default titles that cleanChart puts on the axes.
    switch (which) {
    case OptionEdit::TempAxisLabel:
        return language->getText(18) + QStringLiteral("[\u00B0C]");
    case OptionEdit::PowerAxisLabel:
        return language->getText(19);
    case OptionEdit::TimeAxisLabel:
        return language->getText(20);
    }
    return QString();
}

void TframeScope::setOptionText(OptionEdit which, const QString& text)
{
    // Without a frame the text is dropped, and optionText goes on giving the language default.
    if (optionsFrame)
        if (QLineEdit* e = edit(optionsFrame, which))
            e->setText(text);
}

void TframeScope::setOptionsLanguage(int language)
{
    if (optionsFrame)
        optionsFrame->setupLanguage(language);
}

void TframeScope::optionsRecordLayout()
{
    if (optionsFrame)
        optionsFrame->setupDataRecord();
}

void TframeScope::optionsVisualLayout()
{
    if (optionsFrame)
        optionsFrame->setupDataVisual();
}

void TframeScope::applyPendingOptions()
{
    if (optionsFrame && optionsFrame->changed)
        optionsFrame->btnRefreshClick();
}

void TframeScope::hideOptionControlsForProduct()
{
    // The list below reads the frame's members, so the frame itself must be tested before the list
    // is built.
    if (!optionsFrame)
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{optionsFrame->pnlPowerMinMax2, optionsFrame->pnlAutomaticScaleY3,
                                                      optionsFrame->chkReadableExport, optionsFrame->chkSplitAxes,
                                                      optionsFrame->pnlPowerAxis2})
        if (w)
            w->hide();
}

void TframeScope::clearMultiplierList()
{
    if (optionsFrame && optionsFrame->lbMultiplicator) {
        optionsFrame->lbMultiplicator->clear();
        optionsFrame->lbMultiplicator->update();
    }
}

ScopeInterface* createFrames(QWidget* scopeOwner, QWidget* optionsOwner)
{
    auto* scope = new TframeScope(scopeOwner);
    auto* options = new TframeOptions(optionsOwner);
    scope->attachOptions(options);
    options->setScope(scope);
    return scope;
}

void deleteFrames(ScopeInterface* scope)
{
    if (!scope)
        return;
    // The cast is unchecked: the pointer must come from createFrames or otherwise point to a
    // TframeScope.
    auto* frame = static_cast<TframeScope*>(scope);
    if (TframeOptions* options = frame->options()) {
        // Both links go before the delete, so neither frame is left holding a pointer to the other
        // while one is being destroyed.
        frame->detachOptions(options);
        options->setScope(nullptr);
        options->setParent(nullptr);
        delete options;
    }
    frame->setParent(nullptr);
    delete frame;
}

// Switches to manual limits by unticking the automatic boxes and enabling the limit edits. It does
// not fill savedAutoScale_, so a caller that wants optionsRestoreAutoScaling to bring the old
// state back must have saved it before.
void TframeScope::optionsManualScaling()
{
    TframeOptions* o = optionsFrame;
    if (!o) {
        detachedOptions[size_t(OptionBox::AutomaticScale)] = false;
        detachedOptions[size_t(OptionBox::AutomaticScaleY)] = false;
        detachedOptions[size_t(OptionBox::AutomaticScaleY2)] = false;
        detachedOptions[size_t(OptionBox::AutomaticScaleY3)] = false;
        return;
    }
    o->edTimeMin->setEnabled(true);
    o->edTimeMax->setEnabled(true);
    o->chkTimeWindow->setEnabled(false);
    o->chkAutomaticScale->setChecked(false);
    o->edTempMin->setEnabled(true);
    o->edTempMax->setEnabled(true);
    o->chkAutomaticScaleY->setChecked(false);
    o->edPowerMin->setEnabled(true);
    o->edPowerMax->setEnabled(true);
    o->chkAutomaticScaleY2->setChecked(false);
    // isVisibleTo asks whether the panel would show if the options frame did, so a closed options
    // window does not matter, while a panel hidden by hideOptionControlsForProduct is left alone.
    if (o->pnlPowerMinMax2->isVisibleTo(o)) {
        o->edPowerMin2->setEnabled(true);
        o->edPowerMax2->setEnabled(true);
        o->chkAutomaticScaleY3->setChecked(false);
    }
}

void TframeScope::optionsRestoreAutoScaling()
{
    TframeOptions* o = optionsFrame;
    if (!o) {
        detachedOptions[size_t(OptionBox::AutomaticScale)] = savedAutoScale_[0];
        detachedOptions[size_t(OptionBox::AutomaticScaleY)] = savedAutoScale_[1];
        detachedOptions[size_t(OptionBox::AutomaticScaleY2)] = savedAutoScale_[2];
        return;
    }
    // Time edits and time window box exclude each other: a saved true disables the two edits and
    // enables the box, a saved false does the reverse.
    o->edTimeMin->setEnabled(!savedAutoScale_[0]);
    o->edTimeMax->setEnabled(!savedAutoScale_[0]);
    o->chkTimeWindow->setEnabled(savedAutoScale_[0]);
    o->chkAutomaticScale->setChecked(savedAutoScale_[0]);
    o->chkAutomaticScaleY->setChecked(savedAutoScale_[1]);
    o->chkAutomaticScaleY2->setChecked(savedAutoScale_[2]);
}

void TframeScope::prepareMultipliersForRestore()
{
    if (optionsFrame && optionsFrame->grpMultiplicator->isVisibleTo(optionsFrame)) {
        optionsFrame->lbMultiplicator->clear();
        setupMultiplicator();
    }
}

void TframeScope::optionsAfterRestore()
{
    if (!optionsFrame)
        return;
    // The edits take the limits the bottom axis has at this moment, so the axis must be restored
    // before this call.
    optionsFrame->fillTimeAxisEdits(bottomAxis()->minimum(), bottomAxis()->maximum());
    optionsFrame->btnRefresh->setEnabled(false);
    optionsFrame->edTempAxisLabel->setText(language->getText(18) + QStringLiteral("[\u00B0C]"));
    optionsFrame->edPowerAxisLabel->setText(language->getText(19));
    optionsFrame->edTimeAxisLabel->setText(language->getText(20));
}
