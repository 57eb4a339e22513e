#include "ProtocolPrinting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include "Classlanguage.h"
#include "Prompts.h"

namespace printing {

PrintSections protocolSections(const QStringList& info, const QStringList& protocol, int language)
{
    return {info, CLanguage::getTextForLanguage(language, 69), protocol};
}

PrintSections memoSections(const QStringList& info, const QStringList& memo)
{
    return {info, QStringLiteral("Memo"), memo};
}

std::vector<PlacedLine> layoutLines(const PrintSections& sections,
                                    const std::function<int(const QString&)>& textHeight, int pageBottom)
{
    std::vector<PlacedLine> out;
    out.reserve(size_t(sections.info.size() + sections.second.size() + 4));
    int page = 0;
    int y = topEdge;
    int counter = 5;
    const QString blank = QStringLiteral(" ");

    // A line that would reach below the printable area goes to the next page; a line taller
    // than a whole page stays where it is rather than emptying pages forever.
    auto place = [&](const QString& text) {
        const int h = std::max(0, textHeight(text));
        if (y + h > pageBottom && y > topEdge) {
            ++page;
            y = topEdge;
            counter = 0;
        }
        out.push_back({page, y, text});
        y += h;
    };
    // A counted line: the page ends after the line that brings the counter to a multiple of
    // linesPerPage; the next page's first line then stands one line height below topEdge.
    auto placeCounted = [&](const QString& text) {
        place(text);
        if (counter != 0 && counter % linesPerPage == 0) {
            ++page;
            y = topEdge + std::max(0, textHeight(text));
            counter = 0;
        }
        ++counter;
    };

    place(QStringLiteral("Information"));
    place(blank);
    for (const QString& line : sections.info)
        placeCounted(line);
    place(blank);
    place(sections.title);
    place(blank);
    for (const QString& line : sections.second)
        placeCounted(line);
    return out;
}

int pageCount(const std::vector<PlacedLine>& lines)
{
    return lines.empty() ? 0 : lines.back().page + 1;
}

void paintPage(QPainter& painter, const std::vector<PlacedLine>& lines, int page)
{
    // Lines come in page order.
    const auto [first, last] = std::equal_range(lines.begin(), lines.end(), PlacedLine{page, 0, QString()},
                                                [](const PlacedLine& a, const PlacedLine& b) { return a.page < b.page; });
    const int ascent = painter.fontMetrics().ascent();
    for (auto it = first; it != last; ++it)
        painter.drawText(QPoint(leftEdge, it->y + ascent), it->text);
}

PrintResult printSections(QPrinter& printer, const PrintSections& sections)
{
    QPainter painter;
    try {
        if (!painter.begin(&printer))
            return PrintResult::Failed;
        QFont font = painter.font();
        font.setPointSize(fontPointSize);
        painter.setFont(font);
        const int height = painter.fontMetrics().height();
        const std::vector<PlacedLine> lines =
            layoutLines(sections, [height](const QString&) { return height; }, printer.height());
        const int pages = pageCount(lines);
        bool ok = true;
        for (int p = 0; ok && p < pages; ++p) {
            ok = p == 0 || printer.newPage();
            if (ok)
                paintPage(painter, lines, p);
            ok = ok && printer.printerState() != QPrinter::Error;
        }
        if (!ok) {
            printer.abort();
            painter.end();
            return PrintResult::Failed;
        }
        return painter.end() ? PrintResult::Printed : PrintResult::Failed;
    } catch (...) {
        // Whatever failed, the job is ended below and reported by the caller.
    }
    if (painter.isActive()) {
        printer.abort();
        painter.end();
    }
    return PrintResult::Failed;
}

PrintResult runPrintCommand(bool& printJobActive, QPrinter& printer, const PrintSections& sections,
                            int language, QWidget* parent)
{
    const QString caption = CLanguage::getTextForLanguage(language, 265);
    if (printJobActive) {
        platform::prompter().message(parent, caption, CLanguage::getTextForLanguage(language, 317),
                                     platform::MessageIcon::None);
        return PrintResult::JobPending;
    }
    printJobActive = true;
    const PrintResult result = printSections(printer, sections);
    // Cleared before the message: the message box runs a nested loop in which a next attempt
    // must start a new job.
    printJobActive = false;
    if (result == PrintResult::Failed)
        platform::prompter().message(parent, caption, CLanguage::getTextForLanguage(language, 289),
                                     platform::MessageIcon::None);
    return result;
}

} // namespace printing
