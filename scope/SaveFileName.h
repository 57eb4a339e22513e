#pragma once

#include <QString>

class ScopeLanguage;
class QWidget;

// The name a save dialog's answer stands for, with the dialog's default suffix added when the name
// has none. The dialog asked before overwriting the name as typed only; with the suffix it may name
// another file that exists, which is then replaced only when the user says so (the same question a
// dialog that adds the suffix itself asks), in the language of texts. Empty when the user keeps the
// file. UI thread only.
QString saveFileNameWithSuffix(QWidget* parent, const QString& chosen, const QString& suffix,
                               const ScopeLanguage& texts);
