// The main menu in a session: the engine's Core with its client joined to a server on
// loopback and one more participant, in a network namespace of the test's own. Choosing
// projects only names them to the room (which then opens them on every engine): nothing is
// pushed and nothing opened here.
#include "../MenuRoom.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "menustates/IState.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
std::string Named(const StateSync::WorldState& world, int section)
{
    std::string name;
    StateSync::WorldStateFields::GetStringField(world.m_sections, section, name);
    return name;
}

class MainMenuSession : public MenuRoom
{
protected:
    void SetUp() override
    {
        MenuRoom::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            ConfigManager::SetBoolVariable("showPresentationsInMainMenu", false);
    }
    // The room's names as the other participant holds them, once they are these.
    bool RoomNames(const std::string& opened, const std::string& attached)
    {
        return Until(
            [&]
            {
                return Named(m_peerWorld, StateSync::OpenedProjectSection) == opened &&
                       Named(m_peerWorld, StateSync::AttachedProjectSection) == attached;
            });
    }
};
} // namespace

TEST_F(MainMenuSession, ChosenProjectsAreOnlyNamedToTheRoom)
{
    VolumeLibrary& library = *m_core->GetVolumeLibrary();
    for (const char* name : {"apple", "banana", "cherry"})
    {
        VolumeLibrary::LibraryEntry entry;
        entry.name = name;
        entry.path = std::string("/nonexistent/") + name + ".veg";
        library.PutEntry(entry);
    }
    const std::string before = Named(m_peerWorld, StateSync::AttachedProjectSection);

    // One project: its name goes to the room; no project viewer, no project here.
    auto* main = m_menus->PushState<MainMenuState>();
    Frame();
    const size_t depth = m_menus->GetStateCount();
    SendAction("dense_voxel_action", "apple");
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kPrompt)) << "nothing open to save";
    EXPECT_TRUE(RoomNames("apple", before)) << Named(m_peerWorld, 0);
    EXPECT_EQ(m_menus->GetStateCount(), depth);
    EXPECT_EQ(m_menus->GetFrontState(), main);
    EXPECT_FALSE(m_menus->IsStateOnStack(IState::ProjectViewer));
    EXPECT_EQ(m_core->GetProject(), nullptr);

    // Two projects: confirmed, both names go to the room, the second as the attached one.
    SendAction("select_multiple");
    m_menus->OnTick(0.016f);
    SendAction("dense_voxel_action", "banana");
    SendAction("dense_voxel_action", "cherry");
    ASSERT_EQ(main->GetFirstProject(), "banana");
    ASSERT_EQ(main->GetSecondProject(), "cherry");
    SendAction("confirm_selection");
    EXPECT_TRUE(RoomNames("banana", "cherry"))
        << Named(m_peerWorld, 0) << " / " << Named(m_peerWorld, 1);
    EXPECT_EQ(m_menus->GetStateCount(), depth);
    EXPECT_EQ(m_menus->GetFrontState(), main);
    EXPECT_EQ(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetAttachedProject(), nullptr);
    // A name the library does not hold goes nowhere.
    SendAction("select_multiple");
    SendAction("dense_voxel_action", "durian");
    for (int frame = 0; frame < 20; ++frame)
        Frame();
    EXPECT_EQ(Named(m_peerWorld, StateSync::OpenedProjectSection), "banana");
}
