/*
 * Builds a row of sunken labels, created once and hidden at first, and checks every panel index:
 * outside the range, reads give an empty text or 0 and writes do nothing.
 */
#include "ScopeStatusBar.h"

#include <QHBoxLayout>

ScopeStatusBar::ScopeStatusBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    for (int i = 0; i < kPanels; ++i) {
        auto* l = new QLabel(this);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setTextFormat(Qt::PlainText);
        panels_[size_t(i)] = l;
        row->addWidget(l);
        // Width 0 hides the label, so a panel shows only after it is given a positive width.
        setPanelWidth(i, 0);
    }
    // Takes the leftover width, keeping the panels packed together.
    row->addStretch(1);
    setFixedHeight(fontMetrics().height() + 8);
}

QString ScopeStatusBar::panelText(int i) const
{
    return i >= 0 && i < kPanels ? panels_[size_t(i)]->text() : QString();
}

void ScopeStatusBar::setPanelText(int i, const QString& text)
{
    if (i >= 0 && i < kPanels)
        panels_[size_t(i)]->setText(text);
}

int ScopeStatusBar::panelWidth(int i) const
{
    return i >= 0 && i < kPanels ? widths_[size_t(i)] : 0;
}

void ScopeStatusBar::setPanelWidth(int i, int width)
{
    if (i < 0 || i >= kPanels)
        return;
    // A negative width counts as 0: -5 is stored as 0 and hides the panel.
    width = qMax(0, width);
    widths_[size_t(i)] = width;
    QLabel* l = panels_[size_t(i)];
    l->setFixedWidth(width);
    l->setVisible(width > 0);
}

void ScopeStatusBar::setPanelRightAligned(int i, bool on)
{
    if (i >= 0 && i < kPanels)
        panels_[size_t(i)]->setAlignment((on ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}
