// The channel window's texts in the current language: the bound captions, the window caption and
// its channel panel by kind, and the control descriptions handed to the chart view.
#include "TmdiSubWindow.h"

#include "ChannelWindowHost.h"
#include "Classlanguage.h"

namespace {

// The caption's kind is read from its beginning, so a caption keeps its kind across languages.
QString recaption(const QString& caption, int n, const std::function<QString(int)>& t)
{
    const QString upper = caption.toUpper();
    const QString number = QString::number(n);
    if (upper.startsWith(QLatin1String("DATEN")) || upper.startsWith(QLatin1String("DATA")))
        return t(135) + number;
    if (upper.startsWith(QLatin1String("VISUAL")) || upper.startsWith(QLatin1String("VIEW")))
        return t(136) + number;
    if (upper.startsWith(QLatin1String("PROGRAM")))
        return t(203) + number;
    if (upper.startsWith(QStringLiteral("TP Segmora / Kanal ").left(5).toUpper()))
        return t(206) + number;
    return caption;
}

} // namespace

void TmdiSubWindow::applyLanguage()
{
    const auto t = [this](int id) { return text(id); };
    texts_.apply(t);

    setWindowTitle(recaption(windowTitle(), tag_, t));
    if (host_ && tag_ >= 1 && tag_ <= ChannelWindowHost::channelCount) {
        const int panelTag = host_->channelPanelTag(tag_);
        const auto setPanel = [this](const QString& caption) { host_->setChannelPanelText(tag_, caption); };
        if (panelTag == 1) {
            switch (kind_) {
            case WindowKind::dataRecord: setPanel(t(7)); break;
            case WindowKind::fileView: setPanel(t(8)); break;
            case WindowKind::programmer: setPanel(t(9)); break;
            case WindowKind::programEditor: setPanel(QStringLiteral("TPSegmora")); break;
            case WindowKind::serviceRecord: setPanel(t(549)); break;
            case WindowKind::closed: setPanel(t(127) + QString::number(tag_)); break;
            default: break;
            }
        } else if (panelTag == 0) {
            setPanel(t(138 + tag_));
        }
    }

    series_.describeControls(t);
    if (scope_)
        scope_->setControlDescriptions(&series_.controlDescriptions());
}
