// The rows of SWC files as the imports read them.
#include "foundation/swcmanager/files/SWCRows.h"

#include <gtest/gtest.h>

using SkeletonFiles::ReadSWCRows;
using SkeletonFiles::SWCRows;

namespace
{
std::string Describe(const SWCRows& rows)
{
    std::string text;
    for (const SWCP::Vertex& v : rows.vertices)
        text += std::to_string(v.id) + ":" + std::to_string(v.type) + "(" + std::to_string(v.x) +
                "," + std::to_string(v.y) + "," + std::to_string(v.z) + ")r" +
                std::to_string(v.radius) + " ";
    for (const SWCP::Edge& e : rows.edges)
        text += std::to_string(e.idParent) + ">" + std::to_string(e.idChild) + " ";
    return text;
}
} // namespace

TEST(SWCRows, SeparatorsLineEndsAndCommentsOfCommonFilesReadAlike)
{
    const std::string expected = Describe(*ReadSWCRows("1 1 0.5 1 2 3 -1\n2 3 1 1 1 0.25 1\n"));
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"tabs", "1\t1\t0.5\t1\t2\t3\t-1\n2\t3\t1\t1\t1\t0.25\t1\n"},
        {"column-aligned", "  1  1   0.5  1.0  2.0  3.0  -1\n  2  3   1.0  1.0  1.0  0.25  1\n"},
        {"mixed blanks and tabs", "1 \t1\t 0.5 1 2 3 -1\n2 3 1 1 1 0.25 1"},
        {"CR LF", "1 1 0.5 1 2 3 -1\r\n2 3 1 1 1 0.25 1\r\n"},
        {"CR alone", "1 1 0.5 1 2 3 -1\r2 3 1 1 1 0.25 1\r"},
        {"comments and empty lines among the rows",
         "# head\n\n1 1 0.5 1 2 3 -1\n# between\n   \n2 3 1 1 1 0.25 1\n"},
        {"exponents and signs", "1 1 5e-1 +1 2E0 3 -1\n2 3 1 1 1 2.5e-1 1\n"},
        {"zero-padded ids", "001 1 0.5 1 2 3 -1\n002 3 1 1 1 0.25 001\n"},
    };
    for (const auto& c : cases)
    {
        const Ve::Result<SWCRows> rows = ReadSWCRows(c.text);
        ASSERT_TRUE(rows) << c.name << ": " << rows.Reason();
        EXPECT_EQ(Describe(*rows), expected) << c.name;
    }
}

TEST(SWCRows, TheOffsetLineBeforeTheRowsMovesNothingItself)
{
    const Ve::Result<SWCRows> rows =
        ReadSWCRows("# OFFSET 1 2 3\n# OFFSET 10 20 30\n1 1 0 0 0 1 -1\n# OFFSET 7 7 7\n");
    ASSERT_TRUE(rows) << rows.Reason();
    EXPECT_EQ(rows->offset, glm::vec3(10, 20, 30));
    EXPECT_EQ(rows->vertices[0].x, 0.0);
}

TEST(SWCRows, ParentsTheFileLacksAreCountedAndLeftAsRoots)
{
    const Ve::Result<SWCRows> rows = ReadSWCRows(
        "5 1 0 0 0 1 -1\n6 1 0 0 0 1 5\n7 1 0 0 0 1 99\n8 1 0 0 0 1 9\n9 2 1 1 1 1 -1\n");
    ASSERT_TRUE(rows) << rows.Reason();
    EXPECT_EQ(rows->missingParents, 1u);
    EXPECT_EQ(Describe(*rows).substr(Describe(*rows).find("5>")), "5>6 9>8 ");
    EXPECT_EQ(rows->smallestId, 5);
    EXPECT_EQ(rows->largestId, 9);
}

TEST(SWCRows, RowsThatAreNotSevenNumbersStopTheReadWithTheirLine)
{
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "no skeleton rows"},
        {"# only comments\n\n", "no skeleton rows"},
        {"1 1 0 0 0 1\n",
         "line 1: a row needs 7 fields (id type x y z radius parent), this one has 6"},
        {"1 1 0 0 0 1 -1\n2 1 0 0 0 1 1 7\n", "line 2: a row needs 7 fields"},
        {"1 1 0 0 0 1 -1\n2 1 0 0", "line 2: a row needs 7 fields"},
        {"1 x 0 0 0 1 -1\n", "line 1: the type is not a number"},
        {"a 1 0 0 0 1 -1\n", "line 1: the id is not a number"},
        {"1 1 0 nan 0 1 -1\n", "line 1: the coordinate is not a number"},
        {"1 1 0 0 inf 1 -1\n", "line 1: the coordinate is not a number"},
        {"1 1 0 0 0 1,5 -1\n", "line 1: the radius is not a number"},
        {"1 1 0 0 0 1 -1.5\n", "line 1: the parent is not a number"},
        {"1 1 0 0 0 1 0x1\n", "line 1: the parent is not a number"},
        {"99999999999999999999 1 0 0 0 1 -1\n", "line 1: the id is not a number"},
        {"1 4294967297 0 0 0 1 -1\n", "line 1: the type is not a number"},
        {"1 1 0 0 0 1 -1\n\n2 1 0 0 0 1 1\n1 3 0 0 0 1 -1\n",
         "line 4: the id 1 is that of line 1 too"},
        {"# OFFSET 1 2\n1 1 0 0 0 1 -1\n", "line 1: an OFFSET line needs three numbers"},
        {"# OFFSET 1 2 z\n1 1 0 0 0 1 -1\n", "line 1: the OFFSET value \"z\" is no number"},
    };
    for (const auto& c : cases)
    {
        const Ve::Result<SWCRows> rows = ReadSWCRows(c.text);
        ASSERT_FALSE(rows) << c.text;
        EXPECT_NE(rows.Reason().find(c.reason), std::string::npos)
            << c.text << ": " << rows.Reason();
    }
}
