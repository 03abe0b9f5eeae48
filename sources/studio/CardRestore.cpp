// Restoring a card: sharing its projects with the session, then, on the main thread at the
// next frame, reopening and placing them and moving the user to where the card was taken.
#include "generated/support/CSharpCallback.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/CardManager.h"
#include "studio/CardServices.h"
#include "taskmanager/TaskManager.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace
{
// The session's value for no attached project.
std::string SessionName(const std::string& name)
{
    return name.empty() ? std::string("\n") : name;
}

// A card with a pose on the project it opened: its name, frame, render settings and
// placement, the user moved to the card's view unless a session places the users, the
// project put back in the room unless it waits for the session, the intro ended.
template <typename MoveUser>
void ApplyCardPose(CardServices& services, CardProject& project, const CardRecord& card,
                   bool placeInRoom, MoveUser moveUser)
{
    project.SetProjectName(card.m_projectName);
    project.LoadFrame(card.m_currentFrame);
    if (!card.m_shaderSettings.empty())
        project.ApplyRenderSettings(card.m_shaderSettings);
    if (!services.IsConnected())
        moveUser();
    project.LoadFrame(card.m_currentFrame);
    project.FadeBoundingBox();
    project.SetDefaultPlacement(card.m_scene_position, card.m_scene_rotation, card.m_scene_scale);
    project.SetFrustum(card.m_user_position, glm::mat4_cast(card.m_user_rotation));
    if (placeInRoom)
        project.ResetPositionInRoom();
    services.StopIntroSequence();
}
} // namespace

void CardManager::RestoreState(const CardRecord& card, bool applyWhenConnected, bool isSharedState,
                               CardUserPlace place)
{
    if (!m_services)
        return;
    std::string opened, attached;
    m_services->GetSessionProjects(opened, attached);
    // "\n" and "" both say: no attached project.
    const std::string sessionAttached = attached == "\n" ? std::string() : attached;
    const std::string cardAttached =
        card.m_projectName_2 == "\n" ? std::string() : card.m_projectName_2;
    if (!isSharedState && !m_services->IsNarrationPlaying() &&
        (card.m_projectName != opened || cardAttached != sessionAttached))
    {
        m_isRestoringSharedCard = {true, card};
        m_services->ShareProjects(card.m_projectName, SessionName(cardAttached));
        if (m_services->IsConnected() && !applyWhenConnected)
            return;
    }
    std::weak_ptr<CardManager*> token = m_token;
    TaskManager::GetInstance().AddMainThreadTask(
        [token, card, applyWhenConnected, isSharedState, place]
        {
            if (const std::shared_ptr<CardManager*> manager = token.lock())
                (*manager)->RestoreTask(card, applyWhenConnected, isSharedState, place);
        });
}

void CardManager::RestoreState(const CardRecord& card, const std::string& attachedProject,
                               CardUserPlace place)
{
    if (!m_services)
        return;
    std::weak_ptr<CardManager*> token = m_token;
    TaskManager::GetInstance().AddMainThreadTask(
        [token, card, attachedProject, place]
        {
            if (const std::shared_ptr<CardManager*> manager = token.lock())
                (*manager)->RestoreNamedTask(card, attachedProject, place);
        });
}

CardProject* CardManager::OpenProjectViewer(const CardRecord& card, CardUserPlace place)
{
    // The viewer seats the user as it loads. A card without a pose has no place of its own
    // to put the user at, so the user stays; the engine's openings by name still seat.
    // The flag holds for this push only, whatever the viewer does.
    m_keepingUserPlace = !card.m_hasPose && place == CardUserPlace::Keep;
    CardProject* project = m_services->OpenProjectViewer();
    m_keepingUserPlace = false;
    return project;
}

