// The multiplayer tool in the engine, its client joined to a room on loopback in a network
// namespace of the test's own: the participants' rows, emotions, mute, leading, mirror mode,
// teleporting to a user, confetti and the card slide's launch question.
#include "support/ToolSessionMenus.h"

#include "support/NetNamespace.h"

#include "audio/AudioScene.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/UDPPacketHeader.h"
#include "network/Packet.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qescene/RenderProxy.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "studio/ConfettiManager.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolLogic.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolMenuHandler.h"

#include <filesystem>
#include <fstream>
#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
using B = StateSync::WorldStateBlock;

class MultiplayerToolSession : public VeTest::ToolMenuSessionTest<MultiplayerToolMenuHandler>
{
protected:
    // The room's server says which slots are taken, as its datagrams do.
    void Occupy(uint32_t slots)
    {
        std::vector<uint8_t> bytes;
        UDPPacketHeader header;
        header.type = KeepAlive;
        header.clientSlots = slots;
        const size_t length = ConstructPacketBody(bytes, header);
        Network::Packet packet(bytes.data(), length);
        packet.SetEndpoint(ServerUDPPort(), NetTest::k_loopback);
        S().Client().ProcessDatagram(packet);
    }
    bool Join(NetTest::Namespace& space)
    {
        return space.Ready() && VeTest::ConnectToLoopbackRoom(S());
    }
    // A colour as a render proxy holds it (linear).
    static glm::vec4 Linear(const glm::vec4& colour)
    {
        RenderProxy proxy;
        proxy.SetColor(colour);
        return proxy.GetColor();
    }
    glm::vec4 Colour(GuiElement* root, const std::string& name)
    {
        GuiElement* e = root->FindChild(name);
        return e ? e->GetRenderProxy().GetColor() : glm::vec4(-1.0f);
    }
};

// One project, an attached bound one, the attached one current.
class MultiplayerToolProjects : public VeTest::WithSessionProjects<MultiplayerToolSession>
{
};
} // namespace

