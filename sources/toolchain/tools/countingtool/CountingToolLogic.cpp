#include "toolchain/tools/countingtool/CountingToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/countingtool/CountingToolScene.h"
#include "toolchain/tools/countingtool/CountingToolServices.h"
#include "toolchain/tools/toolshared/AxisCross.h"

#include <vector>

namespace
{
constexpr int kProofreading = 1;
constexpr int kWorldStateTrack = 1;
// GetNearestProofPoint's identifier of a temporary point.
constexpr int kTemporaryID = -2;
const glm::ivec4 kEraserColor(255, 0, 0, 255);
constexpr float kCrossHalfLength = 0.01f;
constexpr float kCrossVertexSize = 0.001f;

bool StateHas(const Qe::VR::IControllerPtr& controller, int button, int32_t bits)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() && (states[size_t(button)] & bits) != 0;
}

bool Held(const Qe::VR::IControllerPtr& controller, int button)
{
    return StateHas(controller, button, Qe::VR::IController::kPressed);
}

// The reach in the project's own units and the tip there; false without a placement.
bool TipAndReach(VoxelProject& project, const glm::vec3& worldTip, glm::vec3& tip, float& reach)
{
    ITransformation* transformation = project.GetTransformation();
    if (!transformation || !(transformation->GetScale() > 0.0f))
        return false;
    tip = transformation->WorldToLocal(worldTip);
    reach = CountingToolLogic::kReach / transformation->GetScale();
    return true;
}

bool Within(const glm::vec3& a, const glm::vec3& b, float reach)
{
    return glm::distance(a, b) < reach;
}

// GetNearestProofPoint answers the origin when there is no point at all.
bool HasAnyPoint(const CountingPointManager& manager)
{
    return manager.GetTempPointCount() != 0 || manager.GetTotalCount() != 0;
}
} // namespace

CountingToolLogic::~CountingToolLogic() = default;

void CountingToolLogic::Place(CountingPointManager& manager, const glm::vec3& tip, float reach,
                              int color, bool padInUse)
{
    const bool eraser = color == CountingToolScene::kEraser;
    if (manager.GetState() == kProofreading)
    {
        const auto [id, nearest] = manager.GetNearestProofPoint(tip);
        const bool near = HasAnyPoint(manager) && Within(nearest, tip, reach);
        if (eraser)
        {
            if (near)
                manager.EraseProofPoint(nearest, id);
        }
        else if (!near || padInUse)
            manager.AddTempPoint(tip);
        else if (id == kTemporaryID)
            manager.MoveProofPoint(nearest, tip);
        else
        {
            // The nearest counting point moves to the tip and keeps its colour.
            const CountingPointManager::ColorPoint point = manager.GetNearestPoint(tip);
            manager.InsertPoint(tip, point.color);
            manager.ErasePoint(point);
        }
        return;
    }
    const CountingPointManager::ColorPoint point = manager.GetNearestPoint(tip);
    const bool near = point.uniqueID != -1 && Within(point.position, tip, reach);
    if (eraser)
    {
        if (near)
            manager.ErasePoint(point);
    }
    else if (!near || point.color == color || padInUse)
        manager.InsertPoint(tip, color);
    else
    {
        // Recoloured in place.
        manager.InsertPoint(point.position, color);
        manager.ErasePoint(point);
    }
}

bool CountingToolLogic::EraseNear(CountingPointManager& manager, const glm::vec3& tip, float reach)
{
    if (!HasAnyPoint(manager))
        return false;
    const auto [id, nearest] = manager.GetNearestProofPoint(tip);
    if (!Within(nearest, tip, reach))
        return false;
    manager.EraseProofPoint(nearest, id);
    return true;
}

VoxelProject* CountingToolLogic::CurrentProject() const
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

CountingToolScene* CountingToolLogic::CountingScene() const
{
    return dynamic_cast<CountingToolScene*>(GetScene());
}

void CountingToolLogic::ReadParameters(const pugi::xml_node&) {}

