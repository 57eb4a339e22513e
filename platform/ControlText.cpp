/*
 * Moves two indices inward past codes up to 32, so empty or all-blank text gives an empty result.
 */
#include "ControlText.h"

namespace platform {

QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace platform