TEST_F(MultiplayerToolSession, TheRowsFollowTheRoomAndTheActionsGoToTheSession)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("MultiplayerTool");
    auto* logic = S().Find<MultiplayerToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    ASSERT_NE(Menu(kPrimary), nullptr);
    // Alone the tool is disabled, and its panel lists nobody.
    EXPECT_TRUE(logic->IsDisabled());
    GuiElement* primary = Load(kPrimary);
    GuiElement* secondary = Load(kSecondary);
    ASSERT_NE(primary, nullptr);
    S().Frames(1);
    EXPECT_TRUE(Menu(kPrimary)->GetRows().empty());
    EXPECT_EQ(Colour(primary, "disconnect_server_button"),
              Linear(GUILoader::Instance().GetColorVariable("InactiveLightGray")));

    // Recording, the client applies what it sends: mirror mode also seats the room at table 1
    // with ten chairs, and both panels' boxes follow the shared state.
    StateSync::WorldState& shared = *S().GetCore().GetWorldState();
    Qe::FileHandle recording(std::make_unique<MemoryFileAppenable>(), "");
    S().Client().Record(recording);
    ASSERT_EQ(S().Client().GetState(), MultiplayerClient::Recording);
    Qe::BasicEvents::GUIAction mirror;
    mirror.action = "enable_mirror_mode";
    mirror.checked = true;
    Menu(kPrimary)->OnEvent(mirror);
    EXPECT_TRUE(shared.Get<bool>(B::IsMirrorModeEnabled));
    EXPECT_EQ(shared.Get<uint8_t>(B::FurnitureSettingID), 1);
    EXPECT_EQ(shared.Get<uint8_t>(B::ChairCount), 10);
    S().Frames(1);
    for (GuiElement* root : {primary, secondary})
    {
        auto* box = dynamic_cast<Button*>(root->FindChild("enable_mirror_mode_checkbox"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->IsChecked());
    }
    // Leading from slot 0's byte: nobody leads until the value names a slot.
    Qe::BasicEvents::GUIAction reset;
    reset.action = "reset_teacher";
    Menu(kPrimary)->OnEvent(reset);
    EXPECT_EQ(shared.Get<uint16_t>(B::NarrationMenuState), 0);
    S().Client().Disconnect();

    NetTest::Namespace space;
    ASSERT_TRUE(Join(space)) << space.Failure();
    EXPECT_FALSE(logic->IsDisabled());
    StateSync::WorldState& world = *S().GetCore().GetWorldState();
    // Slot 7's name has not arrived yet.
    StateSync::StringList names(32);
    names[1] = "Ada";
    names[3] = "Ben";
    ASSERT_TRUE(StateSync::WorldStateFields::SetStringListField(
        world.m_sections, StateSync::UserNamesSection, names));
    world.Set<int32_t>(B::UserColors + 1 * 4, 0x00FF8000);
    Occupy((1u << 1) | (1u << 3) | (1u << 7));
    S().Frames(1);
    // The own slot is not known before the room's first snapshot, so three rows.
    const auto& rows = Menu(kPrimary)->GetRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::make_pair(1, 0.0f));
    EXPECT_EQ(rows[1], std::make_pair(3, 165.0f));
    EXPECT_EQ(rows[2], std::make_pair(7, 330.0f));
    GuiElement* list = primary->FindChild("user_volumes_scrollwindow");
    ASSERT_NE(list, nullptr);
    auto* name = dynamic_cast<Label*>(list->GetChild(0)->FindChild("username"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), "Ada");
    const glm::vec4 orange =
        list->GetChild(0)->FindChild("user_color")->GetRenderProxy().GetColor();
    const glm::vec4 expected = Linear(glm::vec4(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(orange[c], expected[c], 1e-6f) << c;
    // The missing name keeps asking for a rebuild.
    EXPECT_TRUE(S().Client().GetAreMenusDirty().first || S().Client().GetAreMenusDirty().second);
    // Nobody leads: one may lead, nobody may stop leading; leaving the room is offered.
    const glm::vec4 accent = Linear(GUILoader::Instance().GetColorVariable("Accent"));
    const glm::vec4 grey = Linear(GUILoader::Instance().GetColorVariable("InactiveLightGray"));
    EXPECT_EQ(Colour(primary, "set_teacher_button"), accent);
    EXPECT_EQ(Colour(primary, "reset_teacher_button"), grey);
    EXPECT_EQ(Colour(primary, "disconnect_server_button"), accent);

    // A volume dragged to 0 shows that user's mute marker; the end of the drag marks the
    // other hand's panel.
    S().Client().SetAreMenusDirty({false, false});
    Qe::BasicEvents::GUIAction volume;
    volume.action = "user_volume";
    volume.argument = "3";
    volume.valueA = 0.0f;
    volume.ongoing = true;
    Menu(kPrimary)->OnEvent(volume);
    ASSERT_NE(primary->FindChild("mute_icon_3"), nullptr);
    EXPECT_TRUE(primary->FindChild("mute_icon_3")->IsVisible());
    EXPECT_EQ(S().Client().GetAreMenusDirty(), std::make_pair(false, false));
    volume.ongoing = false;
    Menu(kPrimary)->OnEvent(volume);
    EXPECT_EQ(S().Client().GetAreMenusDirty(), std::make_pair(false, true));
    EXPECT_EQ(S().GetCore().GetAudioScene()->GetUserGain(3), 0.0f);
    // Slots outside the room and broken numbers are ignored.
    for (const char* bad : {"32", "-1", "", "1x", "99999999999"})
    {
        volume.argument = bad;
        volume.valueA = 0.5f;
        Menu(kPrimary)->OnEvent(volume);
    }
    EXPECT_EQ(S().GetCore().GetAudioScene()->GetUserGain(3), 0.0f);

    // "party" is stored as 4 and colours its face.
    Qe::BasicEvents::GUIAction emotion;
    emotion.action = "emotion";
    emotion.argument = "party";
    Menu(kPrimary)->OnEvent(emotion);
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarEmotion"), 4);
    const glm::vec4 solid = Linear(GUILoader::Instance().GetColorVariable("AccentSolid"));
    const glm::vec4 white = Linear(GUILoader::Instance().GetColorVariable("White"));
    EXPECT_EQ(Colour(primary, "party_face"), solid);
    for (const char* face : {"neutral_face", "happy_face", "sad_face", "angry_face"})
        EXPECT_EQ(Colour(primary, face), white) << face;
    emotion.argument = "furious";
    Menu(kPrimary)->OnEvent(emotion);
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarEmotion"), 0);

    // The radial's mute, twice: back to the start, both panels marked each time.
    const bool muted = S().Client().GetIsMuted();
    for (int i = 0; i < 2; ++i)
    {
        S().Client().SetAreMenusDirty({false, false});
        logic->ToggleMute();
        EXPECT_EQ(S().Client().GetIsMuted(), i == 0 ? !muted : muted);
        EXPECT_EQ(S().Client().GetAreMenusDirty(), std::make_pair(true, true));
    }

    // Teleporting to Ada, who looks along +X, from a head looking along +Y.
    glm::mat4 ada(1.0f);
    ada[2] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
    ada[3] = glm::vec4(3.0f, -2.0f, 1.7f, 1.0f);
    world.Set<glm::mat4>(B::HeadTransform + 1 * sizeof(glm::mat4), ada);
    Qe::VRWorldTransform& transform = *S().GetCore().GetVRWorldTransform();
    glm::mat4 base(1.0f);
    base[2] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
    transform.SetBaseMatrix(base);
    Qe::BasicEvents::GUIAction teleport;
    teleport.action = "teleport_to";
    teleport.argument = "1";
    Menu(kPrimary)->OnEvent(teleport);
    EXPECT_NEAR(transform.GetRotation(), -glm::pi<float>() / 2.0f, 1e-5f);
    const glm::vec3 head = transform.GetTrackedWorldPosition();
    EXPECT_NEAR(head.x, 3.0f, 1e-4f);
    EXPECT_NEAR(head.y, -2.0f, 1e-4f);
    EXPECT_NEAR(head.z, 1.7f, 1e-4f);
}

TEST_F(MultiplayerToolSession, TheTriggerStreamsConfettiAndTheGripStopsIt)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    NetTest::Namespace space;
    ASSERT_TRUE(Join(space)) << space.Failure();
    S().SelectTool("MultiplayerTool");
    S().Frames(1);
    auto* logic = S().Find<MultiplayerToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    ConfettiManager& confetti = *S().GetCore().GetConfettiManager();
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_EQ(confetti.GetConfettiSource(), S().Controller(kPrimary));
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_EQ(confetti.GetConfettiSource(), nullptr);
    // A press whose release the tool does not hear: the next frame finds the trigger up.
    ASSERT_TRUE(
        logic->OnButtonPress(S().Controller(kPrimary), nullptr, Qe::VR::IController::Trigger));
    EXPECT_EQ(confetti.GetConfettiSource(), S().Controller(kPrimary));
    S().Frames(1);
    EXPECT_EQ(confetti.GetConfettiSource(), nullptr);
    // Grip stops the stream and leaves the press to the others.
    confetti.SetConfettiSource(S().Controller(kPrimary));
    EXPECT_FALSE(
        logic->OnButtonPress(S().Controller(kPrimary), nullptr, Qe::VR::IController::Grip));
    EXPECT_EQ(confetti.GetConfettiSource(), nullptr);
    // The radial's buttons.
    auto* radial = S().Find<RadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "Party Mode");
    EXPECT_EQ(radial->GetButtonLabel(RadialDown), S().Client().GetIsMuted() ? "Unmute" : "Mute");
    EXPECT_EQ(radial->GetButtonLabel(RadialLeft), "Previous Slide");
    EXPECT_EQ(radial->GetButtonLabel(RadialRight), "Next Slide");
    // Connected and not recording: the party is sent, not celebrated here.
    const size_t before = confetti.GetBursts().size();
    logic->PartyMode();
    EXPECT_EQ(confetti.GetBursts().size(), before);
}

