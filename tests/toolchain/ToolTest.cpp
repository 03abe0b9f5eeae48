// A tool's component table, its event order and the class registry.
#include "toolchain/Tool.h"
#include "ToolchainFakes.h"
#include "support/LogCapture.h"
#include "toolchain/DefaultColors.h"
#include "toolchain/ToolMenuHandler.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/components/ControllerExerciseComponent.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/LinePointerComponent.h"
#include "toolchain/components/MovementComponent.h"

#include <gtest/gtest.h>

namespace
{
// Records the order in which it is offered a press, and answers as told.
std::vector<std::string>* g_offered = nullptr;

template <int N> class RecordingComponent : public ToolchainComponent
{
public:
    explicit RecordingComponent(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<RecordingComponent<N>>(); }
    bool OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t) override
    {
        g_offered->push_back(std::to_string(N));
        return answer;
    }
    bool answer = false;
};

class CountingScene : public DefaultToolScene
{
public:
    explicit CountingScene(Tool* tool) : DefaultToolScene(tool) {}
};

class HiddenScene : public DefaultToolScene
{
public:
    explicit HiddenScene(Tool* tool) : DefaultToolScene(tool) {}
    bool IsHidden() override { return true; }
    void LoadControllerModels(bool) override { ++loads; }
    int loads = 0;
};

class TestMenuHandler : public ToolMenuHandler
{
public:
    explicit TestMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    void OnEvent(const Qe::BasicEvents::GUIAction&) override {}
    GuiElement* LoadMenu() override
    {
        ++loads;
        m_menuRoot = reinterpret_cast<GuiElement*>(uintptr_t(0x1000 * loads));
        return m_menuRoot;
    }
    int loads = 0;
};

template <int N>
RecordingComponent<N>* Add(Tool& tool, ToolchainComponent::InputMode mode, int priority,
                           bool answer)
{
    RecordingComponent<N>* c = tool.AddComponent<RecordingComponent<N>>();
    c->SetInputMode(mode);
    c->SetPriority(priority);
    c->answer = answer;
    return c;
}
} // namespace

TEST(Tool, EventsReachAlwaysComponentsFirstThenQueueByPriorityUntilOneTakesThem)
{
    std::vector<std::string> offered;
    g_offered = &offered;
    struct Case
    {
        bool alwaysAnswer, highAnswer, lowAnswer;
        std::vector<std::string> expected;
        bool consumed;
    };
    // Components 1 and 2 always, 3 queue priority 5, 4 queue priority 10, 5 queue priority 10.
    const Case cases[] = {
        {false, false, false, {"1", "2", "4", "5", "3"}, false},
        {false, true, false, {"1", "2", "4"}, true},
        {false, false, true, {"1", "2", "4", "5", "3"}, true},
        {true, true, true, {"1", "2"}, true},
    };
    for (const Case& c : cases)
    {
        offered.clear();
        VeTest::FakeToolchainHost host;
        Tool tool(&host, "t");
        Add<3>(tool, ToolchainComponent::Queue, 5, c.lowAnswer);
        Add<1>(tool, ToolchainComponent::Always, 99, c.alwaysAnswer);
        Add<4>(tool, ToolchainComponent::Queue, 10, c.highAnswer);
        Add<2>(tool, ToolchainComponent::Always, -3, false);
        Add<5>(tool, ToolchainComponent::Queue, 10, false);
        tool.BuildInputList();
        const bool consumed =
            tool.Dispatch([](ToolchainComponent& component)
                          { return component.OnButtonPress(nullptr, nullptr, 4); });
        // Table order breaks ties; the classes' indices follow their first use above.
        std::vector<std::string> expected = c.expected;
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(offered, expected);
    }
    g_offered = nullptr;
}

TEST(Tool, ScenesShareOnePlaceAndLookupsNeverGrowTheTable)
{
    VeTest::FakeToolchainHost host;
    Tool empty(&host, "empty");
    EXPECT_FALSE(empty.Dispatch([](ToolchainComponent&) { return true; }));
    EXPECT_EQ(empty.GetScene(), nullptr);
    EXPECT_EQ(empty.GetMenuHandler(), nullptr);
    EXPECT_EQ(empty.Find<MovementComponent>(), nullptr);
    EXPECT_TRUE(empty.GetComponents().empty());
    empty.PrepareScene();
    EXPECT_TRUE(empty.IsScenePending());

    EXPECT_EQ(CountingScene::GetTypeIndex(), DefaultToolScene::GetTypeIndex());
    EXPECT_EQ(TestMenuHandler::GetTypeIndex(), ToolMenuHandler::GetTypeIndex());
    EXPECT_NE(DefaultToolDevices::GetTypeIndex(), DefaultToolScene::GetTypeIndex());

    Tool tool(&host, "scenes");
    tool.AddComponent<DefaultToolScene>();
    CountingScene* second = tool.AddComponent<CountingScene>();
    EXPECT_EQ(tool.GetScene(), second);
    const size_t size = tool.GetComponents().size();
    EXPECT_EQ(tool.Find<LinePointerComponent>() == nullptr, true);
    EXPECT_EQ(tool.GetComponents().size(), size);
    MovementComponent* first = tool.AddComponent<MovementComponent>();
    MovementComponent* again = tool.AddComponent<MovementComponent>();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(tool.Find<MovementComponent>(), again);

    // A hidden scene is neither loaded nor marked done.
    Tool hidden(&host, "hidden");
    HiddenScene* scene = hidden.AddComponent<HiddenScene>();
    hidden.PrepareScene();
    EXPECT_EQ(scene->loads, 0);
    EXPECT_TRUE(hidden.IsScenePending());
}

