// The onion tracker tool in the engine, held by simulated hands over a converted series of ten
// frames: the first trigger press at frame 3 in Green starts a series with that point and a
// drag that ticks every 2.5 cm of room space; the series is stored under "multiTracking::<id>";
// with advance on an erase steps back by the skip (clamped at frame 0); the dial steps the
// frames by the skip; "Delete Series?" Cancel keeps the series; the screen reads series, frame
// and skip; bad menu arguments are ignored; the radial starts a new series, hides the points and
// selects a series, and colour-series mode recolours the highlighted one; the series come back
// when the project is closed and opened again. With one project, with an attached bound one and
// with the attached one current (the series are the room project's).
#include "support/ToolSessionMenus.h"
#include "support/ToolSessionPointing.h"

#include "configsettings/ConfigManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "sharedconstants/AnnotationPalette.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolLogic.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolMenuHandler.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolScene.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
constexpr int kPrimary = 1;
constexpr int kTrigger = Qe::VR::IController::Trigger;
constexpr int kGrip = Qe::VR::IController::Grip;
constexpr int kTouchpad = Qe::VR::IController::Touchpad;
constexpr int kRed = 1;
constexpr int kGreen = 3;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);

using VeTest::Action;

class OnionTrackerToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        VeTest::ToolSessionOptions options = VeTest::WithProjects(GetParam());
        options.frames = 10;
        m_session = std::make_unique<VeTest::ToolSession>(options);
        if (!m_session->Ready())
            return;
        m_session->SelectTool("OnionTrackerTool");
        for (const char* key : {"advanceFrameOnRelease", "eraseEntireOnionSeries"})
            m_saved.emplace_back(key, ConfigManager::GetBoolVariable(key));
    }
    void TearDown() override
    {
        for (const auto& [key, value] : m_saved)
            ConfigManager::SetBoolVariable(key.c_str(), value);
    }
    VeTest::ToolSession& S() { return *m_session; }
    OnionTrackerToolLogic& Logic() { return *S().Find<OnionTrackerToolLogic>(kPrimary); }
    OnionTrackerToolScene& Scene() { return *S().Find<OnionTrackerToolScene>(kPrimary); }
    OnionTrackerToolMenuHandler& Menu() { return *S().Find<OnionTrackerToolMenuHandler>(kPrimary); }
    VoxelProject& Room() { return *S().Project(); }
    OnionTrackingManager& Onion() { return *Room().GetOnionTrackingManager(); }
    RadialMenuComponent& Radial() { return *S().Find<RadialMenuComponent>(kPrimary); }
    // The radial's button the thumb points at, after a touch-pad press set the buttons up.
    void Choose(const glm::vec2& thumb)
    {
        VeTest::ChooseOnRadial(S(), kPrimary, Logic(), Radial(), thumb);
    }
    // The radial's labels as a touch-pad press sets them up (Up, Left, Right).
    std::vector<std::string> Labels()
    {
        Logic().OnButtonPress(S().Controller(kPrimary), nullptr, kTouchpad);
        return {Radial().GetButtonLabel(RadialUp), Radial().GetButtonLabel(RadialLeft),
                Radial().GetButtonLabel(RadialRight)};
    }
    // A trigger press and release with the tip at `hand`, the highlight updated first.
    void Click(const glm::vec3& hand)
    {
        S().Pose(kPrimary, hand);
        S().Frames(1);
        S().Press(kPrimary, kTrigger);
        S().Release(kPrimary, kTrigger);
    }
    bool ShowFrame(int frame)
    {
        Room().LoadFrame(frame, true);
        for (int i = 0; i < 400; ++i)
        {
            if (Room().GetCurrentFrameId() == frame && !Room().IsBusy() &&
                Onion().GetCurrentFrame() == frame)
                return true;
            S().Frames(1);
        }
        return false;
    }
    // Chooses the prompt's option that reads `label` on screen, as the prompt view sends it.
    bool AnswerPrompt(const std::string& label) { return VeTest::AnswerPrompt(S(), label); }
    bool FramesUntil(int frame)
    {
        for (int i = 0; i < 400; ++i)
        {
            if (Room().GetCurrentFrameId() == frame && !Room().IsBusy())
                return true;
            S().Frames(1);
        }
        return false;
    }

    std::vector<std::pair<std::string, bool>> m_saved;
    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(OnionTrackerToolSession, TheFirstPointStartsASeriesAndADragThatTicksEveryTwoAndAHalfCm)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("advanceFrameOnRelease", false);
    EXPECT_FALSE(Logic().IsDisabled());
    Menu().OnEvent(Action("select_onion_color", std::to_string(kGreen)));
    ASSERT_EQ(Scene().GetColor(), kGreen);
    ASSERT_TRUE(ShowFrame(3));
    S().Pose(kPrimary, kHand);
    S().Press(kPrimary, kTrigger);
    ASSERT_EQ(Onion().GetSeries().size(), 1u);
    const auto& [id, series] = *Onion().GetSeries().begin();
    EXPECT_EQ(series.m_framePositions.size(), 1u);
    EXPECT_EQ(series.m_framePositions.count(3), 1u);
    EXPECT_EQ(series.m_color, GetOnionColorValue(kGreen));
    EXPECT_TRUE(Logic().IsDragging());

    // 1 cm of room space gives no tick, 3 cm one of strength 0.5 (the press's pulse of 1.0
    // reaches the controller first).
    S().Frames(1);
    ASSERT_FALSE(S().Pulses(kPrimary).empty());
    EXPECT_EQ(S().Pulses(kPrimary).back(), 1000);
    size_t pulses = S().Pulses(kPrimary).size();
    S().Pose(kPrimary, kHand + glm::vec3(0.01f, 0.0f, 0.0f));
    S().Frames(1);
    EXPECT_EQ(S().Pulses(kPrimary).size(), pulses);
    S().Pose(kPrimary, kHand + glm::vec3(0.03f, 0.0f, 0.0f));
    S().Frames(1);
    ASSERT_EQ(S().Pulses(kPrimary).size(), pulses + 1);
    EXPECT_EQ(S().Pulses(kPrimary).back(), 500);
    const glm::vec3 tip = Room().GetTransformation()->WorldToLocal(S().ExpectedTip(kPrimary));
    S().Release(kPrimary, kTrigger);
    EXPECT_FALSE(Logic().IsDragging());
    EXPECT_LT(glm::distance(Onion().GetSeries().begin()->second.m_framePositions.at(3), tip),
              1e-3f);
    // The series is stored under its number.
    const ProjectIO::DBAccessor db = Room().GetProjectFile().GetDBAccessor();
    EXPECT_TRUE(db.Exists(db.GetExperiment() + "::multiTracking::" + std::to_string(id)));

    // The screen shows the series, the frame counted from 1 and the skip.
    EXPECT_EQ(Scene().DisplayText(), "Current Track: <c#a0a010ff>" + std::to_string(id) +
                                         "</c><n>Frame: <c#a0a010ff>4</c><n>Frame Skip: "
                                         "<c#a0a010ff>1</c>");

    // Bad menu arguments are ignored with a warning.
    for (const char* bad : {"8", "-1", "green", ""})
    {
        S().Log().Clear();
        Menu().OnEvent(Action("select_onion_color", bad));
        EXPECT_EQ(Scene().GetColor(), kGreen) << bad;
        EXPECT_TRUE(S().Log().Contains("is ignored")) << bad;
    }
}

