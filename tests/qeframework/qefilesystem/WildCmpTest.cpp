#include "qeframework/qefilesystem/detail/WildCmp.h"

#include <gtest/gtest.h>
#include <string>

TEST(WildCmp, Matches)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"abc", "a*c", true},
        {"abc", "a?c", true},
        {"ab", "a?c", false},
        {"abc", "a?", false},
        {"", "*", true},
        {"", "", true},
        {"", "?", false},
        {"a", "", false},
        {"abc", "*", true},
        {"abc", "abc*", true},
        {"abc", "*abc", true},
        {"abc", "ABC", false},
        {"a.tif", "*.tif", true},
        {"a.tiff", "*.tif", false},
        {"x.tif.bak", "*.tif", false},
        {"aXbXc", "a*b*c", true},
        {"abcbd", "a*b?", true},
        {"abcbde", "a*b?", false},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*x", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WildCmp(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
    // Many stars against a long name stay fast.
    const std::string name(2000, 'a');
    EXPECT_FALSE(WildCmp(name.c_str(), "*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(WildCmp(name.c_str(), "*a*a*a*a*a*a*a*a*a*a*"));
}

TEST(WildCmp, CapturesWhatAStarCovered)
{
    const char* name = "img_0012.tif";
    const char* first = nullptr;
    const char* last = nullptr;
    ASSERT_TRUE(WildCmp(name, "img_*.tif", 0, first, last));
    EXPECT_EQ(std::string(first, last), "0012");

    first = last = nullptr;
    ASSERT_TRUE(WildCmp("a_b_c", "*_*", 0, first, last));
    EXPECT_EQ(std::string(first, last), "a"); // the first star takes the shortest run

    first = last = nullptr;
    ASSERT_TRUE(WildCmp("t12_z5.raw", "t*_z*.raw", 1, first, last));
    EXPECT_EQ(std::string(first, last), "5");

    first = last = nullptr;
    EXPECT_FALSE(WildCmp("abc", "x*", 0, first, last));
    EXPECT_EQ(first, nullptr); // the star was never reached
}

TEST(WildDigit, StarsTakeDigitsOnly)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"img_0012.tif", "img_*.tif", true},
        {"img_a12.tif", "img_*.tif", false},
        {"img_.tif", "img_*.tif", true},
        {"a?c", "a?c", true},
        {"abc", "a?c", false},
        {"t1z22", "t*z*", true},
        {"t1z2x", "t*z*", false},
        {"0123456789", "*", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WildDigit(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
    const char* first = nullptr;
    const char* last = nullptr;
    ASSERT_TRUE(WildDigit("slice_t03_z0117.png", "slice_t*_z*.png", 1, first, last));
    EXPECT_EQ(std::string(first, last), "0117");
    first = last = nullptr;
    ASSERT_TRUE(WildDigit("slice_t03_z0117.png", "slice_t*_z*.png", 0, first, last));
    EXPECT_EQ(std::string(first, last), "03");
}
