#include "projects/BaseProject.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
#include "foundation/drawingmanager/DrawingManager.h"
#include "foundation/headslabmanager/HeadSlabManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "foundation/pdbmanager/PDBManager.h"
#include "foundation/pointtracemanager/PointTraceManager.h"
#include "foundation/raycaster/RayCaster.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/voxels/readers/dvid/DVIDGrabber.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/KeyFrameManager.h"
#include "projects/ProjectServices.h"
#include "projects/detail/ProjectCountingServices.h"
#include "projects/detail/ProjectDecoratorServices.h"
#include "projects/detail/ProjectDrawingServices.h"
#include "projects/detail/ProjectLabelServices.h"
#include "projects/detail/ProjectMeasuringServices.h"
#include "projects/detail/ProjectMeshReviewServices.h"
#include "projects/detail/ProjectOnionTrackingServices.h"
#include "projects/detail/ProjectRayCasterServices.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/ProjectMeshServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
// The time axis the traces are drawn on; none outside a voxel project.
TraceFrames MakeTraceFrames(BaseProject* project)
{
    TraceFrames frames;
    if (VoxelProject* voxel = BaseProject::ToVoxelProject(project))
        frames = {voxel->GetCurrentFrameId(), voxel->GetFrameCount()};
    return frames;
}

// The frame the project's molecules are drawn in: its mesh set's transform, its unit, its
// placement and the viewer's position in its frame.
PDBDrawFrame MakePDBDrawFrame(BaseProject* project, ProjectServices* core)
{
    PDBDrawFrame frame;
    if (VoxelProject* voxel = BaseProject::ToVoxelProject(project))
        if (const std::shared_ptr<MeshSet> meshSet = voxel->GetMeshSetPtr())
            // The set's transform and its corner-origin base, as its meshes have them: a
            // molecule lies where a mesh made of its atoms' coordinates (converted to the
            // project's unit) does.
            frame.meshSetTransform = meshSet->GetSetTransformProduct();
    frame.unitsPerAngstrom = UnitsPerAngstrom(project->GetProjectUnit());
    if (const ITransformation* placement = project->GetTransformation())
    {
        frame.placementScale = placement->GetScale();
        frame.placementUnscaled = placement->GetUnscaledTransform();
        if (core && core->GetVRWorldTransform())
            frame.viewer =
                placement->WorldToLocal(core->GetVRWorldTransform()->GetTrackedWorldPosition());
    }
    return frame;
}

// The frame time a fade has used up, as the box's alpha.
float FadeAlpha(int32_t fadeClock)
{
    return 255.0f - float(fadeClock) * 0.051f;
}
} // namespace

PDBDrawFrame BaseProject::GetPDBDrawFrame()
{
    return MakePDBDrawFrame(this, m_core);
}

