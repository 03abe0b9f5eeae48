#include "qeframework/qeutils/ParameterReader.h"

#include "support/CommaLocale.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

using Qe::ParameterReader;

namespace
{
template <typename T> T Parse(const std::string& text)
{
    T value{};
    ParameterReader(text).Parse(value);
    return value;
}
} // namespace

TEST(ParameterReader, ScalarsReadTheLongestNumberAtTheStart)
{
    const std::pair<std::string, int> ints[] = {
        {"42", 42},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  -7", -7},
        {"+5", 5},
        {"0x10", 0},
        {"3.9", 3},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : ints)
    {
        EXPECT_EQ(Parse<int>(text), value) << text;
    }

    const std::pair<std::string, float> floats[] = {
        {"0.5", 0.5f}, {"abc", 0.0f}, {"  -2.25xyz", -2.25f}, {"1e-3", 0.001f},
        {"7", 7.0f},   {"", 0.0f},    {"1.5 2.5", 1.5f},
    };
    for (const auto& [text, value] : floats)
    {
        EXPECT_FLOAT_EQ(Parse<float>(text), value) << text;
    }
    EXPECT_TRUE(std::isinf(Parse<float>("1e39")));
    EXPECT_LT(Parse<float>("-1e39"), 0.0f);
    EXPECT_EQ(Parse<std::string>("  kept as it is \t"), "  kept as it is \t");
}

TEST(ParameterReader, BooleansAreExactWords)
{
    VeTest::MessageBoxScript boxes;
    EXPECT_TRUE(Parse<bool>("True"));
    EXPECT_TRUE(Parse<bool>("1"));
    EXPECT_FALSE(Parse<bool>("False"));
    EXPECT_FALSE(Parse<bool>("0"));
    EXPECT_EQ(boxes.AssertCount(), 0u);

    VeTest::LogCapture log;
    testing::internal::CaptureStdout();
    bool value = true;
    ParameterReader("true").Parse(value);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(value);
    ASSERT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              "Wrong string value for Bool variable. Got true, expected \"True\" or \"False\"\n"
              "false || strcmp(m_string.c_str(), \"True\") == 0 || strcmp(m_string.c_str(), "
              "\"False\") == 0 || strcmp(m_string.c_str(), \"0\") == 0 || "
              "strcmp(m_string.c_str(), \"1\") == 0 - is false\n");

    testing::internal::CaptureStdout();
    for (const char* text : {" True", "True ", "TRUE", "yes", "", "2"})
    {
        value = true;
        ParameterReader(text).Parse(value);
        EXPECT_FALSE(value) << "'" << text << "'";
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(boxes.AssertCount(), 7u);
}

