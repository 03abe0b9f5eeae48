#pragma once
#include "common/VeApi.h"
#include "foundation/headslabmanager/SlabProject.h"
#include "foundation/swcmanager/SWCProjectContext.h"
#include "foundation/voxels/octreedriver/OctreeDriverServices.h"
#include "foundation/voxels/renderschemes/RenderSchemesServices.h"
#include "keyframes/KeyFrameServices.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ProjectPlacement.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CountingPointManager;
class CountProofreader;
class CutPlaneManager;
class DecoratorToolManager;
class DrawingManager;
class DVIDGrabber;
class GeometryRenderer;
class HeadSlabManager;
class ITransformation;
class LabelManager;
class MeasuringToolManager;
class MeshManager;
class MeshReviewPointManager;
class OnionTrackingManager;
class PDBManager;
struct PDBDrawFrame;
class PointTraceManager;
class ProjectServices;
class RayCaster;
class SWCManager;
class VoxelProject;
namespace Qe
{
class Camera;
}

// An open project as the room shows it: its annotation managers, its placement
// (created by the derived class), the pair of geometry buffers the managers fill every
// frame (one rebuilt on the process-wide pool while the other is drawn), the bounding
// box and frustum overlays and the automatic rotation switches. VoxelProject is the
// only concrete kind.
//
// The components below the projects reach a project through the interfaces they declare
// (its placement, what the octree driver, the render schemes and the skeleton drawing
// ask of it); every project implements them, so that each project Core hands out is one. What
// only a volume project has is null or does nothing here. Copies share every manager,
// renderer, flag and mutex with the source.
//
// Thread that owns the window, except the geometry rebuild job on a worker.
class VE_API BaseProject
#ifndef SWIG
    : public ProjectPlacement,
      public OctreeDriverProject,
      public RenderSchemesProject,
      public SWCProjectContext,
      public SlabProject,
      public KeyFrameProject
