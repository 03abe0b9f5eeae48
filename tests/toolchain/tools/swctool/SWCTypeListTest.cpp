// The node types of "swcTypes": whole entries kept in order, damaged ones left out so the
// first usable type still leads.
#include "toolchain/tools/swctool/SWCTypeList.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

TEST(SWCTypeList, EntriesWithoutAWholeNumberAreLeftOut)
{
    using Entries = std::vector<std::pair<int32_t, std::string>>;
    const struct
    {
        const char* text;
        Entries entries;
        int32_t first;
    } cases[] = {
        {"0:undefined;1:soma;2:axon", {{0, "undefined"}, {1, "soma"}, {2, "axon"}}, 0},
        {"soma:1;3:dendrite", {{3, "dendrite"}}, 3},
        {"x;;12:custom;", {{12, "custom"}}, 12},
        {"99999999999:big;-2:minus", {{-2, "minus"}}, -2},
        {"4", {{4, ""}}, 4},
        {"", {}, 0},
        {"7 :spaced", {}, 0},
    };
    for (const auto& c : cases)
    {
        const SWCTypeList list = SWCTypeList::Parse(c.text);
        EXPECT_EQ(list.entries, c.entries) << c.text;
        EXPECT_EQ(list.FirstType(), c.first) << c.text;
    }
    const SWCTypeList list = SWCTypeList::Parse("0:a;3:b;3:c");
    EXPECT_EQ(list.IndexOf(3), 2);
    EXPECT_EQ(list.IndexOf(9), 0);
}
