#include "foundation/multivariatedata/DataTable.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/IntColumn.h"
#include "foundation/multivariatedata/StringColumn.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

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
        {"2.5", 2.5f},     {".5", 0.5f},     {"+3", 3.0f},          {"-12.25", -12.25f},
        {"007", 7.0f},     {"5.", kLowest},  {"1e5", 1e5f},         {"", kLowest},
        {" 4", kLowest},   {"4 ", kLowest},  {"1.2.3", kLowest},    {"+", kLowest},
        {"-.", kLowest},   {"nan", kLowest}, {"inf", kLowest},      {"+-1", kLowest},
        {"0x10", kLowest}, {"1E+5", 1e5f},   {"-2.5e-3", -2.5e-3f}, {"1e", kLowest},
        {"e5", kLowest},   {".e5", kLowest}, {"1e5.0", kLowest},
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
    column.GetValues().ForEach([&](std::string_view key, float)
                               { order += std::string(key) + ","; });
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

TEST(IntColumnTest, OnlySignedDigitsAreNumbersAndTheRangeIsTheirs)
{
    constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
    MVD::IntColumn column("Label");
    EXPECT_EQ(column.GetType(), MVD::ColumnType::Int);
    const std::pair<const char*, int32_t> cases[] = {
        {"-12", -12},   {"+7", 7},      {"2147483647", 2147483647},
        {"7.0", kNone}, {"", kNone},    {"-", kNone},
        {" 3", kNone},  {"1e3", kNone}, {"12a", kNone}};
    int key = 0;
    for (const auto& [text, stored] : cases)
    {
        column.AddValue(std::to_string(key), text);
        EXPECT_EQ(column.GetValue(std::to_string(key++)), stored) << '"' << text << '"';
    }
    EXPECT_EQ(column.GetMin(), -12.0f);
    EXPECT_EQ(column.GetMax(), 2147483647.0f);
    EXPECT_THROW(column.AddValue("0", "2147483648"), std::out_of_range);
    EXPECT_EQ(column.GetValue("0"), -12);
    EXPECT_EQ(column.GetSize(), std::size(cases));
    column.Clear();
    EXPECT_EQ(column.GetMax(), 0.0f);
    EXPECT_EQ(column.GetName(), "Label");
}

TEST(StringColumnTest, TextsAreCategoriesCountedAndCodedInTheirOrder)
{
    MVD::StringColumn column("Region");
    EXPECT_EQ(column.GetType(), MVD::ColumnType::String);
    column.AddValue("0", "b");
    column.AddValue("1", "a");
    column.AddValue("2", "b");
    EXPECT_EQ(column.GetCategories(), (std::map<std::string, int>{{"a", 0}, {"b", 1}}));
    EXPECT_EQ(column.GetMin(), 0.0f);
    EXPECT_EQ(column.GetMax(), 1.0f);
    EXPECT_EQ(column.GetCode("a"), 0);
    EXPECT_EQ(column.GetCode("b"), 1);
    EXPECT_EQ(column.GetCode("c"), -1);

    // A replaced cell leaves its first text among the categories; the empty text is one.
    column.AddValue("1", "");
    EXPECT_EQ(column.GetText("1"), "");
    EXPECT_EQ(column.GetCategories().size(), 3u);
    EXPECT_EQ(column.GetCode("a"), 1);
    EXPECT_EQ(column.GetMax(), 2.0f);

    // GetValue reads the leading number of the text.
    column.AddValue("3", " 42abc");
    column.AddValue("4", "-7");
    column.AddValue("5", "abc");
    column.AddValue("6", "99999999999");
    EXPECT_EQ(column.GetValue("3"), 42);
    EXPECT_EQ(column.GetValue("4"), -7);
    EXPECT_THROW(column.GetValue("5"), std::invalid_argument);
    EXPECT_THROW(column.GetValue("6"), std::out_of_range);
    EXPECT_THROW(column.GetValue("9"), std::out_of_range);

    std::string cells;
    column.ForEach([&](std::string_view key, const std::string& text)
                   { cells += std::string(key) + "=" + text + ";"; });
    EXPECT_EQ(cells, "0=b;1=;2=b;3= 42abc;4=-7;5=abc;6=99999999999;");
    column.Clear();
    EXPECT_TRUE(column.GetCategories().empty());
    EXPECT_EQ(column.GetSize(), 0u);
}

TEST(CellMapTest, KeysOfAnyFormComeInByteWiseOrder)
{
    // Row numbers, far row numbers, leading zeros and words, against a std::map.
    const std::vector<std::string> keys = {"2",  "10", "0",     "1",  "11", "100",     "007",
                                           "x",  "",   "99999", "20", "3",  "1000000", "09",
                                           "19", "1a", "-1",    "9",  "12"};
    MVD::CellMap<int> cells;
    std::map<std::string, int> reference;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        cells.Set(keys[i], int(i));
        reference[keys[i]] = int(i);
    }
    // Rows added one by one grow the array over keys first kept aside.
    for (int row = 0; row < 5000; row += 7)
    {
        cells.SetRow(uint64_t(row), -row);
        reference[std::to_string(row)] = -row;
    }
    cells.Set("10", 77);
    reference["10"] = 77;
    ASSERT_EQ(cells.size(), reference.size());
    std::vector<std::pair<std::string, int>> visited;
    cells.ForEach([&](std::string_view key, int value) { visited.emplace_back(key, value); });
    EXPECT_EQ(visited,
              (std::vector<std::pair<std::string, int>>(reference.begin(), reference.end())));
    for (const auto& [key, value] : reference)
        EXPECT_EQ(cells.at(key), value) << key;
    EXPECT_EQ(cells.Find("5"), nullptr);
    EXPECT_THROW(cells.at("5"), std::out_of_range);
    cells.Clear();
    EXPECT_TRUE(cells.empty());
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

    const MVD::DataTable mixed("m", {std::make_shared<MVD::FloatColumn>(),
                                     std::make_shared<MVD::StringColumn>(),
                                     std::make_shared<MVD::IntColumn>()});
    EXPECT_EQ(mixed.GetTypes(), (std::vector<int>{0, 2, 1}));

    const MVD::DataTable empty;
    EXPECT_TRUE(empty.GetColumns().empty());
    EXPECT_TRUE(empty.GetName().empty());
}
} // namespace
