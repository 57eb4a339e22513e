// A file-view window's side of opening and appending a recorded data file: the chart is filled by
// the record-file library's callbacks, the window turns the result into a message and reads the
// header, memo and protocol back into its tabs and marks.
#include "TmdiSubWindow.h"

#include "Classlanguage.h"
#include "DataFileView.h"
#include "ChannelWindowHost.h"
#include "RecordingSession.h"

#include "Cp1252.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QPlainTextEdit>
#include <QTabWidget>

#include <exception>

namespace {

int currentLanguage(const ChannelWindowHost* host, const CLanguage* language)
{
    if (host)
        return host->currentLanguage();
    return language ? language->getLanguage() : CLanguage::getInstance()->getLanguage();
}

void setLines(QPlainTextEdit* memo, const QStringList& lines)
{
    memo->setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace

void TmdiSubWindow::openDataFile(const QString& fileName, std::shared_ptr<QBuffer> stream, bool append)
{
    // Once at a time: a second call while this one's box is open would act on what it still holds.
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    if (!scope || !dataProcess || !stream)
        return;
    // The message boxes below run nested loops: a close meanwhile waits until this returns.
    const HandlerScope busy(this);
    const int lang = currentLanguage(host_, language);
    try {
        if (!append) {
            fileViewState.beginOpen();
            fileLoaded = false;
            scope->cleanChart();
            scope->setUpChart();
        }
        stream->seek(0);
        const int result = dataProcess->convertCSVToChart(std::move(stream), append);
        if (const auto message = operation::openResultMessage(result, lang))
            platform::prompter().message(this, message->caption, message->text, platform::MessageIcon::Error);
        fileViewState.recordResult(result, append);

        if (!scope)
            return;
        scope->totalFocus();
        memInfo->clear();
        memSerialData->clear();
        if (result == ProcessInterface::Ok) {
            const operation::FileViewContent content = operation::readFileViewContent(*dataProcess, fileName, lang);
            const operation::FileViewShown shown = fileViewState.accept(content, append, memMemo->toPlainText());
            dataFileFormat = fileViewState.dataFileFormat();
            recording_->setShownDevice(platform::toCp1252(shown.deviceText),
                                       shown.connectionText ? *shown.connectionText : recording_->connectionText(),
                                       shown.serialNumber);
            setLines(memInfo, content.infoLines);
            memMemo->setPlainText(shown.memo);
            if (shown.memoFilled)
                memoChanged = true;
            setLines(memSerialData, content.eventReport);
            // The lists hold every mark so far; an empty list would leave the chart's marks as they are.
            auto marks = [this](const operation::MarkList& list, linetooltype type) {
                if (list.isEmpty())
                    return;
                std::vector<double> times = list.times;
                std::vector<QString> texts(list.texts.cbegin(), list.texts.cend());
                scope->setupVerticalMarks(&times, &texts, type);
            };
            marks(shown.errorMarks, ltError);
            marks(shown.segmentMarks, ltSegment);
            scope->showVerticalLines(ltError, errorMarksVisible);
            scope->showVerticalLines(ltSegment, segmentMarksVisible);
            fileLoaded = true;
        }
        showDataFileTabs();
    } catch (...) {
        platform::prompter().message(this, CLanguage::getTextForLanguage(lang, 125),
                                     CLanguage::getTextForLanguage(lang, 517), platform::MessageIcon::Error);
    }
    if (host_)
        host_->updateControls();
}

void TmdiSubWindow::emptyFileView()
{
    fileViewState = operation::FileViewState();
    fileLoaded = false;
    dataFileFormat = -1;
    recording_->setShownDevice({}, {}, 0);
    memInfo->clear();
    memSerialData->clear();
    memMemo->clear();
    memoChanged = false;
    valueRows.clear();
    if (scope) {
        scope->clearMarks();
        scope->setupDataVisual();
        const std::map<int, QString> noUnits;
        scope->setUnits(&noUnits);
        scope->setControlDescriptions(&controlDescriptions);
    }
    setTabShown(tabDataInfo, false);
    setTabShown(tabDataStatus, false);
    tabDataControl->setCurrentWidget(tabScope);
    if (host_)
        host_->updateControls();
}

void TmdiSubWindow::showDataFileTabs()
{
    if (scope) {
        scope->alignSeriesLeft();
        scope->alignSeriesRight();
    }
    setTabShown(tabDataInfo, true);
    setTabShown(tabDataStatus, true);
    if (scope)
        loadChartLabels();
}

bool TmdiSubWindow::fileSaveEnabled() const
{
    return fileLoaded && dataFileFormat == ProcessInterface::Current && fileViewState.saveEnabled();
}

QString TmdiSubWindow::headerDeviceForSave() const
{
    return fileViewState.headerDeviceForSave(platform::fromCp1252(recording_->deviceText()), recording_->connectionText());
}
