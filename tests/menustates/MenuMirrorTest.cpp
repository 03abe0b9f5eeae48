// The presenter's menus as the other users see them: the mirrored menu state built from the
// shared narration menu state, the visible panels published to the session, and the
// narrator display that draws the mirrored menu with the presenter's pointers.
#include "MenuFixture.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/colorswitch/ColorSwitchMenuState.h"
#include "menustates/help/HelpMenuState.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "menustates/transferfunction/TransferFunctionMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "support/LogCapture.h"
#include "taskmanager/TaskManager.h"

#include <cmath>
#include <limits>

namespace
{
using Block = StateSync::WorldStateBlock;

class MirrorTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        Start("");
        m_world = m_core->GetWorldState();
        ASSERT_NE(m_world, nullptr);
    }
    void TearDown() override
    {
        if (m_menus)
            m_menus->UpdateNarrationMenuState(0);
        RunLaterFrame();
        MenuFixture::TearDown();
    }
    // A later frame update: the pool's tasks are done and their completions run.
    static void RunLaterFrame()
    {
        TaskManager& pool = TaskManager::GetInstance();
        pool.WaitForAll();
        pool.RunMainThreadTasks();
    }
    void SetToolNames(int user, const std::string& primary, const std::string& secondary)
    {
        StateSync::StringList first(32);
        StateSync::StringList second(32);
        first[size_t(user)] = secondary;
        second[size_t(user)] = primary;
        StateSync::WorldStateFields::SetStringListField(m_world->m_sections,
                                                        StateSync::FirstToolNamesSection, first);
        StateSync::WorldStateFields::SetStringListField(m_world->m_sections,
                                                        StateSync::SecondToolNamesSection, second);
    }
    StateSync::WorldState* m_world = nullptr;
};

TEST_F(MirrorTest, NarrationMenuStateBuildsSwapsAndLaterDeletesTheMirroredMenu)
{
    const size_t depth = m_menus->GetStateCount();
    m_menus->UpdateNarrationMenuState(0x0301);
    IState* mirrored = m_menus->GetMirroredState();
    ASSERT_NE(dynamic_cast<MainMenuState*>(mirrored), nullptr);
    EXPECT_EQ(m_menus->GetMirroredUser(), 3);
    EXPECT_TRUE(m_menus->IsMenuMirrored());
    EXPECT_EQ(m_menus->GetStateCount(), depth) << "the mirrored state is never on the stack";
    EXPECT_NE(m_menus->GetFrontState(), mirrored);
    // Paused: it hears no events, so the presenter's menu cannot be used here.
    ASSERT_NE(mirrored->GetRoot(), nullptr);
    EXPECT_TRUE(mirrored->m_blocked);

    m_menus->UpdateNarrationMenuState(0x0301);
    EXPECT_EQ(m_menus->GetMirroredState(), mirrored) << "the same value again changes nothing";

    m_menus->UpdateNarrationMenuState(0x0306);
    EXPECT_NE(dynamic_cast<HelpMenuState*>(m_menus->GetMirroredState()), nullptr);
    // The volume's colour-switch and transfer-function menus, without a project to show.
    m_menus->UpdateNarrationMenuState(0x0304);
    EXPECT_NE(dynamic_cast<ColorSwitchMenuState*>(m_menus->GetMirroredState()), nullptr);
    m_menus->UpdateNarrationMenuState(0x0305);
    EXPECT_NE(dynamic_cast<TransferFunctionMenuState*>(m_menus->GetMirroredState()), nullptr);
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_menus->GetStateCount(), depth) << "the mirrored editor pops nothing";
    m_menus->UpdateNarrationMenuState(0x0306);
    EXPECT_NE(dynamic_cast<HelpMenuState*>(m_menus->GetMirroredState()), nullptr);

    // No menu: the state stays drawable for this frame and goes in a later one.
    m_menus->UpdateNarrationMenuState(0x0300);
    EXPECT_NE(m_menus->GetMirroredState(), nullptr);
    EXPECT_FALSE(m_menus->IsMenuMirrored());
    RunLaterFrame();
    EXPECT_EQ(m_menus->GetMirroredState(), nullptr);

    // A menu asked for again before that later frame is kept.
    m_menus->UpdateNarrationMenuState(0x0301);
    IState* again = m_menus->GetMirroredState();
    m_menus->UpdateNarrationMenuState(0x0300);
    m_menus->UpdateNarrationMenuState(0x0301);
    RunLaterFrame();
    EXPECT_EQ(m_menus->GetMirroredState(), again);
    m_menus->UpdateNarrationMenuState(0x0307);
    m_menus->UpdateNarrationMenuState(0x0306);
    RunLaterFrame();
    EXPECT_NE(dynamic_cast<HelpMenuState*>(m_menus->GetMirroredState()), nullptr);
}

