#include "tutorial/Tutorial.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"
#include "support/ScopedResources.h"
#include "support/TempDir.h"
#include "toolchain/NullToolchainHost.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
// Records the label textures asked for; the renderer keeps what the tutorial drew.
class TutorialHost : public NullToolchainHost
{
public:
    GeometryRenderer* GetGeometryRenderer() const override
    {
        return const_cast<GeometryRenderer*>(&renderer);
    }
    Qe::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                   const glm::vec4& background, int32_t style,
                                   const glm::ivec2& size) override
    {
        labels.push_back(text);
        EXPECT_EQ(textColor, glm::vec4(255.0f));
        EXPECT_EQ(background, glm::vec4(0.4f, 0.4f, 0.4f, 0.1f));
        EXPECT_EQ(style, 3);
        EXPECT_EQ(size, glm::ivec2(900, 300));
        return nullptr;
    }
    GeometryRenderer renderer;
    std::vector<std::string> labels;
};

const char* kDocument = R"(<?xml version="1.0"?>
<tutorial>
  <step name="timed" duration="1500" text="Wait" />
  <step name="press" text="Press" endevent="MenuMoveStep">
    <var name="TriggerButton" value="yes" />
    <var name="MenuButton" value="Yes" />
    <var name="GripButton" value="no" />
    <var name="NoObjectMover" value="1" />
    <var name="NoObjectMover" value="false" />
    <var name="Odd" value="x1" />
    <var name="Bare" />
  </step>
  <step name="silent" duration="100" />
</tutorial>)";

class TutorialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tutorial.Init(&m_host);
        m_tutorial.LoadFromText(kDocument);
        m_tutorial.Start();
    }
    TutorialHost m_host;
    // Its own instance, so that the process-wide one stays untouched.
    Tutorial m_tutorial;
    VeTest::ScopedResources m_resources;
};
} // namespace

TEST_F(TutorialTest, ReadsStepsAndMarksInDocumentOrder)
{
    const auto& steps = m_tutorial.GetSteps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].m_name, "timed");
    EXPECT_EQ(steps[0].m_durationMs, 1500);
    EXPECT_EQ(steps[1].m_durationMs, 0);
    EXPECT_EQ(steps[1].m_endEvent, "MenuMoveStep");
    EXPECT_TRUE(steps[2].m_text.empty());
    EXPECT_TRUE(steps[2].m_endEvent.empty());
}

TEST_F(TutorialTest, TimedStepEndsOnlyOnceItsDurationIsExceeded)
{
    // Frames of 0.5 s: 1500 ms elapsed is not more than the duration, 2000 ms is.
    for (int frame = 1; frame <= 3; ++frame)
    {
        m_tutorial.Update(0.5f);
        EXPECT_EQ(m_tutorial.GetCurrentStep(), 0) << frame;
    }
    m_tutorial.Update(0.5f);
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 1);
    EXPECT_EQ(m_tutorial.GetElapsedMs(), 0);
    // Each frame showed the step's text as one billboard of the full and half label size.
    EXPECT_EQ(m_host.labels, std::vector<std::string>(4, "Wait"));
    const auto& billboards = m_host.renderer.GetBillboards();
    ASSERT_EQ(billboards.size(), 4u);
    EXPECT_EQ(billboards[0].rectangle, glm::ivec4(900, 300, 450, 150));
    const glm::vec3 expected = m_host.GetVRWorldTransform().GetTrackedWorldPosition() -
                               glm::vec3(m_host.GetVRWorldTransform().GetMatrix()[2]);
    EXPECT_EQ(m_host.renderer.GetVertices()[0].position, expected);
    EXPECT_FLOAT_EQ(m_host.renderer.GetVertices()[0].size, 0.0012f);
}

TEST_F(TutorialTest, SubMillisecondFramesAddNothing)
{
    for (int frame = 0; frame < 10; ++frame)
        m_tutorial.Update(0.0004f);
    EXPECT_EQ(m_tutorial.GetElapsedMs(), 0);
}

