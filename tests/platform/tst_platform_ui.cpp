// The UI part of the stand-in layer: text bindings, hints, and the dialogs of the scripted prompter.
#include "Prompts.h"
#include "TextBindings.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>

#include <map>
#include <memory>

using namespace platform;

namespace {

// Two languages of a small text table.
const std::map<int, QString> german = {{1, "&Datei"}, {2, "Öffnen|Datei öffnen"}, {3, "Sollwert"},
                                       {4, "Intern"}, {5, "Prozess"}, {6, "Kurz"}};
// The same ids 1 to 6 as the German table, so a replay from either one finds every id the tests
// bind. Only id 2 has a bar; it is the text used for hints.
const std::map<int, QString> english = {{1, "&File"}, {2, "Open|Open file"}, {3, "Setpoint"},
                                        {4, "Internal"}, {5, "Process"}, {6, "Short"}};

// The returned closure keeps a reference to the table, so the table has to outlive it; the two
// constants above do. An id that is not in the table gives a null QString.
TextBindings::Lookup lookupIn(const std::map<int, QString>& table)
{
    return [&table](int id) {
        const auto it = table.find(id);
        return it == table.end() ? QString() : it->second;
    };
}

} // namespace

class TestPlatformUi : public QObject {
    Q_OBJECT
private slots:
    // The split is at the first bar only: "a|b|c" gives "a" and "b|c". Without a bar the whole
    // text serves as both tips, while an empty part before the bar stays empty and is not filled
    // from the long one.
    void hintSplitsShortAndLong_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("statusTip");
        QTest::newRow("both parts") << "Open|Open file" << "Open" << "Open file";
        QTest::newRow("no bar") << "Cascade" << "Cascade" << "Cascade";
        QTest::newRow("empty short part") << "|Only long" << "" << "Only long";
        QTest::newRow("second bar stays in the long part") << "a|b|c" << "a" << "b|c";
        QTest::newRow("empty") << "" << "" << "";
    }

    void hintSplitsShortAndLong()
    {
        QFETCH(QString, hint);
        QFETCH(QString, toolTip);
        QFETCH(QString, statusTip);
        QAction action;
        setHint(&action, hint);
        QCOMPARE(action.toolTip(), toolTip);
        QCOMPARE(action.statusTip(), statusTip);
        QLabel widget;
        setHint(&widget, hint);
        QCOMPARE(widget.toolTip(), toolTip);
        QCOMPARE(widget.statusTip(), statusTip);
        // The hint of a menu is read back from its menuAction, the QAction that stands for the
        // menu in its parent menu or menu bar.
        QMenu menu;
        setHint(&menu, hint);
        QCOMPARE(menu.menuAction()->statusTip(), statusTip);
        // The cast picks the overload for actions; a bare nullptr has no type to choose one by.
        setHint(static_cast<QAction*>(nullptr), hint);  // nothing to set, no crash
    }

    void bindingsReplayInBothLanguages()
    {
        QWidget window;
        auto* menu = new QMenu(&window);
        auto* open = new QAction(QStringLiteral("Öffnen"), &window);
        auto* label = new QLabel(&window);
        auto* edit = new QLineEdit(&window);
        TextBindings texts;
        // Seven calls make seven bindings: a hint counts as one although it sets two tips. Id 2 is
        // bound to the same action both as "text" and as a hint, to show that bind writes the
        // string as it stands, bar included, and only bindHint splits it.
        texts.bind(menu, "title", 1);
        texts.bindHint(menu, 2);
        texts.bind(open, "text", 2);
        texts.bindHint(open, 2);
        texts.bind(label, "text", 3);
        texts.bind(edit, "toolTip", 6);
        texts.bind(&window, "windowTitle", 3);
        QCOMPARE(texts.size(), 7);

        texts.apply(lookupIn(english));
        QCOMPARE(menu->title(), QStringLiteral("&File"));
        QCOMPARE(menu->menuAction()->toolTip(), QStringLiteral("Open"));
        QCOMPARE(menu->menuAction()->statusTip(), QStringLiteral("Open file"));
        QCOMPARE(open->text(), QStringLiteral("Open|Open file"));
        QCOMPARE(open->statusTip(), QStringLiteral("Open file"));
        QCOMPARE(label->text(), QStringLiteral("Setpoint"));
        QCOMPARE(edit->toolTip(), QStringLiteral("Short"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Setpoint"));

        // The second language needs no new binding, because what is stored is the id and not the
        // text.
        texts.apply(lookupIn(german));
        QCOMPARE(menu->title(), QStringLiteral("&Datei"));
        QCOMPARE(open->statusTip(), QStringLiteral("Datei öffnen"));
        QCOMPARE(label->text(), QStringLiteral("Sollwert"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Sollwert"));
    }

    void destroyedTargetsAreSkipped()
    {
        QWidget window;
        auto* label = new QLabel(&window);
        auto* gone = new QLabel(&window);
        int customCalls = 0;
        // Without a parent nobody else deletes this object, so the test does it below. The label
        // "gone" has a parent, but deleting it first is allowed: a QObject takes itself off its
        // parent's list.
        auto* owner = new QObject;
        TextBindings texts;
        texts.bind(gone, "text", 1);
        texts.bind(label, "text", 3);
        texts.bindHint(gone, 2);
        texts.bindCustom(owner, [&](const TextBindings::Lookup&) { ++customCalls; });
        delete gone;
        delete owner;
        // Two of the four bindings point to the deleted label and one belongs to the deleted
        // owner. The replay has to pass over them and still reach the living label bound in
        // between.
        texts.apply(lookupIn(english));
        QCOMPARE(label->text(), QStringLiteral("Setpoint"));
        QCOMPARE(customCalls, 0);
        texts.clear();
        QCOMPARE(texts.size(), 0);
        // After clear the German table must change nothing, so the label keeps "Setpoint" and does
        // not turn into "Sollwert".
        texts.apply(lookupIn(german));
        QCOMPARE(label->text(), QStringLiteral("Setpoint"));
    }

    // Items re-translated by a custom binding keep the selection.
    void comboItemsKeepTheCurrentIndex()
    {
        QComboBox combo;
        combo.addItems({QStringLiteral("Intern"), QStringLiteral("Prozess")});
        combo.setCurrentIndex(1);
        int changes = 0;
        // Connected after setCurrentIndex(1), so the counter sees only signals that the replay
        // causes.
        connect(&combo, &QComboBox::currentIndexChanged, this, [&] { ++changes; });
        TextBindings texts;
        texts.bindCustom(&combo, [&combo](const TextBindings::Lookup& t) {
            // The texts are changed in place. Clearing and refilling the box would move the
            // current index and emit currentIndexChanged, which the count of 0 below rules out.
            combo.setItemText(0, t(4));
            combo.setItemText(1, t(5));
        });
        texts.apply(lookupIn(english));
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(combo.currentText(), QStringLiteral("Process"));
        QCOMPARE(combo.itemText(0), QStringLiteral("Internal"));
        QCOMPARE(changes, 0);
    }

    // A custom binding that rebuilds its part of the window binds the new widgets while the replay runs.
    void bindingsMadeDuringTheReplay()
    {
        QWidget window;
        std::vector<std::unique_ptr<QLabel>> rows;
        TextBindings texts;
        // The callback adds to the very object that is replaying. Twenty new bindings are enough
        // to make a typical container grow and move its elements, so apply must not hold on to
        // references into its storage across the call.
        texts.bindCustom(&window, [&](const TextBindings::Lookup&) {
            for (int i = 0; i < 20; ++i) {
                rows.push_back(std::make_unique<QLabel>());
                texts.bind(rows.back().get(), "text", 3);
            }
        });
        // There is just one replay, so the labels can only get their text if bindings added during
        // it are also run by it.
        texts.apply(lookupIn(english));
        QCOMPARE(rows.size(), size_t(20));
        for (const auto& row : rows)
            QCOMPARE(row->text(), QStringLiteral("Setpoint"));
    }

    // Rows of a list rebuilt at every replay do not pile up bindings for the rows that are gone.
    void bindingsOfDestroyedRowsAreForgotten()
    {
        QWidget window;
        std::vector<std::unique_ptr<QLabel>> rows;
        TextBindings texts;
        texts.bindCustom(&window, [&](const TextBindings::Lookup&) {
            // Destroys the ten labels of the previous replay while their bindings may still be
            // stored.
            rows.clear();
            for (int i = 0; i < 10; ++i) {
                rows.push_back(std::make_unique<QLabel>());
                texts.bind(rows.back().get(), "text", 3);
            }
        });
        for (int replay = 0; replay < 100; ++replay)
            texts.apply(lookupIn(english));
        // 100 replays make 1000 row bindings, of which 10 and the custom one are still alive at
        // the end. The limit of 200 leaves room for dead entries that are dropped only now and
        // then, but not for keeping them all.
        QVERIFY2(texts.size() < 200, qPrintable(QString::number(texts.size())));
        for (const auto& row : rows)
            QCOMPARE(row->text(), QStringLiteral("Setpoint"));
    }

    void bindingsReplayInTheOrderMade()
    {
        QLabel label;
        TextBindings texts;
        texts.bind(&label, "text", 3);
        // The order shows in the result: the plain binding sets "Setpoint", then this one appends
        // "Short". The other way round the append would be overwritten and only "Setpoint" would
        // remain.
        texts.bindCustom(&label, [&label](const TextBindings::Lookup& t) { label.setText(label.text() + t(6)); });
        texts.apply(lookupIn(english));
        QCOMPARE(label.text(), QStringLiteral("SetpointShort"));
    }

    void scriptedDialogs()
    {
        ScriptedPrompter script;
        // Installs a pointer to a local object, hence the reset to nullptr at the end of the test.
        setPrompter(&script);
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Grafik editieren"));
        auto* edit = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(edit);

        // Unscripted: rejected, never shown.
        QCOMPARE(prompter().runDialog(dialog), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        // Scripted: the answer fills the dialog and accepts it.
        script.dialogAnswers.push_back([](QDialog& d) {
            d.findChild<QLineEdit*>()->setText(QStringLiteral("typed"));
            return int(QDialog::Accepted);
        });
        // An empty function is an answer too: it is taken from the queue like the others and
        // rejects the dialog.
        script.dialogAnswers.push_back(nullptr);
        QCOMPARE(prompter().runDialog(dialog), int(QDialog::Accepted));
        QCOMPARE(edit->text(), QStringLiteral("typed"));
        QCOMPARE(prompter().runDialog(dialog), int(QDialog::Rejected));
        QVERIFY(script.dialogAnswers.empty());

        QCOMPARE(prompter().chooseColour(nullptr, QColor(Qt::blue), QStringLiteral("Farbe")), std::nullopt);
        // Taken in order: the first call gets the green, the second gets nullopt, the same result
        // as a cancelled choice.
        script.colourAnswers = {QColor(0, 128, 0), std::nullopt};
        QCOMPARE(prompter().chooseColour(nullptr, QColor(Qt::blue), QString()), std::optional<QColor>(QColor(0, 128, 0)));
        QCOMPARE(prompter().chooseColour(nullptr, QColor(Qt::blue), QString()), std::nullopt);

        // Three dialogs and three colour choices. The calls without a scripted answer are recorded
        // as well, in the order they were made.
        QCOMPARE(script.asked.size(), size_t(6));
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(script.asked[i].kind, QStringLiteral("dialog"));
            QCOMPARE(script.asked[i].caption, QStringLiteral("Grafik editieren"));
        }
        QCOMPARE(script.asked[3].kind, QStringLiteral("colour"));
        QCOMPARE(script.asked[3].caption, QStringLiteral("Farbe"));
        // For a colour question the text holds the name of the initial colour, here "#0000ff".
        QCOMPARE(script.asked[3].text, QColor(Qt::blue).name());
        QVERIFY(script.messages().isEmpty());
        setPrompter(nullptr);
    }

    // The headless default never waits: CALDIMOREX_NO_DIALOGS is set by the test runner.
    void headlessDefaultNeverShowsADialog()
    {
        // Checked first because QVERIFY leaves the test on failure: without the suppression the
        // calls below could open a modal dialog and wait for a user.
        QVERIFY(dialogsSuppressed());
        setPrompter(nullptr);
        QDialog dialog;
        QCOMPARE(prompter().runDialog(dialog), int(QDialog::Rejected));
        QCOMPARE(prompter().chooseColour(nullptr, Qt::red, QString()), std::nullopt);
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPlatformUi)
#include "tst_platform_ui.moc"
