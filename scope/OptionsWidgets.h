#pragma once

#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;
class ScopeSeries;
class TframeScope;

// The series list of the options frame, bound to one chart: one row per series that the chart
// editor may show, a check box for its active state, in-place renaming. The rows follow the chart
// when its series list changes; rows deleted by the owner stay away until then.
class TChartListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TChartListBox(QWidget* parent);

    // Binds the list to a chart frame; nullptr unbinds and empties the list.
    void setChart(TframeScope* frame);
    TframeScope* chart() const { return frame_; }

    // Rows anew when the chart's series list changed, else titles and checks brought up to date.
    void refresh();
    ScopeSeries* seriesAt(int row) const;
    int rowCount() const { return int(rows_.size()); }
    // Removes one row; the series stays in the chart.
    void deleteRow(int row);
    // In-place rename of the row's series; done runs once the new title is taken.
    void renameSeries(int row, std::function<void()> done = {});
    bool renaming() const { return state() == QAbstractItemView::EditingState; }

    bool allowRename = true;
    // Rows the owner has taken out (deleteRow) and that stay out when the rows are made anew.
    std::function<bool(const ScopeSeries*)> leaveOut;

signals:
    void changeActive(ScopeSeries* s);
    void dblClickSeries(int row);
    void mouseDown();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    std::vector<ScopeSeries*> listable() const;
    void rebuild();
    void itemEdited(QListWidgetItem* item);
    void remember(int row, const QListWidgetItem* item);  // what the row now shows

    QPointer<TframeScope> frame_;
    std::vector<ScopeSeries*> seenChart_;  // the chart's listable series when the rows were made
    std::vector<ScopeSeries*> rows_;
    // Per row: the title and check it shows, as last written or edited.
    struct Shown {
        QString title;
        bool active = false;
    };
    std::vector<Shown> shown_;
    bool filling_ = false;
    int renameRow_ = -1;
    std::function<void()> renameDone_;
};

// A plain list whose mouse presses are reported after the row selection followed them.
class TPressList : public QListWidget {
    Q_OBJECT

public:
    using QListWidget::QListWidget;

signals:
    void mouseDown();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// Up and down arrows side by side in one narrow button column.
class TSpinButton : public QWidget {
    Q_OBJECT

public:
    explicit TSpinButton(QWidget* parent);
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void upClick();
    void downClick();

private:
    QToolButton* up_;
    QToolButton* down_;
};
