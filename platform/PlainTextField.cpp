/*
 * Hands pasted or dropped data to QPlainTextEdit only when it is non-null and names a format.
 */
#include "PlainTextField.h"

#include <QMimeData>

namespace platform {

PlainTextField::PlainTextField(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void PlainTextField::insertFromMimeData(const QMimeData* source)
{
    if (!source || source->formats().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace platform
