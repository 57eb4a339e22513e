#include "InfoPages.h"

#include "MemoEdit.h"
#include "TabSheets.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QPlainTextEdit* readOnlyBox(QWidget* parent, const char* name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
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
    // The user's memo refuses a text it could not lay out at once.
    memMemo_ = new MemoEdit(infoTab_);
    memMemo_->setObjectName(QStringLiteral("memMemo"));
    memInfo_ = readOnlyBox(infoTab_, "memInfo");
    info->addWidget(memMemo_, 1);
    info->addWidget(memInfo_, 1);
    auto* status = new QVBoxLayout(statusTab_);
    memSerialData_ = readOnlyBox(statusTab_, "memSerialData");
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