void CardManager::RestoreTask(const CardRecord& card, bool applyWhenConnected, bool isSharedState,
                              CardUserPlace place)
{
    std::string opened, attached;
    m_services->GetSessionProjects(opened, attached);
    m_services->ResetMenus();
    const std::optional<CardLibraryEntry> entry = m_services->FindLibraryEntry(card.m_projectName);
    CardProject* project = entry ? OpenProjectViewer(card, place) : nullptr;
    if (!project)
    {
        SetIsRestoringSharedCard(false);
        return;
    }
    project->OpenProjectFile(entry->path, false, applyWhenConnected);
    const bool waitsForSession = m_services->IsConnected() && !applyWhenConnected;
    // The placement made while the project initialised saw the unit box, before its file
    // gave the stack's size: place it again, as the attached one is.
    if (!waitsForSession)
        project->ResetPositionInRoom();
    // A name from the session only renames the open project: the local library entry is
    // the user's and stays. Without a session name (none, or the line feed that says none)
    // the project keeps its own, rather than being named a line feed.
    const bool sessionHasMain = !opened.empty() && opened != "\n";
    const bool sessionHasAttached = !attached.empty() && attached != "\n";
    const bool takesSessionName = isSharedState && sessionHasMain && entry->name != opened;
    if (takesSessionName)
        project->SetProjectName(opened);
    if (m_refreshProjectInfoCallback)
        m_refreshProjectInfoCallback->PerformVoidCallbackStringArg(entry->dataType);

    if (card.m_has_2)
    {
        const std::optional<CardLibraryEntry> second =
            m_services->FindLibraryEntry(card.m_projectName_2);
        if (second && m_services->IsProjectFile(second->path))
        {
            if (CardProject* other = m_services->CreateAttachedProject())
            {
                other->OpenProjectFile(second->path, true, true);
                const bool ownName =
                    card.m_projectName_2 == attached || !isSharedState || !sessionHasAttached;
                other->SetProjectName(ownName ? card.m_projectName_2 : attached);
                if (!card.m_shaderSettings_2.empty())
                    other->ApplyRenderSettings(card.m_shaderSettings_2);
                if (card.m_hasPose)
                    other->SetDefaultPlacement(card.m_position_2, card.m_rotation_2,
                                               card.m_scale_2);
                if (!waitsForSession)
                    other->ResetPositionInRoom();
                other->LoadFirstFrame();
                other->FadeBoundingBox();
            }
        }
    }
    m_services->ReloadProjectMenus(project->GetChannelCount());
    if (!card.m_hasPose)
    {
        project->SetProjectName(takesSessionName ? opened : card.m_projectName);
        project->LoadFirstFrame();
        project->FadeBoundingBox();
    }
    else
    {
        ApplyCardPose(*m_services, *project, card, !waitsForSession,
                      [&] { RestoreUserPose(card); });
    }
    SetIsRestoringSharedCard(false);
    m_services->FinishRestore();
}

void CardManager::RestoreNamedTask(const CardRecord& card, const std::string& attachedProject,
                                   CardUserPlace place)
{
    m_services->ShareProjects(card.m_projectName, SessionName(attachedProject));
    m_services->ResetMenus();
    const std::optional<CardLibraryEntry> entry = m_services->FindLibraryEntry(card.m_projectName);
    CardProject* project = entry ? OpenProjectViewer(card, place) : nullptr;
    if (!project)
        return;
    project->OpenProjectFile(entry->path, false, true);
    if (!attachedProject.empty())
        if (const std::optional<CardLibraryEntry> second =
                m_services->FindLibraryEntry(attachedProject))
            if (CardProject* other = m_services->CreateAttachedProject())
            {
                other->OpenProjectFile(second->path, true, true);
                other->ResetPositionInRoom();
                other->LoadFirstFrame();
                other->FadeBoundingBox();
            }
    m_services->ReloadProjectMenus(project->GetChannelCount());
    if (!card.m_hasPose)
    {
        project->SetProjectName(card.m_projectName);
        project->LoadFirstFrame();
        project->FadeBoundingBox();
    }
    else
    {
        ApplyCardPose(*m_services, *project, card, true, [&] { RestoreUserPose(card); });
    }
    SetIsRestoringSharedCard(false);
    m_services->FinishRestore();
}

void CardManager::RestoreUserPose(const CardRecord& card)
{
    Qe::VRWorldTransform* world = m_services->GetVRWorldTransform();
    if (!world)
        return;
    // Turn about the vertical so that the world's forward looks along the card's view,
    // then move so that the tracked point lands on the card's position.
    const glm::vec4 forward = world->GetMatrix() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
    const float a1 = std::atan2(forward.y, forward.x);
    const glm::vec3 direction = -glm::mat3_cast(card.m_user_rotation)[2];
    const float a2 = std::atan2(direction.y, direction.x);
    world->SetRotation(world->GetRotation() + (a2 - a1));
    const glm::vec3 tracked = world->GetTrackedWorldPosition();
    const glm::vec3 translation = world->GetTranslation() + (card.m_user_position - tracked);
    world->SetTranslation(translation);
    world->AnimateTo(translation);
    m_services->SetCameraDirection(direction);
}
