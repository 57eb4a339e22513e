// A file-view window's side of opening and appending a recorded data file: the session reads it
// (the record-file library's callbacks fill the chart), the window shows the result's message and
// puts the header, memo and protocol into its tabs and marks.
#include "TmdiSubWindow.h"

#include "Classlanguage.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"
#include "RecordingSession.h"

#include "Cp1252.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QPlainTextEdit>
#include <QTabWidget>

#include <exception>

namespace {

void setLines(QPlainTextEdit* memo, const QStringList& lines)
{
    memo->setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace

void TmdiSubWindow::openDataFile(const QString& fileName, std::shared_ptr<QFile> file, bool append)
{
    // Once at a time: a second call while this one's box is open would act on what it still holds.
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    if (!scope_ || !dataProcess_ || !file)
        return;
    // The message boxes below run nested loops: a close meanwhile waits until this returns.
    const HandlerScope busy(this);
    const int lang = frameLanguage();
    try {
        if (!append) {
            fileView_.beginOpen();
            scope_->cleanChart();
            scope_->setUpChart();
        }
        InfoPages& pages = *infoPages_;
        const FileViewSession::ReadResult read =
            fileView_.readFile(*dataProcess_, fileName, std::move(file), append, lang, pages.memoText());
        if (read.message)
            platform::prompter().message(this, read.message->caption, read.message->text,
                                         platform::MessageIcon::Error);

        if (!scope_)
            return;
        scope_->totalFocus();
        pages.info()->clear();
        pages.serialData()->clear();
        if (read.content) {
            const operation::FileViewShown& shown = read.shown;
            recording().setShownDevice(platform::toCp1252(shown.deviceText),
                                       shown.connectionText ? *shown.connectionText : recording().connectionText(),
                                       shown.serialNumber);
            setLines(pages.info(), read.content->infoLines);
            pages.setMemo(shown.memo);
            if (shown.memoFilled)
                pages.setMemoChanged(true);
            setLines(pages.serialData(), read.content->eventReport);
            // The lists hold every mark so far; an empty list would leave the chart's marks as they are.
            auto marks = [this](const operation::MarkList& list, linetooltype type) {
                if (list.isEmpty())
                    return;
                std::vector<double> times = list.times;
                std::vector<QString> texts(list.texts.cbegin(), list.texts.cend());
                scope_->setupVerticalMarks(&times, &texts, type);
            };
            marks(shown.errorMarks, ltError);
            marks(shown.segmentMarks, ltSegment);
            scope_->showVerticalLines(ltError, errorMarksVisible_);
            scope_->showVerticalLines(ltSegment, segmentMarksVisible_);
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
    // Not under a read that serves events meanwhile: it holds the chart and the view's state.
    if (fileView_.reading())
        return;
    fileView_.clear();
    recording().setShownDevice({}, {}, 0);
    infoPages_->clear();
    series_.clearRows();
    if (scope_) {
        scope_->clearMarks();
        scope_->setupDataVisual();
        const std::map<int, QString> noUnits;
        scope_->setUnits(&noUnits);
        scope_->setControlDescriptions(&series_.controlDescriptions());
    }
    setTabShown(infoPages_->infoTab(), false);
    setTabShown(infoPages_->statusTab(), false);
    tabDataControl_->setCurrentWidget(tabScope_);
    if (host_)
        host_->updateControls();
}

void TmdiSubWindow::showDataFileTabs()
{
    if (scope_) {
        scope_->alignSeriesLeft();
        scope_->alignSeriesRight();
    }
    setTabShown(infoPages_->infoTab(), true);
    setTabShown(infoPages_->statusTab(), true);
    if (scope_)
        loadChartLabels();
}

QString TmdiSubWindow::headerDeviceForSave() const
{
    return fileView_.headerDeviceForSave(platform::fromCp1252(recording().deviceText()), recording().connectionText());
}
