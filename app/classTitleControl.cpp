/*
 * Shows the start-up banner as a frameless splash window whose picture is painted in code instead
 * of being loaded. The constructor stacks the picture and two text fields in a frame, then lets
 * showVersion replace their placeholders with what readBannerVersion returns. The global pointer
 * gives other code access to the first banner for as long as that one exists.
 */
#include "classTitleControl.h"

#include "VersionFile.h"

#include "Folders.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TfrmTitleControl* frmTitleControl = nullptr;

namespace {

// The version fields and the heights at which thermometer and texts are drawn are plain pixel
// numbers, so they do not follow a change of this size.
constexpr int bannerWidth = 327;
constexpr int bannerHeight = 491;

// The title picture: a cool-to-warm band with the product name and a thermometer.
QPixmap titlePicture()
{
    QPixmap picture(bannerWidth, bannerHeight);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, bannerHeight);
    sky.setColorAt(0.0, QColor(0x0B, 0x3C, 0x6E));
    sky.setColorAt(0.55, QColor(0x2F, 0x7F, 0xB8));
    sky.setColorAt(1.0, QColor(0xE0, 0x6A, 0x3A));
    // A new pixmap has undefined content, so the gradient covers the whole area before anything
    // else is drawn.
    p.fillRect(picture.rect(), sky);

    // Thermometer
    const QRectF tube(bannerWidth / 2.0 - 14, 110, 28, 220);
    QPainterPath glass;
    glass.addRoundedRect(tube, 14, 14);
    glass.addEllipse(QPointF(tube.center().x(), tube.bottom() + 10), 30, 30);
    p.setPen(QPen(QColor(255, 255, 255, 220), 4));
    p.setBrush(QColor(255, 255, 255, 60));
    // Merging tube and bulb into one outline keeps the pen from drawing their edges where they
    // overlap.
    p.drawPath(glass.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD9, 0x30, 0x25));
    // The filling runs from 110 + 70 = 180 over 220 - 60 = 160 pixels down to 340, the centre of
    // the bulb, so no gap shows between them.
    p.drawRoundedRect(QRectF(tube.center().x() - 7, tube.top() + 70, 14, tube.height() - 60), 7, 7);
    p.drawEllipse(QPointF(tube.center().x(), tube.bottom() + 10), 22, 22);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    // Nine marks from y 130 to 306; those with an even index are 16 pixels long, the others 8.
    for (int i = 0; i < 9; ++i) {
        const qreal y = tube.top() + 20 + i * 22;
        p.drawLine(QPointF(tube.right() + 6, y), QPointF(tube.right() + (i % 2 ? 14 : 22), y));
    }

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(38);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 392, bannerWidth, 50), Qt::AlignCenter, QStringLiteral("Caldimorex"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(13);
    p.setFont(sub);
    p.drawText(QRect(0, 440, bannerWidth, 24), Qt::AlignCenter, QStringLiteral("Temperature control"));
    return picture;
}

QLabel* versionText(QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(QStringLiteral("UNKNOWN"), parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A label does not paint its background by itself; without this the palette's Window colour
    // would not appear over the picture.
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor(200, 215, 222));
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    QFont f(QStringLiteral("Microsoft Tai Le"));
    f.setPixelSize(13);
    label->setFont(f);
    return label;
}

} // namespace

TfrmTitleControl::TfrmTitleControl(QWidget* owner, const QString& folder)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
    , folder_(folder.isEmpty() ? platform::programFolder() : folder)
{
    setFixedSize(bannerWidth, bannerHeight);
    TitlePanel = new QFrame(this);
    TitlePanel->setGeometry(rect());
    TitlePanel->setFrameShape(QFrame::NoFrame);
    TitleImage = new QLabel(TitlePanel);
    TitleImage->setGeometry(TitlePanel->rect());
    TitleImage->setAlignment(Qt::AlignCenter);
    TitleImage->setPixmap(titlePicture());
    // Siblings created later lie on top, so the text fields must come after the picture label.
    txtRelease = versionText(TitlePanel, QRect(139, 6, 178, 20));
    txtVersion = versionText(TitlePanel, QRect(168, 23, 149, 20));
    showVersion();
    if (!frmTitleControl)
        frmTitleControl = this;
}

TfrmTitleControl::~TfrmTitleControl()
{
    // A second banner never took the pointer, and its end must not clear the first one's entry.
    if (frmTitleControl == this)
        frmTitleControl = nullptr;
}

void TfrmTitleControl::showVersion()
{
    const BannerVersion v = readBannerVersion(folder_);
    // The labels are left as they are, so after an earlier success the old texts stay.
    if (!v.vouched)
        return;
    txtRelease->setText(v.release);
    txtVersion->setText(v.version);
}
