// The teleprompter in the engine: scripts from the library laid out, scrolled and rendered
// into its target, and the panel it stands as in the room.
#include "virtualdisplay/Teleprompter.h"

#include "capture/saveimage/SaveImage.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "datalibraries/TeleprompterScriptLibrary.h"
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "narration/NarrationPlayer.h"
#include "narration/NarrationTestRig.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qevr/shared/StereoScene.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/gl/EngineScene.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
class TeleprompterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sandbox = std::make_unique<VeTest::EngineSandbox>(std::filesystem::path());
        VeTest::AddGeneratedResources();
        m_scene = std::make_unique<VeTest::EngineScene>(16, 16);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        GUILoader::Instance().SetGuiFolder("Menus/");
        m_config = std::make_unique<VeTest::ConfigSandbox>();
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        m_core->LoadFontStyles();
        TextEngine::Instance().SetShader(
            ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
        prompter = m_core->GetTeleprompter();
        library = m_core->GetTeleprompterScriptLibrary();
        ASSERT_NE(prompter, nullptr);
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override
    {
        TextEngine::Instance().SetShader(nullptr);
        m_core.reset();
        m_config.reset();
        m_scene.reset();
        m_sandbox.reset();
    }
    void Show(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(library->CreateScript(name, text.c_str()));
        prompter->SetText(name);
        prompter->SetVisible(true);
    }
    // One frame as the application runs it.
    void Frame(float dt)
    {
        prompter->RenderToTexture();
        prompter->Update(dt);
    }
    static std::string Lines(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "Line " + std::to_string(i) + " of the script.\n";
        return text;
    }

    std::unique_ptr<VeTest::EngineSandbox> m_sandbox;
    std::unique_ptr<VeTest::EngineScene> m_scene;
    std::unique_ptr<VeTest::ConfigSandbox> m_config;
    std::unique_ptr<Core> m_core;
    Teleprompter* prompter = nullptr;
    TeleprompterScriptLibrary* library = nullptr;
};

TEST_F(TeleprompterTest, AnEmptyLibraryShowsThePlaceholder)
{
    EXPECT_EQ(prompter->GetScriptName(), "");
    EXPECT_NE(prompter->GetShownText().find("Edit Scripts"), std::string::npos);
    EXPECT_EQ(prompter->GetTargetSize(), glm::ivec2(600, 400));
    EXPECT_FALSE(prompter->IsVisible());
}

TEST_F(TeleprompterTest, AShortTextNeverScrolls)
{
    Show("short", "A few words.");
    prompter->ToggleAutoScroll();
    ASSERT_TRUE(prompter->GetAutoScroll());
    for (int i = 0; i < 10; ++i)
        Frame(0.1f);
    EXPECT_LT(prompter->GetScrollLimit(), 0.0f);
    EXPECT_EQ(prompter->GetScrollOffset(), 0.0f);
    EXPECT_FALSE(prompter->GetAutoScroll()) << "the limit stops scrolling at once";
}

TEST_F(TeleprompterTest, ALongTextScrollsAtItsSpeedAndStopsBelowTheLimit)
{
    Show("long", Lines(60));
    prompter->SetScrollSpeed(0.2f);
    prompter->ToggleAutoScroll();
    Frame(0.0f);
    Frame(0.5f);
    EXPECT_NEAR(prompter->GetScrollOffset(), 0.1f, 1e-6f);
    ASSERT_GT(prompter->GetScrollLimit(), 1.0f);
    prompter->SetScrollSpeed(1000.0f);
    Frame(1.0f);
    EXPECT_NEAR(prompter->GetScrollOffset(), 0.1f, 1e-6f) << "a step past the limit is undone";
    EXPECT_FALSE(prompter->GetAutoScroll());
    EXPECT_FALSE(prompter->IsAtScrollLimit());
    auto* list = dynamic_cast<ScrollWindow*>(prompter->GetDocument()->FindChild("ScrollingList"));
    ASSERT_NE(list, nullptr);
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), prompter->GetScrollOffset());
}

TEST_F(TeleprompterTest, SingleScriptModeGrowsTheTargetWithTheText)
{
    EXPECT_FLOAT_EQ(Teleprompter::SingleScriptHeight(1000.0f, 20.0f), 1010.0f);
    glm::vec3 corners[3];
    ASSERT_TRUE(Teleprompter::PanelCorners(glm::vec3(0.0f, 0.0f, 1.6f),
                                           glm::vec3(0.0f, -1.0f, 1.6f), 1010.0f, corners));
    EXPECT_NEAR(glm::length(corners[2] - corners[0]), 2.525f, 1e-5f);
    EXPECT_NEAR(glm::length(corners[1] - corners[0]), 1.5f, 1e-5f);
    EXPECT_NEAR(corners[2].z - corners[0].z, 2.525f, 1e-5f) << "upright in the Z-up room";

    Show("long", Lines(30));
    prompter->SetSingleScript(true);
    Frame(0.0f);
    const float height = prompter->GetSingleScriptHeight();
    EXPECT_GT(height, 400.0f);
    EXPECT_EQ(prompter->GetTargetSize(), glm::ivec2(600, int(height)));
    // The same value again still reloads at the next update.
    prompter->SetSingleScript(false);
    Frame(0.0f);
    EXPECT_EQ(prompter->GetTargetSize(), glm::ivec2(600, 400));
}

