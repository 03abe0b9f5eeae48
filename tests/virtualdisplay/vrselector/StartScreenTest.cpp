#include "VRSelectorRig.h"

#include "capture/CaptureManager.h"
#include "keyframes/KeyFrameManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qevr/desktopvr/AnaglyphVR.h"
#include "support/CommandOutput.h"
#include "support/FakeCaptureRenderer.h"
#include "taskmanager/TaskManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class StartScreenTest : public VeTest::VRSelectorRig
{
protected:
    // The window pixel at the centre of the element, found through the screen's own test.
    glm::vec2 PixelOf(const std::string& name)
    {
        GuiElement* element = VRSelectorTestAccess::Element(selector, name);
        EXPECT_NE(element, nullptr) << name;
        if (!element)
            return glm::vec2(-1.0f);
        const glm::vec4 rect = element->GetRect(); // left, top, right, bottom
        const glm::vec2 centre((rect.x + rect.z) * 0.5f, (rect.y + rect.w) * 0.5f);
        const float h = float(sizes.m_windowHeight);
        return glm::vec2((centre.x * h + float(sizes.m_windowWidth)) * 0.5f,
                         (1.0f - centre.y) * h * 0.5f);
    }
    void Click(const std::string& name, int button = 0)
    {
        const glm::vec2 pixel = PixelOf(name);
        selector->OnEvent(Qe::BasicEvents::OnMouseMoveEvent{pixel.x, pixel.y, sizes.m_windowWidth,
                                                            sizes.m_windowHeight});
        selector->OnEvent(Qe::BasicEvents::OnMouseButtonEvent{button, 1});
        selector->OnEvent(Qe::BasicEvents::OnMouseButtonEvent{button, 2});
    }
    void Action(const std::string& name, bool checked = false)
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        action.checked = checked;
        selector->OnEvent(action);
    }
};
} // namespace

TEST_F(StartScreenTest, OnlyTheLeftButtonReachesTheSwitch)
{
    Click("vr_enable", 1);
    Click("vr_enable", 2);
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
    Click("vr_enable");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Selecting);
    EXPECT_EQ(VRSelectorTestAccess::Prompt(selector)->GetText(), "Select VR device:");
    Click("vr_anaglyph");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Anaglyph);
    Click("vr_enable");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
}

TEST_F(StartScreenTest, TheTutorialButtonAnswersAClick)
{
    Click("vr_tutorial");
    EXPECT_EQ(selector->GetMessage(), "No tutorial available");
}

TEST_F(StartScreenTest, DeviceButtonsActOnlyWhileChoosing)
{
    Action("vr_oculus");
    Action("vr_vive");
    Action("vr_anaglyph");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
    Action("vr_enable");
    Action("vr_vive");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Vive);
    Action("catalogue");
    EXPECT_EQ(selector->GetMessage(), "Use VR camera tool");
    Action("vr_tutorial");
    EXPECT_EQ(selector->GetMessage(), "");
    Action("vr_enable");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
    Action("vr_tutorial");
    EXPECT_EQ(selector->GetMessage(), "No tutorial available");
    EXPECT_EQ(selector->GetMessageColor(), glm::ivec4(255, 20, 20, 255));
    Action("no_such_action");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
}

TEST_F(StartScreenTest, HighQualityCaptureLocksTheDeviceButtonsOnly)
{
    KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    ConfigManager::SetBoolVariable("useHighDataQuality", true);
    keyFrames->SetIsCapturing(true);
    Action("vr_enable");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Off);
    Action("split_eye", true);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("splitEyeDisplay"));
    keyFrames->SetIsCapturing(false);
    Action("vr_enable");
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Selecting);
}

TEST_F(StartScreenTest, ButtonsShowTheState)
{
    auto* vive = dynamic_cast<Button*>(VRSelectorTestAccess::Element(selector, "vr_vive"));
    auto* split = dynamic_cast<Button*>(VRSelectorTestAccess::Element(selector, "split_eye"));
    ASSERT_TRUE(vive && split);
    EXPECT_FALSE(vive->IsEnabled());
    EXPECT_FALSE(split->IsEnabled());
    ASSERT_TRUE(selector->TrySetState(VRSelector::Selecting));
    EXPECT_TRUE(vive->IsEnabled());
    ConfigManager::SetBoolVariable("splitEyeDisplay", true);
    ASSERT_TRUE(selector->TrySetState(VRSelector::Vive));
    EXPECT_FALSE(vive->IsEnabled());
    EXPECT_TRUE(split->IsEnabled());
    EXPECT_TRUE(split->IsChecked());
}

TEST_F(StartScreenTest, PromptTextsStayUtf8)
{
    Label* prompt = VRSelectorTestAccess::Prompt(selector);
    ASSERT_NE(prompt, nullptr);
    Action("vr_enable");
    EXPECT_FALSE(prompt->GetLocalCodePage());
}

TEST_F(StartScreenTest, CatalogueTwiceInASecondWritesTwoPictures)
{
    VeTest::FakeCaptureRenderer renderer;
    CaptureManager* capture = m_core->GetCaptureManager();
    std::vector<glm::ivec2> asked;
    renderer.render = [&asked](glm::ivec2 size, bool alpha)
    {
        asked.push_back(size);
        Raster picture =
            Raster::ConstructEmpty(alpha ? Raster::RGBA8 : Raster::RGB8, glm::ivec3(size, 1));
        std::memset(picture.GetData(), 0x40, size_t(picture.GetDataSize()));
        return picture;
    };
    for (int press = 0; press < 2; ++press)
    {
        Action("catalogue");
        EXPECT_EQ(selector->GetMessage(), "Saving image...");
        // A press while the first waits for its frame is ignored.
        Action("catalogue");
        capture->Update(0.01f);
        capture->DoOffScreenRender(&renderer);
        capture->Update(0.01f);
    }
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], glm::ivec2(1920, 1080));

    const std::filesystem::path folder =
        Qe::FileSystem::GetAbsolutePath("", Qe::Location::UserPictures);
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            pictures.push_back(entry.path());
    ASSERT_EQ(pictures.size(), 2u);
    for (const auto& picture : pictures)
    {
        const std::string size = VeTest::CommandOutput(
            "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
            "im.load(); print(im.size[0], im.size[1])' '" +
            picture.string() + "'");
        EXPECT_EQ(size, "1920 1080\n") << picture;
    }

    // The message of the picture goes after two seconds.
    Update(1.0f);
    EXPECT_EQ(selector->GetMessage(), "Saving image...");
    Update(1.5f);
    EXPECT_EQ(selector->GetMessage(), "");
}
