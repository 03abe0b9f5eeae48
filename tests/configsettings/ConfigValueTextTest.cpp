#include "configsettings/detail/ConfigValueText.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>

using namespace ConfigValueText;

TEST(ConfigValueText, WritesTheOneTextFormOfEachType)
{
    EXPECT_EQ(Format(true), "True");
    EXPECT_EQ(Format(false), "False");
    EXPECT_EQ(Format(int32_t(-42)), "-42");
    EXPECT_EQ(Format(int32_t(2147483647)), "2147483647");
    EXPECT_EQ(Format(0.5f), "0.500000");
    EXPECT_EQ(Format(1e-7f), "0.000000");
    EXPECT_EQ(Format(-3.25f), "-3.250000");
    EXPECT_EQ(Format(glm::vec2(1, -2)), "1.000000 -2.000000");
    EXPECT_EQ(Format(glm::vec3(1, 2, 3)), "1.000000 2.000000 3.000000");
    EXPECT_EQ(Format(glm::vec4(1, 2, 3, 4)), "1.000000 2.000000 3.000000 4.000000");
    // w first.
    EXPECT_EQ(Format(glm::quat(1, 2, 3, 4)), "1.000000 2.000000 3.000000 4.000000");
    // Column after column.
    glm::mat3 m(1.0f);
    m[0][1] = 5;
    EXPECT_EQ(Format(m), "1.000000 5.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
                         "0.000000 1.000000");
    EXPECT_EQ(Format(glm::mat4(2.0f)).substr(0, 36), "2.000000 0.000000 0.000000 0.000000 ");
    EXPECT_EQ(Format(std::string("a <b> & \"c\"")), "a <b> & \"c\"");
}

TEST(ConfigValueText, ReadsNumbersOnlyWhenTheWholeTextIsOne)
{
    struct IntCase
    {
        const char* text;
        std::optional<int32_t> value;
    };
    const IntCase ints[] = {
        {"12", 12},
        {"-7", -7},
        {"  42\t", 42},
        {"+3", 3},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"99999999999999999999999", {}},
        {"12abc", {}},
        {"abc", {}},
        {"", {}},
        {"   ", {}},
        {"1.5", {}},
        {"0x10", {}},
    };
    for (const auto& c : ints)
    {
        EXPECT_EQ(ParseInt(c.text), c.value) << "'" << c.text << "'";
    }

    struct FloatCase
    {
        const char* text;
        std::optional<float> value;
    };
    const FloatCase floats[] = {
        {"0.500000", 0.5f},
        {"-3", -3.0f},
        {" 1e3 ", 1000.0f},
        {"1e999", {}},
        {"1e39", {}},
        {"inf", {}},
        {"nan", {}},
        {"abc", {}},
        {"1.5x", {}},
        {"", {}},
        {"340282346638528859811704183484516925440.000000", 3.40282347e38f},
    };
    for (const auto& c : floats)
    {
        EXPECT_EQ(ParseFloat(c.text), c.value) << "'" << c.text << "'";
    }
}

TEST(ConfigValueText, ReadsVectorsQuaternionsAndMatricesFromWords)
{
    EXPECT_EQ(ParseVec3("1 2 3"), glm::vec3(1, 2, 3));
    EXPECT_EQ(ParseVec3("1\t 2 \n\n3  "), glm::vec3(1, 2, 3));
    EXPECT_EQ(ParseVec2("1 2 3 4"), glm::vec2(1, 2)) << "extra words are ignored";
    EXPECT_EQ(ParseVec4("1 2 3 4"), glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(ParseVec3("1 2"), std::nullopt) << "too few words";
    EXPECT_EQ(ParseVec3("1 x 3"), std::nullopt);
    EXPECT_EQ(ParseVec2(""), std::nullopt);
    EXPECT_EQ(ParseVec2("1 1e999"), std::nullopt);

    const auto q = ParseQuat("1 0 0 0");
    ASSERT_TRUE(q);
    EXPECT_EQ(*q, glm::quat(1, 0, 0, 0)) << "the first word is w: the identity";
    EXPECT_EQ(q->w, 1.0f);

    const auto m = ParseMat3("1 2 3 4 5 6 7 8 9");
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], glm::vec3(1, 2, 3)) << "the first three words are column 0";
    EXPECT_EQ((*m)[2], glm::vec3(7, 8, 9));
    EXPECT_EQ(ParseMat4("1 2 3"), std::nullopt);

    // Every written form reads back.
    const glm::mat4 m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(ParseMat4(Format(m4)), m4);
    const glm::quat rotation(0.5f, -0.5f, 0.25f, 0.125f);
    EXPECT_EQ(ParseQuat(Format(rotation)), rotation);
}

TEST(ConfigValueText, BoolTextsOtherThanTheFourAreReportedAndReadAsFalse)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    EXPECT_TRUE(ParseBool("True", "x"));
    EXPECT_TRUE(ParseBool("1", "x"));
    EXPECT_FALSE(ParseBool("False", "x"));
    EXPECT_FALSE(ParseBool("0", "x"));
    EXPECT_EQ(boxes.AssertCount(), 0u);

    EXPECT_FALSE(ParseBool("yes", "x"));
    EXPECT_FALSE(ParseBool("true", "x"));
    EXPECT_FALSE(ParseBool(" True", "x"));
    EXPECT_EQ(boxes.AssertCount(), 3u);
    EXPECT_TRUE(log.Contains(
        "Wrong string value for Bool variable. Got yes, expected \"True\" or \"False\""));
}

TEST(ConfigValueText, ReportOfABadBoolHidesSecretsAndCutsLongTexts)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    ParseBool("hunter2-the-password", "rememberedPassword");
    EXPECT_FALSE(log.Contains("hunter2"));
    EXPECT_TRUE(log.Contains("Got ***,"));
    for (const auto& box : boxes.Shown())
    {
        EXPECT_EQ(box.text.find("hunter2"), std::string::npos);
    }

    ParseBool(std::string(10000, 'z'), "plainFlag");
    EXPECT_TRUE(log.Contains(std::string(64, 'z') + "...,"));
    EXPECT_FALSE(log.Contains(std::string(65, 'z')));
}

TEST(ConfigValueText, SecretNamesAreRecognisedByTheirWords)
{
    for (const char* name : {"password", "userPassword", "PASSWORD", "apiKey", "accessToken",
                             "awsSecret", "clientSecretKey", "s3_token", "dydb_s3_creds", "APIKEY",
                             "session.token", "proxyPassword2"})
    {
        EXPECT_TRUE(IsSecretName(name)) << name;
    }
    for (const char* name : {"exhibitModeKeywords", "demoMode", "avatarName", "keepTVandFloor",
                             "tokenizer", "monkey", "passwordless", ""})
    {
        EXPECT_FALSE(IsSecretName(name)) << name;
    }
}
