#include "toolchain/tools/labeltool/LabelToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/labeltool/LabelDictation.h"
#include "toolchain/tools/labeltool/LabelToolServices.h"
#include "toolchain/tools/toolshared/AxisCross.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kSelect = 2;
constexpr int kPlaying = 2;
const glm::ivec4 kOrange(255, 153, 5, 255);
const glm::ivec4 kWhite(255, 255, 255, 255);
const glm::ivec4 kRed(255, 0, 0, 255);
constexpr float kCrossHalfLength = 0.02f;
constexpr float kCrossVertexSize = 0.002f;
// The middle of the last of the dial's steps.
constexpr float kDialStartAngle = 47.12389f;

glm::vec2 PadPosition(const Qe::VR::IControllerPtr& controller)
{
    if (!controller || controller->GetAxes().empty())
        return glm::vec2(0.0f);
    return glm::vec2(controller->GetAxes()[0].first, controller->GetAxes()[0].second);
}
} // namespace

LabelToolLogic::~LabelToolLogic() = default;

int LabelToolLogic::DialChange(int lastStep, int step, int steps)
{
    if (steps <= 0)
        return 0;
    const auto wrap = [steps](int value) { return ((value % steps) + steps) % steps; };
    if (step == wrap(lastStep + 1))
        return -1;
    if (wrap(step + 1) == wrap(lastStep))
        return 1;
    return 0;
}

VoxelProject* LabelToolLogic::CurrentProject() const
{
    auto* services = ToolServicesOf<LabelToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

LabelManager* LabelToolLogic::Manager() const
{
    VoxelProject* project = CurrentProject();
    return project ? project->GetLabelManager() : nullptr;
}

bool LabelToolLogic::ButtonHeld(int button) const
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() &&
           (states[size_t(button)] & Qe::VR::IController::kPressed) != 0;
}

void LabelToolLogic::Pulse(const Qe::VR::IControllerPtr& controller) const
{
    if (controller)
        controller->TriggerHaptic(kPulse, 0);
}

glm::vec3 LabelToolLogic::AdjustedTip(const glm::vec3& worldTip) const
{
    auto* services = ToolServicesOf<LabelToolServices>(m_tool->GetHost());
    LearningModuleState* learning = services ? services->GetLearningModuleState() : nullptr;
    const IExercisePtr exercise = learning ? learning->GetCurrentExercise() : nullptr;
    if (exercise && exercise->GetExerciseType() == IExercise::LabelDragging)
        if (auto* dragging = dynamic_cast<LabelDraggingExercise*>(exercise.get()))
            return dragging->GetPositionCollision(worldTip);
    return worldTip;
}

AnnotationRecords::PlacedLabelInfo* LabelToolLogic::LiveHovered(VoxelProject& project)
{
    LabelManager* manager = project.GetLabelManager();
    ITransformation* transformation = project.GetTransformation();
    if (!m_hasHovered || !manager || !transformation)
        return nullptr;
    LabelManager::PlacedLabelInfo* live =
        manager->GetNearestLabel(transformation->LocalToWorld(m_hoveredPosition), transformation);
    if (!live || live->text != m_hoveredText ||
        glm::distance(live->position, m_hoveredPosition) >
            1e-6f * (1.0f + glm::length(m_hoveredPosition)))
        return nullptr;
    return live;
}

void LabelToolLogic::Hover(AnnotationRecords::PlacedLabelInfo* label)
{
    m_hasHovered = label != nullptr;
    if (label)
    {
        m_hoveredPosition = label->position;
        m_hoveredText = label->text;
    }
}

void LabelToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Textures need the GL context (a host without a window reads the parameters too).
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_showIcon = textures.GetTexture("show.pvr", true);
        m_hideIcon = textures.GetTexture("hide.pvr", true);
        m_nextIcon = textures.GetTexture("next_icon.pvr", true);
        m_previousIcon = textures.GetTexture("previous_icon.pvr", true);
        m_newIcon = textures.GetTexture("new.pvr", true);
    }
    m_dial.SetStepCount(kDialSteps);
    m_dial.SetWrap(true);
    m_dial.SetInertia(false);
    m_dial.SetVelocity(0.0f);
    m_dial.SetAngle(kDialStartAngle / float(kDialSteps));
    // The step of the starting angle, so that the first turn is compared with where the dial
    // stands and not with the index it had before its first update.
    m_dial.SetStepIndex(kDialSteps - 1);
    Tool* tool = m_tool;
    m_dial.SetStepCallback(
        [tool]
        {
            // Turning the dial must not also move the user.
            if (SwipeControl* swipe = tool->GetSwipeControl())
                swipe->CancelMovement();
        });
    m_lastDialStep = m_dial.GetStepIndex();
    m_labelScale = float(m_sizeStep) * kSizePerStep;
    SetupRadialMenu();
}