TEST_P(OnionTrackerToolSession, ErasingStepsBackTheDialStepsBySkipAndCancelKeepsTheSeries)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("advanceFrameOnRelease", false);
    ConfigManager::SetBoolVariable("eraseEntireOnionSeries", false);
    // A series with points at frames 2 and 3.
    ASSERT_TRUE(ShowFrame(2));
    S().Pose(kPrimary, kHand);
    S().Press(kPrimary, kTrigger);
    S().Release(kPrimary, kTrigger);
    ASSERT_TRUE(ShowFrame(3));
    S().Press(kPrimary, kTrigger);
    S().Release(kPrimary, kTrigger);
    ASSERT_EQ(Onion().GetSeries().begin()->second.m_framePositions.size(), 2u);

    // With advance on and a skip of 5, erasing the point of frame 2 loads frame 0.
    ConfigManager::SetBoolVariable("advanceFrameOnRelease", true);
    Menu().OnEvent(Action("onion_frame_skip", "", false, 5.0f));
    ASSERT_EQ(Scene().GetFrameSkip(), 5);
    ASSERT_TRUE(ShowFrame(2));
    S().Press(kPrimary, kGrip);
    S().Frames(1);
    ASSERT_EQ(Scene().GetColor(), OnionTrackerToolScene::kEraser);
    ASSERT_NE(Logic().GetHighlightedHandle(), nullptr);
    S().Press(kPrimary, kTrigger);
    S().Release(kPrimary, kTrigger);
    EXPECT_EQ(Onion().GetSeries().begin()->second.m_framePositions.count(2), 0u);
    EXPECT_TRUE(FramesUntil(0));
    S().Release(kPrimary, kGrip);
    S().Frames(1);
    EXPECT_NE(Scene().GetColor(), OnionTrackerToolScene::kEraser);

    // The dial from detent 0 to 7 advances by the skip; from 7 to 0 goes back.
    Scene().StepDial(0, 7);
    EXPECT_TRUE(FramesUntil(5));
    Scene().StepDial(7, 0);
    EXPECT_TRUE(FramesUntil(0));

    // With the whole series to erase, "Cancel" keeps it and lets go of the trigger.
    ConfigManager::SetBoolVariable("eraseEntireOnionSeries", true);
    ASSERT_TRUE(ShowFrame(3));
    S().Press(kPrimary, kGrip);
    S().Frames(1);
    ASSERT_NE(Logic().GetHighlightedHandle(), nullptr);
    S().Press(kPrimary, kTrigger);
    ConfirmationPrompt& prompt = *S().GetCore().GetConfirmationPrompt();
    EXPECT_EQ(prompt.GetTitle(), "Delete Series?");
    EXPECT_EQ(prompt.GetText(), "Are you sure you want to delete series " +
                                    std::to_string(Onion().GetSeries().begin()->first) + "?");
    EXPECT_TRUE(Logic().IsTriggerHeld());
    ASSERT_TRUE(AnswerPrompt("Cancel"));
    EXPECT_FALSE(Logic().IsTriggerHeld()) << "the highlight resumes";
    S().Release(kPrimary, kTrigger);
    S().Release(kPrimary, kGrip);
    S().Frames(1);
    EXPECT_EQ(Onion().GetSeries().size(), 1u);
}