#endif
{
public:
    enum Type
    {
        Type_Unknown = 0,
        Type_Voxel = 1,
    };

    // A null core makes a project without managers and renderers.
    BaseProject(ProjectServices* core, bool attached);
    virtual ~BaseProject() { ReleaseBase(); }

    virtual Type GetType() const = 0;
    // Draws the project for one eye (target: the depth texture of the eye's target).
    virtual void OnNonUIRender(int target, bool multisampled, Qe::Camera* camera) = 0;
    virtual void Update(float seconds) { UpdateBase(seconds); }
    virtual void SetCutPlaneObject(const glm::vec4& /*plane*/, bool /*share*/ = false) {}
    void SetSlab(const glm::vec4& /*first*/, const glm::vec4& /*second*/,
                 bool /*share*/ = false) override
    {
    }
    virtual void ResetCutPlaneObject() {}
    virtual void NextCutplaneObject() {}
    virtual void PreviousCutplaneObject() {}
    virtual void ReinjectDB() {}
    virtual std::string GetProjectUnit() const { return std::string(); }
    virtual void ShareProjectSettings() {}
    // What the skeleton drawing asks of its project: the placement's scale and, for a
    // volume, its cut planes.
    std::vector<glm::vec4> GetSkeletonCutPlanes() const override { return {}; }

    // Null for a null project or one of another kind.
    static VoxelProject* ToVoxelProject(BaseProject* project)
    {
        return project ? project->ToVoxelProject() : nullptr;
    }
    // No sparse-volume project exists: always null.
    static BaseProject* ToSparseVoxelProject(BaseProject* project)
    {
        return project ? project->ToSparseVoxelProject() : nullptr;
    }

    ITransformation* GetTransformation() const override { return m_transformation; }

    PointTraceManager* GetPointTraceManager() const { return m_pointTraceManager.get(); }
    SWCManager* GetSWCManager() const { return m_swcManager.get(); }
    // The skeleton for work that may outlive the project's frame (the tools' pool tasks).
    std::shared_ptr<SWCManager> GetSWCManagerHandle() const { return m_swcManager; }
    PDBManager* GetPDBManager() const { return m_pdbManager.get(); }
    // The frame the project's molecules are drawn in this frame: the transforms of its
    // mesh set (set and base, as its meshes have them), its placement and the viewer.
    PDBDrawFrame GetPDBDrawFrame();
    CountingPointManager* GetCountingPointManager() const { return m_countingPointManager.get(); }
    MeshReviewPointManager* GetMeshReviewPointManager() const
    {
        return m_meshReviewPointManager.get();
    }
    CountProofreader* GetCountProofreader() const { return m_countProofreader.get(); }
    CutPlaneManager* GetCutPlaneManager() const override { return m_cutPlaneManager.get(); }
    ROIManager* GetROIManager() const override { return m_roiManager.get(); }
    RayCaster* GetRayCaster() const override { return m_rayCaster.get(); }
    MeasuringToolManager* GetMeasuringToolManager() const { return m_measuringToolManager.get(); }
    DecoratorToolManager* GetDecoratorToolManager() const { return m_decoratorToolManager.get(); }
    MeshManager* GetMeshManager() const { return m_meshManager.get(); }
    HeadSlabManager* GetSlabManager() const { return m_slabManager.get(); }
    DVIDGrabber* GetDVIDGrabber() const { return m_dvidGrabber.get(); }
    OnionTrackingManager* GetOnionTrackingManager() const { return m_onionTrackingManager.get(); }
    LabelManager* GetLabelManager() const { return m_labelManager.get(); }
    DrawingManager* GetDrawingManager() const { return m_drawingManager.get(); }
    GeometryRenderer* GetGrFront() const override { return m_frontRenderer.get(); }

    bool GetIsAttached() const override { return m_attached; }
    bool GetMoveMeshOnly() const { return m_moveMeshOnly; }
    void SetMoveMeshOnly(bool moveMeshOnly) { m_moveMeshOnly = moveMeshOnly; }
    bool GetIsTransformationDirty() const { return m_transformationDirty; }
    void SetIsTransformationDirty(bool dirty) { m_transformationDirty = dirty; }
    std::string GetProjectName() const override { return m_projectName; }
    void SetProjectName(std::string name) { m_projectName = std::move(name); }

    // A default placement replaces the automatic one in ResetPositionInRoom.
    void SetProjectDefaultPosition(const glm::vec3& position);
    void SetProjectDefaultRotation(const glm::quat& rotation);
    // Only the x component is applied by ResetPositionInRoom.
    void SetProjectDefaultScale(const glm::vec3& scale);
    void SetProjectDefaultScale(float scale);

    // Automatic rotation about the project's origin, 0.5 radians per second.
    void SetRotateX(bool rotate) { m_rotateX = rotate; }
    void SetRotateY(bool rotate) { m_rotateY = rotate; }
    void SetRotateZ(bool rotate) { m_rotateZ = rotate; }
    bool GetRotateZ() const { return m_rotateZ; }

    // While the box fades a request to hide is ignored and one to show stops the fade.
    void SetBoundingBoxEnabled(bool show, const glm::ivec4& colour);
    // Shows the box and fades it out over five seconds.
    void FadeBoundingBox();
    void StopFadingBoundingBox();
    bool IsBoundingBoxShown() const { return m_boundingBoxShown; }
    bool IsBoundingBoxFading() const { return m_boundingBoxFading; }
    glm::ivec4 GetBoundingBoxColour() const { return m_boxColour; }

    // The frustum of a viewer at eye with the given orientation, drawn into Core's
    // geometry renderer by RenderFrustum until the fade clock runs out.
    void SetFrustum(const glm::vec3& eye, const glm::mat4& orientation);
    bool IsFrustumSet() const { return m_frustumSet; }
    glm::mat4 GetProjection() const override { return m_inverseProjection; }
    void RenderFrustum();

    // The default placement when one was given, else the automatic one (the attached
    // project 1.42 room units to the right of it); marks the placement dirty.
    void ResetPositionInRoom();
    void ToggleRoom();
    void SetTransformationTestDVR() {}

    // The project as a volume project (this for VoxelProject), else null; public so that
    // Core and the renderers can ask a project they hold.
    virtual VoxelProject* ToVoxelProject() { return nullptr; }
    virtual BaseProject* ToSparseVoxelProject() { return nullptr; }
    virtual BaseProject* ToMeshSetProject() { return nullptr; }

#ifndef SWIG
    // What only a volume project has (VoxelProject's members), as the components below
    // ask for it of any project.
    OctreeDriver* GetOctree() const override
    {
        return nullptr;
    }
    RenderSchemes* GetRenderSchemes() const override
    {
        return nullptr;
    }
    bool GetIsFoveatedEnabled() const override
    {
        return false;
    }
    void SetFoveated(bool /*on*/) override {}
    std::shared_ptr<DataSliceRenderer> GetDataSliceRenderer() const override
    {
        return nullptr;
    }
    void CreateHistogram() override {}
    void CalculateColoc() override {}
    void CreateMeshByIntensity() override {}
    void CreateStackForMaskMVD() override {}
    void UpdateMaskMVD(uint16_t /*maskId*/, const std::vector<glm::vec4>& /*histogram*/) override {}
    int GetFrameCount() const override
    {
        return 0;
    }
    float GetFrameHzValue() const override
    {
        return 0.0f;
    }
    void LoadFrame(int /*frame*/, bool /*share*/) override {}
#endif

protected:
    void UpdateAlpha(float alpha);
    ProjectServices* GetCore() const
    {
        return m_core;
    }

    ITransformation* m_transformation = nullptr;
    // The derived destructor locks it first and leaves it locked; ours unlocks it.
    std::shared_ptr<std::mutex> m_geometryMutex;
    bool m_geometryLocked = false;

private:
    void ReleaseBase();
    void UpdateBase(float seconds);
    void SwapGeometryBuffers();
    void DrawBoundingBox();

    std::shared_ptr<PointTraceManager> m_pointTraceManager;
    std::shared_ptr<SWCManager> m_swcManager;
    std::shared_ptr<PDBManager> m_pdbManager;
    std::shared_ptr<CountingPointManager> m_countingPointManager;
    std::shared_ptr<MeshReviewPointManager> m_meshReviewPointManager;
    std::shared_ptr<CountProofreader> m_countProofreader;
    std::shared_ptr<CutPlaneManager> m_cutPlaneManager;

protected:
    // Released first by the volume project's destructor.
    std::shared_ptr<ROIManager> m_roiManager;

private:
    std::shared_ptr<RayCaster> m_rayCaster;
    std::shared_ptr<MeasuringToolManager> m_measuringToolManager;
    std::shared_ptr<DecoratorToolManager> m_decoratorToolManager;

protected:
    std::shared_ptr<MeshManager> m_meshManager;

private:
    std::shared_ptr<HeadSlabManager> m_slabManager;
    std::shared_ptr<DVIDGrabber> m_dvidGrabber;
    std::shared_ptr<OnionTrackingManager> m_onionTrackingManager;
    std::shared_ptr<LabelManager> m_labelManager;
    std::shared_ptr<DrawingManager> m_drawingManager;
    bool m_boundingBoxShown = false;
    bool m_boundingBoxFading = false;
    bool m_defaultPlacementSet = false;
    bool m_transformationDirty = false;
    int32_t m_fadeClock = 0;
    ProjectServices* m_core = nullptr;
    glm::vec3 m_defaultPosition{0.0f};
    glm::quat m_defaultRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_defaultScale{1.0f};
    bool m_frustumSet = false;
    glm::vec3 m_frustumEye{0.0f};
    glm::mat4 m_frustumOrientation{1.0f};
    std::array<glm::vec3, 8> m_frustumCorners{};
    glm::mat4 m_inverseProjection{1.0f};
    std::shared_ptr<GeometryRenderer> m_rendererA;
    std::shared_ptr<GeometryRenderer> m_rendererB;
    std::shared_ptr<GeometryRenderer> m_backRenderer;
    std::shared_ptr<GeometryRenderer> m_frontRenderer;
    std::shared_ptr<std::atomic<bool>> m_backBufferReady;
    // Whether the skeleton and molecule geometry was built once (the first build is not
    // left to a worker).
    bool m_geometryBuilt = false;
    float m_skeletonAlpha = 1.0f;
    std::string m_projectName;
    bool m_attached = false;
    bool m_moveMeshOnly = false;
    std::shared_ptr<std::atomic<bool>> m_closing;
    bool m_rotateX = false;
    bool m_rotateY = false;
    bool m_rotateZ = false;
    glm::ivec4 m_boxColour{76, 157, 189, 100};
};
