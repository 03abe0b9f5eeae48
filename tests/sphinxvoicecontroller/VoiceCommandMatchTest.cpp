// The grammar alone: sentences to command ids and keywords, the refusals of outside input,
// and the recogniser's phrases held against the grammar they come from.
#include "sphinxvoicecontroller/VoiceCommandManager.h"

#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// A manager with every command of the grammar and no handler (nothing is dispatched).
class GrammarOnly : public ::testing::Test
{
protected:
    GrammarOnly()
    {
        for (const VoiceCmd::Grammar::Command& command : VoiceCmd::Grammar::Commands())
            m_manager.RegisterCommand(command.id, command.pattern, command.keywords);
    }
    int32_t Match(const std::string& text, std::map<int32_t, std::string>& keywords) const
    {
        int32_t id = -1;
        m_manager.Match(text, id, keywords);
        return id;
    }

    VeTest::EngineSandbox m_home{std::filesystem::path()};
    VeTest::ConfigSandbox m_config;
    VoiceCmd::VoiceCommandManager m_manager{nullptr};
};
} // namespace

TEST_F(GrammarOnly, SentencesFindTheirCommandAndKeywords)
{
    struct Case
    {
        const char* text;
        int32_t id;
        std::map<int32_t, std::string> keywords; // beside entry 0
    };
    const Case cases[] = {
        // Earlier ids win over later ones that also occur.
        {"reset the room", 20, {}},
        {"turn off the mesh cuts", 13, {{1, "off"}}},
        {"turn off trace cuts", 11, {{1, "off"}, {13, "trace cuts"}}},
        {"set the threshold to 45", 5, {{8, ""}, {7, ""}, {10, "threshold"}, {5, "45"}}},
        {"switch to surface rendering", 19, {{2, ""}, {9, "surface"}}},
        {"show the surfaces", 14, {{1, "show"}}},
        {"render inside surfaces", 14, {{1, ""}}},
        {"render inside of meshes on", 0, {{1, "on"}, {14, "render inside of meshes"}}},
        {"room on.", 21, {{1, "on"}}},
        {"room on!", 21, {{1, ""}}},
        {"turn on and then off the room", 21, {{1, "on"}}},
        {"toggle counting points", 10, {{1, "toggle"}}},
        {"show counting point", 10, {{1, "show"}}},
        {"hide the key frames", 9, {{1, "hide"}}},
        {"show the keyframes", 9, {{1, "show"}}},
        {"show the traces", 12, {{1, "show"}}},
        {"show the tracks", 15, {{1, "show"}}},
        {"hide tracking points", 15, {{1, "hide"}}},
        {"reset the cut planes", 17, {}},
        {"delete cutplanes", 17, {}},
        {"close the project", 18, {}},
        {"exit project", 18, {}},
        {"turn on the subtitles", 0, {{1, "on"}, {14, "subtitles"}}},
        {"toggle demo mode", 0, {{1, "toggle"}, {14, "demo mode"}}},
        {"the bounding box", 0, {{1, ""}, {14, "bounding box"}}},
        {"menus and tools in captures off", 0, {{1, "off"}, {14, "menus and tools in captures"}}},
        {"enable voxel interpolation", 22, {{1, "enable"}}},
        {"turn off the 3d scale bar", 23, {{1, "off"}}},
        {"what can i say", 24, {}},
        {"show all the commands", 24, {}},
        {"celebrate", 25, {}},
        {"turn on the podium", 26, {{1, "on"}}},
        {"color blind mode on", 27, {{1, "on"}}},
        {"toggle mask colors", 1, {{1, "toggle"}, {12, "mask colors"}}},
        {"show the masks", 2, {{1, "show"}}},
        {"auto-window", 3, {{10, ""}}},
        {"automatic threshold", 3, {{10, "threshold"}}},
        {"set the brightness of channel 2 to 0.5",
         4,
         {{8, "channel 2"}, {11, "brightness"}, {5, "0.5"}}},
        {"set the upper threshold of channel 3 to 1000",
         5,
         {{8, "channel 3"}, {7, "upper"}, {10, "threshold"}, {5, "1000"}}},
        {"increase the contrast by 20%",
         6,
         {{3, "increase"}, {11, "contrast"}, {8, ""}, {6, "20"}}},
        {"decrease the upper window by 10 percent",
         7,
         {{3, "decrease"}, {8, ""}, {7, "upper"}, {10, "window"}, {6, "10"}}},
        {"window", 7, {{3, ""}, {8, ""}, {7, ""}, {10, "window"}, {6, ""}}},
        {"turn off channel one", 8, {{1, "off"}, {4, "one"}}},
        {"toggle channel 2", 8, {{1, "toggle"}, {4, "2"}}},
        {"turn on depth map", 19, {{2, "on"}, {9, "depth map"}}},
        {"use maximum projection", 19, {{2, "use"}, {9, "maximum projection"}}},
        // Command words inside longer words run nothing.
        {"bathroom lights", VoiceCmd::Grammar::kNoCommand, {}},
        {"turn on the sublabels", VoiceCmd::Grammar::kNoCommand, {}},
        {"masking tape", VoiceCmd::Grammar::kNoCommand, {}},
        // The manager reads lower-case text only.
        {"RESET THE ROOM", VoiceCmd::Grammar::kNoCommand, {}},
        {"", VoiceCmd::Grammar::kNoCommand, {}},
    };
    for (const Case& c : cases)
    {
        std::map<int32_t, std::string> keywords;
        EXPECT_EQ(Match(c.text, keywords), c.id) << c.text;
        std::map<int32_t, std::string> expected = c.keywords;
        expected[0] = c.text;
        EXPECT_EQ(keywords, expected) << c.text;
    }
}

TEST_F(GrammarOnly, OutsideInputIsRefusedWithAReason)
{
    VeTest::LogCapture log;
    std::map<int32_t, std::string> keywords;
    // A sentence far longer than anyone says is not searched.
    const std::string huge(1 << 20, 'a');
    EXPECT_EQ(Match("reset the room " + huge, keywords), VoiceCmd::Grammar::kNoCommand);
    EXPECT_TRUE(log.Contains("is longer than")) << log.Text();
    // Bytes that are not UTF-8 are matched as bytes.
    EXPECT_EQ(Match("reset the room \xff\xfe", keywords), 20);
    EXPECT_EQ(Match("\xc3(", keywords), VoiceCmd::Grammar::kNoCommand);
    // A number too large for the grammar's use still comes out as its digits.
    EXPECT_EQ(Match("set the lower threshold to 99999999999", keywords), 5);
    EXPECT_EQ(keywords[5], "99999999999");
}

TEST_F(GrammarOnly, EveryPhraseOfTheRecogniserReachesItsCommand)
{
    ASSERT_FALSE(VoiceCmd::Grammar::Phrases().empty());
    for (const VoiceCmd::Grammar::Phrase& phrase : VoiceCmd::Grammar::Phrases())
    {
        // The sentence the recogniser answers for the phrase runs the command it was written
        // for, with every keyword it reads present (the channel and the step may be left out).
        std::map<int32_t, std::string> keywords;
        ASSERT_EQ(Match(phrase.text, keywords), phrase.command) << phrase.text;
        for (const auto& [id, value] : keywords)
        {
            if (id != 0 && id != 8 && id != 6)
            {
                EXPECT_FALSE(value.empty()) << phrase.text << " keyword " << id;
            }
        }
        // Spoken forms are words: the digits are the grammar's.
        EXPECT_EQ(phrase.spoken.find_first_of("0123456789"), std::string::npos) << phrase.spoken;
    }
}