BaseProject::BaseProject(ProjectServices* core, bool attached) : m_core(core), m_attached(attached)
{
    if (core)
    {
        m_swcManager = std::make_shared<SWCManager>();
        m_pointTraceManager = std::make_shared<PointTraceManager>();
        const auto counting = std::make_shared<ProjectCountingServices>(core, this);
        m_countingPointManager = std::make_shared<CountingPointManager>();
        m_countingPointManager->InjectServices(counting);
        m_meshReviewPointManager = std::make_shared<MeshReviewPointManager>();
        m_meshReviewPointManager->InjectServices(std::make_shared<ProjectMeshReviewServices>(this));
        m_countProofreader = std::make_shared<CountProofreader>();
        m_countProofreader->InjectServices(counting);
        m_cutPlaneManager = std::make_shared<CutPlaneManager>();
        m_roiManager = std::make_shared<ROIManager>(core, attached, this);
        m_rayCaster =
            std::make_shared<RayCaster>(std::make_shared<ProjectRayCasterServices>(core, this));
        m_measuringToolManager = std::make_shared<MeasuringToolManager>();
        m_measuringToolManager->InjectServices(
            std::make_shared<ProjectMeasuringServices>(core, this));
        m_decoratorToolManager = std::make_shared<DecoratorToolManager>();
        m_decoratorToolManager->InjectServices(
            std::make_shared<ProjectDecoratorServices>(core, this));
        m_meshManager = std::make_shared<MeshManager>();
        m_meshManager->SetExtractionHost(ProjectMeshServices::MakeExtractionHost(core));
        m_meshManager->SetSession(ProjectMeshServices::MakeSession(core));
        m_slabManager = std::make_shared<HeadSlabManager>();
        m_onionTrackingManager = std::make_shared<OnionTrackingManager>();
        m_onionTrackingManager->InjectServices(
            std::make_shared<ProjectOnionTrackingServices>(core, this));
        m_labelManager = std::make_shared<LabelManager>();
        m_labelManager->InjectServices(std::make_shared<ProjectLabelServices>(core, this));
        // The grabber makes GL objects at once; a Core without a window has no GL.
        if (OpenGL::Get().IsLoaded())
            m_dvidGrabber = DVIDGrabber::Create();
        m_pdbManager = std::make_shared<PDBManager>(core->GetObjectScene());
        m_drawingManager = std::make_shared<DrawingManager>();
        m_drawingManager->InjectServices(std::make_shared<ProjectDrawingServices>(core, this));
    }

    int i = 0;
    for (float z : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
        {
            m_frustumCorners[size_t(i++)] = glm::vec3(-1.0f, y, z);
            m_frustumCorners[size_t(i++)] = glm::vec3(1.0f, y, z);
        }

    // The perspective of a 60-degree field of view, aspect 1.777, near 0.15, far 100.
    glm::mat4 projection(0.0f);
    projection[0][0] = 0.974705f;
    projection[1][1] = 1.7320508f;
    projection[2][2] = -1.0030046f;
    projection[2][3] = -1.0f;
    projection[3][2] = -0.30045068f;
    m_inverseProjection = glm::inverse(projection);

    if (core)
    {
        m_rendererA = std::make_shared<GeometryRenderer>(10);
        m_rendererA->LoadShaders();
        m_rendererB = std::make_shared<GeometryRenderer>(10);
        m_rendererB->LoadShaders();
        m_frontRenderer = m_rendererB;
        m_backRenderer = m_rendererA;
        m_backBufferReady = std::make_shared<std::atomic<bool>>(true);
    }
    m_geometryMutex = std::make_shared<std::mutex>();
    m_closing = std::make_shared<std::atomic<bool>>(false);
}

void BaseProject::ReleaseBase()
{
    if (m_core)
    {
        if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager())
            keyFrames->ResetUserKeyFrames();
    }
    *m_closing = true;
    {
        // The last drawing job may hold the molecules past the scene's end: they leave it
        // now, between two jobs.
        std::unique_lock<std::mutex> jobs(*m_geometryMutex, std::defer_lock);
        if (!m_geometryLocked)
            jobs.lock();
        if (m_pdbManager)
            m_pdbManager->LeaveScene();
    }
    if (m_geometryLocked)
        m_geometryMutex->unlock();
}

void BaseProject::SetProjectDefaultPosition(const glm::vec3& position)
{
    m_defaultPosition = position;
    m_defaultPlacementSet = true;
}

void BaseProject::SetProjectDefaultRotation(const glm::quat& rotation)
{
    m_defaultRotation = rotation;
    m_defaultPlacementSet = true;
}

void BaseProject::SetProjectDefaultScale(const glm::vec3& scale)
{
    m_defaultScale = scale;
    m_defaultPlacementSet = true;
}

void BaseProject::SetProjectDefaultScale(float scale)
{
    SetProjectDefaultScale(glm::vec3(scale));
}

void BaseProject::SetBoundingBoxEnabled(bool show, const glm::ivec4& colour)
{
    if (m_boundingBoxFading)
    {
        if (show)
            m_boundingBoxFading = false;
        return;
    }
    m_boundingBoxShown = show;
    m_boxColour = colour;
}

