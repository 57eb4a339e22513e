#pragma once

#include "ProgramProfile.h"

#include <QColor>
#include <QWidget>

class QCustomPlot;
class QPlainTextEdit;

// The profile tab: the chart of one program's end temperatures over time, coloured by the run,
// and the numbered segment list beside it. Each stretch from one point to the next is drawn and
// filled in the colour of the point it ends at.
// Thread: user-interface thread only.
class ProgramProfileView : public QWidget {
    Q_OBJECT
public:
    explicit ProgramProfileView(QWidget* parent = nullptr);

    void showProfile(const ProgramProfile& profile);
    // Texts 260 (time) and 259 (temperature) of the current language.
    void setAxisTitles(const QString& timeTitle, const QString& temperatureTitle);

    const ProgramProfile& profile() const { return profile_; }
    QCustomPlot* chart() const { return chart_; }
    QPlainTextEdit* legend() const { return legend_; }
    // The colour each drawn stretch ends in, in point order (the start point has none of its own).
    QList<QColor> stretchColours() const;

    static QColor toQColor(unsigned tcolor);

private:
    QCustomPlot* chart_ = nullptr;
    QPlainTextEdit* legend_ = nullptr;
    ProgramProfile profile_;
};
