/*
 * Maps a Qt locale to a Windows language id, whose low ten bits hold the primary language and
 * whose higher bits hold the sublanguage. German and English are settled by territory first; other
 * languages go through a table that ignores the territory.
 */
#include "LanguageId.h"

namespace platform {
namespace {

struct PrimaryId {
    QLocale::Language language;
    unsigned short id; // primary language id
};

constexpr PrimaryId primaryIds[] = {
    {QLocale::German, 0x07},  {QLocale::English, 0x09}, {QLocale::Spanish, 0x0A}, {QLocale::French, 0x0C},
    {QLocale::Italian, 0x10}, {QLocale::Dutch, 0x13},   {QLocale::Polish, 0x15},  {QLocale::Portuguese, 0x16},
    {QLocale::Russian, 0x19}, {QLocale::Swedish, 0x1D}, {QLocale::Czech, 0x05},   {QLocale::Danish, 0x06},
    {QLocale::Finnish, 0x0B}, {QLocale::Chinese, 0x04}, {QLocale::Japanese, 0x11}, {QLocale::Korean, 0x12},
    {QLocale::Turkish, 0x1F}, {QLocale::NorwegianBokmal, 0x14}, {QLocale::Hungarian, 0x0E},
};

struct GermanId {
    QLocale::Territory territory;
    unsigned short id;
};

constexpr GermanId germanIds[] = {
    {QLocale::Germany, langGermanGermany},         {QLocale::Switzerland, langGermanSwitzerland},
    {QLocale::Austria, langGermanAustria},         {QLocale::Luxembourg, langGermanLuxembourg},
    {QLocale::Liechtenstein, langGermanLiechtenstein},
};

} // namespace

unsigned short languageIdOf(const QLocale& locale)
{
    if (locale.language() == QLocale::German) {
        for (const GermanId& g : germanIds)
            if (g.territory == locale.territory())
                return g.id;
        // With no sublanguage bits set, this id fails isGermanLanguageId(), although the language
        // is German.
        return 0x07; // German of another territory: not one of the five
    }
    if (locale.language() == QLocale::English) {
        switch (locale.territory()) {
        case QLocale::UnitedKingdom: return 0x0809;
        case QLocale::Australia: return 0x0C09;
        case QLocale::Canada: return 0x1009;
        // English of any other territory, Ireland for example, counts as US English.
        default: return langEnglishUS;
        }
    }
    // The territory plays no part here: French gives 0x0400 | 0x0C = 0x040C for Canada as for
    // France.
    for (const PrimaryId& p : primaryIds)
        if (p.language == locale.language())
            return static_cast<unsigned short>(0x0400 | p.id); // SUBLANG_DEFAULT
    return 0x0000; // LANG_NEUTRAL
}

unsigned short systemDefaultLangId()
{
    return languageIdOf(QLocale::system());
}

bool isGermanLanguageId(unsigned short id)
{
    // The whole id is compared, not just its primary part, so 0x0007 is false while 0x0407 is
    // true.
    switch (id) {
    case langGermanGermany:
    case langGermanSwitzerland:
    case langGermanAustria:
    case langGermanLuxembourg:
    case langGermanLiechtenstein:
        return true;
    default:
        return false;
    }
}

} // namespace platform
