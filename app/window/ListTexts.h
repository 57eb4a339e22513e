#pragma once

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

// A list's items in the current language: the first fill selects firstSelection, a later one
// re-translates the items in place and keeps the user's selection; no change handler runs.
inline void retranslateListItems(QComboBox* box, const QStringList& items, int firstSelection)
{
    const int keep = box->count() == items.size() ? box->currentIndex() : firstSelection;
    const QSignalBlocker quiet(box);
    if (box->count() == items.size()) {
        for (int i = 0; i < items.size(); ++i)
            box->setItemText(i, items[i]);
    } else {
        box->clear();
        box->addItems(items);
    }
    box->setCurrentIndex(keep >= 0 && keep < box->count() ? keep : -1);
}
