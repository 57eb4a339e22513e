/*
 * A dialog with four multi-line text fields edits the four title blocks of the chart. editTitles()
 * opens it, load() fills the fields from the frame, and apply() writes them back after OK, so
 * Cancel leaves the frame as it was. load() must come before apply(), which writes every field
 * whether it was changed or not.
 */
#include "ScopeTitlesEditor.h"

#include "PlainTextField.h"
#include "OpenBoxes.h"
#include "Prompts.h"
#include "classFrameScope.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
// Field k edits block k, so this order must match kLabels in the constructor.
constexpr ScopeTitleId kBlocks[4] = {ScopeTitleId::Title, ScopeTitleId::SubTitle, ScopeTitleId::Foot,
                                     ScopeTitleId::SubFoot};
} // namespace

ScopeTitlesEditor::ScopeTitlesEditor(TframeScope* frame) : QDialog(frame), frame_(frame)
{
    setWindowTitle(QStringLiteral("Grafik editieren"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    static constexpr const char* kLabels[4] = {"Titel", "Untertitel", "Fußzeile", "Untere Fußzeile"};
    for (int k = 0; k < 4; ++k) {
        auto* e = new platform::PlainTextField(this);
        e->setTabChangesFocus(true);
        e->setFixedHeight(e->fontMetrics().lineSpacing() * 4 + 10);
        edits_[size_t(k)] = e;
        form->addRow(QString::fromUtf8(kLabels[k]), e);
    }
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    resize(520, sizeHint().height());
}

void ScopeTitlesEditor::load()
{
    for (int k = 0; k < 4; ++k)
        edits_[size_t(k)]->setPlainText(frame_->titleBlock(kBlocks[k]).lines.join(QLatin1Char('\n')));
}

void ScopeTitlesEditor::apply()
{
    for (int k = 0; k < 4; ++k) {
        const QString text = edits_[size_t(k)]->toPlainText();
        // Splitting an empty text would give one empty line instead of none. Blank lines inside a
        // text are kept.
        frame_->setTitleLines(kBlocks[k], text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
    }
    frame_->refreshTitles();
}

void TframeScope::editTitles()
{
    const platform::OwnedBox<ScopeTitlesEditor> editor(this);
    editor->load();
    // The editor is a child of the frame and may be gone when the dialog returns, so alive() is
    // asked before it is used again.
    if (platform::prompter().runDialog(*editor) == QDialog::Accepted && editor.alive())
        editor->apply();
}
