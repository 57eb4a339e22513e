#pragma once

#include <QLocale>

namespace platform {

// Windows language ids (LANGID) for the few places that decide by them.
// German as spoken in Germany, Switzerland, Austria, Luxembourg and Liechtenstein.
inline constexpr unsigned short langGermanGermany = 0x0407;
inline constexpr unsigned short langGermanSwitzerland = 0x0807;
inline constexpr unsigned short langGermanAustria = 0x0C07;
inline constexpr unsigned short langGermanLuxembourg = 0x1007;
inline constexpr unsigned short langGermanLiechtenstein = 0x1407;
inline constexpr unsigned short langEnglishUS = 0x0409;

// The Windows language id of a locale: the five German ids above, the common ids of a few other
// languages, and the primary-language id (sublanguage neutral) for the rest.
unsigned short languageIdOf(const QLocale& locale);

// The system's default language id, from QLocale::system().
unsigned short systemDefaultLangId();

// True for the five German ids.
bool isGermanLanguageId(unsigned short id);

} // namespace platform
