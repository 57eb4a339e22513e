/*
 * Constant tables link answer codes, value slots and window rows in two directions. An answer's
 * code leads through find to the slots its fields fill, while a row leads through slotOfRow to the
 * slot it shows. A slot that moves must change in both the group arrays and rowSlots.
 */
#include "ValueGroups.h"

#include "Classcommandinterpreter.h"

namespace valuegroups {

namespace {

// G: setpoint, internal temperature, process temperature.
constexpr int gSlots[] = {5, 0, 1};
// Not parallel to gSlots: the first answer field fills slot 5, which rowSlots shows in row 2, not
// row 0.
constexpr int gRows[] = {0, 1, 2};
constexpr int s1Slots[] = {2, 3, 4};
constexpr int s1Rows[] = {4, 5, 6};
constexpr int s2Slots[] = {14, 7, 6, 8, 9, 13};
constexpr int s2Rows[] = {7, 3, 8, 9, 10, 14};
constexpr int s3Slots[] = {10, 12, 11};
constexpr int s3Rows[] = {11, 12, 13};
constexpr int cSlots[] = {15, 16, 17};
constexpr int cRows[] = {15, 16, 17};
constexpr int pSlots[] = {18, 19};
constexpr int pRows[] = {18, 19};

constexpr ValueGroup table[] = {
    {"G", gSlots, gRows},
    {"S1", s1Slots, s1Rows},
    {"S2", s2Slots, s2Rows},
    {"S3", s3Slots, s3Rows},
    {"C", cSlots, cRows},
    {"P", pSlots, pRows},
};

// Standard row k shows slot rowSlots[k].
constexpr std::array<int, standardRowCount> rowSlots{0, 1, 5, 7, 3, 4, 2, 14, 6, 8,
                                                     9, 10, 11, 12, 13, 15, 16, 17, 18, 19};

constexpr int firstRowTextId = 450;

} // namespace

std::span<const ValueGroup> groups()
{
    return table;
}

// The match is exact and case-sensitive; the result points into the static table, so callers never
// free it.
const ValueGroup* find(const QString& code)
{
    for (const ValueGroup& g : table)
        if (code == QLatin1String(g.code))
            return &g;
    return nullptr;
}

QString request(const ValueGroup& group, int address)
{
    const QLatin1String code(group.code);
    if (code == QLatin1String("G"))
        return CommandInterpreter::buildCommandG(address);
    if (code == QLatin1String("C"))
        return CommandInterpreter::buildCommandC(address);
    // Any other code falls through to the block request: "S2" loses its first letter and gives 2.
    if (code == QLatin1String("P"))
        return CommandInterpreter::buildCommandP(address);
    // "S" and the block number.
    return CommandInterpreter::buildCommandS(address, QString(code).mid(1).toInt());
}

// Unchecked: a k outside 0 to 19 reads past the array.
int slotOfRow(int k)
{
    return rowSlots[std::size_t(k)];
}

// Text ids must stay consecutive in row order: row 19 gives 469.
int rowTextId(int k)
{
    return firstRowTextId + k;
}

} // namespace valuegroups
