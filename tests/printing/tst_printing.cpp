/*
 * Checks how two lists of text lines become printed pages, first as a bare layout and then as real
 * PDF jobs. memoSections and protocolSections add the headings, layoutLines gives each line a page
 * and a y position from a height callback and the bottom edge of the page, and pageCount and
 * paintPage work on that result. The layout tests use a fixed line height, so positions can be
 * worked out by hand; the job tests send sections through runPrintCommand and count the pages in
 * the file. One scripted prompter is shared by the tests and emptied before each of them, so a
 * recorded message belongs to the running test.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "Classlanguage.h"
#include "Prompts.h"
#include "ProtocolPrinting.h"

using namespace printing;

namespace {

// Counts from 1, so numbered("P", 3) gives P1, P2, P3 and the number in a text is its place in the
// section. A count of 0 gives an empty list.
QStringList numbered(const QString& prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << prefix + QString::number(i);
    return out;
}

// The pages of a PDF as its page objects say.
int pdfPageCount(const QString& path)
{
    QFile f(path);
    // -1 cannot be mistaken for a page count, so an unreadable file fails the comparison.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    // The lookahead leaves out "/Type /Pages", the node of the page tree, which would otherwise be
    // counted as one more page. Latin-1 turns each byte into one character, so the binary parts of
    // the file do no harm.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(pdf).count(page));
}

// The fixed paper size keeps the page counts independent of the default of the machine. A test
// that needs another size sets it after this call.
void configurePdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

const int lineHeight = 50;
const auto fixedHeight = [](const QString&) { return lineHeight; };
// A bottom edge that no test reaches with its lines, so only the line counter can break a page.
const int tallPage = 1000000;

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT

private:
    platform::ScriptedPrompter prompts;

private slots:
    // Installed once for the whole class and taken out again in cleanupTestCase, while the member
    // still exists. init runs before each data row too, so rows do not see each other's messages.
    void initTestCase() { platform::setPrompter(&prompts); }
    void cleanupTestCase() { platform::setPrompter(nullptr); }
    void init() { prompts.clear(); }

    void headingsOnlyForEmptyMemos()
    {
        // Empty lists still give five lines: title and blank, then a blank, the second title and a
        // blank. With 50 per line they stand at 200, 250, 300, 350 and 400.
        const auto lines = layoutLines(memoSections({}, {}), fixedHeight, tallPage);
        QCOMPARE(lines.size(), size_t(5));
        const QStringList texts = {"Information", " ", " ", "Memo", " "};
        for (size_t i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].text, texts[int(i)]);
            QCOMPARE(lines[i].page, 0);
            QCOMPARE(lines[i].y, 200 + int(i) * lineHeight);
        }
        QCOMPARE(pageCount(lines), 1);
    }

    // Where the counted page breaks fall, in both sections, with room enough on every page.
    void countedPageBreaks_data()
    {
        QTest::addColumn<int>("infoLines");
        QTest::addColumn<int>("secondLines");
        QTest::addColumn<QString>("lastOnFirstPage");
        QTest::addColumn<QString>("firstOnSecondPage");
        QTest::addColumn<int>("pages");
        // The two sections do not break at the same count. In the second one the first page takes
        // 56 lines: 2 heading lines, 50 info, 3 lines between the sections and P1. In the first
        // one it ends after 53, the 2 heading lines and I51, as the next two rows show.
        QTest::newRow("50 info, 10 protocol") << 50 << 10 << "P1" << "P2" << 2;
        QTest::newRow("60 info: break in the first section") << 60 << 0 << "I51" << "I52" << 2;
        QTest::newRow("54 info, 1 protocol") << 54 << 1 << "I51" << "I52" << 2;
        QTest::newRow("0 info, 120 protocol") << 0 << 120 << "P51" << "P52" << 3;
        // With a single page nothing is ever stored as first line of page two, so the expected
        // text is empty.
        QTest::newRow("10 info, 10 protocol: one page") << 10 << 10 << "P10" << "" << 1;
    }
    void countedPageBreaks()
    {
        QFETCH(int, infoLines);
        QFETCH(int, secondLines);
        QFETCH(QString, lastOnFirstPage);
        QFETCH(QString, firstOnSecondPage);
        QFETCH(int, pages);
        const auto lines = layoutLines(protocolSections(numbered("I", infoLines), numbered("P", secondLines),
                                                        CLanguage::English),
                                       fixedHeight, tallPage);
        QCOMPARE(pageCount(lines), pages);
        QString last, first;
        // Relies on the lines coming in reading order: "last" is overwritten until page 0 ends,
        // "first" is kept once set. Blank lines hold a space and are not empty, so a page that
        // began with one would be noticed.
        for (const PlacedLine& l : lines) {
            if (l.page == 0)
                last = l.text;
            else if (l.page == 1 && first.isEmpty()) {
                first = l.text;
                // The first line of a following page stands one line height below the top.
                QCOMPARE(l.y, topEdge + lineHeight);
            }
        }
        QCOMPARE(last, lastOnFirstPage);
        QCOMPARE(first, firstOnSecondPage);
    }

    // Lines that would run below the printable area go onto the next page; none is lost or doubled.
    void noLineBelowThePrintableArea_data()
    {
        QTest::addColumn<int>("infoLines");
        QTest::addColumn<int>("secondLines");
        QTest::addColumn<int>("pageBottom");
        // The bottom edge is 700, so ten lines fit on the first page: the tenth starts at 650 and
        // ends exactly on the edge, which is allowed.
        QTest::newRow("short pages, long info") << 60 << 3 << 200 + 10 * lineHeight;
        QTest::newRow("short pages, long protocol") << 2 << 200 << 200 + 17 * lineHeight + 20;
        QTest::newRow("room for exactly one line") << 4 << 4 << 200 + lineHeight;
        QTest::newRow("tall pages") << 300 << 300 << tallPage;
    }
    void noLineBelowThePrintableArea()
    {
        QFETCH(int, infoLines);
        QFETCH(int, secondLines);
        QFETCH(int, pageBottom);
        const PrintSections s = memoSections(numbered("I", infoLines), numbered("M", secondLines));
        const auto lines = layoutLines(s, fixedHeight, pageBottom);
        // The complete text in order, built without the layout. Comparing length and position by
        // position finds a line that was lost, doubled or moved at a break.
        const QStringList expected =
            QStringList{"Information", " "} + s.info + QStringList{" ", "Memo", " "} + s.second;
        QCOMPARE(int(lines.size()), int(expected.size()));
        int page = 0;
        int lastY = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].text, expected[int(i)]);
            QVERIFY2(lines[i].y + lineHeight <= pageBottom,
                     qPrintable(QStringLiteral("line %1 at %2").arg(i).arg(lines[i].y)));
            // The page number may stay or go up by one, so no page is skipped and none is returned
            // to. The y positions are compared only within a page, since they start again at the
            // top of the next.
            QVERIFY(lines[i].page == page || lines[i].page == page + 1);
            if (lines[i].page == page)
                QVERIFY(lines[i].y > lastY);
            page = lines[i].page;
            lastY = lines[i].y;
        }
    }

    void sectionTitles_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("protocolTitle");
        QTest::newRow("German") << CLanguage::German << "Ereignisprotokoll";
        QTest::newRow("English") << CLanguage::English << "Event report";
    }
    void sectionTitles()
    {
        QFETCH(int, language);
        QFETCH(QString, protocolTitle);
        QCOMPARE(protocolSections({}, {}, language).title, protocolTitle);
        // memoSections takes no language, so its title is the same in both rows.
        QCOMPARE(memoSections({}, {}).title, QStringLiteral("Memo"));
    }

    // A real job into a PDF file: as many pages as the layout gives with the printer's own metrics.
    void printsPdf_data()
    {
        QTest::addColumn<int>("infoLines");
        QTest::addColumn<int>("secondLines");
        QTest::addColumn<int>("pages");
        // Even without any text the headings are printed, which makes one page.
        QTest::newRow("empty") << 0 << 0 << 1;
        QTest::newRow("50 info, 10 protocol") << 50 << 10 << 2;
        QTest::newRow("60 info") << 60 << 0 << 2;
        // 170 lines with the headings: 2 + 5 + 3 + 160. Three pages of 56 would hold only 168, so
        // a fourth is needed.
        QTest::newRow("5 info, 160 protocol") << 5 << 160 << 4;
    }
    void printsPdf()
    {
        QFETCH(int, infoLines);
        QFETCH(int, secondLines);
        QFETCH(int, pages);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("protocol.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        configurePdf(printer, path);
        bool active = false;
        const PrintSections s = protocolSections(numbered("Line ", infoLines), numbered("Event ", secondLines),
                                                 CLanguage::German);
        // The mark must be false again afterwards, or the next command would be refused as
        // pending. A job that succeeds asks nothing.
        QCOMPARE(runPrintCommand(active, printer, s, CLanguage::German, nullptr), PrintResult::Printed);
        QVERIFY(!active);
        QVERIFY(prompts.asked.empty());
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(pdfPageCount(path), pages);
    }

    // 1200 dpi A4 pages hold more than 55 lines, so the counter decides; a large font at a coarse
    // resolution makes the printable height decide instead, and still every page is printed.
    void printsPdfWithHeightBreaks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memo.pdf"));
        QPrinter printer(QPrinter::ScreenResolution);
        configurePdf(printer, path);
        printer.setPageSize(QPageSize(QPageSize::A6));
        bool active = false;
        const PrintSections s = memoSections(numbered("Info ", 40), numbered("Memo ", 40));
        QCOMPARE(runPrintCommand(active, printer, s, CLanguage::English, nullptr), PrintResult::Printed);

        // Measures the font on an image with the resolution of the printer, to get the line height
        // the job used. The resolution is set before the painter starts, because a size in points
        // is scaled by it. Dots per metre are dpi * 10000 / 254: 96 dpi gives 3779.
        QImage probe(10, 10, QImage::Format_RGB32);
        probe.setDotsPerMeterX(printer.logicalDpiX() * 10000 / 254);
        probe.setDotsPerMeterY(printer.logicalDpiY() * 10000 / 254);
        QPainter painter(&probe);
        QFont font = painter.font();
        font.setPointSize(fontPointSize);
        painter.setFont(font);
        const int h = painter.fontMetrics().height();
        painter.end();
        const auto lines = layoutLines(s, [h](const QString&) { return h; }, printer.height());
        // Makes sure the height really decides: the 85 lines would fill only two pages by the
        // counter, 56 and 29.
        QVERIFY2(pageCount(lines) > 2, qPrintable(QString::number(pageCount(lines))));
        QCOMPARE(pdfPageCount(path), pageCount(lines));
    }

    // A printer that cannot start its job: message 289, the job mark cleared, the next try prints.
    void failedJobIsReported()
    {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        // The folder does not exist and is not created by the printer, so the job cannot start.
        configurePdf(printer, dir.filePath(QStringLiteral("missing/folder/out.pdf")));
        bool active = false;
        const PrintSections s = memoSections({"a"}, {"b"});
        QCOMPARE(runPrintCommand(active, printer, s, CLanguage::English, nullptr), PrintResult::Failed);
        QVERIFY(!active);
        QCOMPARE(prompts.asked.size(), size_t(1));
        QCOMPARE(prompts.asked[0].caption, QStringLiteral("Warning"));
        QCOMPARE(prompts.asked[0].text, QStringLiteral("Error in printing a document!"));

        // init clears only between tests, so the message of the failed job has to be removed here.
        // The same printer object is used again with a path that works.
        prompts.clear();
        const QString good = dir.filePath(QStringLiteral("out.pdf"));
        printer.setOutputFileName(good);
        QCOMPARE(runPrintCommand(active, printer, s, CLanguage::English, nullptr), PrintResult::Printed);
        QVERIFY(prompts.asked.empty());
        QCOMPARE(pdfPageCount(good), 1);
    }

    void pendingJobIsRefused_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("German") << CLanguage::German << "Warnung" << "Druckauftrag noch nicht abgeschlossen.";
        QTest::newRow("English") << CLanguage::English << "Warning" << "Print operation still pending.";
    }
    void pendingJobIsRefused()
    {
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("never.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        configurePdf(printer, path);
        // Stands for a job that is still running. The refusal must leave the mark set, because it
        // belongs to that job, and must not touch the output file.
        bool active = true;
        QCOMPARE(runPrintCommand(active, printer, memoSections({}, {}), language, nullptr), PrintResult::JobPending);
        QVERIFY(active);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(prompts.asked.size(), size_t(1));
        QCOMPARE(prompts.asked[0].caption, caption);
        QCOMPARE(prompts.asked[0].text, text);
    }

    // A page as the printer gets it, drawn into a picture at 150 dpi for a person to look at.
    void screenshotOfFirstPage()
    {
        const int dpi = 150;
        // A4 in inches, at 150 dpi 1240 by 1753 pixels. The image is filled next because a new
        // QImage has undefined content.
        QImage page(int(8.27 * dpi), int(11.69 * dpi), QImage::Format_RGB32);
        page.setDotsPerMeterX(dpi * 10000 / 254);
        page.setDotsPerMeterY(dpi * 10000 / 254);
        page.fill(Qt::white);
        QStringList info = {QStringLiteral("Gerätename / Schnittstelle:"), QStringLiteral("Tobrina 300 / COM3"),
                            QStringLiteral("Dateiname:"), QStringLiteral("/home/lab/815_20240305_140307.csv"),
                            QStringLiteral("Seriennummer:"), QStringLiteral("815")};
        QStringList events = {QStringLiteral("05.03.2024 14:03:07  Eine neue Datenaufzeichnung wurde gestartet!")};
        // Two segments share a minute, from 14:04 to 14:38. With the first event there are 71, so
        // the layout has 2 + 6 + 3 + 71 = 82 lines, which makes the two pages expected below; only
        // page 0 is painted.
        for (int i = 0; i < 70; ++i)
            events << QStringLiteral("05.03.2024 14:%1:00  Segment %2").arg(4 + i / 2, 2, 10, QLatin1Char('0')).arg(i + 1);
        const PrintSections s = protocolSections(info, events, CLanguage::German);
        QPainter painter(&page);
        QFont font = painter.font();
        font.setPointSize(fontPointSize);
        painter.setFont(font);
        const int h = painter.fontMetrics().height();
        const auto lines = layoutLines(s, [h](const QString&) { return h; }, page.height());
        paintPage(painter, lines, 0);
        painter.end();
        QCOMPARE(pageCount(lines), 2);
        // QImage::save does not create folders. The macro has to be a string literal, since the
        // file name is joined to it by the compiler.
        QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
        QVERIFY(page.save(QStringLiteral(CALDI_SCREENSHOT_DIR "/print_protocol_page1.png")));
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
