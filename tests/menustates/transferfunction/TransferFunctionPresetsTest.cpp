// The transfer-function presets on disk: the user's set made from the shipped one, pages of
// six names, numbers written as text, the user file rewritten whole on saving, and damaged
// files kept untouched while the shipped presets stand in.
#include "menustates/transferfunction/TransferFunctionPresets.h"

#include "qeframework/qefilesystem/FileSystem.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class TransferFunctionPresetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool added = []
        {
            Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
            return true;
        }();
        (void)added;
        m_user = m_data.Path() / "Veltrin" / TransferFunctionPresets::k_userFileName;
    }
    std::filesystem::path Shipped() const
    {
        return std::filesystem::path(VE_PROJECT_DIR) / "data" /
               TransferFunctionPresets::k_defaultFileName;
    }

    VeTest::TempDir m_data;
    VeTest::ScopedEnv m_env{"XDG_DATA_HOME", m_data.Path().c_str()};
    std::filesystem::path m_user;
};
} // namespace

TEST_F(TransferFunctionPresetsTest, TheUserSetStartsAsTheShippedOneAndListsSixNamesAPage)
{
    const std::string shipped = ReadAll(Shipped());
    TransferFunctionPresets presets;
    ASSERT_TRUE(presets.Load().IsOk());
    EXPECT_TRUE(presets.CanSave());
    EXPECT_EQ(ReadAll(m_user), shipped);
    const std::vector<std::string> names = presets.GetNames();
    ASSERT_EQ(names.size(), 13u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(presets.GetPage(0).size(), 6u);
    EXPECT_EQ(presets.GetPage(1).size(), 6u);
    ASSERT_EQ(presets.GetPage(2).size(), 1u);
    EXPECT_EQ(presets.GetPage(2)[0], names[12]);
    EXPECT_EQ(presets.GetPage(1)[0], names[6]);
    EXPECT_TRUE(presets.GetPage(3).empty());
    EXPECT_TRUE(presets.GetPage(-1).empty());
    EXPECT_EQ(presets.GetLastPage(), 2);

    // Every shipped preset applies.
    for (const std::string& name : names)
    {
        const auto points = presets.Find(name, false);
        ASSERT_TRUE(points) << name;
        EXPECT_FALSE(points->colors.empty()) << name;
    }
}

TEST_F(TransferFunctionPresetsTest, PagesOfSixOrNone)
{
    struct Case
    {
        int count;
        int lastPage;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{6, 0}, Case{7, 1}, Case{12, 1}})
    {
        std::string text = "{";
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        for (int i = 0; i < c.count; ++i)
            text += (i ? "," : "") + std::string("\"P") + char('a' + i) + "\": {}";
#pragma GCC diagnostic pop
        WriteAll(m_user, text + "}");
        TransferFunctionPresets presets;
        ASSERT_TRUE(presets.Load().IsOk()) << c.count;
        EXPECT_EQ(presets.GetLastPage(), c.lastPage) << c.count;
        EXPECT_EQ(presets.GetPage(c.lastPage).size(), size_t(c.count - 6 * c.lastPage));
    }
}

TEST_F(TransferFunctionPresetsTest, NumbersMayBeTextAndDamagedPresetsAreLeftAsTheyAre)
{
    WriteAll(m_user, R"({
        "Text": {"colors": [{"step": "0.25", "color": ["1", 0.5, "0"]}],
                 "opacity": [{"step": 0.3, "value": "0.6"}]},
        "Plain": {"colors": [{"step": 0.25, "color": [1, 0.5, 0]}],
                  "opacity": [{"step": 0.3, "value": 0.6}]},
        "NoLists": {},
        "NaNStep": {"colors": [{"step": "nan", "color": [1, 0, 0]}]},
        "TwoComponents": {"colors": [{"step": 0.5, "color": [1, 0]}]},
        "OutOfRange": {"opacity": [{"step": 0.5, "value": 7}]},
        "NotAList": {"opacity": 3},
        "Number": 4
    })");
    TransferFunctionPresets presets;
    ASSERT_TRUE(presets.Load().IsOk());
    const auto text = presets.Find("Text", false);
    const auto plain = presets.Find("Plain", false);
    ASSERT_TRUE(text && plain);
    EXPECT_EQ(text->colors, plain->colors);
    EXPECT_EQ(text->opacities, plain->opacities);
    ASSERT_EQ(text->colors.size(), 1u);
    EXPECT_EQ(text->colors[0].second, glm::vec3(1.0f, 0.5f, 0.0f));

    const auto none = presets.Find("NoLists", false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->colors.empty() && none->opacities.empty());
    const auto missing = presets.Find("Nobody", false);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->colors.empty() && missing->opacities.empty());

    for (const char* damaged : {"NaNStep", "TwoComponents", "OutOfRange", "NotAList", "Number"})
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(presets.Find(damaged, false)) << damaged;
        EXPECT_NE(log.Text().find(damaged), std::string::npos) << damaged;
    }
}

