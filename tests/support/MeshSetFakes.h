#pragma once
// Header-only, for tests that link the mesh set: the services a mesh set receives, held in plain
// members for the tests to set and read.
#include "foundation/meshset/MeshCatalog.h"
#include "foundation/meshset/MeshSession.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/meshset/MeshSetHost.h"
#include "foundation/surfacemesh/SurfaceMesh.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VeTest
{
class FakeCatalog : public MeshCatalog
{
public:
    glm::vec3 GetMeshColor(std::shared_ptr<SurfaceMesh> mesh) override
    {
        const auto found = colors.find(mesh->GetName());
        return found == colors.end() ? glm::vec3(204.0f) : found->second;
    }
    float GetMeshOpacity(std::shared_ptr<SurfaceMesh> mesh) override
    {
        const auto found = opacities.find(mesh->GetName());
        return found == opacities.end() ? 1.0f : found->second;
    }
    std::vector<std::string> GetMeshSpecificTags(std::shared_ptr<SurfaceMesh>) override
    {
        return {};
    }
    std::map<std::string, std::shared_ptr<MeshTag>> GetTags() const override { return tags; }
    void SaveMeshSetTransform(const glm::mat4& transform) override
    {
        savedSetTransforms.push_back(transform);
    }
    void SaveMeshTransform(const glm::mat4& transform, const std::string& name) override
    {
        savedMeshTransforms[name] = transform;
    }
    void ChangePendingTaskCount(int delta) override { pending += delta; }
    void ClearNewMeshColors() override { ++newColorClears; }

    std::map<std::string, glm::vec3> colors;
    std::map<std::string, float> opacities;
    std::map<std::string, std::shared_ptr<MeshTag>> tags;
    std::vector<glm::mat4> savedSetTransforms;
    std::map<std::string, glm::mat4> savedMeshTransforms;
    int pending = 0;
    int newColorClears = 0;
};

class FakeSession : public MeshSession
{
public:
    int GetClientState() const override { return clientState; }
    int GetNarrationState() const override { return narrationState; }
    bool HasReceivedSharedState() const override { return received; }
    std::map<std::string, float> GetSharedTagOpacities() const override { return tagOpacities; }
    float GetSharedSurfaceGlobalOpacity() const override { return globalOpacity; }
    bool GetSharedUseHighestTagOpacity() const override { return useHighest; }
    std::string GetSharedSelectedMesh() const override { return selected; }
    std::map<std::string, glm::mat4> GetSharedMeshTransforms() const override
    {
        return meshTransforms;
    }
    float GetSharedSurfaceCutOffset() const override { return cutOffset; }
    void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities) override
    {
        sentTagOpacities.push_back(opacities);
    }
    void UpdateSurfaceGlobalOpacity(float opacity) override { sentGlobal.push_back(opacity); }
    void UpdateSelectedMesh(const std::string& name) override { sentSelections.push_back(name); }
    void UpdateMeshTransforms(const std::string& name, const glm::mat4& transform) override
    {
        sentTransforms.emplace_back(name, transform);
    }
    std::shared_ptr<MeshSet> GetBoundMeshSet() const override { return boundSet; }

    int clientState = 0;
    int narrationState = 0;
    bool received = false;
    std::map<std::string, float> tagOpacities;
    float globalOpacity = 1.0f;
    bool useHighest = false;
    std::string selected;
    std::map<std::string, glm::mat4> meshTransforms;
    float cutOffset = 0.0f;
    std::shared_ptr<MeshSet> boundSet;
    std::vector<std::map<std::string, float>> sentTagOpacities;
    std::vector<float> sentGlobal;
    std::vector<std::string> sentSelections;
    std::vector<std::pair<std::string, glm::mat4>> sentTransforms;
};

class FakeHost : public MeshSetHost
{
public:
    MeshCatalog* GetMeshCatalog() const override { return catalog.get(); }
    MeshCatalog* GetCurrentMeshCatalog() const override { return catalog.get(); }
    bool HasCurrentProject() const override { return hasProject; }
    glm::mat4 GetRoomPlacement() const override { return placement; }
    float GetRoomScale() const override { return scale; }
    bool GetRegionOfInterest(glm::vec3& min, glm::vec3& max) const override
    {
        min = roiMin;
        max = roiMax;
        return roiShown;
    }
    MeshSession* GetSession() const override { return session.get(); }

    std::shared_ptr<FakeCatalog> catalog = std::make_shared<FakeCatalog>();
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    bool hasProject = true;
    glm::mat4 placement{1.0f};
    float scale = 1.0f;
    bool roiShown = false;
    glm::vec3 roiMin{0.0f};
    glm::vec3 roiMax{0.0f};
};

// A set over a fresh fake host, with the host kept for the test.
struct HostedSet
{
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<MeshSet> set = std::make_shared<MeshSet>(host, false);

    // Adds the mesh as a loaded one (announced, added, marked).
    void Load(const std::shared_ptr<SurfaceMesh>& mesh, bool isNew = false)
    {
        set->AnnounceMesh(mesh->GetName(), mesh->GetBoundingBox());
        set->AddMesh(mesh);
        set->MarkMeshLoaded(mesh->GetName(), isNew);
    }
};
} // namespace VeTest
