#include "projects/voxelproject/ProjectMeshServices.h"

#include "foundation/meshmanager/MeshExtractionHost.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSession.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/meshset/MeshSetHost.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/ProjectServices.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

namespace
{
class CoreMeshSession : public MeshSession
{
public:
    explicit CoreMeshSession(ProjectServices* core) : m_core(core) {}

    int GetClientState() const override
    {
        MultiplayerClient* client = m_core->GetMultiplayerClient();
        return client ? client->GetState() : 0;
    }
    int GetNarrationState() const override
    {
        NarrationPlayer* narration = m_core->GetNarrationPlayer();
        return narration ? narration->GetState() : 0;
    }
    bool HasReceivedSharedState() const override
    {
        StateSync::WorldState* world = m_core->GetWorldState();
        return world && world->m_changed;
    }
    std::map<std::string, float> GetSharedTagOpacities() const override
    {
        std::map<std::string, float> value;
        if (StateSync::WorldState* world = m_core->GetWorldState())
            StateSync::WorldStateFields::GetStringFloatMapField(
                world->m_sections, StateSync::SurfaceTagOpacitiesSection, value);
        return value;
    }
    float GetSharedSurfaceGlobalOpacity() const override
    {
        StateSync::WorldState* world = m_core->GetWorldState();
        return world ? world->Get<float>(StateSync::WorldStateBlock::SurfaceGlobalOpacity) : 1.0f;
    }
    bool GetSharedUseHighestTagOpacity() const override
    {
        StateSync::WorldState* world = m_core->GetWorldState();
        return world && world->Get<uint8_t>(StateSync::WorldStateBlock::UseHighestTagOpacity) != 0;
    }
    std::string GetSharedSelectedMesh() const override
    {
        std::string value;
        if (StateSync::WorldState* world = m_core->GetWorldState())
            StateSync::WorldStateFields::GetStringField(world->m_sections,
                                                        StateSync::SelectedMeshSection, value);
        return value;
    }
    std::map<std::string, glm::mat4> GetSharedMeshTransforms() const override
    {
        StateSync::MeshTransforms value;
        if (StateSync::WorldState* world = m_core->GetWorldState())
            StateSync::WorldStateFields::GetMeshTransformsField(
                world->m_sections, StateSync::IndependentMeshTransformsSection, value);
        return value;
    }
    float GetSharedSurfaceCutOffset() const override
    {
        StateSync::WorldState* world = m_core->GetWorldState();
        return world ? world->Get<float>(StateSync::WorldStateBlock::MeshCutDistance) : 0.0f;
    }
    void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities) override
    {
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
            client->UpdateSurfaceTagOpacities(opacities);
    }
    void UpdateSurfaceGlobalOpacity(float opacity) override
    {
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
            client->UpdateSurfaceGlobalOpacity(opacity);
    }
    void UpdateSelectedMesh(const std::string& name) override
    {
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
            client->UpdateSelectedMesh(name);
    }
    void UpdateMeshTransforms(const std::string& name, const glm::mat4& transform) override
    {
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
            client->UpdateMeshTransforms(name, transform);
    }
    std::shared_ptr<MeshSet> GetBoundMeshSet() const override
    {
        VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
        return project ? project->GetMeshSetPtr() : nullptr;
    }

private:
    ProjectServices* m_core;
};

class VoxelProjectMeshSetHost : public MeshSetHost
{
public:
    VoxelProjectMeshSetHost(VoxelProject* project, ProjectServices* core)
        : m_project(project), m_core(core), m_session(ProjectMeshServices::MakeSession(core))
    {
    }

    MeshCatalog* GetMeshCatalog() const override { return m_project->GetMeshManager(); }
    MeshCatalog* GetCurrentMeshCatalog() const override
    {
        VoxelProject* current = m_core ? m_core->GetCurrentProject() : nullptr;
        return current ? current->GetMeshManager() : m_project->GetMeshManager();
    }
    bool HasCurrentProject() const override { return !m_core || m_core->GetCurrentProject(); }
    glm::mat4 GetRoomPlacement() const override
    {
        ITransformation* frame = m_project->GetTransformation();
        return frame ? frame->GetCorrectedTransform() : glm::mat4(1.0f);
    }
    float GetRoomScale() const override
    {
        ITransformation* frame = m_project->GetTransformation();
        return frame ? frame->GetScale() : 1.0f;
    }
    bool GetRegionOfInterest(glm::vec3& min, glm::vec3& max) const override
    {
        ROIManager* roi = m_project->GetROIManager();
        if (!roi || !roi->GetShowRoi())
            return false;
        min = roi->GetMin();
        max = roi->GetMax();
        return true;
    }
    MeshSession* GetSession() const override { return m_session.get(); }

private:
    VoxelProject* m_project;
    ProjectServices* m_core;
    std::shared_ptr<MeshSession> m_session;
};
class CoreMeshExtractionHost : public MeshExtractionHost
{
public:
    explicit CoreMeshExtractionHost(ProjectServices* core) : m_core(core) {}

    Owner GetOwner(const MeshSet& meshSet) const override
    {
        VoxelProject* project = OwnerOf(meshSet);
        if (!project)
            return {};
        return {project->GetOctree(), project->GetDVR().lock()};
    }
    uint32_t GetMaskColorByID(const MeshSet& meshSet, uint16_t id) const override
    {
        VoxelProject* project = OwnerOf(meshSet);
        return project ? project->GetMaskColorByID(id) : 0u;
    }
    OctreeDriver* GetCurrentOctree() const override
    {
        VoxelProject* current = m_core->GetCurrentProject();
        return current ? current->GetOctree() : nullptr;
    }

private:
    VoxelProject* OwnerOf(const MeshSet& meshSet) const
    {
        VoxelProject* attached = m_core->GetAttachedProject();
        if (attached && attached->GetMeshSetPtr().get() == &meshSet)
            return attached;
        return BaseProject::ToVoxelProject(m_core->GetProject());
    }

    ProjectServices* m_core;
};
} // namespace

namespace ProjectMeshServices
{
std::shared_ptr<MeshExtractionHost> MakeExtractionHost(ProjectServices* core)
{
    return core ? std::make_shared<CoreMeshExtractionHost>(core) : nullptr;
}

std::shared_ptr<MeshSession> MakeSession(ProjectServices* core)
{
    return core ? std::make_shared<CoreMeshSession>(core) : nullptr;
}

std::shared_ptr<MeshSet> MakeMeshSet(VoxelProject* project, ProjectServices* core,
                                     bool isAttachedProjectSet)
{
    return std::make_shared<MeshSet>(std::make_shared<VoxelProjectMeshSetHost>(project, core),
                                     isAttachedProjectSet);
}
} // namespace ProjectMeshServices
