#include "InfoPages.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QWidget* sheet(QTabWidget* pages, const char* name)
{
    auto* w = new QWidget(pages);
    w->setObjectName(QLatin1String(name));
    // As every sheet of the window: no room of its own, so tiled windows share the area as it is.
    w->setMinimumSize(1, 1);
    pages->addTab(w, QLatin1String(name));
    return w;
}

QPlainTextEdit* memoBox(QWidget* parent, const char* name, bool readOnly)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(readOnly);
    return m;
}

} // namespace

InfoPages::InfoPages(QTabWidget* pages, QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("infoPages"));
    infoTab_ = sheet(pages, "tabDataInfo");
    statusTab_ = sheet(pages, "tabDataStatus");

    auto* info = new QHBoxLayout(infoTab_);
    memMemo_ = memoBox(infoTab_, "memMemo", false);
    memInfo_ = memoBox(infoTab_, "memInfo", true);
    info->addWidget(memMemo_, 1);
    info->addWidget(memInfo_, 1);
    auto* status = new QVBoxLayout(statusTab_);
    memSerialData_ = memoBox(statusTab_, "memSerialData", true);
    status->addWidget(memSerialData_);

    connect(memMemo_, &QPlainTextEdit::textChanged, this, [this] { memoChanged_ = true; });
}

void InfoPages::clear()
{
    memInfo_->clear();
    memSerialData_->clear();
    memMemo_->clear();
    memoChanged_ = false;
}