void LabelToolLogic::ShowVisibilityButton()
{
    HexaRadialMenuComponent* radial = m_tool->Find<HexaRadialMenuComponent>();
    if (!radial)
        return;
    // A host without the application has no settings to read: the labels count as shown,
    // as they are by default.
    const bool shown = !ToolServicesOf<LabelToolServices>(m_tool->GetHost()) ||
                       ConfigManager::GetBoolVariable("showLabels");
    radial->SetButtonIcon(HexaButtonSlot(0), shown ? m_hideIcon : m_showIcon);
    radial->SetButtonLabel(HexaButtonSlot(0), shown ? "Hide Labels" : "Show Labels");
}

void LabelToolLogic::SetupRadialMenu()
{
    if (HexaRadialMenuComponent* radial = m_tool->Find<HexaRadialMenuComponent>())
    {
        ShowVisibilityButton();
        radial->SetButtonCallback(HexaButtonSlot(0), kSelect, [this] { ToggleShowLabels(); });
        radial->SetButtonIcon(HexaButtonSlot(3), m_nextIcon);
        radial->SetButtonCallback(HexaButtonSlot(3), kSelect, [this] { IncreaseSize(); });
        radial->SetButtonLabel(HexaButtonSlot(3), "Increase Size");
        radial->SetButtonIcon(HexaButtonSlot(2), m_previousIcon);
        radial->SetButtonCallback(HexaButtonSlot(2), kSelect, [this] { DecreaseSize(); });
        radial->SetButtonLabel(HexaButtonSlot(2), "Decrease Size");
        radial->SetButtonIcon(HexaButtonSlot(1), m_newIcon);
        radial->SetButtonCallback(HexaButtonSlot(1), kSelect,
                                  [this] { DictateNewLabel(m_tool->GetHost()); });
        radial->SetButtonLabel(HexaButtonSlot(1), "Add Label");
    }
    m_isRadialCleared = false;
}

void LabelToolLogic::ToggleShowLabels()
{
    auto* services = ToolServicesOf<LabelToolServices>(m_tool->GetHost());
    if (!services || !services->GetProject())
        return;
    ConfigManager::SetBoolVariable("showLabels", !ConfigManager::GetBoolVariable("showLabels"));
    ShowVisibilityButton();
    if (LabelManager* manager = Manager())
        manager->SetAreMenusDirty({true, true});
}

void LabelToolLogic::IncreaseSize()
{
    auto* services = ToolServicesOf<LabelToolServices>(m_tool->GetHost());
    if (!services || !services->GetProject())
        return;
    m_sizeStep = std::min(m_sizeStep + 1, kMaxSizeStep);
    m_labelScale = float(m_sizeStep) * kSizePerStep;
}

void LabelToolLogic::DecreaseSize()
{
    auto* services = ToolServicesOf<LabelToolServices>(m_tool->GetHost());
    if (!services || !services->GetProject())
        return;
    m_sizeStep = std::max(m_sizeStep - 1, 0);
    m_labelScale = float(m_sizeStep) * kSizePerStep;
}

void LabelToolLogic::EndDragSaving(const Qe::VR::IControllerPtr& controller)
{
    VoxelProject* project = CurrentProject();
    LabelManager* manager = project ? project->GetLabelManager() : nullptr;
    if (manager)
        if (LabelManager::PlacedLabelInfo* live = LiveHovered(*project))
        {
            manager->SaveMovedLabel(live, m_dragStartPosition);
            Pulse(controller);
        }
    m_isDragging = false;
    m_hasHovered = false;
}

bool LabelToolLogic::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                   int32_t button)
{
    const Qe::VR::IControllerPtr& controller = device ? device : m_tool->GetController();
    if (button == Qe::VR::IController::Grip)
    {
        m_isDeleteMode = true;
        if (m_isDragging)
            EndDragSaving(controller);
        m_hasHovered = false;
        return true;
    }
    if (button == Qe::VR::IController::Trigger)
    {
        m_isTriggerArmed = true;
        if (m_hasHovered && !m_isDragging)
        {
            m_isDragging = true;
            m_dragStartPosition = m_hoveredPosition;
        }
        return false;
    }
    if (button == Qe::VR::IController::Touchpad)
        ShowVisibilityButton();
    return false;
}

bool LabelToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                     int32_t button)
{
    if (button == Qe::VR::IController::Grip)
    {
        m_isDeleteMode = false;
        return true;
    }
    if (button != Qe::VR::IController::Trigger)
        return false;
    VoxelProject* project = CurrentProject();
    LabelManager* manager = project ? project->GetLabelManager() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!manager || !transformation || !m_isTriggerArmed)
        return true;
    m_isTriggerArmed = false;
    const Qe::VR::IControllerPtr& controller = device ? device : m_tool->GetController();
    const glm::vec3 worldTip = GetTip(m_tool->GetController());
    const glm::vec3 tip = AdjustedTip(worldTip);
    if (m_isDeleteMode)
    {
        if (LabelManager::PlacedLabelInfo* nearest =
                manager->GetNearestLabel(worldTip, transformation))
            manager->DeleteLabel(*nearest);
        m_hasHovered = false;
        Pulse(controller);
    }
    else if (m_isDragging)
        EndDragSaving(controller);
    else
    {
        const float scale = transformation->GetScale();
        manager->PlaceLabel(transformation->WorldToLocal(tip),
                            scale > 0.0f
                                ? m_labelScale * transformation->GetNormalisedScale() / scale
                                : m_labelScale);
        Pulse(controller);
    }
    return true;
}

