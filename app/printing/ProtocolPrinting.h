#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

// Printing of a channel window's texts as plain lines: the information memo, then a titled second
// section (the event protocol or the user's memo). GUI thread only; the printer spools on its own.
//
// The main window's print commands, for the active channel window W (none: nothing):
//   sections = protocolSections(W's memInfo lines, W's memSerialData lines, languageIndex)
//           or memoSections(W's memInfo lines, W's memMemo lines);
//   runPrintCommand(W's printJobActive, the main window's printer (made on first use, kept),
//                   sections, languageIndex, main window);
namespace printing {

constexpr int leftEdge = 200;     // device pixels, every line
constexpr int topEdge = 200;      // device pixels, first line of a page
constexpr int linesPerPage = 55;  // line counter at which a page ends
constexpr int fontPointSize = 12;

struct PrintSections {
    QStringList info;    // first section, under "Information"
    QString title;       // title of the second section
    QStringList second;  // second section
};

// Event report: the title is text 69 in the given language.
PrintSections protocolSections(const QStringList& info, const QStringList& protocol, int language);
// User memo: the title is "Memo" in either language.
PrintSections memoSections(const QStringList& info, const QStringList& memo);

struct PlacedLine {
    int page = 0;  // 0-based
    int y = 0;     // top of the line in device pixels
    QString text;
};

// Where each line goes. textHeight gives a line's height; pageBottom is the printable height.
// A page ends after the line that brings the line counter to a multiple of linesPerPage, in both
// sections, and also before a line that would reach below pageBottom, so no line is ever lost.
// A page is started only for a line that stands on it (no empty last page).
std::vector<PlacedLine> layoutLines(const PrintSections& sections,
                                    const std::function<int(const QString&)>& textHeight, int pageBottom);
int pageCount(const std::vector<PlacedLine>& lines);

// Paints the lines of one page at leftEdge with painter's current font.
void paintPage(QPainter& painter, const std::vector<PlacedLine>& lines, int page);

enum class PrintResult { Printed, JobPending, Failed };

// One print job on printer: begins the document, 12-point lines, page breaks, ends it. A failure
// aborts the job where it is (lines already sent stay sent) and gives Failed.
PrintResult printSections(QPrinter& printer, const PrintSections& sections);

// The print command for one window: while printJobActive is set, text 317 (caption 265) and
// JobPending; otherwise prints, and on failure shows text 289 (caption 265). printJobActive is
// false again before any failure message is shown. Messages go through platform::prompter().
PrintResult runPrintCommand(bool& printJobActive, QPrinter& printer, const PrintSections& sections,
                            int language, QWidget* parent);

} // namespace printing