TEST(Tool, BaseAnswersTipsPaletteAndMenuCopies)
{
    VeTest::FakeToolchainHost host;
    Tool tool(&host, "t");
    ToolchainComponent plain(&tool);
    EXPECT_TRUE(plain.IsHidden());
    EXPECT_FALSE(plain.IsDisabled());
    EXPECT_FALSE(plain.OnButtonPress(nullptr, nullptr, 4));
    EXPECT_FALSE(plain.OnButtonUntouch(nullptr, nullptr, 3));

    auto controller = std::make_shared<VeTest::ScriptedController>("c");
    controller->SetPosition(glm::vec3(1.0f, 2.0f, 3.0f));
    host.world.SetTranslation(glm::vec3(10.0f, 0.0f, 0.0f));
    // Identity pose: the tip lies 0.07 along -z.
    EXPECT_EQ(plain.GetTip(controller), glm::vec3(11.0f, 2.0f, 2.93f));
    EXPECT_EQ(plain.GetTipInProject(controller), glm::vec3(0.0f));
    host.hasProject = true;
    host.projectOffset = glm::vec3(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(plain.GetTipInProject(controller), glm::vec3(10.0f, 2.0f, 2.93f));

    TestMenuHandler* handler = tool.AddComponent<TestMenuHandler>();
    EXPECT_TRUE(tool.HasMenuHandler());
    GuiElement* copy = handler->CreateMenuCopy();
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(handler->GetMenuRoot(), nullptr);
    std::vector<glm::vec4> colors = handler->GetColors();
    ASSERT_EQ(colors.size(), 7u);
    ASSERT_EQ(handler->GetColorNames().size(), 7u);
    EXPECT_EQ(handler->GetColorNames()[4], "Cyan");
    EXPECT_EQ(colors[0], glm::vec4(200, 10, 10, 255) / 255.0f);
    colors[0] = glm::vec4(0.0f);
    EXPECT_EQ(DefaultColors[0], glm::vec4(200, 10, 10, 255) / 255.0f);
}

TEST(ToolchainClassRegistry, CreatesExactNamesOnlyAndLoggedEachRegistration)
{
    VeTest::FakeToolchainHost host;
    Tool tool(&host, "t");
    // The drone director's scene and the exercise creator's logic belong to their tools'
    // modules, which this program does not register.
    for (const char* name : {"defaulttoolscene", "DefaultToolScene ", "", "TransformationTool",
                             "DroneDirectorToolScene", "ExerciseCreatorToolLogic"})
        EXPECT_EQ(CreateToolchainComponent(&tool, name), nullptr) << name;
    EXPECT_TRUE(tool.GetComponents().empty());
    ToolchainComponent* scene = CreateToolchainComponent(&tool, "DefaultToolScene");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(tool.GetScene(), scene);
    EXPECT_NE(CreateToolchainComponent(&tool, "ControllerExerciseRecorderComponent"), nullptr);
    // Registered in the order of the full class list, before the tests ran.
    const std::vector<std::string> expected = {"DefaultToolScene",
                                               "DefaultToolDevices",
                                               "DefaultToolMenuAction",
                                               "DefaultToolObjectMover",
                                               "LinePointerComponent",
                                               "HexaRadialMenuComponent",
                                               "RadialMenuComponent",
                                               "MovementComponent",
                                               "ControllerExerciseComponent",
                                               "VoiceControlComponent",
                                               "ControllerExerciseRecorderComponent"};
    EXPECT_EQ(ToolchainClassRegistry::GetRegistrationOrder(), expected);
}

TEST(ControllerExerciseComponents, PassPressesAndReleasesButNoTouches)
{
    VeTest::FakeToolchainHost host;
    Tool tool(&host, "t");
    ControllerExerciseComponent exercise(&tool);
    ControllerExerciseRecorderComponent recorder(&tool);
    EXPECT_FALSE(exercise.OnButtonPress(nullptr, nullptr, 4));
    host.learningAnswer = true;
    EXPECT_TRUE(exercise.OnButtonUnpress(nullptr, nullptr, 2));
    EXPECT_TRUE(recorder.OnButtonPress(nullptr, nullptr, 1));
    EXPECT_FALSE(recorder.OnButtonTouch(nullptr, nullptr, 1));
    EXPECT_FALSE(exercise.OnButtonUntouch(nullptr, nullptr, 1));
    const std::vector<std::string> expected = {"LearningPress 4", "LearningUnpress 2",
                                               "RecorderPress 1"};
    EXPECT_EQ(host.calls, expected);
}
