// Opening a 24 h record file of 20 series (1 s rows) into a file-view window: from the open
// command to the painted chart, beside the record-file reader alone.
#include "RecordFileSample.h"

#include "Classdataprocess.h"
#include "Classlanguage.h"
#include "classMainWindow.h"

#include "Prompts.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    recordsample::RecordSample s;
    s.seriesCount = 20;
    s.rows = 86400;
    s.stepTenths = 10;
    s.time = QStringLiteral("00:00:00.0");
    s.protocol = {{36000, QStringLiteral("Segment 2")}, {360000, QStringLiteral("Error 3: level")}};
    const QByteArray bytes = recordsample::recordFile(s);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("file: %d series x %d rows, %.1f MB\n", s.seriesCount, s.rows, bytes.size() / 1048576.0);

    for (int run = 0; run < 3; ++run) {
        DataProcess reader;
        reader.registerScopeCallbacks([](std::vector<series>*) {}, [](datarecord*) {}, [](QString, bool) {},
                                      [](QString, unsigned, bool, double) {}, [](std::map<int, QString>*) {},
                                      [](std::map<int, QString>*) {});
        auto stream = std::make_shared<QBuffer>();
        const auto t0 = std::chrono::steady_clock::now();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        stream->setData(f.readAll());
        stream->open(QIODevice::ReadWrite);
        const int result = reader.convertCSVToChart(stream, false);
        std::printf("reader alone (file to rows, no chart): %.3f s (result %d)\n", secondsSince(t0), result);
    }

    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);
    {
        TfrmMainWindow main(nullptr, QStringLiteral(CALDI_BIN_DIR "/"));
        main.tmrPopUp->stop();
        main.resize(1400, 900);
        main.show();
        QCoreApplication::processEvents();
        for (int run = 0; run < 3; ++run) {
            prompts.fileAnswers.push_back({path});
            const auto t0 = std::chrono::steady_clock::now();
            main.actFileOpenExecute(run == 0 ? main.actVisualization : main.actFileOpen);
            const double opened = secondsSince(t0);
            TmdiSubWindow* w = channelWindow(1);
            if (!w || !w->fileLoaded) {
                std::fprintf(stderr, "not loaded: %s\n", qPrintable(prompts.messages().join(QLatin1Char('|'))));
                return 1;
            }
            if (run == 0)
                w->showMaximized();
            w->grab();  // paints the chart
            std::printf("%s: command %.3f s, painted %.3f s (goal < 0.5 s), %d values\n",
                        run == 0 ? "open into a new view window" : "open again into the view",
                        opened, secondsSince(t0), w->scope->getValueCount());
        }
    }
    platform::setPrompter(nullptr);
    return 0;
}
