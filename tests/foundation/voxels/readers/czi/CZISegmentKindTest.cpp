#include "foundation/voxels/readers/czi/detail/CZIHelpers.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

TEST(CZISegmentKind, NamesEverySegmentAndTheRest)
{
    const struct
    {
        const char id[17];
        int32_t kind;
    } cases[] = {
        {"ZISRAWFILE", 0},     {"ZISRAWDIRECTORY", 1},
        {"ZISRAWSUBBLOCK", 2}, {"ZISRAWMETADATA", 3},
        {"ZISRAWATTACH", 4},   {"ZISRAWATTDIR", 5},
        {"DELETED", 6},        {"ZISRAWFIL", 7},
        {"ZISRAWFILEX", 7},    {"", 7},
        {"zisrawfile", 7},
    };
    for (const auto& c : cases)
    {
        char id[16] = {};
        std::memcpy(id, c.id, std::min<size_t>(16, std::strlen(c.id)));
        EXPECT_EQ(GetCZISegmentKind(id), c.kind) << c.id;
    }
    // All 16 bytes used, no terminator: only those 16 are looked at.
    const char full[16] = {'Z', 'I', 'S', 'R', 'A', 'W', 'D', 'I',
                           'R', 'E', 'C', 'T', 'O', 'R', 'Y', 'X'};
    EXPECT_EQ(GetCZISegmentKind(full), 7);
    EXPECT_EQ(GetCZISegmentKind(nullptr), 7);
}
