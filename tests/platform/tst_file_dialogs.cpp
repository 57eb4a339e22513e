// The file dialogs of the prompter, as the program runs them (Qt's own dialog under the offscreen
// platform, a name typed into its field and Enter pressed): the file chosen is the name typed, in the
// folder typed or else the one the dialog shows. Qt reads a '"' in the field as a list of quoted names
// and keeps what stands between the quotes: a"b would give b, and a folder typed before the quote would
// be dropped. Every dialog of the program that takes a typed name is one of these three.
#include "FileDialogHand.h"
#include "Prompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;
using testsupport::FileDialogHand;

namespace {

enum class Kind { save, saveUnconfirmed, open };

// <shown> is the folder the dialog opens in, <other> another folder, ~ the home folder.
QString placed(QString text, const QString& shown, const QString& other)
{
    text.replace(QLatin1String("<shown>"), shown);
    text.replace(QLatin1String("<other>"), other);
    if (text.startsWith(QLatin1Char('~')))
        text.replace(0, 1, QDir::homePath());
    return text;
}

QString replaceQuestion(const QString& name)
{
    return QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?").arg(name);
}

QString notFound(const QString& name)
{
    return QCoreApplication::translate("QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.")
        .arg(name);
}

QStringList entriesIn(const QString& root)
{
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(root).relativeFilePath(it.next());
    all.sort();
    return all;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestFileDialogs : public QObject {
    Q_OBJECT
private slots:
    void typedNameIsTheNameChosen_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("typed");    // one after another, each followed by Enter
        QTest::addColumn<QStringList>("existing"); // files (or, ending in '/', folders) there before
        QTest::addColumn<bool>("answerYes");       // to a question over the dialog
        QTest::addColumn<QString>("chosen");       // empty: nothing chosen
        QTest::addColumn<QStringList>("boxes");    // the boxes over the dialog
        QTest::addColumn<QStringList>("buttonOff"); // the entries the accept button was off for, as Qt has it

        const QStringList none;
        const auto row = [](const char* name, Kind kind, const QStringList& typed, const QStringList& existing,
                            const QString& chosen, const QStringList& boxes = {}, bool answerYes = true,
                            const QStringList& buttonOff = {}) {
            QTest::newRow(name) << kind << typed << existing << answerYes << chosen << boxes << buttonOff;
        };
        row("save a\"b", Kind::save, {"a\"b"}, none, "<shown>/a\"b");
        row("save run\"1", Kind::save, {"run\"1"}, none, "<shown>/run\"1");
        row("save \"quoted\"", Kind::save, {"\"quoted\""}, none, "<shown>/\"quoted\"");
        row("save full path with a quote", Kind::save, {"<other>/a\"b"}, none, "<other>/a\"b");
        row("save a name ending in a quote", Kind::save, {"ab\""}, none, "<shown>/ab\"");
        row("save in the home folder", Kind::save, {"~/a\"b"}, none, "~/a\"b");
        row("save a\"b beside a folder b", Kind::save, {"a\"b"}, {"b/"}, "<shown>/a\"b");
        row("save into a folder with a quote, typed first", Kind::save, {"d\"1", "x"}, {"d\"1/"}, "<shown>/d\"1/x");
        row("save into a folder with a quote that is not there", Kind::save, {"nope\"1/"}, none, "", {}, true,
            {"nope\"1/"});
        row("save plain name", Kind::save, {"plain"}, none, "<shown>/plain");
        row("save plain full path", Kind::save, {"<other>/plain"}, none, "<other>/plain");
        row("save over a\"b, replaced", Kind::save, {"a\"b"}, {"a\"b", "b"}, "<shown>/a\"b", {replaceQuestion("a\"b")});
        row("save over a\"b, kept", Kind::save, {"a\"b"}, {"a\"b"}, "", {replaceQuestion("a\"b")}, false);
        row("save without its question over a\"b", Kind::saveUnconfirmed, {"a\"b"}, {"a\"b"}, "<shown>/a\"b");
        row("save without its question, full path", Kind::saveUnconfirmed, {"<other>/run\"1.csv"}, none,
            "<other>/run\"1.csv");
        row("open x\"y.csv beside y.csv", Kind::open, {"x\"y.csv"}, {"x\"y.csv", "y.csv"}, "<shown>/x\"y.csv");
        // As Qt has it for a name without quotes: Open is off for a file that is not there, and Enter tells so.
        row("open a missing x\"z.csv beside z.csv", Kind::open, {"x\"z.csv"}, {"z.csv"}, "", {notFound("x\"z.csv")}, true,
            {"x\"z.csv"});
        row("open a missing plain name", Kind::open, {"z.csv"}, none, "", {notFound("z.csv")}, true, {"z.csv"});
        row("open plain name", Kind::open, {"y.csv"}, {"y.csv"}, "<shown>/y.csv");
    }
    void typedNameIsTheNameChosen()
    {
        QFETCH(Kind, kind);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, existing);
        QFETCH(bool, answerYes);
        QFETCH(QString, chosen);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, buttonOff);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString shown = root.filePath(QStringLiteral("shown"));
        const QString other = root.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(shown) && QDir().mkpath(other));
        for (const QString& e : existing) {
            if (e.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir(shown).mkpath(e));
            } else {
                QFile f(QDir(shown).filePath(e));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        const QStringList before = entriesIn(root.path());
        for (QString& t : typed)
            t = placed(t, shown, other);

        FileDialogHand hand;
        hand.entries.push_back(typed);
        hand.answerYes = answerYes;
        Prompter& dialogs = dialogPrompter();
        const QString filter = QStringLiteral("CSV-Datei (*.csv)");
        QString result;
        switch (kind) {
        case Kind::save: result = dialogs.saveFileName(nullptr, QString(), shown, filter); break;
        case Kind::saveUnconfirmed: result = dialogs.saveFileNameUnconfirmed(nullptr, QString(), shown, filter); break;
        case Kind::open: result = dialogs.openFileName(nullptr, QString(), shown, filter); break;
        }
        QCOMPARE(hand.shown, 1);
        QCOMPARE(result, chosen.isEmpty() ? QString() : placed(chosen, shown, other));
        QCOMPARE(hand.boxes, boxes);
        QVERIFY(!hand.noFocus);
        QCOMPARE(hand.buttonOff, buttonOff);
        QCOMPARE(hand.leftOpen, chosen.isEmpty() ? 1 : 0);
        // A dialog only chooses.
        QCOMPARE(entriesIn(root.path()), before);
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
