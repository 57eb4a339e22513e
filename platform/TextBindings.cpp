#include "TextBindings.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace platform {
namespace {

struct HintParts {
    QString shortText;
    QString longText;
};

HintParts splitHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

} // namespace

void setHint(QAction* action, const QString& hint)
{
    if (!action)
        return;
    const HintParts parts = splitHint(hint);
    action->setToolTip(parts.shortText);
    action->setStatusTip(parts.longText);
}

void setHint(QWidget* widget, const QString& hint)
{
    if (!widget)
        return;
    const HintParts parts = splitHint(hint);
    widget->setToolTip(parts.shortText);
    widget->setStatusTip(parts.longText);
}

void setHint(QMenu* menu, const QString& hint)
{
    if (!menu)
        return;
    // A menu shows its hint through the action that opens it.
    setHint(menu->menuAction(), hint);
}

void TextBindings::bind(QObject* target, const char* property, int textId)
{
    add({Kind::Property, target, QByteArray(property), textId, {}});
}

void TextBindings::bindHint(QObject* target, int textId)
{
    add({Kind::Hint, target, {}, textId, {}});
}

void TextBindings::bindCustom(QObject* owner, std::function<void(const Lookup&)> apply)
{
    add({Kind::Custom, owner, {}, 0, std::move(apply)});
}

void TextBindings::add(Entry entry)
{
    if (!applying)
        forgetDestroyed();
    entries.push_back(std::move(entry));
}

void TextBindings::forgetDestroyed() const
{
    // Lists that are rebuilt bind their new rows again: forget the rows that are gone, now and then,
    // but never while a replay walks the list.
    if (entries.size() < pruneAt)
        return;
    std::erase_if(entries, [](const Entry& e) { return e.target.isNull(); });
    pruneAt = std::max<size_t>(64, entries.size() * 2);
}

void TextBindings::apply(const Lookup& text) const
{
    const bool outer = !applying;
    if (outer)
        forgetDestroyed();
    applying = true;
    struct EndOfReplay {
        bool& flag;
        bool outer;
        ~EndOfReplay()
        {
            if (outer)
                flag = false;
        }
    } end{applying, outer};
    // By index and by copy: a custom binding may add bindings (a list it rebuilds) while this runs.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry e = entries[i];
        QObject* target = e.target.data();
        if (!target)
            continue;
        switch (e.kind) {
        case Kind::Property:
            target->setProperty(e.property.constData(), text(e.textId));
            break;
        case Kind::Hint:
            if (auto* menu = qobject_cast<QMenu*>(target))
                setHint(menu, text(e.textId));
            else if (auto* action = qobject_cast<QAction*>(target))
                setHint(action, text(e.textId));
            else if (auto* widget = qobject_cast<QWidget*>(target))
                setHint(widget, text(e.textId));
            break;
        case Kind::Custom:
            if (e.custom)
                e.custom(text);
            break;
        }
    }
}

void TextBindings::clear()
{
    entries.clear();
}

} // namespace platform