void BaseProject::FadeBoundingBox()
{
    m_boundingBoxShown = true;
    m_boundingBoxFading = true;
    m_fadeClock = 0;
}

void BaseProject::StopFadingBoundingBox()
{
    m_boundingBoxShown = false;
    m_boundingBoxFading = false;
}

void BaseProject::SetFrustum(const glm::vec3& eye, const glm::mat4& orientation)
{
    m_frustumEye = eye;
    m_frustumOrientation = orientation;
    m_frustumSet = true;
}

void BaseProject::RenderFrustum()
{
    if (!m_frustumSet)
        return;
    glm::vec4 accent = GUILoader::Instance().GetColorVariable("AccentSolid");
    glm::ivec4 colour(int(accent.r * 255.0f), int(accent.g * 255.0f), int(accent.b * 255.0f),
                      int(accent.a * 255.0f));
    colour.a = int(FadeAlpha(m_fadeClock));
    if (colour.a < 0)
    {
        colour.a = 0;
        m_frustumSet = false;
    }
    GeometryRenderer* renderer = m_core ? m_core->GetGeometryRenderer() : nullptr;
    if (!renderer)
        return;
    const glm::mat4 frame = glm::translate(glm::mat4(1.0f), m_frustumEye) * m_frustumOrientation;
    std::array<glm::vec3, 8> c;
    for (size_t i = 0; i < c.size(); ++i)
    {
        glm::vec4 p = m_inverseProjection * glm::vec4(m_frustumCorners[i], 1.0f);
        p /= p.w;
        c[i] = glm::vec3(frame * p);
    }
    auto strip = [&](std::initializer_list<int> corners)
    {
        for (int k : corners)
            renderer->AddVertex(c[size_t(k)], 0.001f, colour);
        renderer->EmitLines();
    };
    strip({0, 1, 3, 2, 0});
    strip({0, 4});
    strip({1, 5});
    strip({3, 7});
    strip({2, 6});
}

void BaseProject::ResetPositionInRoom()
{
    if (!m_transformation)
        return;
    if (m_defaultPlacementSet)
    {
        m_transformation->SetPosition(m_defaultPosition);
        m_transformation->SetRotation(glm::mat4_cast(m_defaultRotation));
        m_transformation->SetScale(m_defaultScale.x);
    }
    else
    {
        m_transformation->ResetPlacement();
        if (m_attached)
            m_transformation->SetPosition(m_transformation->GetPosition() +
                                          glm::vec3(1.42f, 0.0f, 0.0f));
    }
    StateSync::WorldState* world = m_core ? m_core->GetWorldState() : nullptr;
    RoomManager* room = m_core ? m_core->GetRoom() : nullptr;
    if (world && world->Get<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled) && room)
        room->MoveTransformToFrontOfChair(m_transformation);
    else
        m_transformation->SetChairTransform(glm::mat4(1.0f));
    m_transformationDirty = true;
}

void BaseProject::ToggleRoom()
{
    if (RoomManager* room = m_core ? m_core->GetRoom() : nullptr)
        room->SetRoomVisibleState(!room->GetRoomVisibilityState());
}

void BaseProject::UpdateAlpha(float alpha)
{
    if (m_rendererA)
        m_rendererA->SetSWCAlpha(alpha * alpha);
    if (m_rendererB)
        m_rendererB->SetSWCAlpha(alpha * alpha);
}

