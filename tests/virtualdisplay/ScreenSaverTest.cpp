// The exhibit screen saver: its idle loop in the engine with a simulated headset runtime,
// and its walk through the library's exhibit projects over a scripted application.
#include "virtualdisplay/ScreenSaver.h"
#include "configsettings/ConfigManager.h"
#include "keyframes/KeyFrameManager.h"
#include "qeframework/qevr/IVR.h"
#include "support/ConfigSandbox.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/ScreenSaverServices.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelectorRig.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The library, the open project and what the saver asked for, written down.
class ScriptedExhibit final : public ScreenSaverServices
{
public:
    std::shared_ptr<Qe::VR::IVR> GetVR() const override { return nullptr; }
    bool ShouldUseVirtualDisplay() const override { return true; }
    VirtualDisplay* GetVirtualDisplay() const override { return nullptr; }
    void ResetCameraTransformation() override {}
    void SetPlayIntroSequence(bool play) override { intro.push_back(play); }
    void SetDroneEnabled(bool) override {}
    bool HasProject() const override { return !open.empty(); }
    std::string GetProjectName() const override { return open; }
    void ResetProjectPositionInRoom() override {}
    void SetProjectFoveated(bool) override {}
    std::vector<ExhibitEntry> GetLibraryEntries() const override { return entries; }
    bool IsAProjectFile(const std::string& path) const override { return path.ends_with(".veg"); }
    void OpenExhibitProject(const std::string& name) override { opened.push_back(name); }

    std::vector<ExhibitEntry> entries;
    std::string open;
    std::vector<std::string> opened;
    std::vector<bool> intro;
};

class ExhibitWalk : public ::testing::Test
{
protected:
    // The saver running (a still head for 15 s) with the keywords given: without an open
    // project it asks for one at once.
    void Run(const std::string& keywords)
    {
        ConfigManager::SetStringVariable("exhibitModeKeywords", keywords);
        saver.SetIsExhibitMode(true);
        saver.Update(15.0f);
        ASSERT_TRUE(saver.GetIsScreenSaverOn());
        // The first project is asked for in the frame after the start.
        saver.Update(0.0f);
    }
    // The next change of project: the project's time passes.
    std::string Next()
    {
        const size_t before = exhibit.opened.size();
        saver.Update(ScreenSaver::kProjectSeconds);
        return exhibit.opened.size() > before ? exhibit.opened.back() : "<none>";
    }
    VeTest::ConfigSandbox config;
    ScriptedExhibit exhibit;
    ScreenSaver saver{&exhibit};
};

