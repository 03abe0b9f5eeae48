#include "foundation/multivariatedata/DataTable.h"
#include "foundation/multivariatedata/FloatColumn.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace
{
constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kLargest = std::numeric_limits<float>::max();

TEST(FloatColumnTest, OnlyPlainDecimalsAreNumbers)
{
    struct Case
    {
        const char* text;
        float stored;
    };
    const Case cases[] = {
        {"2.5", 2.5f},     {".5", 0.5f},     {"+3", 3.0f},       {"-12.25", -12.25f},
        {"007", 7.0f},     {"5.", kLowest},  {"1e5", kLowest},   {"", kLowest},
        {" 4", kLowest},   {"4 ", kLowest},  {"1.2.3", kLowest}, {"+", kLowest},
        {"-.", kLowest},   {"nan", kLowest}, {"inf", kLowest},   {"+-1", kLowest},
        {"0x10", kLowest},
    };
    for (const Case& c : cases)
    {
        MVD::FloatColumn column("x");
        column.AddValue("k", c.text);
        ASSERT_EQ(column.GetValues().size(), 1u) << c.text;
        EXPECT_EQ(column.GetValues().at("k"), c.stored) << '"' << c.text << '"';
    }
}

TEST(FloatColumnTest, RangeWidensWithNumbersOnlyAndReplacedCellsKeepIt)
{
    MVD::FloatColumn column("Volume");
    EXPECT_EQ(column.GetType(), MVD::ColumnType::Float);
    // No cell yet: the range reads as zero.
    EXPECT_EQ(column.GetMax(), 0.0f);
    EXPECT_EQ(column.GetMin(), 0.0f);

    // Only unparsable cells: the range stays empty.
    column.AddValue("0", "abc");
    EXPECT_EQ(column.GetMax(), kLowest);
    EXPECT_EQ(column.GetMin(), kLargest);

    column.AddValue("1", "4");
    EXPECT_EQ(column.GetMax(), 4.0f);
    EXPECT_EQ(column.GetMin(), 4.0f);
    column.AddValue("2", "-1.5");
    column.AddValue("3", "9");
    EXPECT_EQ(column.GetMin(), -1.5f);
    EXPECT_EQ(column.GetMax(), 9.0f);

    // A replaced cell leaves the range where the first value put it.
    column.AddValue("3", "2");
    EXPECT_EQ(column.GetValues().at("3"), 2.0f);
    EXPECT_EQ(column.GetMax(), 9.0f);
    EXPECT_EQ(column.GetValues().size(), 4u);

    // Keys come in byte-wise order.
    column.AddValue("10", "1");
    std::string order;
    for (const auto& [key, value] : column.GetValues())
        order += key + ",";
    EXPECT_EQ(order, "0,1,10,2,3,");

    // Clear keeps the name only.
    column.Clear();
    EXPECT_EQ(column.GetName(), "Volume");
    EXPECT_TRUE(column.GetValues().empty());
    EXPECT_EQ(column.GetMax(), 0.0f);
    column.AddValue("0", "-3");
    EXPECT_EQ(column.GetMax(), -3.0f);
    EXPECT_EQ(column.GetMin(), -3.0f);
    EXPECT_TRUE(column.GetCategories().empty());
}

TEST(FloatColumnTest, GetValueTruncatesTowardZeroAndFailsForUnknownKeys)
{
    MVD::FloatColumn column("id");
    column.AddValue("a", "-2.7");
    column.AddValue("b", "17.999");
    column.AddValue("c", "missing");
    column.AddValue("d", "3000000000");
    column.AddValue("e", "-2147483648");
    EXPECT_EQ(column.GetValue("a"), -2);
    EXPECT_EQ(column.GetValue("b"), 17);
    // The missing marker and numbers beyond int give the lowest int.
    EXPECT_EQ(column.GetValue("c"), std::numeric_limits<int>::min());
    EXPECT_EQ(column.GetValue("d"), std::numeric_limits<int>::min());
    EXPECT_EQ(column.GetValue("e"), std::numeric_limits<int>::min());
    try
    {
        column.GetValue("z");
        ADD_FAILURE() << "an unknown key must fail";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "Value not found");
    }
}

TEST(FloatColumnTest, NumbersBeyondTheFloatRangeFailAndChangeNothing)
{
    MVD::FloatColumn column("x");
    column.AddValue("0", "1");
    const std::string huge = "1" + std::string(40, '0');
    EXPECT_THROW(column.AddValue("1", huge), std::out_of_range);
    EXPECT_THROW(column.AddValue("0", "-" + huge + ".5"), std::out_of_range);
    EXPECT_EQ(column.GetValues().size(), 1u);
    EXPECT_EQ(column.GetValues().at("0"), 1.0f);
    EXPECT_EQ(column.GetMax(), 1.0f);
    EXPECT_EQ(column.GetMin(), 1.0f);
    // Too small a number is no failure: it reads as zero.
    column.AddValue("2", "0." + std::string(60, '0') + "1");
    EXPECT_EQ(column.GetValues().at("2"), 0.0f);
    EXPECT_EQ(column.GetMin(), 0.0f);
}

TEST(DataTableTest, RowsGoToTheSharedColumnsByPosition)
{
    auto id = std::make_shared<MVD::FloatColumn>("Mask ID");
    auto volume = std::make_shared<MVD::FloatColumn>("Volume");
    auto third = std::make_shared<MVD::FloatColumn>("Third");
    MVD::DataTable table("Mask Statistics", {id, volume, third});
    EXPECT_EQ(table.GetName(), "Mask Statistics");
    EXPECT_EQ(table.GetTypes(), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(table.GetRefreshNeeded());

    // Two values on three columns: the third column gets no cell.
    table.AddRow("7", {"7", "12.500000"});
    EXPECT_TRUE(table.GetRefreshNeeded());
    EXPECT_EQ(id->GetValue("7"), 7);
    EXPECT_EQ(volume->GetValues().at("7"), 12.5f);
    EXPECT_TRUE(third->GetValues().empty());

    // A copy shares the columns: a row added through it shows in the original, and the
    // same key replaces the row.
    MVD::DataTable copy = table;
    copy.SetRefreshNeeded(false);
    copy.AddRow("7", {"7", "3.000000", "1"});
    EXPECT_EQ(volume->GetValues().at("7"), 3.0f);
    EXPECT_EQ(third->GetValue("7"), 1);
    EXPECT_EQ(table.GetColumns()[1]->GetValue("7"), 3);
    EXPECT_EQ(volume->GetValues().size(), 1u);

    // More values than columns: the extra ones are dropped.
    table.AddRow("8", {"8", "1", "2", "3"});
    EXPECT_EQ(third->GetValue("8"), 2);

    const MVD::DataTable empty;
    EXPECT_TRUE(empty.GetColumns().empty());
    EXPECT_TRUE(empty.GetName().empty());
}
} // namespace
