#include "OpenBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Every deliverable links its own copy of this code, and a type of ours is another type in each copy:
// what the copies must share lives in Qt's one application, in Qt's own objects. A box that runs is a
// top-level dialog carrying boxState; a widget whose close waits for its boxes carries closeWaits; a
// copy with end requests waiting keeps a timer named endWaiter among the application's children,
// endsWaiting set. The state goes with the widgets that carry it, and no copy reaches another's code,
// so a library unloaded at the end leaves nothing behind that calls into it.
constexpr const char* boxState = "caldimorexBox";                 // 1 runs, 2 ended unanswered
constexpr const char* closeWaits = "caldimorexCloseWaits";        // 1 for its boxes, 2 made again soon
constexpr const char* endsWaiting = "caldimorexEndsWaiting";      // on an end waiter: requests wait
const QString endWaiterName = QStringLiteral("caldimorexEndWaiter");

int boxStateOf(const QWidget* box)
{
    return box->property(boxState).toInt();
}

// The boxes running now, in any deliverable.
std::vector<QPointer<QDialog>> runningBoxes()
{
    std::vector<QPointer<QDialog>> boxes;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops)
        if (auto* box = qobject_cast<QDialog*>(top); box && boxStateOf(box) > 0)
            boxes.emplace_back(box);
    return boxes;
}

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
    for (; widget; widget = widget->parentWidget())
        if (widget->property(closeWaits).toInt() > 0)
            return true;
    return false;
}

QList<QTimer*> endWaiters()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChildren<QTimer*>(endWaiterName, Qt::FindDirectChildrenOnly) : QList<QTimer*>();
}

bool endWaits()
{
    const QList<QTimer*> waiters = endWaiters();
    return std::any_of(waiters.begin(), waiters.end(), [](const QTimer* t) { return t->property(endsWaiting).toBool(); });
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

// Ends a running box that has not been ended yet.
void endUnanswered(const QPointer<QDialog>& box)
{
    if (!box || boxStateOf(box) != 1)
        return;
    box->setProperty(boxState, 2);
    endWithBoxesOver(box);
}

// Ends the boxes that speak for closing or for a widget in it; whether there were any.
bool endBoxesIn(const QWidget* closing)
{
    bool any = false;
    for (const QPointer<QDialog>& box : runningBoxes()) {
        if (!box || box == closing || !liesIn(box->parentWidget(), closing))
            continue;
        any = true;
        endUnanswered(box);
    }
    return any;
}

// Sees every close while a box of this copy runs (the other copies' watches see them too while theirs
// run; the first one to see a close serves it for all). The close of a box's widget ends the box and
// is held back: run now, it would free the window (and the box) inside the box's event loop, under
// its caller.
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
        if (closing->property(closeWaits).toInt() == 0)
            closing->setProperty(closeWaits, 1);
        return true;
    }
};

struct EndRequest {
    QPointer<QObject> context;
    std::function<void()> then;
};

// This copy's own: the boxes it runs now, its close watch while it runs any, its end requests and the
// timer that runs them, and the object its posted calls go to (they go with this copy).
struct Own {
    int boxes = 0;
    std::unique_ptr<CloseWatch> closeWatch;
    std::vector<EndRequest> ends;
    QPointer<QTimer> endWaiter;
    std::unique_ptr<QObject> posts;

    ~Own() { delete endWaiter.data(); }
};
Own own;

QObject* postsTo()
{
    if (!own.posts)
        own.posts = std::make_unique<QObject>();
    return own.posts.get();
}

void closeAgain(const QPointer<QWidget>& widget)
{
    if (!widget)
        return;
    widget->setProperty(closeWaits, QVariant());
    widget->close();
}

void runOwnEnds()
{
    if (own.endWaiter)
        own.endWaiter->setProperty(endsWaiting, false);
    const std::vector<EndRequest> ends = std::exchange(own.ends, {});
    for (const EndRequest& end : ends)
        if (end.context && end.then)
            end.then();
}

QTimer* ownEndWaiter()
{
    if (!own.endWaiter) {
        auto* waiter = new QTimer(QCoreApplication::instance());
        waiter->setObjectName(endWaiterName);
        waiter->setSingleShot(true);
        waiter->setInterval(0);
        QObject::connect(waiter, &QTimer::timeout, waiter, &runOwnEnds);
        own.endWaiter = waiter;
    }
    return own.endWaiter;
}

// A box has returned, or the program's end was asked for: the closes that no box holds up any more go
// on, and once no box runs, every copy's end requests; from the event loop, so that the callers of the
// boxes have unwound by then. Until they run, their widgets (or, for an end request, all) show no new
// box.
void goOnAfterBoxes()
{
    const std::vector<QPointer<QDialog>> boxes = runningBoxes();
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->property(closeWaits).toInt() != 1)
            continue;
        if (std::any_of(boxes.begin(), boxes.end(),
                        [widget](const QPointer<QDialog>& box) { return box && liesIn(box->parentWidget(), widget); }))
            continue;
        widget->setProperty(closeWaits, 2);
        QMetaObject::invokeMethod(postsTo(), [widget = QPointer<QWidget>(widget)] { closeAgain(widget); },
                                  Qt::QueuedConnection);
    }
    if (!boxes.empty())
        return;
    for (QTimer* waiter : endWaiters())
        if (waiter->property(endsWaiting).toBool() && !waiter->isActive())
            waiter->start();
}

// The box's mark for as long as it runs.
class Entry {
public:
    explicit Entry(QDialog& box)
        : box_(&box)
    {
        box.setProperty(boxState, 1);
        if (own.boxes++ == 0) {
            own.closeWatch = std::make_unique<CloseWatch>();
            if (QCoreApplication* app = QCoreApplication::instance())
                app->installEventFilter(own.closeWatch.get());
        }
    }
    ~Entry()
    {
        if (box_)
            box_->setProperty(boxState, QVariant());
        if (--own.boxes == 0) {
            if (QCoreApplication* app = QCoreApplication::instance())
                app->removeEventFilter(own.closeWatch.get());
            own.closeWatch.reset();
        }
        goOnAfterBoxes();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Gone with its parent, or ended unanswered.
    bool ended() const { return !box_ || boxStateOf(box_) == 2; }

private:
    QPointer<QDialog> box_;
};

} // namespace

std::optional<int> runBox(QDialog& box)
{
    // Its window is closing, or the program ending: the box would only hold that up.
    if (endWaits() || closeWaitsFor(box.parentWidget()))
        return std::nullopt;
    const Entry entry(box);
    const int result = box.exec();
    if (entry.ended())
        return std::nullopt;
    return result;
}

void whenBoxesEnded(QObject* context, std::function<void()> then)
{
    const std::vector<QPointer<QDialog>> boxes = runningBoxes();
    if (boxes.empty() && !endWaits()) {
        if (then)
            then();
        return;
    }
    own.ends.push_back({context, std::move(then)});
    ownEndWaiter()->setProperty(endsWaiting, true);
    for (const QPointer<QDialog>& box : boxes)
        endUnanswered(box);
    goOnAfterBoxes();
}

} // namespace platform
