#pragma once

#include <functional>
#include <optional>

class QDialog;
class QObject;
class QWidget;

namespace platform {

// The modal boxes the Qt prompter runs, each with the widget it speaks for (its parent; none: the
// program). A box never outlives that widget. A close of the widget, or of a window it lies in, while
// the box runs ends the box as if escaped; the close itself waits until the box has returned and its
// caller has unwound, and is then made again. So no window is freed inside a box's event loop, under
// the code that opened the box.
//
// Threads: UI thread only.

// Runs box modally. Nothing when it was ended unanswered (its window closed, the program ends) or went
// with its parent: the caller then takes the escape answer and leaves the box alone. While the close
// of its widget waits, or an end request does, the box is not shown at all.
std::optional<int> runBox(QDialog& box, QWidget* speaksFor);

// Ends every box open (as if escaped) and runs then from the event loop once all have returned and
// their callers unwound; at once when none is open. Dropped when context goes first.
void whenBoxesEnded(QObject* context, std::function<void()> then);

} // namespace platform
