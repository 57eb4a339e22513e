// The user's memo box of a channel window, shown (offscreen unless a platform is given), taking a
// paste as the user gives it (the clipboard, then Paste): how long until the box has taken (or
// refused) the text and painted it, and the longest stall of the user-interface thread meanwhile,
// read as the longest gap between two runs of a 5 ms timer. Each run starts in fresh state: a new
// box, empty but for one line. min / median / max of the runs are printed beside the goal.
//
//   bench_memo [--runs N]
//
// The pastes: one line of a megabyte (words, no line break), the longest line the memo takes (of
// words, and without a space), the whole memo the memo takes as lines of 80 characters and as its
// longest lines without a space, and a megabyte of lines of 80 characters.

#include "MemoEdit.h"

#include "Prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double stallGoalMs = 500;

struct Paste {
    const char* name;
    QString text;
};

// Words of a log or a note, with a line break after every `lineLength` characters (0: none).
QString words(qsizetype length, qsizetype lineLength)
{
    static const char* const w[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "adipiscing ", "elit "};
    QString text;
    text.reserve(length + length / 64);
    qsizetype line = 0;
    for (int i = 0; text.size() < length; ++i) {
        const QString word = QLatin1String(w[i % 8]);
        if (lineLength > 0 && line + word.size() >= lineLength) {
            text += QLatin1Char('\n');
            line = 0;
        }
        text += word;
        line += word.size();
    }
    text.truncate(length);
    return text;
}

// Characters without a space (a hex dump, a coded text), a line break after every `lineLength`.
QString run(qsizetype length, qsizetype lineLength)
{
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; text.size() < length; ++i)
        text += i % (lineLength + 1) == lineLength ? QChar(QLatin1Char('\n')) : QChar(QLatin1Char("0123456789ABCDEF"[i % 16]));
    return text;
}

struct Figure {
    double totalMs = 0;
    double stallMs = 0;
    bool taken = false;
};

Figure measure(const QString& text)
{
    MemoEdit memo;
    memo.resize(480, 320);
    memo.setPlainText(QStringLiteral("Memo"));
    memo.moveCursor(QTextCursor::End);
    memo.show();
    QGuiApplication::clipboard()->setText(text);
    QApplication::processEvents();

    Figure f;
    QElapsedTimer gap;
    QTimer beat;
    beat.setInterval(5);
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] { f.stallMs = std::max(f.stallMs, gap.nsecsElapsed() / 1e6); gap.restart(); });
    QElapsedTimer all;
    QEventLoop loop;
    QTimer::singleShot(20, [&] {
        all.start();
        memo.paste();
        f.taken = memo.document()->characterCount() > 10;
        // Painted with what it took, then the loop runs idle for a while.
        memo.viewport()->repaint();
        f.totalMs = all.nsecsElapsed() / 1e6;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
    });
    gap.start();
    beat.start();
    loop.exec();
    return f;
}

void printRow(const char* what, std::vector<double> v, const char* goal)
{
    std::sort(v.begin(), v.end());
    std::printf("  %-28s min %9.1f  median %9.1f  max %9.1f ms   %s\n", what, v.front(), v[v.size() / 2], v.back(), goal);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Measured runs per paste."), QStringLiteral("N"),
                                  QStringLiteral("5"));
    parser.addOption(runsOption);
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    // The refusal's message box is recorded, never shown.
    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);

    const std::vector<Paste> pastes = {
        {"1 MiB in one line", words(1 << 20, 0)},
        {"the longest line taken", words(MemoEdit::maxLineLength - 5, 0)},
        {"the longest line, no space", run(MemoEdit::maxLineLength - 5, MemoEdit::maxLineLength)},
        {"the whole memo, 80-char lines", words(MemoEdit::maxLength - 5, 80)},
        {"the whole memo, longest lines", run(MemoEdit::maxLength - 5, MemoEdit::maxLineLength - 5)},
        {"1 MiB in 80-char lines", words(1 << 20, 80)},
    };
    std::printf("memo limits: %d characters a line, %d in all; %d runs each, fresh box per run\n",
                MemoEdit::maxLineLength, MemoEdit::maxLength, runs);
    for (const Paste& paste : pastes) {
        std::vector<double> total, stall;
        int taken = 0;
        for (int r = 0; r < runs; ++r) {
            const Figure f = measure(paste.text);
            total.push_back(f.totalMs);
            stall.push_back(f.stallMs);
            taken += f.taken ? 1 : 0;
        }
        std::printf("%s (%lld characters): %s\n", paste.name, (long long)paste.text.size(),
                    taken == runs ? "taken" : taken == 0 ? "refused with the message" : "taken in some runs");
        printRow("paste to painted", total, "");
        char goal[64];
        std::snprintf(goal, sizeof goal, "goal: max <= %.0f ms", stallGoalMs);
        printRow("longest stall of the thread", stall, goal);
    }
    platform::setPrompter(nullptr);
    return 0;
}
