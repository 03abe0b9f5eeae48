// The text of the skeleton exports: numbers as printf writes them, the file names of an
// export of one file per tree.
#include "foundation/swcmanager/files/SkeletonExportRows.h"
#include "foundation/swcmanager/files/SkeletonExportText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

using namespace SkeletonFiles;

TEST(SkeletonExportText, NumbersReadAsPrintfWritesThem)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    std::vector<double> values = {0.0,   -0.0,    1.0,     0.1,       1e15, 123456789012345678.0,
                                  1e-5,  5e-5,    0.00005, 1234567.5, 2.5,  -2.5,
                                  0.125, 9.99995, 1e21};
    for (int i = 0; i < 20000; ++i)
        values.push_back(double(float(mantissa(random) * std::pow(10.0, exponent(random)))));
    char expected[128];
    for (const double value : values)
    {
        for (const int precision : {15, 7})
        {
            std::string text;
            AppendGeneral(text, value, precision);
            std::snprintf(expected, sizeof expected, "%.*g", precision, value);
            ASSERT_EQ(text, expected) << value;
        }
        std::string text;
        AppendFixed(text, value, 4);
        std::snprintf(expected, sizeof expected, "%.4f", value);
        ASSERT_EQ(text, expected) << value;
    }
    std::string shortest;
    AppendShortest(shortest, 0.1f);
    EXPECT_EQ(shortest, "0.1");
    // 2024-03-01T09:05:00Z: digits where the form has a 9.
    const std::string stamp = UTCTimestamp(), form = "9999-99-99T99:99:99Z";
    ASSERT_EQ(stamp.size(), form.size()) << stamp;
    for (size_t i = 0; i < form.size(); ++i)
        EXPECT_TRUE(form[i] == '9' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0
                                   : stamp[i] == form[i])
            << stamp;
}

TEST(SkeletonExportRows, RowsAndTheirFilesNames)
{
    std::string text;
    AppendExportRows(
        text, {{1, {0.1f, 2.0f, -3.5f}, 0.5f, -1}, {3, {1e7f, 0.0f, 1e-9f}, 1.0f / 3.0f, 1}}, ' ');
    EXPECT_EQ(
        text,
        "1 1 0.100000001490116 2 -3.5 0.5 -1\n2 3 10000000 0 9.99999971718069e-10 0.3333333 1\n");

    const struct
    {
        const char* path;
        size_t index;
        const char* swc;
        const char* csv;
    } cases[] = {
        {"tree.swc", 0, "tree00000.swc", "tree (0).csv"},
        {"tree.csv", 12, "tree00012.swc", "tree (12).csv"},
        {"tree", 1, "tree00001.swc", "tree (1).csv"},
        {"out", 3, "out00003.swc", "out (3).csv"},
        {"/data/a.b/tree", 4, "/data/a.b/tree00004.swc", "/data/a.b/tree (4).csv"},
        {"/data/cells.tar.gz", 5, "/data/cells.tar00005.swc", "/data/cells.tar (5).csv"},
        {"d\xC3\xA9.swc", 123456,
         "d\xC3\xA9"
         "123456.swc",
         "d\xC3\xA9 (123456).csv"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(NumberedSWCPath(c.path, c.index).string(), c.swc) << c.path;
        EXPECT_EQ(NumberedCSVPath(c.path, c.index).string(), c.csv) << c.path;
    }
}