TEST_F(TransferFunctionPresetsTest, SavingRewritesTheUserFileWholeAndLeavesTheShippedOne)
{
    const std::string shipped = ReadAll(Shipped());
    TransferFunctionPresets presets;
    ASSERT_TRUE(presets.Load().IsOk());
    const std::string name = presets.GetNames()[0];
    const TransferFunctionPreset edited{{{0.5f, {0.25f, 0.5f, 1.0f}}, {0.0f, {0, 0, 0}}},
                                        {{0.3f, 0.6f}}};
    ASSERT_TRUE(presets.Save(name, edited).IsOk());

    const std::string written = ReadAll(m_user);
    EXPECT_NE(written.find("\n\t\""), std::string::npos) << "tab indentation";
    EXPECT_LT(written.find("\"colors\""), written.find("\"opacity\""));
    EXPECT_EQ(ReadAll(Shipped()), shipped);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_user.parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    TransferFunctionPresets reread;
    ASSERT_TRUE(reread.Load().IsOk());
    EXPECT_EQ(reread.GetNames().size(), 13u);
    const auto back = reread.Find(name, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->colors, edited.colors);
    EXPECT_EQ(back->opacities, edited.opacities);
    // The shipped points of the name are still there to restore.
    const auto original = reread.Find(name, true);
    ASSERT_TRUE(original);
    EXPECT_NE(original->colors, edited.colors);

    EXPECT_FALSE(presets.Save("", edited).IsOk());
    EXPECT_FALSE(presets.Save(name, {{{1.5f, {0, 0, 0}}}, {}}).IsOk());
    EXPECT_FALSE(presets.Save(name, {{}, {{0.5f, std::nanf("")}}}).IsOk());
    EXPECT_EQ(ReadAll(m_user), written);
}

TEST_F(TransferFunctionPresetsTest, ADamagedUserFileIsKeptTheShippedPresetsShowAndSavingIsRefused)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{\"A\": {\"colors\": ["},
        {"not an object", "[1, 2, 3]"},
        {"a name twice", "{\"A\": {}, \"A\": {}}"},
        {"a bare NaN", "{\"A\": {\"opacity\": [{\"step\": NaN, \"value\": 1}]}}"},
        {"too large",
         "{\"A\": \"" + std::string(TransferFunctionPresets::k_maxFileBytes, 'x') + "\"}"},
    };
    for (const auto& [what, text] : cases)
    {
        WriteAll(m_user, text);
        TransferFunctionPresets presets;
        VeTest::LogCapture log;
        const Ve::Status loaded = presets.Load();
        EXPECT_FALSE(loaded.IsOk()) << what;
        EXPECT_FALSE(loaded.Reason().empty()) << what;
        EXPECT_NE(log.Text().find("saving is off"), std::string::npos) << what;
        EXPECT_FALSE(presets.CanSave()) << what;
        EXPECT_EQ(presets.GetNames().size(), 13u) << what;
        EXPECT_FALSE(presets.Save("A", {}).IsOk()) << what;
        EXPECT_EQ(ReadAll(m_user), text) << what;
    }
}

TEST(TransferFunctionPresetDocument, KeptPresetsSurviveWritingAndReading)
{
    std::vector<std::string> skipped;
    const auto read = TransferFunctionPresets::ReadDocument(
        R"({"B": {"colors": [{"step": 0.1, "color": [0.2, 0.3, 0.4]}]},
            "A": {"opacity": [{"step": "0.9", "value": 0.5}]},
            "C": {"colors": [{"step": true, "color": [0, 0, 0]}]}})",
        &skipped);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].rfind("C: ", 0), 0u);
    const std::string text = TransferFunctionPresets::WriteDocument(*read);
    EXPECT_LT(text.find("\"A\""), text.find("\"B\""));
    const auto again = TransferFunctionPresets::ReadDocument(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at("B").colors, read->at("B").colors);
    EXPECT_EQ(again->at("A").opacities, read->at("A").opacities);
}