TEST_P(OnionTrackerToolSession, TheRadialStartsHidesAndSelectsSeriesAndColourModeRecolours)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("advanceFrameOnRelease", false);
    const glm::vec3 second = kHand + glm::vec3(0.1f, 0.0f, 0.0f);
    ASSERT_TRUE(ShowFrame(3));
    Click(kHand);
    ASSERT_EQ(Onion().GetSeries().size(), 1u);
    const int firstID = Onion().GetSeries().begin()->first;
    EXPECT_EQ(Labels(),
              (std::vector<std::string>{"Hide Tracking Points", "Select Track", "New Track"}));

    const glm::vec3 placed = Onion().GetSeries().at(firstID).m_framePositions.at(3);
    // "New Track": the current project's next press starts a second series instead of moving
    // the first one's point (the attached project, when current, holds none of the series:
    // the room project's new series is then started by hand).
    Choose(glm::vec2(0.9f, 0.0f));
    OnionTrackingManager& current = *S().Current()->GetOnionTrackingManager();
    EXPECT_EQ(current.GetCurrentSeriesID(), current.GetNextID());
    if (GetParam().attachedCurrent)
    {
        EXPECT_EQ(Onion().GetCurrentSeriesID(), firstID);
        Onion().SetCurrentSeriesID(Onion().GetNextID());
    }
    EXPECT_NE(Onion().GetCurrentSeriesID(), firstID);
    Click(second);
    ASSERT_EQ(Onion().GetSeries().size(), 2u);
    const int secondID = Onion().GetCurrentSeriesID();
    EXPECT_NE(secondID, firstID);
    EXPECT_EQ(Onion().GetSeries().at(firstID).m_framePositions.at(3), placed)
        << "the first series keeps its point";

    // "Hide Tracking Points" hides the current project's points (and, bound, the attached
    // one's); the button then offers to show them.
    Choose(glm::vec2(0.0f, 0.9f));
    EXPECT_FALSE(current.GetShowPoints());
    if (S().Attached())
    {
        EXPECT_FALSE(S().Attached()->GetOnionTrackingManager()->GetShowPoints());
    }
    EXPECT_EQ(Labels()[0], "Show Tracking Points");
    Choose(glm::vec2(0.0f, 0.9f));
    EXPECT_TRUE(current.GetShowPoints());

    // "Select Track", then a press on the first series' point makes it current and ends the
    // selection without moving the point.
    Choose(glm::vec2(-0.9f, 0.0f));
    EXPECT_TRUE(Logic().IsSelectingTrack());
    EXPECT_EQ(Labels()[1], "Stop Selecting");
    S().Pose(kPrimary, kHand);
    S().Frames(1);
    ASSERT_NE(Logic().GetHighlightedHandle(), nullptr);
    EXPECT_EQ(Onion().GetSeriesID(Logic().GetHighlightedHandle()), firstID);
    S().Press(kPrimary, kTrigger);
    S().Release(kPrimary, kTrigger);
    EXPECT_EQ(Onion().GetCurrentSeriesID(), firstID);
    EXPECT_FALSE(Logic().IsSelectingTrack());
    EXPECT_EQ(Onion().GetSeries().at(firstID).m_framePositions.at(3), placed);
    EXPECT_EQ(Onion().GetSeries().size(), 2u);

    // Colour-series mode: the radial has no selection button, and a press recolours the
    // highlighted series (the second) in the scene's colour, leaving its point and the other
    // series alone.
    Qe::BasicEvents::GUIAction on = Action("onion_color_series", "", true);
    Menu().OnEvent(on);
    ASSERT_TRUE(Logic().IsColorSeriesMode());
    EXPECT_EQ(Labels()[1], "");
    Menu().OnEvent(Action("select_onion_color", std::to_string(kRed)));
    const glm::ivec3 firstColor = Onion().GetSeries().at(firstID).m_color;
    const glm::vec3 secondPoint = Onion().GetSeries().at(secondID).m_framePositions.at(3);
    Click(second);
    EXPECT_EQ(Onion().GetSeries().at(secondID).m_color, GetOnionColorValue(kRed));
    EXPECT_EQ(Onion().GetSeries().at(secondID).m_framePositions.at(3), secondPoint);
    EXPECT_EQ(Onion().GetSeries().at(firstID).m_color, firstColor);
    Menu().OnEvent(Action("onion_color_series", "", false));
    EXPECT_FALSE(Logic().IsColorSeriesMode());
}