TEST_F(MirrorTest, HostileNarrationMenuStatesChangeNothing)
{
    m_menus->UpdateNarrationMenuState(0x0201);
    IState* mirrored = m_menus->GetMirroredState();
    ASSERT_NE(mirrored, nullptr);
    for (uint16_t value : {uint16_t(0xFF01), uint16_t(0x2006), uint16_t(0xFFFF), uint16_t(0x20C8)})
    {
        m_menus->UpdateNarrationMenuState(value);
        EXPECT_EQ(m_menus->GetMirroredState(), mirrored) << value;
        EXPECT_EQ(m_menus->GetMirroredUser(), 2) << value;
    }
    // Menu id 200 of a known user has no state to mirror.
    m_menus->UpdateNarrationMenuState(0x02C8);
    RunLaterFrame();
    EXPECT_EQ(m_menus->GetMirroredState(), nullptr);
}

TEST_F(MirrorTest, AnOwnerChangeClearsTheMirroredToolNames)
{
    SetToolNames(3, "CutplaneTool", "transformTool");
    m_menus->UpdateNarrationMenuState(0x0301);
    m_menus->OnNarratorUIPreRender();
    EXPECT_EQ(m_menus->GetMirroredToolName(true), "CutplaneTool");
    EXPECT_EQ(m_menus->GetMirroredToolName(false), "transformTool");
    m_menus->UpdateNarrationMenuState(0x0401);
    EXPECT_EQ(m_menus->GetMirroredToolName(true), "");
    EXPECT_EQ(m_menus->GetMirroredToolName(false), "");
}

TEST_F(MirrorTest, WhileRecordingEveryPushAndPopSendsTheFrontStateAndTheOpenMenus)
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    ASSERT_NE(client, nullptr);
    const auto shared = [&] { return m_world->Get<uint16_t>(Block::NarrationMenuState); };
    const auto open = [&] { return m_world->Get<uint32_t>(Block::AreMenusOpen); };
    const uint8_t base = m_menus->GetFrontState()->GetMenuID();

    // Alone, nothing is sent.
    m_world->Set<uint16_t>(Block::NarrationMenuState, 0x0909);
    m_menus->PushState<HelpMenuState>();
    EXPECT_EQ(shared(), 0x0909);
    m_menus->PopState();
    EXPECT_EQ(shared(), 0x0909);

    client->Record(Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "record"));
    ASSERT_EQ(client->GetState(), MultiplayerClient::Recording);
    m_menus->SetIsMenuOpen(true, false);
    m_world->Set<uint32_t>(Block::AreMenusOpen, 0xF0u);
    m_menus->PushState<HelpMenuState>();
    EXPECT_EQ(shared(), uint16_t(IState::Help));
    EXPECT_EQ(open(), 1u) << "the mask is 0 with the recorder's own bit";
    m_menus->PushState<MainMenuState>();
    EXPECT_EQ(shared(), uint16_t(IState::MainMenu));

    m_menus->SetIsMenuOpen(false, false);
    m_world->Set<uint32_t>(Block::AreMenusOpen, 0xF1u);
    m_menus->PopState();
    EXPECT_EQ(shared(), uint16_t(IState::Help));
    EXPECT_EQ(open(), 0u);
    m_menus->PopState();
    EXPECT_EQ(shared(), uint16_t(base));
    client->Disconnect();
}

