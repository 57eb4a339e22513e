#pragma once

#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

class QDialog;
class QObject;
class QWidget;

namespace platform {

// The modal boxes of every deliverable, each speaking for its parent widget (none: the program). A
// box never outlives that widget. A close of the widget, or of a window it lies in, while the box
// runs ends the box as if escaped; the close itself waits until the box has returned and its caller
// has unwound, and is then made again. So no window is freed inside a box's event loop, under the
// code that opened the box.
//
// One registry for the whole process: each deliverable links its own copy of this code, so the
// registry lives in Qt's one application object, which all of them share (see OpenBoxes.cpp). A box
// of the chart library ends at the program's end as one of the program's does.
//
// Threads: UI thread only.

// Runs box modally. Nothing when it was ended unanswered (its window closed, the program ends) or went
// with its parent: the caller then takes the escape answer and leaves the box alone. While the close
// of its parent waits, or an end request does, the box is not shown at all.
std::optional<int> runBox(QDialog& box);

// Ends every box open (as if escaped), whichever deliverable runs it, and runs then from the event
// loop once all have returned and their callers unwound; at once when none is open. Dropped when
// context goes first.
void whenBoxesEnded(QObject* context, std::function<void()> then);

// A box made on the heap with its parent, so that a parent that goes takes the box along instead of
// freeing an object on the caller's stack; deleted here once it has returned, if still there. A box
// with a parent is never a stack object.
template <class Box>
class OwnedBox {
public:
    template <class... Args>
    explicit OwnedBox(Args&&... args)
        : box_(new Box(std::forward<Args>(args)...))
    {
    }
    ~OwnedBox() { delete box_.data(); }
    OwnedBox(const OwnedBox&) = delete;
    OwnedBox& operator=(const OwnedBox&) = delete;

    Box* operator->() const { return box_.data(); }
    Box& operator*() const { return *box_; }
    Box* get() const { return box_.data(); }
    bool alive() const { return !box_.isNull(); }

private:
    QPointer<Box> box_;
};

} // namespace platform
