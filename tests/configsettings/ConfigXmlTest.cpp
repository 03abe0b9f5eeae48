#include "configsettings/detail/ConfigXml.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>

using Maps = VariableConfigurations::Maps;

TEST(ConfigXml, WritesTheDocumentInTheFixedLayout)
{
    Maps maps;
    maps.Put<std::string>("mode", "Normal");
    maps.Put<glm::vec2>("offset", glm::vec2(0.5f, -1.0f));
    maps.Put<float>("speed", 0.25f);
    maps.Put<int32_t>("level", -3);
    maps.Put<bool>("demo", false);
    maps.Put<glm::quat>("turn", glm::quat(1, 0, 0, 0));
    maps.Put<glm::mat3>("frame", glm::mat3(1.0f));

    const std::string expected = "<?xml version=\"1.0\"?>\n"
                                 "<config>\n"
                                 "\t<bool name=\"demo\" value=\"False\" />\n"
                                 "\t<int name=\"level\" value=\"-3\" />\n"
                                 "\t<float name=\"speed\" value=\"0.250000\" />\n"
                                 "\t<vec2 name=\"offset\" value=\"0.500000 -1.000000\" />\n"
                                 "\t<quat name=\"turn\" value=\"1.000000 0.000000 0.000000 "
                                 "0.000000\" />\n"
                                 "\t<mat3 name=\"frame\" value=\"1.000000 0.000000 0.000000 "
                                 "0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\" />\n"
                                 "\t<string name=\"mode\" value=\"Normal\" />\n"
                                 "</config>\n";
    EXPECT_EQ(ConfigXml::Write(maps), expected);
}

TEST(ConfigXml, WritesEachTypeInKeyOrderNotNameOrder)
{
    Maps maps;
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'h'; ++c)
    {
        names.push_back(std::string("setting_") + c);
        maps.Put<int32_t>(names.back(), 1);
    }
    std::vector<std::string> byKey = names;
    std::sort(byKey.begin(), byKey.end(),
              [](const std::string& a, const std::string& b)
              { return VariableConfigurations::Key(a) < VariableConfigurations::Key(b); });
    ASSERT_NE(byKey, names) << "the fixture needs names whose key order differs";

    const std::string text = ConfigXml::Write(maps);
    size_t last = 0;
    for (const auto& name : byKey)
    {
        const size_t at = text.find("\"" + name + "\"");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, last) << name;
        last = at;
    }
}

TEST(ConfigXml, EveryValueReadsBackUnchanged)
{
    Maps maps;
    maps.Put<bool>("b", true);
    maps.Put<int32_t>("i", -2147483647 - 1);
    maps.Put<float>("f", 3.5f);
    maps.Put<glm::vec3>("v3", glm::vec3(-1, 0.125f, 1e6f));
    maps.Put<glm::vec4>("v4", glm::vec4(1, 2, 3, 4));
    maps.Put<glm::quat>("q", glm::quat(1, 0, 0, 0));
    maps.Put<glm::mat4>("m", glm::mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    maps.Put<std::string>("quoted", "a < b && \"c\" > 'd'\nsecond line\ttab\r");
    maps.Put<std::string>("json", "[\n   {\n      \"host\" : \"pacs\"\n   }\n]\n");
    maps.Put<std::string>("utf8", "\xce\xbcm caf\xc3\xa9");
    maps.Put<std::string>("empty", "");

    const std::string text = ConfigXml::Write(maps);
    EXPECT_NE(text.find("&lt;"), std::string::npos);
    EXPECT_NE(text.find("&amp;"), std::string::npos);
    EXPECT_NE(text.find("&quot;"), std::string::npos);

    Maps read;
    const auto report = ConfigXml::Parse(text, read);
    EXPECT_FALSE(report.Damaged()) << report.problem;
    EXPECT_EQ(read.bools, maps.bools);
    EXPECT_EQ(read.ints, maps.ints);
    EXPECT_EQ(read.floats, maps.floats);
    EXPECT_EQ(read.vec3s, maps.vec3s);
    EXPECT_EQ(read.vec4s, maps.vec4s);
    EXPECT_EQ(read.quats, maps.quats);
    EXPECT_EQ(read.mat4s, maps.mat4s);
    EXPECT_EQ(read.strings, maps.strings);
    EXPECT_EQ(read.names, maps.names);
    EXPECT_EQ(ConfigXml::Write(read), text);
}

TEST(ConfigXml, ReadingFollowsTheFormatRules)
{
    const char* text = R"(<?xml version="1.0"?>
<config>
	<int name="level" value="1" />
	<colour name="ignored" value="red" />
	<Int name="ignoredToo" value="5" />
	<int name="level" value="2" />
	<string name="noValue" />
	<int value="9" />
	text between elements
	<bool name="nested" value="True"><int name="inner" value="3" /></bool>
	<!-- a comment -->
</config>
<config><int name="second" value="1" /></config>)";
    Maps maps;
    const auto report = ConfigXml::Parse(text, maps);
    EXPECT_EQ(maps.ints.at(VariableConfigurations::Key("level")), 2) << "later elements win";
    EXPECT_EQ(maps.strings.at(VariableConfigurations::Key("noValue")), "");
    EXPECT_EQ(maps.ints.at(VariableConfigurations::Key("")), 9) << "a missing name is empty";
    EXPECT_TRUE(maps.bools.at(VariableConfigurations::Key("nested")));
    EXPECT_EQ(maps.ints.count(VariableConfigurations::Key("inner")), 0u) << "only children";
    EXPECT_EQ(maps.ints.count(VariableConfigurations::Key("second")), 0u) << "only the first";
    EXPECT_EQ(maps.ints.count(VariableConfigurations::Key("ignoredToo")), 0u);
    EXPECT_EQ(report.unknownTags, 2u);
    EXPECT_FALSE(report.Damaged());
}

