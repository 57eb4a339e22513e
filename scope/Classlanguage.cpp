/*
 * Answers a text number with German or English wording for the chart frames. The wording sits in a
 * constant table indexed directly by the number, and the object itself holds nothing but the
 * chosen language, so a lookup is a bounds check, a choice of column and a conversion to QString.
 * Frames that share the instance share its language: a setLanguage through one pointer shows in
 * the next getText through another. Texts fetched before are copies and stay as they were, so a
 * caller has to fetch them again after a switch.
 */
#include "Classlanguage.h"

namespace {

// One line of the table, whose position is its id: a row inserted or moved in the middle shifts
// the meaning of the numbers after it. New rows go at the end, with kTextCount raised to match:
// more rows than kTextCount do not compile, while fewer would leave null pointers in the last
// places. A row without text still takes its place, as 38 does, so that 39 remains "Steigung".
struct Row {
    // Both columns point to string literals, so nothing is owned or freed. Some end in a space,
    // such as "Temperatur in " in row 18; without it, a text appended by the caller would run on.
    const char* german;
    const char* english;
};

// German, English; the third text of every row is empty.
constexpr Row kTexts[ScopeLanguage::kTextCount] = {
    {"Grafik", "Graph"},                                                                   // 0
    {"Grafikoptionen", "Graph options"},                                                   // 1
    {"Aktuelle Wertereihe: ", "Current series: "},                                         // 2
    {"nicht ausgewählt", "not selected"},                                                  // 3
    {"Wertereihen", "Value series"},                                                       // 4
    {"Skalierung", "Scaling"},                                                             // 5
    {"Bezeichner", "Label"},                                                               // 6
    {"Temperaturachse", "Temperature axis (Y1)"},                                          // 7
    {"Inkrementachse", "Increment axis (Y2)"},                                             // 8
    {"Zeitachse", "Time axis"},                                                            // 9
    {"Zeitachse anpassen", "Time axis adjustment"},                                        // 10
    {"Y-Achse anpassen", "Y axis adjustment"},                                             // 11
    {"Y2-Achse anpassen", "Y2 axis adjustment"},                                           // 12
    {"Zeitfenster [min]", "Time slot [min]"},                                              // 13
    {"Zeitfenster aktivieren", "Activate time window"},                                    // 14
    {"Grafik", "Graph"},                                                                   // 15
    {"Verlauf", "Gradient"},                                                               // 16
    {"Akt. Werte ausdrucken", "Print actual values"},                                      // 17
    {"Temperatur in ", "Temperature in "},                                                 // 18
    {"Inkremente", "Increments"},                                                          // 19
    {"Zeit in [hh:mm:ss]", "Time in [hh:mm:ss]"},                                          // 20
    {"Wertereihe kann nicht umbenannt werden!", "Series can not be renamed!"},             // 21
    {"Der minimale Wert muss kleiner als der maximale Wert sein!",
     "Minimum value hav to be smaller than the maximum value!"},                           // 22
    {"Geben Sie bitte einen Wert zwischen 10 und 720 ein.",
     "Please enter a value between 10 and 720."},                                          // 23
    {"Fehler in der Eingabemaske!", "Input mask error!"},                                  // 24
    {"Wertereihen", "Value series"},                                                       // 25
    {"Keinen entsprechenden Wertebereich gefunden!",
     "Corresponding range of value could not be found!"},                                  // 26
    {"Die Datenaufzeichnungen weisen eine unterschiedliche Anzahl von Wertereihen auf!",
     "The data sets have a different amount of series!"},                                  // 27
    {"Die Datenaufzeichnungen weisen unterschiedliche Typen von Wertereihen auf!",
     "The data sets have different types of series!"},                                     // 28
    {"Mittelwert", "Mean"},                                                                // 29
    {"Konstanz", "Stability"},                                                             // 30
    {"Varianz", "Variance"},                                                               // 31
    {"Steigung in K/min", "Slope in K/min"},                                               // 32
    {"Grafik wurde gedruckt!", "Graph has been printed!"},                                 // 33
    {"Datensatz konnte nicht geladen werden!", "Data set could not be loeaded!"},          // 34
    {"Folie enthält keine relevanten Daten!", "Slide has no relevant data!"},              // 35
    {"Datenaufzeichnung / Kanal ", "Data record / Channel "},                              // 36
    {"Visualisierung / Kanal ", "View / Channel "},                                        // 37
    {"", ""},                                                                              // 38
    {"Steigung", "Slope"},                                                                 // 39
    {"rot", "red"},                                                                        // 40
    {"grün", "green"},                                                                     // 41
    {"blau", "blue"},                                                                      // 42
    {"gelb", "yellow"},                                                                    // 43
    {"pink", "pink"},                                                                      // 44
    {"braun", "brown"},                                                                    // 45
    {"Fehlende Informationen zu Achsen und Farben!", "Missing information for axes and colors!"}, // 46
    {"Folie kann nur mit einer anderen Datenaufzeichnung angezeigt werden!",
     "Slide can only be shown with another data record!"},                                 // 47
    {"Warnung", "Warning"},                                                                // 48
    {"Fehler", "Error"},                                                                   // 49
    {"Information", "Information"},                                                        // 50
    {"Hinweis", "Notice"},                                                                 // 51
    {"Der rechten Achse sind keine Wertereihen zugeordnet!",
     "The right axis has no associated series!"},                                          // 52
    {"Wertereihe umbenennen", "Rename value series"},                                      // 53
    {"Werte übernehmen", "Apply values"},                                                  // 54
    {"Alle Farben ändern", "Change all colors"},                                           // 55
    {"Multiplikator", "Multiplier"},                                                       // 56
    {"Differenz", "Difference"},                                                           // 57
    {"Integral", "Integral"},                                                              // 58
    {"Folie", "Slide"},                                                                    // 59
    {"Lesbarer Export", "Readable Export"},                                                // 60
};

// The library's instance: made by the first frame, kept until the library is unloaded.
std::shared_ptr<ScopeLanguage> libraryInstance;

} // namespace

// Creates the shared instance on the first call and hands out the same one afterwards. The
// file-level pointer holds a reference of its own, so the object and its chosen language survive
// when the last frame lets go. The constructor is public, so a separate ScopeLanguage can exist
// beside it, with its own language starting at 0.
std::shared_ptr<ScopeLanguage> ScopeLanguage::getInstance()
{
    // Test and creation are two steps without a lock, so first calls must come from a single
    // thread.
    if (!libraryInstance)
        libraryInstance = std::make_shared<ScopeLanguage>();
    return libraryInstance;
}

// Picks the row by id and the column by language_, building a new QString on each call. With
// language_ 1, id 2 gives "Current series: ", its final space included; id 60 is the last to reach
// the table and 61 is turned away. An empty result can also come from a row that is itself empty,
// so it does not prove a wrong id.
QString ScopeLanguage::getText(int id) const
{
    // Out-of-range ids and languages give an empty text instead of reading past the table.
    if (id < 0 || id >= kTextCount)
        return QString();
    // setLanguage stores any number unchecked, so the range is enforced here, at each lookup.
    switch (language_) {
    case 0:
        return QString::fromUtf8(kTexts[id].german);
    case 1:
        return QString::fromUtf8(kTexts[id].english);
    // Index 2, the empty third text, ends here too, which is why Row needs no third pointer.
    default:
        return QString();
    }
}
