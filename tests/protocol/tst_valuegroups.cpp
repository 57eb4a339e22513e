// The table of the answer groups: which slot each answer field fills, which rows each group enables
// and in which order they are listed, and the request that asks for each group.
#include "Classcommandinterpreter.h"
#include "ValueGroups.h"

#include <QtTest>

#include <algorithm>
#include <vector>

using valuegroups::ValueGroup;

namespace {

// A std::span has no == of its own, so the table's spans are copied into vectors that QCOMPARE can
// compare.
std::vector<int> asVector(std::span<const int> values)
{
    return {values.begin(), values.end()};
}

} // namespace

// Checks the static table of answer groups from three sides: its codes and their order, the slots
// and rows of each group, and the request built for it. The expected numbers are written out here,
// while the expected requests come from CommandInterpreter, so the table cannot drift away from
// the command builder unnoticed.
class TestValueGroups : public QObject {
    Q_OBJECT
private slots:
    void groupsInQueryOrder()
    {
        QStringList codes;
        for (const ValueGroup& g : valuegroups::groups())
            codes << QLatin1String(g.code);
        // Compares the whole list, so a group added, removed or moved fails here.
        QCOMPARE(codes, (QStringList{"G", "S1", "S2", "S3", "C", "P"}));
        // find must give null for letters without a group, for S without its block number, for a
        // block beyond 3 and for an empty code.
        for (const char* other : {"L", "F", "Y", "Z", "X", "T", "S", "S4", ""})
            QVERIFY2(!valuegroups::find(QLatin1String(other)), other);
    }

    // Fields and rows are separate orders over the same group. The text id of a row is 450 plus
    // its number, for example 453 for row 3.
    void fieldsAndRows_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::vector<int>>("fields");
        QTest::addColumn<std::vector<int>>("rows");
        QTest::addColumn<std::vector<int>>("textIds");
        // Slots in answer field order; rows in the order the identification lists them.
        QTest::newRow("G") << "G" << std::vector<int>{5, 0, 1} << std::vector<int>{0, 1, 2}
                           << std::vector<int>{450, 451, 452};
        QTest::newRow("S1") << "S1" << std::vector<int>{2, 3, 4} << std::vector<int>{4, 5, 6}
                            << std::vector<int>{454, 455, 456};
        // The first answer field goes to slot 14, the second to slot 7. Row 3 is listed second
        // here, although the rows around it start at 7.
        QTest::newRow("S2") << "S2" << std::vector<int>{14, 7, 6, 8, 9, 13} << std::vector<int>{7, 3, 8, 9, 10, 14}
                            << std::vector<int>{457, 453, 458, 459, 460, 464};
        QTest::newRow("S3") << "S3" << std::vector<int>{10, 12, 11} << std::vector<int>{11, 12, 13}
                            << std::vector<int>{461, 462, 463};
        QTest::newRow("C") << "C" << std::vector<int>{15, 16, 17} << std::vector<int>{15, 16, 17}
                           << std::vector<int>{465, 466, 467};
        QTest::newRow("P") << "P" << std::vector<int>{18, 19} << std::vector<int>{18, 19}
                           << std::vector<int>{468, 469};
    }

    void fieldsAndRows()
    {
        QFETCH(QString, code);
        QFETCH(std::vector<int>, fields);
        QFETCH(std::vector<int>, rows);
        QFETCH(std::vector<int>, textIds);
        const ValueGroup* g = valuegroups::find(code);
        // Ends the test on an unknown code before the pointer is used.
        QVERIFY(g);
        QCOMPARE(asVector(g->fieldSlots), fields);
        QCOMPARE(asVector(g->rows), rows);
        std::vector<int> ids;
        for (int row : g->rows)
            ids.push_back(valuegroups::rowTextId(row));
        QCOMPARE(ids, textIds);
    }

    // Each row shows a slot its group fills, and every slot is shown by exactly one row.
    void rowsShowTheSlotsOfTheirGroup()
    {
        // Collects the slots of all groups for the check after the loop.
        std::vector<int> shown;
        for (const ValueGroup& g : valuegroups::groups()) {
            std::vector<int> rowSlots;
            for (int row : g.rows)
                rowSlots.push_back(valuegroups::slotOfRow(row));
            std::vector<int> fieldSlots = asVector(g.fieldSlots);
            // Both lists are sorted because row order and field order differ; only the same set of
            // slots is required.
            std::sort(rowSlots.begin(), rowSlots.end());
            std::sort(fieldSlots.begin(), fieldSlots.end());
            QCOMPARE(rowSlots, fieldSlots);
            shown.insert(shown.end(), rowSlots.begin(), rowSlots.end());
        }
        std::sort(shown.begin(), shown.end());
        QCOMPARE(int(shown.size()), valuegroups::slotCount);
        // Sorted, the list must read 0, 1, 2 and so on. With the count already right, a slot shown
        // twice would push another one out and break the sequence.
        for (int s = 0; s < valuegroups::slotCount; ++s)
            QCOMPARE(shown[std::size_t(s)], s);
    }

    // Address 7 is used on both sides, here in the builder call and in the test's own request.
    void requests_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("request");
        QTest::newRow("G") << "G" << CommandInterpreter::buildCommandG(7);
        QTest::newRow("S1") << "S1" << CommandInterpreter::buildCommandS(7, 1);
        QTest::newRow("S2") << "S2" << CommandInterpreter::buildCommandS(7, 2);
        QTest::newRow("S3") << "S3" << CommandInterpreter::buildCommandS(7, 3);
        QTest::newRow("C") << "C" << CommandInterpreter::buildCommandC(7);
        QTest::newRow("P") << "P" << CommandInterpreter::buildCommandP(7);
    }

    void requests()
    {
        QFETCH(QString, code);
        QFETCH(QString, request);
        // Without this, two empty strings would count as a match.
        QVERIFY(!request.isEmpty());
        QCOMPARE(valuegroups::request(*valuegroups::find(code), 7), request);
    }
};

QTEST_MAIN(TestValueGroups)
#include "tst_valuegroups.moc"
