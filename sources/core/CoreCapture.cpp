#include "avatarmanager/AvatarManager.h"
#include "core/Core.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "menustates/MenuStateMachine.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

static bool HasMeshesLoading(VoxelProject* project)
{
    if (!project)
        return false;
    const std::shared_ptr<MeshSet> meshes = project->GetMeshSetPtr();
    return meshes && !meshes->GetPendingMeshNames().empty();
}

bool Core::IsCaptureContentLoading() const
{
    if (HasMeshesLoading(BaseProject::ToVoxelProject(GetProject())) ||
        HasMeshesLoading(GetAttachedProject()))
        return true;
    if (m_avatarManager && m_avatarManager->HasUserAvatar(0))
        return false;
    // An avatar is waited for only when the user has asked for one.
    StateSync::StringList urls;
    if (!m_worldState || !StateSync::WorldStateFields::GetStringListField(
                             m_worldState->m_sections, StateSync::UserAvatarURLsSection, urls))
        return false;
    return !urls.empty() && !urls.front().empty();
}

void Core::SetCaptureFullResolution(bool on)
{
    for (VoxelProject* project : {BaseProject::ToVoxelProject(GetProject()), GetAttachedProject()})
    {
        if (!project)
            continue;
        if (OctreeDriver* octree = project->GetOctree())
        {
            octree->SetForceHighRes(on);
            octree->Update();
        }
        if (m_keyFrameManager)
        {
            if (on)
                m_keyFrameManager->SaveStrideAndFoveation(project);
            else
                m_keyFrameManager->RecoverStrideAndFoveation(project);
        }
    }
}

void Core::CloseMenusForCapture()
{
    if (m_menuStateMachine)
        m_menuStateMachine->SetIsMenuOpen(false, true);
}

void Core::ShowCapturePrompt(const std::string& text, float seconds)
{
    if (m_menuStateMachine)
        m_menuStateMachine->ShowPrompt(text, seconds);
}
