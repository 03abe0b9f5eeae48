#include "qeframework/qeutils/Utilities.h"

#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

TEST(Utilities, IpowWrapsIn32Bits)
{
    const struct
    {
        int base, exponent, result;
    } cases[] = {
        {2, 10, 1024},   {-3, 3, -27},        {-3, 4, 81},         {2, 31, INT_MIN},
        {2, 32, 0},      {3, 21, 1870418611}, // 3^21 = 10460353203 mod 2^32
        {0, 0, 1},       {5, 0, 1},           {INT_MIN, 0, 1},     {0, 5, 0},
        {1, 1000000, 1}, {-1, 1000001, -1},   {10, 9, 1000000000}, {7, 1, 7},
    };
    VeTest::MessageBoxScript boxes;
    for (const auto& c : cases)
    {
        EXPECT_EQ(ipow(c.base, c.exponent), c.result) << c.base << "^" << c.exponent;
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(Utilities, IpowWithANegativeExponentAssertsAndEnds)
{
    VeTest::MessageBoxScript boxes; // answers Continue
    testing::internal::CaptureStdout();
    EXPECT_EQ(ipow(2, -1), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Exponent of ipow must be > 0\nexp >= 0 - is false\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(ipow(1, -7), 1);
    EXPECT_EQ(ipow(-1, -3), -1);
    EXPECT_EQ(ipow(-1, -4), 1);
    EXPECT_EQ(ipow(0, -2), 0);
    EXPECT_EQ(ipow(INT_MIN, INT_MIN), 0);
    testing::internal::GetCapturedStdout();
}

TEST(Utilities, CurrentDirectoryFollowsChangesAndLongPaths)
{
    const std::filesystem::path before = std::filesystem::current_path();
    EXPECT_EQ(GetCurrentDirectory(), before.string());
    {
        VeTest::TempDir dir;
        // Deeper than the 260 characters older systems allowed for a path.
        std::filesystem::path deep = dir.Path();
        while (deep.string().size() < 400)
        {
            deep /= "a_rather_long_folder_name";
        }
        std::filesystem::create_directories(deep);
        std::filesystem::current_path(deep);
        EXPECT_EQ(GetCurrentDirectory(), std::filesystem::canonical(deep).string());
        std::filesystem::current_path(before);
    }
    EXPECT_EQ(GetCurrentDirectory(), before.string());
}

TEST(Utilities, ConsoleColorWritesNothingWhenOutputIsNotATerminal)
{
    testing::internal::CaptureStdout();
    SetConsoleColor(12, 0);
    SetConsoleColor(7, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