void BaseProject::UpdateBase(float seconds)
{
    m_fadeClock += int32_t(seconds * 1000.0f);
    if (m_dvidGrabber)
        m_dvidGrabber->Update(seconds);
    if (m_meshManager)
        m_meshManager->Update();

    if (m_transformation)
    {
        const std::pair<bool, glm::vec3> axes[] = {{m_rotateX, glm::vec3(1.0f, 0.0f, 0.0f)},
                                                   {m_rotateY, glm::vec3(0.0f, 1.0f, 0.0f)},
                                                   {m_rotateZ, glm::vec3(0.0f, 0.0f, 1.0f)}};
        for (const auto& [on, axis] : axes)
        {
            if (!on)
                continue;
            glm::mat4 rest = m_transformation->GetUnscaledTransform();
            const glm::vec3 t(rest[3]);
            rest[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), -0.5f * seconds, axis);
            m_transformation->SetTransform(glm::translate(glm::mat4(1.0f), t) * rotation * rest);
            m_transformationDirty = true;
        }
    }

    SwapGeometryBuffers();
    DrawBoundingBox();

    if (m_core && m_frontRenderer)
    {
        GeometryRenderer* front = m_frontRenderer.get();
        LabelTextureFactory* labels = m_core->GetLabelTextureFactory();
        m_roiManager->Update(front, this);
        m_pointTraceManager->Update(front, MakeTraceFrames(this));
        m_countingPointManager->Update(seconds, front);
        if (m_countingPointManager->GetState() == 1)
            m_countProofreader->Update(seconds, front);
        m_meshReviewPointManager->Update(front);
        m_measuringToolManager->Update(front, labels);
        m_decoratorToolManager->Update(front, seconds);
        m_onionTrackingManager->Update(front, labels);
        m_labelManager->Update(front, labels);
        m_rayCaster->Update(seconds);
        m_drawingManager->Update(seconds);
        m_pdbManager->UpdateSynchronous(front, GetPDBDrawFrame(), labels);
        m_swcManager->UpdateSynchronous(front, this);
    }

    StateSync::WorldState* world = m_core ? m_core->GetWorldState() : nullptr;
    if (world && m_transformation &&
        m_transformation->SetPinned(
            world->Get<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled)))
        m_transformationDirty = true;

    RenderFrustum();
}

void BaseProject::SwapGeometryBuffers()
{
    if (!m_backBufferReady)
        return;
    // Skeletons and molecules are built on a worker for the frame after next. The first
    // build runs here, so that the first frame of an opened project, and a picture taken
    // right after the opening, already show them.
    if (!m_geometryBuilt)
    {
        m_geometryBuilt = true;
        std::lock_guard<std::mutex> lock(*m_geometryMutex);
        m_backRenderer->Clear(false);
        m_swcManager->Update(m_backRenderer.get(), this);
        m_pdbManager->Update(m_backRenderer.get(), GetPDBDrawFrame());
        *m_backBufferReady = true;
    }
    if (!m_backBufferReady->load())
    {
        m_frontRenderer->Clear(true);
        return;
    }
    *m_backBufferReady = false;
    if (m_frontRenderer != m_rendererA)
    {
        m_frontRenderer = m_rendererA;
        m_backRenderer = m_rendererB;
    }
    else
    {
        m_frontRenderer = m_rendererB;
        m_backRenderer = m_rendererA;
    }
    // The job keeps everything it touches alive; it does nothing once the project closes.
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [back = m_backRenderer, swc = m_swcManager, pdb = m_pdbManager, ready = m_backBufferReady,
         mutex = m_geometryMutex, closing = m_closing, frame = GetPDBDrawFrame()]
        {
            std::lock_guard<std::mutex> lock(*mutex);
            if (*closing)
                return;
            back->Clear(false);
            swc->Update(back.get());
            pdb->Update(back.get(), frame);
            *ready = true;
        }));
    UpdateAlpha(m_skeletonAlpha);
}

void BaseProject::DrawBoundingBox()
{
    if (!m_boundingBoxShown || !ConfigManager::GetBoolVariable("showBoundingBox"))
        return;
    KeyFrameManager* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr;
    if (keyFrames && (keyFrames->GetIsCapturing() || keyFrames->GetIsCapturingPreview()))
        return;
    if (m_boundingBoxFading)
    {
        const float alpha = FadeAlpha(m_fadeClock);
        if (alpha < 0.0f)
        {
            m_boxColour.a = 0;
            m_boundingBoxShown = false;
            m_boundingBoxFading = false;
        }
        else
        {
            m_boxColour.a = int(alpha);
        }
    }
    if (m_transformation && m_frontRenderer)
        m_transformation->DrawBoundingBox(m_frontRenderer.get(), m_boxColour);
}