TEST_F(MirrorTest, PanelVisibilityIsPublishedOnceWhenItChanges)
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    ASSERT_NE(client, nullptr);
    client->Record(Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "record"));
    for (int32_t view = 0; view < VirtualDisplay::kViewCount; ++view)
        m_display->SetViewVisible(view, false);
    auto published = [&] { return m_world->Get<uint32_t>(Block::MenuPanelVisibility); };

    m_menus->SetIsMenuOpen(true, false);
    for (int32_t view = 0; view < VirtualDisplay::kViewCount; ++view)
        m_display->SetViewVisible(view, view == 0 || view == 1);
    m_menus->OnTick(0.01f);
    EXPECT_EQ(published(), 3u);

    // Sent once: a value written behind the machine's back stays until the panels change.
    m_world->Set<uint32_t>(Block::MenuPanelVisibility, 77u);
    m_menus->OnTick(0.01f);
    EXPECT_EQ(published(), 77u);

    m_menus->SetIsMenuOpen(false, false);
    m_display->SetViewLocked(VirtualDisplay::kRightToolMenu, true);
    m_display->SetViewVisible(VirtualDisplay::kRightToolMenu, true);
    m_display->SetViewVisible(VirtualDisplay::kToolList, false);
    m_menus->PublishMenuPanelVisibility();
    EXPECT_EQ(published(), 0x108u);

    m_display->SetToolListPrimary(true);
    m_display->SetViewVisible(VirtualDisplay::kToolList, true);
    m_menus->PublishMenuPanelVisibility();
    EXPECT_EQ(published(), 0x108u | 1u << 10 | 1u << 30);
    m_display->SetViewLocked(VirtualDisplay::kRightToolMenu, false);
}

TEST_F(MirrorTest, TheFirstPreRenderParksThePanelThenFollowsThePresenter)
{
    VirtualDisplay* narrator = m_menus->GetNarratorVirtualDisplay();
    ASSERT_NE(narrator, nullptr);
    m_menus->UpdateNarrationMenuState(0x0201);
    ASSERT_NE(m_menus->GetMirroredState(), nullptr);
    EXPECT_FALSE(m_menus->IsMirrorShown());
    m_menus->OnNarratorUIPreRender();
    EXPECT_TRUE(m_menus->IsMirrorShown());
    // Parked at a thousandth of its size at the origin: nothing shows for the first frame.
    const glm::mat4 parked = narrator->GetHandleObject()->GetModelMatrix();
    EXPECT_LT(glm::length(glm::vec3(parked[0])), 0.01f);
    EXPECT_LT(glm::length(glm::vec3(parked[3])), 0.01f);

    glm::mat4 handle(1.0f);
    handle[3] = glm::vec4(0.5f, 1.5f, 1.2f, 1.0f);
    m_world->Set<glm::mat4>(Block::NarrationMenuTransform, handle);
    m_menus->OnNarratorUIPreRender();
    const glm::mat4 placed = narrator->GetHandleObject()->GetModelMatrix();
    EXPECT_NEAR(glm::length(glm::vec3(placed[3]) - glm::vec3(handle[3])), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(glm::vec3(placed[0])), 1.0f, 1e-5f);

    // A handle that is no number leaves the panel where it is.
    glm::mat4 bad = handle;
    bad[3][0] = std::numeric_limits<float>::quiet_NaN();
    m_world->Set<glm::mat4>(Block::NarrationMenuTransform, bad);
    m_menus->OnNarratorUIPreRender();
    EXPECT_EQ(narrator->GetHandleObject()->GetModelMatrix(), placed);
}

