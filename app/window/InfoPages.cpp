#include "InfoPages.h"

#include "TabSheets.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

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
    infoTab_ = addTabSheet(pages, "tabDataInfo");
    statusTab_ = addTabSheet(pages, "tabDataStatus");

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
