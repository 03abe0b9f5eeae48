#pragma once
#include "common/VeApi.h"
#include "foundation/surfacemesh/MeshBounds.h"
#include "foundation/surfacemesh/MeshTag.h"

#include <atomic>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class GeometryRenderer;
class MeshSetHost;
class SurfaceMesh;
namespace Qe
{
class Camera;
class Shader;
} // namespace Qe

// The render-side collection of one project's surface meshes: the loaded meshes in draw
// order (and by name), the names announced but still loading with their stored boxes, the
// set's transforms, the cut planes in stored mesh space, mesh review, the paint brush and
// the programs that draw them.
//
// A stored position p is shown at W x T x M x B x p: B the base transform the project sets
// when it opens, M the mesh's own transform, T the set's transform (moves all meshes, shared
// with other users and stored), W the owning project's room placement. Cut planes, region
// boxes and picks are carried into stored coordinates with the inverse of T x B.
//
// Everything runs on the GL thread except AnnounceMesh, which extraction calls from its
// workers; the announcements, AddMesh, MarkMeshLoaded and the placeholder drawing of Update
// share one mutex.
class VE_API MeshSet
{
public:
    static constexpr int kPlaneSlots = 10;

    // The programs and the paint counter are made when a GL context is current; without
    // one the set keeps its books but draws and paints nothing.
    MeshSet(std::shared_ptr<MeshSetHost> host, bool isAttachedProjectSet);
    ~MeshSet();
    MeshSet(const MeshSet&) = delete;
    MeshSet& operator=(const MeshSet&) = delete;

    // ---- Bookkeeping ----
    void AnnounceMesh(const std::string& name, const MeshBounds& bounds);
    // (full store key, box) pairs of the stored boxes: each names its mesh by what follows
    // the key's last ':'.
    void AnnounceStoredMeshes(const std::vector<std::pair<std::string, MeshBounds>>& boxes);
    void AddPendingMeshName(const std::string& name);
    // Takes the mesh's colour, opacity and stored tag names from the owning project's mesh
    // manager, then lists it.
    void AddMesh(const std::shared_ptr<SurfaceMesh>& mesh);
    // Removes every pending entry of the name; a new mesh counts towards the unsaved ones.
    // When nothing is pending any more the opacities are refreshed (and the transforms
    // shared when that was asked while loading).
    void MarkMeshLoaded(const std::string& name, bool isNew);
    void RemoveMesh(const std::string& name);
    // Discards the meshes created since the last save (the last ones of the list).
    void RemoveLastMeshes();
    void DecrementNewMeshCount();
    uint64_t GetNewMeshCount() const { return m_newMeshCount; }
    void SetNewMeshCount(uint64_t count) { m_newMeshCount = count; }
    std::vector<std::shared_ptr<SurfaceMesh>> GetMeshList() const;
    std::shared_ptr<SurfaceMesh> GetMesh(const std::string& name) const;
    std::vector<std::string> GetPendingMeshNames() const;
    bool HasMeshes() const;
    std::shared_ptr<SurfaceMesh> GetFirstHighlightedMesh() const;
    std::map<std::string, MeshBounds> GetStoredBounds() const;
    // The union of the announced meshes' boxes ((1e12...), (-1e24...) before any).
    MeshBounds GetBoundingBox() const { return {m_boundsMin, m_boundsMax}; }
    void UpdateMeshOpacities();

    // ---- Transforms ----
    glm::mat4 GetTransform() const { return m_transform; }
    // Also stores it as the project's mesh placement.
    void SetTransform(const glm::mat4& transform);
    glm::mat4 GetBaseTransform() const { return m_baseTransform; }
    void SetBaseTransform(const glm::mat4& transform) { m_baseTransform = transform; }
    bool GetIsTransformDirty() const { return m_isTransformDirty; }
    void SetIsTransformDirty(bool dirty) { m_isTransformDirty = dirty; }
    glm::mat4 GetSetTransformProduct() const { return m_transform * m_baseTransform; }
    glm::mat4 GetSetMatrix() const;
    glm::mat4 GetMeshModelMatrix(const std::shared_ptr<SurfaceMesh>& mesh) const;
    void SaveMeshTransform(const glm::mat4& transform, const std::string& name);
    void ShareMeshTransforms();

