#include "jsontext/JsonText.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// Documents nested far deeper than the reader goes, of each shape a file or peer can send.
const std::string k_deep[] = {
    std::string(100000, '['),
    std::string(3000, '[') + std::string(3000, ']'),
    []
    {
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "{\"a\":";
        return text + "1" + std::string(5000, '}');
    }(),
};
} // namespace

TEST(JsonText, NestingDeeperThanTheReaderGoesFailsWithTheReasonInsteadOfThrowing)
{
    Json::CharReaderBuilder shallow = JsonText::DefaultRules();
    shallow["stackLimit"] = 8;
    const std::unique_ptr<Json::CharReader> reader(shallow.newCharReader());
    for (const std::string& text : k_deep)
    {
        SCOPED_TRACE(text.substr(0, 12));
        Json::Value root(7);
        std::string errors;
        EXPECT_FALSE(JsonText::Parse(text, root, errors));
        EXPECT_NE(errors.find("stackLimit"), std::string::npos) << errors;
        EXPECT_TRUE(root.isNull());

        EXPECT_FALSE(JsonText::Parse(*reader, text, root, errors));
        EXPECT_NE(errors.find("stackLimit"), std::string::npos) << errors;

        const Ve::Result<Json::Value> document = JsonText::ParseDocument(text);
        ASSERT_FALSE(document);
        EXPECT_NE(document.Reason().find("stackLimit"), std::string::npos);
    }
    // A caller's own, smaller limit holds as well.
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(JsonText::Parse(std::string(8, '[') + std::string(8, ']'), root, errors));
    EXPECT_FALSE(
        JsonText::Parse(shallow, std::string(10, '[') + std::string(10, ']'), root, errors));
    EXPECT_NE(errors.find("stackLimit"), std::string::npos) << errors;
}

TEST(JsonText, DocumentsParseByTheirRulesAndFaultsGiveTheReadersReason)
{
    Json::Value root;
    std::string errors;
    ASSERT_TRUE(JsonText::Parse("// a note\n{\"a\": [1, 2]} ", root, errors)) << errors;
    EXPECT_EQ(root["a"][1].asInt(), 2);
    EXPECT_TRUE(errors.empty());

    Json::CharReaderBuilder strict;
    Json::CharReaderBuilder::strictMode(&strict.settings_);
    EXPECT_FALSE(JsonText::Parse(strict, "// a note\n{\"a\": 1}", root, errors));
    EXPECT_FALSE(errors.empty());

    // What the reader had read before the fault is left for callers that use it.
    EXPECT_FALSE(JsonText::Parse("{\"a\": 1, \"b\": ", root, errors));
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(root["a"].asInt(), 1);

    for (const char* text : {"", "{", "nope", "[1 2]"})
    {
        const Ve::Result<Json::Value> document = JsonText::ParseDocument(text);
        EXPECT_FALSE(document) << text;
        EXPECT_FALSE(document.Reason().empty()) << text;
    }
    const Ve::Result<Json::Value> document = JsonText::ParseDocument("[true]");
    ASSERT_TRUE(document);
    EXPECT_TRUE((*document)[0].asBool());
}