TEST_F(TeleprompterTest, TheNormalPanelIsThreeByTwoAtAQuarterCentimetreAPixel)
{
    glm::vec3 corners[3];
    ASSERT_TRUE(Teleprompter::PanelCorners(glm::vec3(1.0f, 2.0f, 1.6f), glm::vec3(1.0f, 0.0f, 1.7f),
                                           0.0f, corners));
    EXPECT_NEAR(glm::length(corners[1] - corners[0]), 600 * Teleprompter::kUnitsPerPixel, 1e-5f);
    EXPECT_NEAR(glm::length(corners[2] - corners[0]), 400 * Teleprompter::kUnitsPerPixel, 1e-5f);
    EXPECT_FALSE(Teleprompter::PanelCorners(glm::vec3(1.0f), glm::vec3(1.0f), 0.0f, corners));
    const float nan = std::nanf("");
    EXPECT_FALSE(Teleprompter::PanelCorners(glm::vec3(1.0f), glm::vec3(nan), 0.0f, corners));
}

TEST_F(TeleprompterTest, FontSizesNameTheirStyles)
{
    struct Case
    {
        int32_t size;
        const char* style;
    };
    for (const Case c : {Case{0, "Large"}, Case{2, "Regular"}, Case{4, "Smaller"},
                         Case{5, "Smallest"}, Case{-3, "Large"}, Case{9, "Smallest"}})
        EXPECT_STREQ(Teleprompter::FontStyleName(c.size), c.style) << c.size;
    for (const char* style : {"Smaller", "Smallest"})
        EXPECT_GE(TextEngine::Instance().GetFontStyle(style), 0) << style;
}

TEST_F(TeleprompterTest, UnicodeShowsInvalidBytesAreReplacedAndHugeScriptsCut)
{
    Show("units", "\xc3\xa9 \xc2\xb5m");
    EXPECT_NE(prompter->GetShownText().find("\xc3\xa9 \xc2\xb5m"), std::string::npos);

    VeTest::LogCapture log;
    Show("broken", "ok \xff\xfe end");
    const std::string shown = prompter->GetShownText();
    EXPECT_NE(shown.find("ok"), std::string::npos);
    EXPECT_NE(shown.find("end"), std::string::npos);
    EXPECT_NE(shown.find("\xef\xbf\xbd"), std::string::npos) << "U+FFFD in place of the bytes";

    const std::string huge(1 << 20, 'a');
    EXPECT_EQ(Teleprompter::CleanText(huge).size(), Teleprompter::kMaxScriptBytes);
    EXPECT_EQ(Teleprompter::CleanText("one\ntwo\r\nthree\rfour"), "one<n>two<n>three<n>four");
    // A cut inside a character leaves no broken sequence.
    std::string split(Teleprompter::kMaxScriptBytes - 1, 'a');
    split += "\xc3\xa9";
    const std::string clean = Teleprompter::CleanText(split);
    EXPECT_EQ(clean.substr(clean.size() - 3), "\xef\xbf\xbd");
}

TEST_F(TeleprompterTest, NothingMovesWhileANarrationPlays)
{
    Show("long", Lines(60));
    prompter->ToggleAutoScroll();
    Frame(0.0f);
    Frame(0.5f);
    const float offset = prompter->GetScrollOffset();
    ASSERT_GT(offset, 0.0f);
    ASSERT_FALSE(m_core->GetNarrationLibrary()
                     ->CreateNarrationFile(NarrationRig::SecondsNarration(20), "Playing")
                     .empty());
    NarrationPlayer* player = m_core->GetNarrationPlayer();
    ASSERT_TRUE(player->Play("Playing"));
    Frame(0.5f);
    EXPECT_EQ(prompter->GetScrollOffset(), offset);
    player->StopPlaying();
    Frame(0.5f);
    EXPECT_GT(prompter->GetScrollOffset(), offset);
}

TEST_F(TeleprompterTest, TheTargetMatchesItsStoredPicture)
{
    ConfigManager::SetIntVariable("teleprompterFontSize", 2);
    Show("picture", "Welcome to the tour.\nFirst the overview, then the details of the "
                    "cortex, \xc3\xa9tage by \xc3\xa9tage, at 2 \xc2\xb5m.");
    Frame(0.0f);
    Frame(0.0f);
    ASSERT_NE(prompter->GetTexture(), nullptr);
    const VeTest::TextureContents contents = VeTest::ReadTexture(prompter->GetTexture()->GetId());
    ASSERT_EQ(contents.width, 600);
    ASSERT_EQ(contents.height, 400);
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(600, 400, 1));
    std::memcpy(picture.GetData(), contents.pixels.data(), contents.pixels.size() * 4);

    const std::filesystem::path file =
        std::filesystem::path(VE_PROJECT_DIR) / VE_TEST_SUBDIR / "references/teleprompter.png";
    if (std::getenv("VE_WRITE_REFERENCES"))
    {
        WritePngFile(picture, file.string(), Qe::Location::WorkingDir, false);
        return;
    }
    PNGReader reader;
    reader.OpenFiles({file.string()});
    ASSERT_EQ(reader.GetSize(), glm::ivec3(600, 400, 1));
    const Raster stored = reader.ReadBlock(glm::ivec3(0), reader.GetSize(), 0).MirrorY();
    size_t off = 0;
    const size_t count = size_t(600 * 400);
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(stored.GetData()[i * 4 + c]) - int(picture.GetData()[i * 4 + c])) > 3)
            {
                ++off;
                break;
            }
    EXPECT_LE(double(off), 0.005 * double(count)) << off << " pixels differ";
}
} // namespace
