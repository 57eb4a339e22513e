#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace platform {

// A hint "short|long": the short part becomes the tool tip, the long part the status tip. A hint
// without "|" serves as both.
void setHint(QAction* action, const QString& hint);
void setHint(QWidget* widget, const QString& hint);
void setHint(QMenu* menu, const QString& hint);

// The texts of a window, bound where each widget is made and replayed when the language changes.
// UI thread only.
class TextBindings {
public:
    using Lookup = std::function<QString(int id)>;

    // target's property (e.g. "text", "title", "windowTitle", "toolTip") gets the text textId.
    void bind(QObject* target, const char* property, int textId);
    // The text textId is a hint (QAction, QMenu or QWidget).
    void bindHint(QObject* target, int textId);
    // Anything a property cannot carry (list items, captions chosen by kind, ...): apply runs on
    // every replay while owner lives.
    void bindCustom(QObject* owner, std::function<void(const Lookup&)> apply);

    // Replays every binding in the order made; bindings whose target is gone are skipped. Bindings
    // made while it runs are replayed too.
    void apply(const Lookup& text) const;
    void clear();
    int size() const { return int(entries.size()); }

private:
    enum class Kind { Property, Hint, Custom };
    struct Entry {
        Kind kind;
        QPointer<QObject> target;
        QByteArray property;
        int textId = 0;
        std::function<void(const Lookup&)> custom;
    };
    void add(Entry entry);
    void forgetDestroyed() const;

    // Mutable: a replay forgets the bindings of destroyed widgets before it starts.
    mutable std::vector<Entry> entries;
    mutable size_t pruneAt = 64;
    mutable bool applying = false;
};

} // namespace platform