TEST(ConfigXml, DamagedDocumentsKeepTheirValidVariables)
{
    VeTest::MessageBoxScript boxes;
    const std::string head = "<?xml version=\"1.0\"?>\n<config>\n"
                             "\t<bool name=\"good\" value=\"True\" />\n"
                             "\t<vec2 name=\"alsoGood\" value=\"1 2\" />\n";
    struct Case
    {
        const char* what;
        std::string text;
        bool problem;                      // the document as a whole is unsound
        std::vector<std::string> rejected; // elements whose value was refused
    };
    std::string deep = head;
    for (int i = 0; i < 100000; ++i)
    {
        deep += "<a>";
    }
    const Case cases[] = {
        {"truncated", head + "\t<int name=\"cut\" val", true, {}},
        {"truncated in a value", head + "\t<int name=\"cut\" value=\"12", true, {}},
        {"truncated in a string", head + "\t<string name=\"cut\" value=\"abc", true, {}},
        {"truncated after a value", head + "\t<int name=\"cut\" value=\"12\"", true, {}},
        {"unclosed", head, true, {}},
        {"mismatched tags", head + "</conf>", true, {}},
        {"garbage after", head + "</config>\x01\x02<<<", true, {}},
        {"wrong types",
         head + "<int name=\"i\" value=\"abc\" /><float name=\"f\" value=\"1.5.2\" />"
                "<vec3 name=\"v\" value=\"1 2\" /><quat name=\"q\" value=\"\" /></config>",
         false,
         {"i (int)", "f (float)", "v (vec3)", "q (quat)"}},
        {"huge name",
         head + "<int name=\"" + std::string(100000, 'n') + "\" value=\"x\" /></config>",
         false,
         {std::string(64, 'n') + "... (int)"}},
        {"huge numbers",
         head +
             "<int name=\"i\" value=\"99999999999999999999\" />"
             "<float name=\"f\" value=\"1e999\" /><mat3 name=\"m\" value=\"" +
             std::string(100000, '9') + " 1 1 1 1 1 1 1 1\" /></config>",
         false,
         {"i (int)", "f (float)", "m (mat3)"}},
        {"deep nesting", deep, true, {}},
        {"deep nesting inside a variable",
         head + "<int name=\"n\" value=\"1\">" + deep.substr(head.size()),
         true,
         {}},
    };
    for (const auto& c : cases)
    {
        Maps maps;
        const auto report = ConfigXml::Parse(c.text, maps);
        EXPECT_EQ(!report.problem.empty(), c.problem) << c.what << ": " << report.problem;
        EXPECT_EQ(report.rejected, c.rejected) << c.what;
        EXPECT_TRUE(report.Damaged()) << c.what;
        EXPECT_TRUE(maps.bools.at(VariableConfigurations::Key("good"))) << c.what;
        EXPECT_EQ(maps.vec2s.at(VariableConfigurations::Key("alsoGood")), glm::vec2(1, 2))
            << c.what;
        EXPECT_EQ(maps.ints.count(VariableConfigurations::Key("cut")), 0u) << c.what;
        EXPECT_EQ(maps.strings.count(VariableConfigurations::Key("cut")), 0u) << c.what;
    }
}

TEST(ConfigXml, DocumentsWithoutSettingsAreReported)
{
    const std::string texts[] = {
        "", "not xml at all",
        "<?xml version=\"1.0\"?>\n<settings><int name=\"a\" value=\"1\" "
        "/></settings>",
        "<wrapper><config><int name=\"a\" value=\"1\" /></config></wrapper>",
        std::string(ConfigXml::kMaxFileBytes + 1, ' ')};
    for (const auto& text : texts)
    {
        Maps maps;
        const auto report = ConfigXml::Parse(text, maps);
        EXPECT_FALSE(report.problem.empty()) << text.substr(0, 40);
        EXPECT_EQ(maps.VariableCount(), 0u);
    }
}

TEST(ConfigXml, ParseOneTakesTheFirstElementOfThatNameWhateverItsType)
{
    const char* text = R"(<config>
	<bool name="other" value="True" />
	<int name="wanted" value="5" />
	<string name="wanted" value="second" />
</config>)";
    Maps maps;
    ConfigXml::ParseOne(text, "wanted", maps);
    EXPECT_EQ(maps.VariableCount(), 1u);
    EXPECT_EQ(maps.ints.at(VariableConfigurations::Key("wanted")), 5);

    Maps none;
    ConfigXml::ParseOne(text, "Wanted", none);
    EXPECT_EQ(none.VariableCount(), 0u) << "names compare exactly";
}