TEST(ScreenSaverKeywords, SplitAtCommasTrimmedAndBounded)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> keywords;
    };
    const Case cases[] = {
        {"brain, heart", {"brain", "heart"}},
        {"", {""}},
        {",brain", {"", "brain"}},
        {"a,,, b ,", {"a", "b", ""}},
        {std::string(10000, ','), {"", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenSaver::SplitKeywords(c.text), c.keywords) << c.text.substr(0, 20);
    std::string many;
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    for (int i = 0; i < 10000; ++i)
        many += "k" + std::to_string(i) + ",";
#pragma GCC diagnostic pop
    EXPECT_EQ(ScreenSaver::SplitKeywords(many).size(), ScreenSaver::kMaxKeywords);
}

TEST_F(ExhibitWalk, KeywordsPickTrimmedCaseSensitiveMatches)
{
    exhibit.entries = {{"Mouse", "mouse brain", "/lib/mouse.veg"},
                       {"Heart", "Heart model", "/lib/heart.veg"}};
    Run("brain, heart");
    EXPECT_EQ(exhibit.opened, std::vector<std::string>{"Mouse"});
    // Waiting for the open: no second request while it loads.
    saver.Update(1.0f);
    EXPECT_EQ(exhibit.opened.size(), 1u);
    exhibit.open = "Mouse";
    EXPECT_EQ(Next(), "<none>") << "the only candidate is open";
}

TEST_F(ExhibitWalk, ALeadingCommaPicksEveryProjectInLibraryOrder)
{
    exhibit.entries = {{"A", "x", "/a.veg"},
                       {"B", "y", "/b.veg"},
                       {"Broken", "z", "/broken.txt"},
                       {"C", "z", "/c.veg"}};
    Run(",nothing");
    ASSERT_EQ(exhibit.opened, std::vector<std::string>{"A"});
    exhibit.open = "B";
    EXPECT_EQ(Next(), "C") << "after the open project, skipping what is no project file";
    exhibit.open = "C";
    EXPECT_EQ(Next(), "A");
}

TEST_F(ExhibitWalk, AProjectOutsideTheLibraryOrAnEmptyLibraryEndTheWalk)
{
    exhibit.entries = {{"A", "brain", "/a.veg"}};
    exhibit.open = "Elsewhere";
    Run("brain");
    EXPECT_EQ(Next(), "<none>");
    exhibit.entries.clear();
    EXPECT_EQ(Next(), "<none>");
    exhibit.open.clear();
    EXPECT_EQ(Next(), "<none>");
}

TEST_F(ExhibitWalk, WithoutAnOpenProjectARequestWaitsForTheOpenOrTheProjectTime)
{
    exhibit.entries = {{"A", "brain", "/a.veg"}, {"B", "brain", "/b.veg"}};
    Run("brain");
    ASSERT_EQ(exhibit.opened.size(), 1u);
    for (int i = 0; i < 100; ++i)
        saver.Update(0.1f);
    EXPECT_EQ(exhibit.opened.size(), 1u) << "no request every frame while one is pending";
    saver.Update(ScreenSaver::kProjectSeconds);
    EXPECT_EQ(exhibit.opened.size(), 2u) << "a project that never opened is asked for again";
}

// The engine's saver with a headset runtime that reports a still or moving head.
class ScreenSaverRig : public VeTest::VRSelectorRig
{
protected:
    void SetUp() override
    {
        VRSelectorRig::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(selector->TrySetState(VRSelector::Vive));
        saver = m_core->GetScreenSaver();
        ASSERT_NE(saver, nullptr);
        MoveHead(glm::vec3(0.0f, 0.0f, 1.6f));
    }
    void TearDown() override
    {
        if (saver)
            saver->SetIsExhibitMode(false);
        VRSelectorRig::TearDown();
    }
    void MoveHead(const glm::vec3& position)
    {
        glm::mat4 pose(1.0f);
        pose[3] = glm::vec4(position, 1.0f);
        m_runtime->devices[0].pose = pose;
    }
    void Frame(float dt)
    {
        selector->GetVR()->Update(dt);
        saver->Update(dt);
    }
    ScreenSaver* saver = nullptr;
};

TEST_F(ScreenSaverRig, AStillHeadStartsItAndAMoveStopsIt)
{
    saver->SetIsExhibitMode(true);
    EXPECT_TRUE(saver->GetIsExhibitMode());
    for (int32_t view : {VirtualDisplay::kRightToolbar, VirtualDisplay::kRightToolMenu,
                         VirtualDisplay::kLeftToolbar, VirtualDisplay::kLeftToolMenu})
        EXPECT_FALSE(m_core->GetVirtualDisplay()->IsViewVisible(view)) << view;
    Frame(0.0f);
    const glm::vec3 head = selector->GetVR()->GetHeadPosition();
    for (int i = 0; i < 149; ++i)
        Frame(0.1f);
    EXPECT_FALSE(saver->GetIsScreenSaverOn()) << "14.9 s";
    // A slow drift counts against the stored position, not frame by frame.
    MoveHead(head + glm::vec3(0.004f, 0.0f, 0.0f));
    Frame(0.05f);
    MoveHead(head + glm::vec3(0.008f, 0.0f, 0.0f));
    Frame(0.05f);
    for (int i = 0; i < 149; ++i)
        Frame(0.1f);
    EXPECT_FALSE(saver->GetIsScreenSaverOn()) << "the drift restarted the idle time";
    Frame(0.1f);
    ASSERT_TRUE(saver->GetIsScreenSaverOn());
    EXPECT_TRUE(m_core->GetKeyFrameManager()->GetPlayIntroSequence());
    EXPECT_TRUE(m_core->GetIsScreenSaverOn());

    MoveHead(head + glm::vec3(0.008f + 0.04f, 0.0f, 0.0f));
    Frame(0.1f);
    EXPECT_TRUE(saver->GetIsScreenSaverOn()) << "0.04 is no visitor";
    MoveHead(head + glm::vec3(0.008f + 0.06f, 0.0f, 0.0f));
    Frame(0.1f);
    EXPECT_FALSE(saver->GetIsScreenSaverOn());
    EXPECT_FALSE(m_core->GetKeyFrameManager()->GetPlayIntroSequence());
}

TEST_F(ScreenSaverRig, TheMonitorAloneNeverStartsIt)
{
    ASSERT_TRUE(selector->TrySetState(VRSelector::Off));
    saver->SetIsExhibitMode(true);
    for (int i = 0; i < 40; ++i)
        saver->Update(1.0f);
    EXPECT_FALSE(saver->GetIsScreenSaverOn());
}
} // namespace