TEST(ParameterReader, CompositesSplitOnAnyWhiteSpace)
{
    for (const char* text : {"1 2 3", "1\t2\t3", "  1    2 \t\n 3  ", "1\r\n2\v3\f", "1 2 3 4 5"})
    {
        EXPECT_EQ(Parse<glm::vec3>(text), glm::vec3(1, 2, 3)) << text;
    }
    EXPECT_EQ(Parse<glm::vec2>("0.5 -1e2"), glm::vec2(0.5f, -100.0f));
    EXPECT_EQ(Parse<glm::vec4>("1 2 3 4"), glm::vec4(1, 2, 3, 4));

    const glm::quat identity = Parse<glm::quat>("1 0 0 0");
    EXPECT_EQ(identity.w, 1.0f);
    EXPECT_EQ(identity.x, 0.0f);
    EXPECT_EQ(identity, glm::quat(1, 0, 0, 0));
    const glm::quat q = Parse<glm::quat>("0.1 0.2 0.3 0.4");
    EXPECT_FLOAT_EQ(q.w, 0.1f);
    EXPECT_FLOAT_EQ(q.x, 0.2f);
    EXPECT_FLOAT_EQ(q.y, 0.3f);
    EXPECT_FLOAT_EQ(q.z, 0.4f);

    const glm::mat3 m3 = Parse<glm::mat3>("1 2 3 4 5 6 7 8 9");
    EXPECT_EQ(m3[0], glm::vec3(1, 2, 3)); // column 0
    EXPECT_EQ(m3[2], glm::vec3(7, 8, 9));
    const glm::mat4 m4 = Parse<glm::mat4>("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 99");
    EXPECT_EQ(m4[0], glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(m4[3], glm::vec4(13, 14, 15, 16));

    // Tokens that are not numbers read as 0, as their longest valid prefix.
    EXPECT_EQ(Parse<glm::vec3>("1 x 3y"), glm::vec3(1, 0, 3));
}

TEST(ParameterReader, ShortCompositesReadMissingComponentsAsZeroAndReport)
{
    VeTest::LogCapture log;
    EXPECT_EQ(Parse<glm::vec3>("1 2"), glm::vec3(1, 2, 0));
    EXPECT_TRUE(log.Contains("E: "));
    EXPECT_TRUE(log.Contains("\"1 2\" has 2 values where 3 are expected"));
    EXPECT_TRUE(log.Contains("line:"));
    log.Clear();

    EXPECT_EQ(Parse<glm::mat4>(""), glm::mat4(0.0f));
    EXPECT_EQ(Parse<glm::quat>("  "), glm::quat(0, 0, 0, 0));
    EXPECT_TRUE(log.Contains("has 0 values where 16 are expected"));
    log.Clear();

    // A full one reports nothing.
    Parse<glm::vec2>("1 2");
    EXPECT_EQ(log.Text(), "");
}

TEST(ParameterReader, CountsTokens)
{
    const std::pair<std::string, size_t> cases[] = {
        {"", 0}, {"   ", 0}, {"\t\n\r ", 0}, {"1", 1}, {" 1  2\t3\n", 3}, {"a b c d", 4},
    };
    for (const auto& [text, count] : cases)
    {
        EXPECT_EQ(ParameterReader(text).CountElements(), count) << "'" << text << "'";
    }
}

TEST(ParameterReader, WritesFixedSixDecimals)
{
    EXPECT_EQ(ParameterReader::ToString(0), "0");
    EXPECT_EQ(ParameterReader::ToString(-42), "-42");
    EXPECT_EQ(ParameterReader::ToString(INT_MIN), "-2147483648");
    EXPECT_EQ(ParameterReader::ToString(0.5f), "0.500000");
    EXPECT_EQ(ParameterReader::ToString(1e-7f), "0.000000");
    EXPECT_EQ(ParameterReader::ToString(-2.25f), "-2.250000");
    EXPECT_EQ(ParameterReader::ToString(123456.789f), "123456.789062");
    EXPECT_EQ(ParameterReader::ToString(1e20f), "100000002004087734272.000000");
    EXPECT_EQ(ParameterReader::ToString(true), "True");
    EXPECT_EQ(ParameterReader::ToString(false), "False");
    EXPECT_EQ(ParameterReader::ToString(std::string("as is")), "as is");
    EXPECT_EQ(ParameterReader::ToString(glm::vec2(1, -0.5f)), "1.000000 -0.500000");
    EXPECT_EQ(ParameterReader::ToString(glm::vec3(1, 2, 3)), "1.000000 2.000000 3.000000");
    EXPECT_EQ(ParameterReader::ToString(glm::vec4(0)), "0.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(ParameterReader::ToString(glm::quat(1, 0.25f, 0, 0)),
              "1.000000 0.250000 0.000000 0.000000");
    EXPECT_EQ(ParameterReader::ToString(glm::mat3(1.0f)),
              "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000");
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(5, 6, 7, 1); // a translation sits in column 3
    EXPECT_EQ(ParameterReader::ToString(m),
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
              "0.000000 0.000000 1.000000 0.000000 5.000000 6.000000 7.000000 1.000000");
}

TEST(ParameterReader, WrittenValuesReadBack)
{
    std::mt19937 random(117);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (int i = 0; i < 200; ++i)
    {
        const int n = static_cast<int>(random());
        EXPECT_EQ(Parse<int>(ParameterReader::ToString(n)), n);

        const float f = value(random);
        EXPECT_NEAR(Parse<float>(ParameterReader::ToString(f)), f, 5e-7f);

        const glm::vec4 v(value(random), value(random), value(random), value(random));
        const glm::vec4 back = Parse<glm::vec4>(ParameterReader::ToString(v));
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(back[k], v[k], 5e-7f);
        }

        glm::mat4 m;
        for (int c = 0; c < 4; ++c)
        {
            m[c] = glm::vec4(value(random), value(random), value(random), value(random));
        }
        const glm::mat4 mb = Parse<glm::mat4>(ParameterReader::ToString(m));
        for (int c = 0; c < 4; ++c)
        {
            for (int r = 0; r < 4; ++r)
            {
                EXPECT_NEAR(mb[c][r], m[c][r], 5e-7f);
            }
        }

        const glm::quat q(value(random), value(random), value(random), value(random));
        const glm::quat qb = Parse<glm::quat>(ParameterReader::ToString(q));
        EXPECT_NEAR(qb.w, q.w, 5e-7f);
        EXPECT_NEAR(qb.z, q.z, 5e-7f);
    }
    for (bool b : {true, false})
    {
        EXPECT_EQ(Parse<bool>(ParameterReader::ToString(b)), b);
    }
}

// A host may switch the process to a locale whose decimal mark is a comma; the
// settings files stay in C notation.
TEST(ParameterReader, NumbersIgnoreTheProcessLocale)
{
    VeTest::CommaLocale locale;
    if (!locale.Built())
    {
        GTEST_SKIP() << "localedef or the de_DE locale source is missing (Debian package locales)";
    }
    ASSERT_TRUE(locale.Ok());
    char check[32];
    std::snprintf(check, sizeof(check), "%f", 0.5);
    EXPECT_STREQ(check, "0,500000"); // the locale did take effect

    EXPECT_FLOAT_EQ(Parse<float>("0.5"), 0.5f);
    EXPECT_EQ(Parse<glm::vec2>("1.25 -2.5"), glm::vec2(1.25f, -2.5f));
    EXPECT_EQ(ParameterReader::ToString(0.5f), "0.500000");
    EXPECT_EQ(ParameterReader::ToString(glm::vec2(1.25f, -2.5f)), "1.250000 -2.500000");
}