    // ---- Cut planes ----
    // plane = (n, d) in project space; slot 0 to 9.
    void SetCutPlane(const glm::vec4& plane, int index);
    void SetCutPlaneCount(int count) { m_planeCount = count; }
    int GetCutPlaneCount() const { return m_planeCount; }
    glm::vec4 GetPlaneDirection(int index) const { return m_planeDirections[size_t(index)]; }
    glm::vec4 GetPlanePoint(int index) const { return m_planePoints[size_t(index)]; }

    // ---- Review ----
    bool GetMeshReviewMode() const { return m_isReviewMode; }
    void SetMeshReviewMode(bool on);
    std::shared_ptr<MeshTag> GetReviewedTag() const { return m_reviewedTag; }
    void SetReviewedTag(const std::shared_ptr<MeshTag>& tag) { m_reviewedTag = tag; }
    bool NextReviewedTag();
    void SetReviewedTagGrade(int grade);

    // ---- Painting, visibility, picking ----
    void SetBrush(const glm::vec4& brush) { m_brush = brush; }
    glm::vec4 GetBrush() const { return m_brush; }
    void ResetPaint(const std::shared_ptr<SurfaceMesh>& mesh);
    void RequestShowAll() { m_showAllOnNextRender = true; }
    void ApplyRegionOfInterest();
    // The nearest visible, pickable mesh along the ray (room coordinates) whose hit is not
    // cut away: (distance in units of the direction, mesh), or (FLT_MAX, empty).
    std::pair<float, std::shared_ptr<SurfaceMesh>> FindNearestMesh(const glm::vec3& origin,
                                                                   const glm::vec3& direction);
    MeshBounds ComputeViewBounds() const;
    bool IsAttachedProjectSet() const { return m_isAttachedProjectSet; }
    // The owning project goes: from now on the set asks nothing of it.
    void DetachHost() { m_host.reset(); }
    // Deletes the set's and its meshes' GL objects while the context lives (GL thread),
    // when the project lets the set go: a host may hold the set or a mesh past the
    // engine's end, when no GL call can be made.
    void ReleaseGpu();

    // ---- Per frame (GL thread) ----
    // front: the owning project's front renderer (placeholders of loading meshes); viewer:
    // the viewer in project space; seconds: the frame's time step.
    void Update(GeometryRenderer* front, const glm::vec3& viewer, float seconds);
    // Draws the meshes seen by the camera, opaque first, then the others far to near.
    void Render(const Qe::Camera* camera);
    // Draws the hovered and selected meshes over everything.
    void DrawHighlighted(const Qe::Camera* camera);

    // Draw order: opaque meshes far to near, then translucent ones far to near by their
    // boxes, then invisible (opacity 0) ones, which are not ordered among themselves.
    static bool DrawsBefore(const SurfaceMesh& a, const SurfaceMesh& b);

private:
    void DrawMeshes(const glm::mat4& viewProjection, const glm::vec3& eye);

    Qe::Shader* m_meshShader = nullptr;
    // The same light for a mesh of one colour, untextured, while no cut plane is active:
    // fewer values per vertex for the rasteriser to set up.
    Qe::Shader* m_plainMeshShader = nullptr;
    Qe::Shader* m_highlightShader = nullptr;
    Qe::Shader* m_editMeshShader = nullptr;
    glm::mat4 m_baseTransform{1.0f};
    glm::mat4 m_transform{1.0f};
    glm::mat4 m_worldSetTransform{1.0f};
    glm::mat4 m_viewProjection{1.0f};
    glm::vec4 m_brush{0.0f};
    std::vector<std::shared_ptr<SurfaceMesh>> m_meshes;
    std::map<std::string, std::shared_ptr<SurfaceMesh>> m_meshesByName;
    std::shared_ptr<MeshTag> m_reviewedTag;
    std::vector<glm::vec4> m_planeDirections;
    std::vector<glm::vec4> m_planePoints;
    int32_t m_planeCount = 0;
    std::shared_ptr<MeshSetHost> m_host;
    uint32_t m_paintCounterBuffer = 0;
    bool m_isTransformDirty = false;
    bool m_isReviewMode = false;
    mutable std::mutex m_mutex;
    bool m_showAllOnNextRender = false;
    bool m_isAttachedProjectSet = false;
    bool m_shareTransformsWhenLoaded = false;
    glm::vec3 m_boundsMin{1e12f};
    glm::vec3 m_boundsMax{-1e24f};
    // Reset by the manager's save chain on its workers.
    std::atomic<uint64_t> m_newMeshCount{0};
    std::vector<std::string> m_pendingMeshNames;
    std::map<std::string, MeshBounds> m_storedBounds;
};
