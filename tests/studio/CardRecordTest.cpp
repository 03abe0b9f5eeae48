#include "studio/CardRecord.h"

#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{
std::string Encode(const CardRecord& card)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    WriteCardRecord(file, card);
    return std::string(file.GetPointerConst(), file.GetSize());
}

CardRecord Decode(const std::string& bytes)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    CardRecord card;
    ReadCardRecord(file, card);
    return card;
}

Json::Value Parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

CardRecord Filled()
{
    CardRecord card;
    card.m_user_position = {1.0f, 2.0f, 3.0f};
    card.m_user_rotation = glm::quat(0.5f, 0.5f, 0.5f, 0.5f);
    card.m_scene_scale = glm::vec3(2.0f);
    card.m_title = "Overview";
    card.m_description = "No Description";
    card.m_projectName = "brain";
    card.m_shaderSettings = R"({"render":3})";
    card.m_imageDataFull = std::string(3000, 'A');
    card.m_currentFrame = 4;
    card.m_hasPose = true;
    card.m_has_2 = true;
    card.m_position_2 = {7.0f, 8.0f, 9.0f};
    card.m_projectName_2 = "heart";
    card.m_shaderSettings_2 = "{}";
    return card;
}
} // namespace

TEST(CardRecordStream, RoundTripsAndKeepsTheTrailerRules)
{
    EXPECT_EQ(Decode(Encode(CardRecord())), CardRecord());
    const CardRecord full = Filled();
    EXPECT_EQ(Decode(Encode(full)), full);

    // Without a pose the attached project is neither written nor read back.
    CardRecord noPose = full;
    noPose.m_hasPose = false;
    CardRecord expected = noPose;
    expected.m_has_2 = false;
    expected.m_position_2 = glm::vec3(0.0f);
    expected.m_projectName_2.clear();
    expected.m_shaderSettings_2.clear();
    EXPECT_EQ(Decode(Encode(noPose)), expected);

    // An unflagged attached project is skipped with whatever follows it.
    CardRecord unflagged = full;
    unflagged.m_has_2 = false;
    CardRecord back = Decode(Encode(unflagged) + "trailing bytes");
    EXPECT_FALSE(back.m_has_2);
    EXPECT_EQ(back.m_projectName_2, "");
    EXPECT_EQ(back.m_position_2, glm::vec3(0.0f));
}

TEST(CardRecordStream, ShortStreamsFailAndLeaveTheCard)
{
    const std::string bytes = Encode(Filled());
    const std::string base = Encode(CardRecord());
    // Cut inside the fixed part, inside the trailer, and a length beyond the bytes left.
    std::string overlong = base;
    overlong.replace(68, 4, std::string("\xff\xff\xff\x7f", 4));
    std::string negative = base;
    negative.replace(68, 4, std::string("\xfe\xff\xff\xff", 4));
    for (const std::string& cut : {bytes.substr(0, 10), bytes.substr(0, base.size() + 3000),
                                   bytes.substr(0, bytes.size() - 1), overlong, negative})
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.Write(cut.data(), cut.size());
        file.Seek(0);
        CardRecord card;
        card.m_title = "kept";
        EXPECT_THROW(ReadCardRecord(file, card), std::runtime_error) << cut.size();
        EXPECT_EQ(card.m_title, "kept");
    }
}

TEST(CardRecordJson, ToJsonWritesTheDocument)
{
    CardRecord card = Filled();
    const Json::Value json = card.ToJson();
    EXPECT_EQ(json["title"].asString(), "Overview");
    EXPECT_EQ(json["name"].asString(), "brain");
    EXPECT_EQ(json["frame"].asInt(), 4);
    EXPECT_EQ(json["pose"]["position"]["Y"].asFloat(), 2.0f);
    EXPECT_EQ(json["scenePose"]["scale"]["Z"].asFloat(), 2.0f);
    ASSERT_TRUE(json["satelliteData"].isObject());
    EXPECT_EQ(json["satelliteData"]["render"].asInt(), 3);
    EXPECT_FALSE(json.isMember("imageDataFull"));

    card.m_shaderSettings = "";
    EXPECT_EQ(card.ToJson()["satelliteData"], Json::Value(""));
    card.m_shaderSettings = R"({"render":3} garbage)";
    EXPECT_EQ(card.ToJson()["satelliteData"], Json::Value(R"({"render":3} garbage)"));
}

TEST(CardRecordJson, FromJsonReadsWhatFits)
{
    // A round trip through the document keeps what it carries.
    CardRecord back;
    back.FromJson(Filled().ToJson());
    EXPECT_EQ(back.m_title, "Overview");
    EXPECT_EQ(back.m_user_position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(back.m_user_rotation, glm::quat(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(back.m_scene_scale, glm::vec3(2.0f));
    EXPECT_EQ(back.m_shaderSettings, R"({"render":3})");
    EXPECT_EQ(back.m_currentFrame, 4);
    EXPECT_TRUE(back.m_hasPose);

    struct Case
    {
        const char* json;
        bool hasPose;
        glm::quat rotation;
    };
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {R"({"scenePose":{"position":{"X":1}}})", false, identity},
        {R"({"pose":{"rotation":{"X":1,"Y":0,"Z":0}}})", true, glm::quat(0.0f, 1.0f, 0.0f, 0.0f)},
        {R"({"pose":"{\"rotation\":{\"X\":0,\"Y\":1,\"Z\":0,\"W\":0}} // comment"})", true,
         glm::quat(0.0f, 0.0f, 1.0f, 0.0f)},
        {R"({"pose":{"rotation":{"X":1}},"sceneSpec":{}})", false,
         glm::quat(0.0f, 1.0f, 0.0f, 0.0f)},
        {R"({"pose":null})", false, identity},
        {R"({"pose":"{broken"})", false, identity},
        {R"({"pose":{"rotation":{"X":"one"}}})", false, identity},
        {R"({"pose":{"position":[1,2,3]}})", false, identity},
        {R"({"pose":{}})", false, identity},
    };
    for (const Case& c : cases)
    {
        CardRecord card;
        card.FromJson(Parse(c.json));
        EXPECT_EQ(card.m_hasPose, c.hasPose) << c.json;
        EXPECT_EQ(card.m_user_rotation, c.rotation) << c.json;
    }
}

TEST(CardRecordJson, WrongTypesAndNonObjectsChangeNothing)
{
    const CardRecord start = Filled();
    CardRecord card = start;
    card.FromJson(Parse(R"({"title":5,"description":null,"name":[1],"frame":"7",)"
                        R"("scenePose":{"scale":{"X":{}}},"satelliteData":null})"));
    CardRecord expected = start;
    expected.m_hasPose = false;
    EXPECT_EQ(card, expected);

    for (const char* text : {"[1,2]", "\"text\"", "null", "3"})
    {
        card = start;
        card.FromJson(Parse(text));
        EXPECT_EQ(card, expected) << text;
    }

    card = start;
    EXPECT_FALSE(card.PoseFromJson(Json::Value()));
    EXPECT_FALSE(card.PoseFromJson(Parse(R"({"position":{"X":1},"rotation":{"W":true,"X":"a"}})")));
    EXPECT_EQ(card, start);

    // A "satelliteData" that is not text is kept as its JSON text.
    card.FromJson(Parse(R"({"satelliteData":{"render":5}})"));
    EXPECT_EQ(Parse(card.m_shaderSettings), Parse(R"({"render":5})"));
}