TEST_P(OnionTrackerToolSession, TheSeriesComeBackWhenTheProjectIsOpenedAgain)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("advanceFrameOnRelease", false);
    Menu().OnEvent(Action("select_onion_color", std::to_string(kGreen)));
    ASSERT_TRUE(ShowFrame(3));
    Click(kHand);
    ASSERT_TRUE(ShowFrame(5));
    Click(kHand + glm::vec3(0.0f, 0.05f, 0.0f));
    ASSERT_EQ(Onion().GetSeries().size(), 1u);
    const auto [id, series] = *Onion().GetSeries().begin();
    ASSERT_EQ(series.m_framePositions.size(), 2u);
    const std::filesystem::path path = Room().GetProjectFile().GetPathToVegFile();

    // The room project alone opened again.
    S().App().CloseOpenedProject();
    S().Frames(2);
    ASSERT_EQ(S().Project(), nullptr);
    ASSERT_TRUE(S().App().OpenProjectByPath(path.string()));
    for (int i = 0; i < 400 && (!S().Project() || S().Project()->IsBusy()); ++i)
        S().Frames(1);
    ASSERT_NE(S().Project(), nullptr);
    S().Frames(2);
    const OnionTrackingManager::SeriesMap& back = Onion().GetSeries();
    ASSERT_EQ(back.count(id), 1u);
    EXPECT_EQ(back.at(id).m_color, GetOnionColorValue(kGreen));
    ASSERT_EQ(back.at(id).m_framePositions.size(), 2u);
    for (int frame : {3, 5})
        EXPECT_LT(glm::distance(back.at(id).m_framePositions.at(frame),
                                series.m_framePositions.at(frame)),
                  1e-4f)
            << frame;
}

INSTANTIATE_TEST_SUITE_P(Projects, OnionTrackerToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
