#include "OpenBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct OpenBox {
    int id = 0;
    QPointer<QDialog> box;
    QPointer<QWidget> speaksFor;
    bool ended = false;
};

// A close that came while boxes of its widget ran; made again once they have returned.
struct WaitingClose {
    QPointer<QWidget> widget;
    bool posted = false;
};

struct EndRequest {
    QPointer<QObject> context;
    std::function<void()> then;
};

// Innermost last: a box opened inside another one's event loop returns before it.
std::vector<OpenBox> openBoxes;
int lastId = 0;
std::vector<WaitingClose> waitingCloses;
std::vector<EndRequest> waitingEnds;
bool endsPosted = false;

// widget is outer or lies in it, across windows (a box over a dialog over the window lies in it).
bool liesIn(const QWidget* widget, const QWidget* outer)
{
    for (; widget; widget = widget->parentWidget())
        if (widget == outer)
            return true;
    return false;
}

bool closeWaitsFor(const QWidget* widget)
{
    return widget && std::any_of(waitingCloses.begin(), waitingCloses.end(), [widget](const WaitingClose& c) {
               return c.widget && liesIn(widget, c.widget);
           });
}

void endBox(QDialog* box)
{
    box->reject();
    // A dialog that refuses its reject still ends.
    if (box->isVisible())
        box->QDialog::done(QDialog::Rejected);
}

// The box and whatever box runs over it (a file dialog's own question), innermost first: the box's
// event loop returns only after theirs.
void endWithBoxesOver(QDialog* box)
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        auto* over = qobject_cast<QDialog*>(top);
        if (over && over != box && over->isVisible() && over->isModal() && liesIn(over->parentWidget(), box))
            endBox(over);
    }
    endBox(box);
}

// Ends the boxes that speak for closing or for a widget in it; whether there were any.
bool endBoxesIn(const QWidget* closing)
{
    bool any = false;
    for (std::size_t i = 0; i < openBoxes.size(); ++i) {
        const QPointer<QDialog> box = openBoxes[i].box;
        if (!box || box == closing || !liesIn(openBoxes[i].speaksFor, closing))
            continue;
        any = true;
        if (!openBoxes[i].ended) {
            openBoxes[i].ended = true;
            endWithBoxesOver(box);
        }
    }
    return any;
}

// Sees every close while a box runs. The close of a box's widget ends the box and is held back: run
// now, it would free the window (and the box) inside the box's event loop, under its caller.
class CloseWatch final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || !watched->isWidgetType())
            return false;
        auto* closing = static_cast<QWidget*>(watched);
        if (!endBoxesIn(closing))
            return false;
        event->ignore();
        if (std::none_of(waitingCloses.begin(), waitingCloses.end(),
                         [closing](const WaitingClose& c) { return c.widget == closing; }))
            waitingCloses.push_back({closing, false});
        return true;
    }
};

std::unique_ptr<CloseWatch> closeWatch;

void closeAgain(const QPointer<QWidget>& widget)
{
    waitingCloses.erase(std::remove_if(waitingCloses.begin(), waitingCloses.end(),
                                       [&widget](const WaitingClose& c) { return !c.widget || c.widget == widget; }),
                        waitingCloses.end());
    if (widget)
        widget->close();
}

void runWaitingEnds()
{
    endsPosted = false;
    const std::vector<EndRequest> ends = std::exchange(waitingEnds, {});
    for (const EndRequest& end : ends)
        if (end.context && end.then)
            end.then();
}

// A box has returned: the closes and end requests that no box holds up any more go on, from the
// event loop, so that the callers of the boxes have unwound by then. Until they run, their widgets
// (or, for an end request, all) show no new box.
void goOnAfterBoxes()
{
    for (WaitingClose& c : waitingCloses) {
        if (!c.widget || c.posted)
            continue;
        const QWidget* widget = c.widget;
        if (std::any_of(openBoxes.begin(), openBoxes.end(),
                        [widget](const OpenBox& o) { return o.box && liesIn(o.speaksFor, widget); }))
            continue;
        c.posted = true;
        QMetaObject::invokeMethod(c.widget, [widget = c.widget] { closeAgain(widget); }, Qt::QueuedConnection);
    }
    if (openBoxes.empty() && !waitingEnds.empty() && !endsPosted) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            endsPosted = true;
            QMetaObject::invokeMethod(app, &runWaitingEnds, Qt::QueuedConnection);
        } else {
            runWaitingEnds();
        }
    }
}

// The box's place in openBoxes for as long as it runs.
class Entry {
public:
    Entry(QDialog& box, QWidget* speaksFor)
        : id_(++lastId)
    {
        if (openBoxes.empty()) {
            closeWatch = std::make_unique<CloseWatch>();
            if (QCoreApplication* app = QCoreApplication::instance())
                app->installEventFilter(closeWatch.get());
        }
        openBoxes.push_back({id_, &box, speaksFor, false});
    }
    ~Entry()
    {
        if (const auto it = find(); it != openBoxes.end())
            openBoxes.erase(it);
        if (openBoxes.empty()) {
            if (QCoreApplication* app = QCoreApplication::instance())
                app->removeEventFilter(closeWatch.get());
            closeWatch.reset();
        }
        goOnAfterBoxes();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    bool ended() const
    {
        const auto it = find();
        return it != openBoxes.end() && it->ended;
    }

private:
    std::vector<OpenBox>::iterator find() const
    {
        return std::find_if(openBoxes.begin(), openBoxes.end(), [this](const OpenBox& o) { return o.id == id_; });
    }

    int id_;
};

} // namespace

std::optional<int> runBox(QDialog& box, QWidget* speaksFor)
{
    // Its window is closing, or the program ending: the box would only hold that up.
    if (!waitingEnds.empty() || closeWaitsFor(speaksFor))
        return std::nullopt;
    const QPointer<QDialog> guard(&box);
    const Entry entry(box, speaksFor);
    const int result = box.exec();
    if (!guard || entry.ended())
        return std::nullopt;
    return result;
}

void whenBoxesEnded(QObject* context, std::function<void()> then)
{
    if (openBoxes.empty() && waitingEnds.empty()) {
        if (then)
            then();
        return;
    }
    waitingEnds.push_back({context, std::move(then)});
    for (std::size_t i = 0; i < openBoxes.size(); ++i) {
        const QPointer<QDialog> box = openBoxes[i].box;
        if (box && !openBoxes[i].ended) {
            openBoxes[i].ended = true;
            endWithBoxesOver(box);
        }
    }
    goOnAfterBoxes();
}

} // namespace platform