// With one project, an attached bound one and the attached one current; the question leaves the
// open projects as they stand.
TEST_P(MultiplayerToolProjects, ACardSlideAsksOnceToLaunchItsProject)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VoxelProject* const project = S().Project();
    VoxelProject* const attached = S().Attached();
    ASSERT_EQ(attached != nullptr, GetParam().attached);
    VoxelProject* const current = S().Current();
    ASSERT_EQ(current, GetParam().attachedCurrent ? attached : project);
    NetTest::Namespace space;
    ASSERT_TRUE(Join(space)) << space.Failure();
    // One card among the shared slides, the current one.
    const std::filesystem::path folder = LibraryIndexFile::Absolute("supplemental");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tour.VEX") << "card";
    SupplementalLibrary& library = *S().GetCore().GetSupplementalLibrary();
    library.ReloadLibrary();
    library.SetActiveFilesList("");
    ASSERT_EQ(library.GetActiveFilesList().size(), 1u);
    // The manager takes the new list at its next frame, leaving no slide current.
    S().Frames(1);
    S().GetCore().GetSupplementalFileManager()->SetSlideIndex(0, true);
    ASSERT_EQ(S().GetCore().GetSupplementalFileManager()->GetSlideIndex(), 0);
    S().SelectTool("MultiplayerTool");
    auto* logic = S().Find<MultiplayerToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    MenuStateMachine& menus = *S().GetCore().GetMenuStateMachine();
    const auto title = [&]() -> std::string
    {
        GuiElement* root = menus.GetPromptRoot();
        auto* label = root ? dynamic_cast<Label*>(root->FindChild("promptTitle")) : nullptr;
        return label ? label->GetText() : std::string();
    };
    // At the start the question is held back; a touch-pad press on the card asks it.
    S().Frames(1);
    ASSERT_EQ(S().GetCore().GetSupplementalFileManager()->GetSlideIndex(), 0);
    EXPECT_NE(title(), "Launch project?");
    logic->OnButtonPress(S().Controller(kPrimary), nullptr, Qe::VR::IController::Touchpad);
    S().Frames(1);
    EXPECT_EQ(title(), "Launch project?");
    // "Cancel" keeps it away for this card while the user stays on it.
    logic->DismissCard();
    EXPECT_TRUE(logic->IsLaunchPromptSuppressed());
    EXPECT_EQ(std::filesystem::path(logic->GetDismissedCard()).filename(), "tour.VEX");
    logic->OnButtonPress(S().Controller(kPrimary), nullptr, Qe::VR::IController::Touchpad);
    EXPECT_TRUE(logic->IsLaunchPromptSuppressed());
    // Stepping the slides allows it again.
    logic->StepSlide(true);
    EXPECT_FALSE(logic->IsLaunchPromptSuppressed());
    EXPECT_TRUE(logic->GetDismissedCard().empty());
    EXPECT_EQ(S().Project(), project);
    EXPECT_EQ(S().Attached(), attached);
    EXPECT_EQ(S().Current(), current);
}

