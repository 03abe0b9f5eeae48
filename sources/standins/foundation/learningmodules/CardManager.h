#pragma once
#include "datalibraries/VolumeLibrary.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/ProjectViewerMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/ProjectIO.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "studio/CardRecord.h"
#include "taskmanager/TaskManager.h"

#include <filesystem>
#include <memory>

class Raster;

// Stand-in: the view cards. Only the restore of a card without a pose is built: the
// card's names are published to the shared world state and the projects open from the
// volume library on the main thread at the next frame.
class CardManager final : public CardRestoreState
{
public:
    explicit CardManager(ProjectServices* core) : m_core(core) {}
    ~CardManager() { m_alive.reset(); }
    CardManager(const CardManager&) = delete;
    CardManager& operator=(const CardManager&) = delete;

    // Whether a shared view card is being restored (the next project opening applies it).
    bool GetIsRestoringSharedCard() const override { return m_restoring; }
    const CardRecord& GetRestoringCard() const { return m_restoringCard; }
    void SetIsRestoringSharedCard(bool restoring) override
    {
        m_restoring = restoring;
        m_restoringCard = CardRecord();
    }

    // Publishes the card's projects (unless the card comes from the session) and queues
    // their opening on the main thread. While connected to a server the card waits for
    // the shared state unless applyWhenConnected.
    void RestoreState(const CardRecord& card, bool applyWhenConnected = false,
                      bool isSharedState = false)
    {
        if (!m_core)
            return;
        StateSync::WorldState* world = m_core->GetWorldState();
        std::string opened, attached;
        if (world)
        {
            StateSync::WorldStateFields::GetStringField(world->m_sections,
                                                        StateSync::OpenedProjectSection, opened);
            StateSync::WorldStateFields::GetStringField(
                world->m_sections, StateSync::AttachedProjectSection, attached);
        }
        NarrationPlayer* narration = m_core->GetNarrationPlayer();
        MultiplayerClient* client = m_core->GetMultiplayerClient();
        if (!isSharedState && !(narration && narration->GetState() == 2) &&
            (card.m_projectName != opened || card.m_projectName_2 != attached))
        {
            m_restoring = true;
            m_restoringCard = card;
            if (client)
            {
                client->UpdateOpenedProject(card.m_projectName);
                client->UpdateAttachedProject(card.m_projectName_2.empty() ? "\n"
                                                                           : card.m_projectName_2);
                if (client->GetState() == 2 && !applyWhenConnected)
                    return;
            }
        }
        std::weak_ptr<bool> alive = m_alive;
        TaskManager::GetInstance().AddMainThreadTask(
            [this, alive, card, applyWhenConnected]
            {
                // The manager (and Core) may be gone when the frame runs the task.
                if (alive.lock())
                    Restore(card, applyWhenConnected);
            });
    }

    // The card with the named library project as its second project.
    void RestoreState(const CardRecord& card, const std::string& attachedProject)
    {
        CardRecord named = card;
        named.m_projectName_2 = attachedProject;
        named.m_has_2 = !attachedProject.empty();
        RestoreState(named);
    }

    // The host's project and presentation trees re-read (no host callbacks yet).
    void RefreshProjectTreeView() {}
    void RefreshPresentationTreeView() {}

    // No card file is read: an empty card.
    static CardRecord GetSupplementalCard(const std::filesystem::path& /*path*/)
    {
        return CardRecord();
    }
    // A card of the current scene, and its saving with a picture (neither kept yet).
    CardRecord CreateCard() const { return CardRecord(); }
    void SaveCard(const CardRecord& /*card*/, const Raster& /*picture*/) {}

private:
    void Restore(const CardRecord& card, bool applyWhenConnected)
    {
        // Core's menu services are its menu state machine.
        auto* menus = static_cast<MenuStateMachine*>(m_core->GetMenuStateMachine());
        VolumeLibrary* library = m_core->GetVolumeLibrary();
        if (!menus || !library)
        {
            // A core without a window has no menus to view a project in.
            SetIsRestoringSharedCard(false);
            return;
        }
        menus->Reset();
        menus->PushState<DefaultMenuState>();
        if (!library->HasEntry(card.m_projectName))
        {
            SetIsRestoringSharedCard(false);
            return;
        }
        const VolumeLibrary::LibraryEntry entry = library->GetEntry(card.m_projectName);
        menus->PushState<ProjectViewerMenuState>();
        VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
        if (!menus->IsGivenState(IState::ProjectViewer) || !project)
        {
            SetIsRestoringSharedCard(false);
            return;
        }
        project->OpenProjectFile(entry.path.c_str(), false, applyWhenConnected);
        // The placement made while the project initialised saw the unit box, before the
        // container gave the stack's size: place it again, as the attached one is.
        const bool waitsForSession =
            m_core->GetMultiplayerClient()->GetState() == 2 && !applyWhenConnected;
        if (!waitsForSession)
            project->ResetPositionInRoom();

        if (card.m_has_2 && library->HasEntry(card.m_projectName_2))
        {
            const VolumeLibrary::LibraryEntry second = library->GetEntry(card.m_projectName_2);
            if (ProjectIO::IsAProjectFile(second.path))
            {
                auto* attached = new VoxelProject(m_core, true);
                attached->Init();
                attached->SetIsCurrent(false);
                attached->SetIsBound(true);
                m_core->SetAttachedProject(attached);
                attached->ResetFrameHz();
                attached->OpenProjectFile(second.path.c_str(), true, true);
                attached->SetProjectName(card.m_projectName_2);
                if (!waitsForSession)
                    attached->ResetPositionInRoom();
                attached->LoadFirstFrame();
                attached->FadeBoundingBox();
            }
        }
        project->SetProjectName(card.m_projectName);
        project->LoadFirstFrame();
        project->FadeBoundingBox();
        SetIsRestoringSharedCard(false);
    }

    ProjectServices* m_core;
    bool m_restoring = false;
    CardRecord m_restoringCard;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