TEST_F(TutorialTest, EventsEndOnlyTheCurrentStepAndTheLastEndsTheRun)
{
    m_tutorial.OnEvent("MenuMoveStep"); // the end event of step 1, while step 0 is current
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 0);
    for (int frame = 0; frame < 4; ++frame)
        m_tutorial.Update(0.5f);
    ASSERT_EQ(m_tutorial.GetCurrentStep(), 1);
    m_tutorial.OnEvent("MenuMoveStepX");
    m_tutorial.OnEvent("menumovestep");
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 1);
    m_tutorial.OnEvent("MenuMoveStep");
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 2);
    // The silent step counts its time but shows nothing; its end ends the run a frame later.
    m_host.labels.clear();
    m_tutorial.Update(0.101f);
    EXPECT_TRUE(m_host.labels.empty());
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 3);
    EXPECT_TRUE(m_tutorial.IsRunning());
    m_tutorial.Update(0.0f);
    EXPECT_FALSE(m_tutorial.IsRunning());
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 0);
}

TEST_F(TutorialTest, TheLastStepsEndEventEndsTheRunAtOnce)
{
    m_tutorial.LoadFromText(R"(<tutorial><step endevent="TeleportUnpress"/></tutorial>)");
    m_tutorial.OnEvent("TeleportUnpress");
    EXPECT_FALSE(m_tutorial.IsRunning());
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 0);
}

TEST_F(TutorialTest, MarksAreTrueOnlyForLeadingYesCharactersWhileRunning)
{
    for (int frame = 0; frame < 4; ++frame)
        m_tutorial.Update(0.5f);
    ASSERT_EQ(m_tutorial.GetCurrentStep(), 1);
    const std::pair<const char*, bool> cases[] = {
        {"TriggerButton", true},  {"MenuButton", true}, {"GripButton", false},
        {"NoObjectMover", false}, // the later of two equal names wins
        {"Odd", false},           {"Bare", false},      {"Unlisted", false},
    };
    for (const auto& [name, highlighted] : cases)
        EXPECT_EQ(m_tutorial.IsButtonHighlighted(name), highlighted) << name;
    m_tutorial.LoadFromText("<tutorial/>");
    EXPECT_FALSE(m_tutorial.IsButtonHighlighted("TriggerButton"));
    m_tutorial.OnEvent("MenuMoveStep");
    m_tutorial.Update(0.1f);
    EXPECT_FALSE(m_tutorial.IsRunning()); // an empty run ends at its first update
}

TEST_F(TutorialTest, NothingRunsUntilStartedButTimeIsCounted)
{
    Tutorial idle;
    idle.Init(&m_host);
    idle.LoadFromText(kDocument);
    idle.Update(2.0f);
    idle.OnEvent("MenuMoveStep");
    EXPECT_FALSE(idle.IsRunning());
    EXPECT_EQ(idle.GetElapsedMs(), 2000);
    EXPECT_FALSE(idle.IsButtonHighlighted("TriggerButton"));
    EXPECT_TRUE(m_host.labels.empty());
}

TEST_F(TutorialTest, DamagedOrMissingDocumentsLeaveAUsableTutorial)
{
    const char* damaged[] = {"", "<tutorial><step name=\"a\" duration=\"99999999999\"",
                             "\xff\xfe<\0t", "<other><step/></other>",
                             "<tutorial><step duration=\"-5\"/></tutorial>"};
    for (const char* text : damaged)
    {
        m_tutorial.LoadFromText(text);
        m_tutorial.Start();
        for (int frame = 0; frame < 3; ++frame)
            m_tutorial.Update(0.5f);
        m_tutorial.OnEvent("");
        EXPECT_FALSE(m_tutorial.IsButtonHighlighted("")) << text;
    }
    // No file in the resources: reported, and the steps stay as they were.
    m_tutorial.LoadFromText(kDocument);
    VeTest::LogCapture log;
    m_tutorial.Load();
    EXPECT_TRUE(log.Contains("Missing file: Tutorial.xml"));
    EXPECT_TRUE(log.Contains("File:"));
    EXPECT_EQ(m_tutorial.GetSteps().size(), 3u);
}

TEST_F(TutorialTest, TheShippedTutorialReadsFromTheResources)
{
    VeTest::ScopedResources resources({std::filesystem::path(VE_PROJECT_DIR) / "data"});
    m_tutorial.Load();
    ASSERT_GE(m_tutorial.GetSteps().size(), 2u);
    // Every step can end: by its duration or by an event a tool reports.
    for (const TutorialStep& step : m_tutorial.GetSteps())
        EXPECT_TRUE(step.m_durationMs > 0 || !step.m_endEvent.empty()) << step.m_name;
}