TEST_F(MirrorTest, UnknownMirroredToolNamesWarnAndChangeNothing)
{
    SetToolNames(2, "CutplaneTool", "transformTool");
    m_menus->UpdateNarrationMenuState(0x0201);
    m_menus->OnNarratorUIPreRender();
    GuiElement* menu = m_menus->GetNarratorCopy(2);
    ASSERT_NE(menu, nullptr);
    const std::string shown = Text(menu->FindChild("ToolNameRight"));
    EXPECT_EQ(shown, "Cut Plane Tool");

    VeTest::LogCapture log;
    SetToolNames(2, std::string(65536, 'x'), "NoSuchTool");
    m_menus->OnNarratorUIPreRender();
    EXPECT_TRUE(log.Contains("NoSuchTool"));
    EXPECT_EQ(Text(menu->FindChild("ToolNameRight")), shown);
}
TEST_F(MirrorTest, TheMirroredUsersHandsPointAtTheNarratorPanel)
{
    VirtualDisplay* narrator = m_menus->GetNarratorVirtualDisplay();
    GeometryRenderer* renderer = m_core->GetGeometryRenderer();
    ASSERT_NE(narrator, nullptr);
    ASSERT_NE(renderer, nullptr);
    glm::mat4 handle(1.0f);
    handle[3] = glm::vec4(0.0f, 1.0f, 1.4f, 1.0f);
    m_world->Set<glm::mat4>(Block::NarrationMenuTransform, handle);
    m_world->Set<uint32_t>(Block::AreMenusOpen, 1u << 2);
    m_world->Set<uint32_t>(Block::MenuPanelVisibility, 3u);
    m_menus->UpdateNarrationMenuState(0x0201);
    m_menus->OnNarratorUIPreRender(); // parks the panel, no rays
    EXPECT_TRUE(renderer->GetLineIndices().empty());

    // User 2's stored pointers, from 0.5 in front of the main view straight at it.
    m_menus->OnNarratorUIPreRender();
    const glm::mat4 view = narrator->GetViewModelMatrix(VirtualDisplay::kMainView);
    const glm::vec3 centre(view[3]);
    const glm::vec3 normal = glm::normalize(glm::vec3(view[2]));
    glm::mat4 hand(1.0f);
    hand[0] = glm::vec4(glm::normalize(glm::vec3(view[0])), 0.0f);
    hand[1] = glm::vec4(glm::normalize(glm::vec3(view[1])), 0.0f);
    hand[2] = glm::vec4(normal, 0.0f);
    hand[3] = glm::vec4(centre + 0.5f * normal, 1.0f);
    m_world->Set<glm::mat4>(Block::HandleTransforms + 2 * sizeof(glm::mat4), hand);
    m_world->Set<glm::mat4>(Block::HandleTransforms2 + 2 * sizeof(glm::mat4), hand);
    m_world->Set<int32_t>(Block::Version, 23);
    renderer->Clear(false);
    m_menus->OnNarratorUIPreRender();
    ASSERT_EQ(renderer->GetLineIndices().size(), 4u) << "a line for each hand";
    const auto& vertices = renderer->GetVertices();
    const int32_t end = renderer->GetLineIndices()[1];
    EXPECT_NEAR(glm::length(glm::vec3(vertices[size_t(end)].position) - centre), 0.0f, 1e-3f)
        << "the line ends where the ray meets the panel";
    const glm::vec2 stored = narrator->GetCursorPosition(VirtualDisplay::kMainView, 0);

    // From version 24 the matrices are tracked controller poses: the pointer tilts 30 degrees.
    m_world->Set<int32_t>(Block::Version, 24);
    renderer->Clear(false);
    m_menus->OnNarratorUIPreRender();
    const glm::vec2 tilted = narrator->GetCursorPosition(VirtualDisplay::kMainView, 0);
    EXPECT_GT(glm::length(tilted - stored), 0.01f);

    // A key-frame capture without "RenderToolsForScreenshot" draws no lines; cursors move.
    m_world->Set<int32_t>(Block::Version, 23);
    m_core->GetKeyFrameManager()->SetIsCapturing(true);
    ConfigManager::SetBoolVariable("RenderToolsForScreenshot", false);
    renderer->Clear(false);
    m_menus->OnNarratorUIPreRender();
    EXPECT_TRUE(renderer->GetLineIndices().empty());
    EXPECT_NEAR(glm::length(narrator->GetCursorPosition(VirtualDisplay::kMainView, 0) - stored),
                0.0f, 1e-4f);
    m_core->GetKeyFrameManager()->SetIsCapturing(false);

    // Hands that are no numbers draw nothing and end nothing.
    hand[3][1] = std::numeric_limits<float>::infinity();
    m_world->Set<glm::mat4>(Block::HandleTransforms + 2 * sizeof(glm::mat4), hand);
    m_world->Set<glm::mat4>(Block::HandleTransforms2 + 2 * sizeof(glm::mat4), hand);
    renderer->Clear(false);
    m_menus->OnNarratorUIPreRender();
    EXPECT_TRUE(renderer->GetLineIndices().empty());
    renderer->Clear(false);
}
} // namespace
