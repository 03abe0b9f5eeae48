#include "foundation/multivariatedata/TableSerialisation.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/IntColumn.h"
#include "foundation/multivariatedata/StringColumn.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
std::string Write(MVD::DataTable table)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), {});
    QeSerialisation::Write(file, table);
    return std::string(file.GetPointerConst(), file.GetSize());
}

MVD::DataTable Read(std::string bytes)
{
    Qe::FileHandle file(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    MVD::DataTable table;
    QeSerialisation::Read(file, table);
    return table;
}

// Little-endian pieces of a stored form, written by hand.
struct Bytes
{
    std::string data;
    Bytes& Int(int32_t v)
    {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& Float(float v)
    {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& Text(const std::string& s)
    {
        Int(int32_t(s.size()));
        data += s;
        return *this;
    }
};

TEST(TableSerialisationTest, ThreeColumnsOfTwoRowsHaveTheDocumentedBytes)
{
    auto x = std::make_shared<MVD::FloatColumn>("x");
    auto kind = std::make_shared<MVD::StringColumn>("kind");
    auto y = std::make_shared<MVD::FloatColumn>("y");
    MVD::DataTable table("cells", {x, kind, y});
    table.AddRow("0", {"1.5", "b", "-2"});
    table.AddRow("1", {"3", "a", "oops"});

    constexpr float kLowest = std::numeric_limits<float>::lowest();
    Bytes expected;
    expected.Int(3).Text("cells").Int(3).Int(0).Int(2).Int(0);
    expected.Text("x").Int(2).Float(1.5f).Float(3.0f).Float(3.0f).Float(1.5f).Int(0);
    expected.Text("kind").Int(2).Text("b").Text("a").Float(1.0f).Float(0.0f).Int(2);
    expected.Text("a").Int(0).Text("b").Int(0);
    expected.Text("y").Int(2).Float(-2.0f).Float(kLowest).Float(-2.0f).Float(-2.0f).Int(0);
    const std::string bytes = Write(table);
    EXPECT_EQ(bytes, expected.data);

    const MVD::DataTable back = Read(bytes);
    EXPECT_EQ(back.GetName(), "cells");
    EXPECT_EQ(back.GetTypes(), (std::vector<int>{0, 2, 0}));
    ASSERT_EQ(back.GetColumns().size(), 3u);
    const auto& bx = dynamic_cast<const MVD::FloatColumn&>(*back.GetColumns()[0]);
    const auto& bk = dynamic_cast<const MVD::StringColumn&>(*back.GetColumns()[1]);
    const auto& by = dynamic_cast<const MVD::FloatColumn&>(*back.GetColumns()[2]);
    EXPECT_EQ(bx.GetName(), "x");
    EXPECT_EQ(bx.GetValues().at("1"), 3.0f);
    EXPECT_EQ(bx.GetMin(), 1.5f);
    EXPECT_EQ(bx.GetMax(), 3.0f);
    EXPECT_EQ(bk.GetText("0"), "b");
    EXPECT_EQ(bk.GetCategories(), kind->GetCategories());
    EXPECT_EQ(bk.GetMax(), 1.0f);
    EXPECT_EQ(by.GetValues().at("1"), MVD::FloatColumn::kMissing);
    EXPECT_TRUE(by.GetCategories().empty());
    // Written again, the table read back gives the same bytes.
    EXPECT_EQ(Write(back), bytes);
}

TEST(TableSerialisationTest, RowsReadBackUnderTheirOwnNumbersAndOtherKeysInKeyOrder)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> keys;
        // The key each cell reads back under, in the order of keys.
        std::vector<std::string> back;
    };
    const std::vector<Case> cases = {
        // Written in row order: row 10 stays row 10, not the third of the byte order.
        {"rows 0 to 11",
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        // Keys that are not the rows 0 to K-1 are written in key order ("10", "2", "x")
        // and renumbered.
        {"a gap", {"2", "10", "x"}, {"1", "0", "2"}},
        {"no row 0", {"1", "2", "3"}, {"0", "1", "2"}},
    };
    for (const Case& c : cases)
    {
        auto id = std::make_shared<MVD::FloatColumn>("id");
        auto name = std::make_shared<MVD::StringColumn>("name");
        auto count = std::make_shared<MVD::IntColumn>("count");
        MVD::DataTable table("t", {id, name, count});
        for (size_t i = 0; i < c.keys.size(); ++i)
            table.AddRow(c.keys[i],
                         {std::to_string(i), "n" + std::to_string(i), std::to_string(i * 10)});
        const MVD::DataTable back = Read(Write(table));
        const auto& bid = dynamic_cast<const MVD::FloatColumn&>(*back.GetColumns()[0]);
        const auto& bname = dynamic_cast<const MVD::StringColumn&>(*back.GetColumns()[1]);
        const auto& bcount = dynamic_cast<const MVD::IntColumn&>(*back.GetColumns()[2]);
        ASSERT_EQ(bid.GetSize(), c.keys.size()) << c.what;
        for (size_t i = 0; i < c.keys.size(); ++i)
        {
            // The cells of a row stay together under one key.
            EXPECT_EQ(bid.GetValues().at(c.back[i]), float(i)) << c.what << " " << i;
            // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on
            // a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
            EXPECT_EQ(bname.GetText(c.back[i]), "n" + std::to_string(i)) << c.what << " " << i;
#pragma GCC diagnostic pop
            EXPECT_EQ(bcount.GetValues().at(c.back[i]), int(i * 10)) << c.what << " " << i;
        }
        EXPECT_EQ(bcount.GetMax(), float((c.keys.size() - 1) * 10)) << c.what;
    }

    // No columns: N 0, the name, M 0.
    const std::string empty = Write(MVD::DataTable("none", {}));
    EXPECT_EQ(empty, Bytes().Int(0).Text("none").Int(0).data);
    const MVD::DataTable none = Read(empty);
    EXPECT_TRUE(none.GetColumns().empty());
    EXPECT_EQ(none.GetName(), "none");
// GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
// path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
}
#pragma GCC diagnostic pop

TEST(TableSerialisationTest, DamagedFormsAreRefusedWithoutReadingPastThem)
{
    Bytes column;
    column.Text("x").Int(1).Float(2.0f).Float(2.0f).Float(2.0f).Int(0);
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"fewer codes than columns", Bytes().Int(2).Text("t").Int(1).Int(0).data + column.data},
        {"more codes than columns", Bytes().Int(1).Text("t").Int(2).Int(0).Int(0).data},
        {"a column count beyond the bytes", Bytes().Int(1 << 30).Text("t").Int(1 << 30).data},
        {"a negative column count", Bytes().Int(-1).Text("t").Int(-1).data},
        {"a value count beyond the bytes",
         Bytes().Int(1).Text("t").Int(1).Int(0).Text("x").Int(1 << 29).Float(1).data},
        {"a category count beyond the bytes", Bytes()
                                                  .Int(1)
                                                  .Text("t")
                                                  .Int(1)
                                                  .Int(2)
                                                  .Text("x")
                                                  .Int(0)
                                                  .Float(0)
                                                  .Float(0)
                                                  .Int(1 << 29)
                                                  .data},
        {"a record cut short", Bytes().Int(1).Text("t").Int(1).Int(0).data +
                                   column.data.substr(0, column.data.size() - 3)},
        {"nothing", std::string()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Read(c.bytes), std::runtime_error) << c.what;

    // Any other code is a text column.
    const MVD::DataTable odd = Read(Bytes()
                                        .Int(1)
                                        .Text("t")
                                        .Int(1)
                                        .Int(7)
                                        .Text("c")
                                        .Int(1)
                                        .Text("v")
                                        .Float(0)
                                        .Float(0)
                                        .Int(1)
                                        .Text("v")
                                        .Int(0)
                                        .data);
    EXPECT_EQ(odd.GetTypes(), std::vector<int>{2});
    EXPECT_EQ(dynamic_cast<const MVD::StringColumn&>(*odd.GetColumns()[0]).GetText("0"), "v");
}
} // namespace