// In a room of a real server (the engine's client in slot 1, one more participant in slot
// 2) what the panel and the radial send reaches the server and, through it, the other
// participant: the emotion, leading (the leader byte holds slot + 1), mirror mode with
// its table and chairs, mute, party mode; the panel lists the other participant only. With one
// project, an attached bound one and the attached one current: the sends leave the projects
// open, bound and current as they were.
TEST_P(MultiplayerToolProjects, WhatTheToolSendsReachesTheRoomAndTheOtherParticipant)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VoxelProject* const project = S().Project();
    VoxelProject* const attached = S().Attached();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(attached != nullptr, GetParam().attached);
    VoxelProject* const current = GetParam().attachedCurrent ? attached : project;
    ASSERT_EQ(S().Current(), current);
    VeTest::ToolSessionRoom room(S(), 1);
    ASSERT_TRUE(room.Joined()) << room.Failure();
    ASSERT_EQ(S().Client().GetUserId(), 1);
    ASSERT_EQ(room.PeerClient(0).GetUserId(), 2);
    S().SelectTool("MultiplayerTool");
    auto* logic = S().Find<MultiplayerToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    EXPECT_FALSE(logic->IsDisabled());
    GuiElement* primary = Load(kPrimary);
    ASSERT_NE(primary, nullptr);
    // The own slot is known from the room's snapshots: one row, the other participant's.
    ASSERT_TRUE(room.FramesUntil([&] { return Menu(kPrimary)->GetRows().size() == 1; }));
    EXPECT_EQ(Menu(kPrimary)->GetRows()[0], std::make_pair(2, 0.0f));

    const StateSync::WorldState& other = room.PeerWorld(0);
    // Seen by the server and by the other participant.
    const auto everywhere = [&](const std::function<bool(const StateSync::WorldState&)>& holds)
    { return room.FramesUntil([&] { return holds(room.Shared()) && holds(other); }); };
    const auto act = [&](const std::string& name, const std::string& argument, bool checked)
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        action.argument = argument;
        action.checked = checked;
        Menu(kPrimary)->OnEvent(action);
    };

    act("emotion", "party", false);
    EXPECT_TRUE(everywhere([](const StateSync::WorldState& w)
                           { return w.Get<uint8_t>(B::UserEmotions + 1) == 4; }))
        << "the emotion of slot 1";

    // The leader byte names slot 1 as 2 (0 is nobody); leading ends with 0.
    act("set_teacher", "", false);
    EXPECT_TRUE(everywhere([](const StateSync::WorldState& w)
                           { return (w.Get<uint16_t>(B::NarrationMenuState) >> 8) == 2; }));
    act("reset_teacher", "", false);
    EXPECT_TRUE(everywhere([](const StateSync::WorldState& w)
                           { return w.Get<uint16_t>(B::NarrationMenuState) == 0; }));

    act("enable_mirror_mode", "", true);
    EXPECT_TRUE(everywhere(
        [](const StateSync::WorldState& w)
        {
            return w.Get<bool>(B::IsMirrorModeEnabled) &&
                   w.Get<uint8_t>(B::FurnitureSettingID) == 1 &&
                   w.Get<uint8_t>(B::ChairCount) == 10;
        }));
    act("enable_mirror_mode", "", false);
    EXPECT_TRUE(everywhere([](const StateSync::WorldState& w)
                           { return !w.Get<bool>(B::IsMirrorModeEnabled); }));

    // Mute from the radial, twice: the room's bit of slot 1 follows each time.
    for (int i = 0; i < 2; ++i)
    {
        logic->ToggleMute();
        const bool muted = S().Client().GetIsMuted();
        EXPECT_TRUE(
            everywhere([&](const StateSync::WorldState& w)
                       { return bool((w.Get<uint32_t>(B::MutedUsers) >> 1) & 1u) == muted; }))
            << "toggle " << i;
    }

    // Party mode is sent with the client's time, not celebrated on the press: the engine
    // celebrates when the room's state brings the party back, as every participant does.
    ConfettiManager& confetti = *S().GetCore().GetConfettiManager();
    const size_t bursts = confetti.GetBursts().size();
    logic->PartyMode();
    EXPECT_EQ(confetti.GetBursts().size(), bursts);
    EXPECT_TRUE(everywhere([](const StateSync::WorldState& w)
                           { return w.Get<double>(B::PartyMode) > 0.0; }));
    EXPECT_TRUE(room.FramesUntil([&] { return confetti.GetBursts().size() > bursts; }))
        << "the room's party celebrated by the engine";

    // The room named the engine's projects: a few more frames keep them as they stood.
    room.FramesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(S().Project(), project);
    EXPECT_EQ(S().Attached(), attached);
    EXPECT_EQ(S().Current(), current);
    EXPECT_TRUE(!attached || attached->GetIsBound());
}

INSTANTIATE_TEST_SUITE_P(Projects, MultiplayerToolProjects, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