bool LabelToolLogic::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                   int32_t button)
{
    if (button != Qe::VR::IController::Touchpad || !CurrentProject())
        return false;
    m_dial.BeginTouch(PadPosition(device ? device : m_tool->GetController()));
    return true;
}

bool LabelToolLogic::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    if (button != Qe::VR::IController::Touchpad)
        return false;
    m_dial.EndTouch();
    return true;
}

void LabelToolLogic::Update(float seconds)
{
    ToolchainHost* host = m_tool->GetHost();
    auto* services = ToolServicesOf<LabelToolServices>(host);
    LearningModuleState* learning = services ? services->GetLearningModuleState() : nullptr;
    const bool running = learning && learning->IsRunning();
    if (!m_isRadialCleared && running)
    {
        if (HexaRadialMenuComponent* radial = m_tool->Find<HexaRadialMenuComponent>())
            for (int button = 0; button < 4; ++button)
                radial->ClearButton(HexaButtonSlot(button));
        m_isRadialCleared = true;
    }
    else if (m_isRadialCleared && !running)
        SetupRadialMenu();

    const bool hideCursor = (host->IsCapturingKeyFrames() || host->IsCapturingPreview()) &&
                            host->GetNarrationState() != kPlaying;
    if (!ButtonHeld(Qe::VR::IController::Grip))
        m_isDeleteMode = false;
    VoxelProject* project = CurrentProject();
    LabelManager* manager = project ? project->GetLabelManager() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!manager || !transformation)
    {
        m_hasHovered = false;
        m_isDragging = false;
    }
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    if (m_isDeleteMode)
    {
        if (!hideCursor)
            DrawDeleteMarker(project);
    }
    else if (manager && transformation && controller)
    {
        const glm::vec3 worldTip = GetTip(controller);
        if (!ButtonHeld(Qe::VR::IController::Touchpad))
        {
            m_dial.Update(controller, seconds);
            if (m_dial.GetMoved())
            {
                const int step = m_dial.GetStepIndex();
                const int change = DialChange(m_lastDialStep, step);
                if (change < 0)
                    manager->SwitchToPreviousLabel();
                else if (change > 0)
                    manager->SwitchToNextLabel();
                m_lastDialStep = step;
            }
        }
        const glm::vec3 tip = AdjustedTip(worldTip);
        if (!m_isDragging)
            Hover(manager->GetNearestLabel(worldTip, transformation));
        else if (LabelManager::PlacedLabelInfo* live = LiveHovered(*project))
        {
            manager->MoveLabel(&live->position, transformation->WorldToLocal(tip));
            m_hoveredPosition = live->position;
        }
        else
        {
            // The dragged label went meanwhile (the other hand, the menu or a peer).
            m_isDragging = false;
            m_hasHovered = false;
        }
        if (!hideCursor && renderer)
        {
            if (!m_isDragging && m_hasHovered)
                DrawAxisCross(renderer, host->GetUserGeometrySync(),
                              transformation->LocalToWorld(m_hoveredPosition), kCrossHalfLength,
                              kCrossVertexSize, kOrange);
            else if (!m_isDragging)
            {
                const LabelManager::LabelTexture label = manager->GetCurrentLabel();
                if (label.texture)
                {
                    renderer->SetBillboardTexture(label.texture, label.size, label.size / 2);
                    renderer->AddVertex(tip, m_labelScale, kWhite);
                    renderer->EmitBillboards();
                }
            }
            DrawAxisCross(renderer, host->GetUserGeometrySync(), worldTip, kCrossHalfLength,
                          kCrossVertexSize, m_hasHovered ? kOrange : kWhite);
        }
    }
    m_tool->SetButtonLabelState(m_isDeleteMode ? 1 : 0);
}

void LabelToolLogic::DrawDeleteMarker(VoxelProject* project)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !controller)
        return;
    const glm::vec3 worldTip = GetTip(controller);
    DrawAxisCross(renderer, host->GetUserGeometrySync(), worldTip, 0.01f, 0.001f, kRed);
    LabelManager* manager = project ? project->GetLabelManager() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!manager || !transformation)
        return;
    if (LabelManager::PlacedLabelInfo* nearest = manager->GetNearestLabel(worldTip, transformation))
        DrawAxisCross(renderer, host->GetUserGeometrySync(),
                      transformation->LocalToWorld(nearest->position), kCrossHalfLength,
                      kCrossVertexSize, kRed);
}
