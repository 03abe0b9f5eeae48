#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Core;
class GeometryRenderer;
class SurfaceMesh;
namespace Qe
{
class Camera;
}

// Stand-in: the surface meshes of a project. Empty; it keeps its transform, the cut planes
// it is given and the meshes an extraction hands it (not drawn, not listed).
class MeshSet
{
public:
    MeshSet() = default;
    MeshSet(Core* /*core*/, bool /*secondary*/) {}
    bool HasMeshes() const { return false; }
    std::vector<std::string> GetMeshList() const { return {}; }
    void GetBoundingBox(glm::vec3& min, glm::vec3& max) const
    {
        min = glm::vec3(0.0f);
        max = glm::vec3(0.0f);
    }
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    glm::mat4 GetTransform() const { return m_transform; }
    // Publishes every mesh's own transform.
    void UpdateMeshTransforms() {}
    void UpdateCutPlanes(const glm::vec4& plane, int slot)
    {
        if (slot >= 0 && slot < 10)
            m_planes[size_t(slot)] = plane;
    }
    glm::vec4 GetCutPlane(int slot) const { return m_planes[size_t(slot)]; }
    void SetCutPlaneCount(int count) { m_cutPlaneCount = count; }
    int GetCutPlaneCount() const { return m_cutPlaneCount; }
    // The meshes are clipped to the region box while it is shown.
    void ApplyRoi(bool /*shown*/, const glm::vec3& /*min*/, const glm::vec3& /*max*/) {}
    void Render(Qe::Camera* /*camera*/) {}
    void DrawHighlighted(const Qe::Camera* /*camera*/) {}
    bool GetIsTransformDirty() const { return m_transformDirty; }
    void SetIsTransformDirty(bool dirty) { m_transformDirty = dirty; }
    // What a mesh extraction registers: the name and box first (from its workers), the
    // mesh once it arrives (GL thread).
    void AnnounceMesh(const std::string& name, const glm::vec3& /*min*/, const glm::vec3& /*max*/)
    {
        std::lock_guard<std::mutex> lock(*m_meshMutex);
        m_announced.push_back(name);
    }
    void AddMesh(const std::shared_ptr<SurfaceMesh>& mesh)
    {
        std::lock_guard<std::mutex> lock(*m_meshMutex);
        m_added.push_back(mesh);
    }
    void MarkMeshLoaded(const std::string& /*name*/, bool /*loaded*/) {}
    std::vector<std::string> GetAnnouncedMeshes() const
    {
        std::lock_guard<std::mutex> lock(*m_meshMutex);
        return m_announced;
    }
    std::vector<std::shared_ptr<SurfaceMesh>> GetAddedMeshes() const
    {
        std::lock_guard<std::mutex> lock(*m_meshMutex);
        return m_added;
    }
    void Update(GeometryRenderer* /*renderer*/, const glm::vec3& /*trackedPosition*/,
                float /*seconds*/)
    {
    }

private:
    bool m_transformDirty = false;
    glm::mat4 m_transform{1.0f};
    glm::vec4 m_planes[10] = {};
    int m_cutPlaneCount = 0;
    std::shared_ptr<std::mutex> m_meshMutex = std::make_shared<std::mutex>();
    std::vector<std::string> m_announced;
    std::vector<std::shared_ptr<SurfaceMesh>> m_added;
};
