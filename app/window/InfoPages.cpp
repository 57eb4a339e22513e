/*
 * Builds the info and status sheets inside the window's tab widget and keeps the user's memo with
 * its changed mark. A text change in the memo sets the mark, whether typed or put there by
 * setMemo, so a caller that loads a memo and wants it to count as unchanged must reset the mark
 * afterwards. The label above the memo appears only while the editor shows a cut text.
 */
#include "InfoPages.h"

#include "Classlanguage.h"
#include "MemoEdit.h"
#include "TabSheets.h"
#include "TextBindings.h"

#include <QHBoxLayout>
#include <QLabel>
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
    auto* memoColumn = new QVBoxLayout;
    memoColumn->setContentsMargins(0, 0, 0, 0);
    memoCut_ = new QLabel(infoTab_);
    memoCut_->setObjectName(QStringLiteral("lblMemoCut"));
    memoCut_->setWordWrap(true);
    memoCut_->hide();
    // The user's memo refuses a text it could not lay out at once.
    memMemo_ = new MemoEdit(infoTab_);
    memMemo_->setObjectName(QStringLiteral("memMemo"));
    memoColumn->addWidget(memoCut_);
    memoColumn->addWidget(memMemo_, 1);
    memInfo_ = readOnlyBox(infoTab_, "memInfo");
    info->addLayout(memoColumn, 1);
    info->addWidget(memInfo_, 1);
    auto* status = new QVBoxLayout(statusTab_);
    memSerialData_ = readOnlyBox(statusTab_, "memSerialData");
    status->addWidget(memSerialData_);

    connect(memMemo_, &QPlainTextEdit::textChanged, this, [this] { memoChanged_ = true; });
}

void InfoPages::bindTexts(platform::TextBindings& texts)
{
    texts.bind(memoCut_, "text", CLanguage::textMemoShownCut);
}

void InfoPages::setMemo(const QString& text)
{
    memMemo_->setMemo(text);
    // Decided anew for each memo, so the label goes away when a short memo follows a cut one.
    memoCut_->setVisible(memMemo_->shownCut());
}

QString InfoPages::memoText() const
{
    return memMemo_->wholeText();
}

bool InfoPages::memoShownCut() const
{
    return memMemo_->shownCut();
}

void InfoPages::clear()
{
    memInfo_->clear();
    memSerialData_->clear();
    setMemo(QString());
    // Comes last: emptying a memo that held text raises textChanged, which sets the mark.
    memoChanged_ = false;
}
