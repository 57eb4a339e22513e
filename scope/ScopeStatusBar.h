#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <array>

// The frame's status bar: ten panels of fixed width side by side; a panel of width 0 is not shown.
class ScopeStatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanels = 10;

    explicit ScopeStatusBar(QWidget* parent);

    QString panelText(int i) const;
    void setPanelText(int i, const QString& text);
    int panelWidth(int i) const;
    void setPanelWidth(int i, int width);
    void setPanelRightAligned(int i, bool on);

private:
    std::array<QLabel*, kPanels> panels_{};
    std::array<int, kPanels> widths_{};
};