bool CountingToolLogic::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                      int32_t button)
{
    VoxelProject* project = CurrentProject();
    CountingToolScene* scene = CountingScene();
    if (!project || !scene)
        return false;
    if (button == Qe::VR::IController::Grip)
    {
        scene->SetColor(CountingToolScene::kEraser);
        return false;
    }
    if (button != Qe::VR::IController::Trigger)
        return false;
    CountingPointManager* manager = project->GetCountingPointManager();
    const Qe::VR::IControllerPtr& controller = device ? device : m_tool->GetController();
    glm::vec3 tip(0.0f);
    float reach = 0.0f;
    if (!manager || !controller || !TipAndReach(*project, GetTip(controller), tip, reach))
        return false;
    Place(*manager, tip, reach, scene->GetColorIndex(),
          StateHas(controller, Qe::VR::IController::Touchpad,
                   Qe::VR::IController::kTouched | Qe::VR::IController::kPressed));
    // The world-state key frame under the time cursor takes the points as they are now.
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    KeyFrameManager* keys = services ? services->GetKeyFrameManager() : nullptr;
    if (keys && keys->GetAreKeyFramesActive())
    {
        const KeyFrameSpan span = keys->GetKeyFrameTime(kWorldStateTrack);
        const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kWorldStateTrack);
        if (track && (span.time != -1 || span.hold != -1))
            track->AddKeyFrame(span.time, span.hold, false);
    }
    return true;
}

bool CountingToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                        int32_t button)
{
    CountingToolScene* scene = CountingScene();
    if (!CurrentProject() || !scene)
        return false;
    if (button == Qe::VR::IController::Grip)
    {
        scene->RestoreColor();
        return false;
    }
    return button == Qe::VR::IController::Trigger;
}

void CountingToolLogic::Update(float seconds)
{
    CountingToolScene* scene = CountingScene();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!scene)
        return;
    // The eraser lasts exactly while the grip is held, even across missed events.
    const bool grip = Held(controller, Qe::VR::IController::Grip);
    if (grip && scene->GetColorIndex() != CountingToolScene::kEraser)
        scene->SetColor(CountingToolScene::kEraser);
    else if (!grip && scene->GetColorIndex() == CountingToolScene::kEraser)
        scene->RestoreColor();

    VoxelProject* project = CurrentProject();
    CountingPointManager* manager = project ? project->GetCountingPointManager() : nullptr;
    if (!manager || m_tool->GetHost()->IsCapturingKeyFrames())
        return;
    if (scene->GetColorIndex() != CountingToolScene::kEraser)
    {
        DrawCursor(*project, *manager);
        m_tool->SetButtonLabelState(0);
        m_eraseHoldTime = 0.0f;
        return;
    }
    DrawEraserCursor(*project, *manager);
    m_tool->SetButtonLabelState(1);
    if (!Held(controller, Qe::VR::IController::Trigger))
    {
        m_eraseHoldTime = 0.0f;
        return;
    }
    if (m_eraseHoldTime < kHoldEraseSeconds)
    {
        m_eraseHoldTime += seconds;
        return;
    }
    glm::vec3 tip(0.0f);
    float reach = 0.0f;
    if (TipAndReach(*project, GetTip(controller), tip, reach))
        EraseNear(*manager, tip, reach);
}

void CountingToolLogic::DrawCursor(VoxelProject&, CountingPointManager& manager)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    CountingToolScene* scene = CountingScene();
    if (!renderer || !scene || !m_tool->GetController())
        return;
    const glm::ivec3 rgb = manager.GetColorByID(scene->GetColorIndex());
    renderer->AddVertex(GetTip(m_tool->GetController()),
                        manager.GetDefaultPointRadius() *
                            ConfigManager::GetFloatVariable("radiusMultiplier"),
                        glm::ivec4(rgb, 255));
    if (UserGeometrySync* sync = host->GetUserGeometrySync())
        sync->SyncPoints();
    renderer->EmitPoints();
}

void CountingToolLogic::DrawEraserCursor(VoxelProject& project, CountingPointManager& manager)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !controller)
        return;
    const glm::vec3 worldTip = GetTip(controller);
    DrawAxisCross(renderer, host->GetUserGeometrySync(), worldTip, kCrossHalfLength,
                  kCrossVertexSize, kEraserColor);
    glm::vec3 tip(0.0f);
    float reach = 0.0f;
    if (!HasAnyPoint(manager) || !TipAndReach(project, worldTip, tip, reach))
        return;
    glm::vec3 nearest(0.0f);
    if (manager.GetState() == kProofreading)
        nearest = manager.GetNearestProofPoint(tip).second;
    else
    {
        const CountingPointManager::ColorPoint point = manager.GetNearestPoint(tip);
        if (point.uniqueID == -1)
            return;
        nearest = point.position;
    }
    // Marks the point a trigger press would erase.
    if (Within(nearest, tip, reach))
        DrawAxisCross(renderer, host->GetUserGeometrySync(),
                      project.GetTransformation()->LocalToWorld(nearest), kCrossHalfLength,
                      kCrossVertexSize, kEraserColor);
}
