#include "toolchain/tools/decoratortool/DecoratorToolLogic.h"

#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/decoratortool/DecoratorToolMenuHandler.h"
#include "toolchain/tools/decoratortool/DecoratorToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

namespace
{
constexpr int kSelectEvent = 2;
constexpr float kAbandonPulse = 2.0f;

bool GripPressed(const Qe::VR::IControllerPtr& controller)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    const size_t grip = size_t(Qe::VR::IController::Grip);
    return grip < states.size() && (states[grip] & 2) != 0;
}

bool Selecting(int32_t state)
{
    return state == DecoratorToolLogic::SelectingFromArrow ||
           state == DecoratorToolLogic::SelectingFromBox;
}
} // namespace

DecoratorToolLogic::~DecoratorToolLogic() = default;

VoxelProject* DecoratorToolLogic::CurrentProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

DecoratorToolScene* DecoratorToolLogic::Scene() const
{
    return dynamic_cast<DecoratorToolScene*>(GetScene());
}

DecoratorToolMenuHandler* DecoratorToolLogic::Menu() const
{
    return dynamic_cast<DecoratorToolMenuHandler*>(m_tool->GetMenuHandler());
}

HexaRadialMenuComponent* DecoratorToolLogic::Radial() const
{
    return m_tool->Find<HexaRadialMenuComponent>();
}

void DecoratorToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Textures need the GL context (a host without a window reads the parameters too).
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_showIcon = textures.GetTexture("show.pvr", true);
        m_hideIcon = textures.GetTexture("hide.pvr", true);
        m_arrowIcon = textures.GetTexture("Decorator_Arrow.pvr", true);
        m_boxIcon = textures.GetTexture("Decorator_Box.pvr", true);
    }
    m_toggleModeAction = [this] { ToggleMode(); };
    if (HexaRadialMenuComponent* radial = Radial())
    {
        radial->SetButtonIcon(HexaButtonSlot(2), m_boxIcon);
        radial->SetButtonCallback(HexaButtonSlot(2), kSelectEvent, m_toggleModeAction);
        radial->SetButtonLabel(HexaButtonSlot(2), "Box Mode");
    }
}

void DecoratorToolLogic::RefreshRadial(VoxelProject& project)
{
    HexaRadialMenuComponent* radial = Radial();
    DecoratorToolManager* manager = project.GetDecoratorToolManager();
    if (!radial || !manager)
        return;
    const bool showing = manager->GetIsShowingDecorations();
    radial->SetButtonIcon(HexaButtonSlot(0), showing ? m_hideIcon : m_showIcon);
    radial->SetButtonLabel(HexaButtonSlot(0), showing ? "Hide Decorations" : "Show Decorations");
    VoxelProject* pressed = &project;
    ToolchainHost* host = m_tool->GetHost();
    radial->SetButtonCallback(
        HexaButtonSlot(0), kSelectEvent,
        [host, pressed, showing]
        {
            auto* services = ToolServicesOf<AnnotationToolServices>(host);
            if (!services)
                return;
            // The project may have closed since the press: only a project still open is
            // changed.
            if (services->HasBoundProject())
                if (VoxelProject* attached = services->GetAttachedProject())
                    if (DecoratorToolManager* other = attached->GetDecoratorToolManager())
                        other->SetIsShowingDecorations(!showing);
            VoxelProject* current = services->GetCurrentProject();
            if (current == pressed || services->GetAttachedProject() == pressed)
                if (DecoratorToolManager* own = pressed->GetDecoratorToolManager())
                    own->SetIsShowingDecorations(!showing);
        });
    radial->SetButtonIcon(HexaButtonSlot(2), m_isBoxMode ? m_arrowIcon : m_boxIcon);
    radial->SetButtonLabel(HexaButtonSlot(2), m_isBoxMode ? "Arrow Mode" : "Box Mode");
}

bool DecoratorToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    VoxelProject* project = CurrentProject();
    if (!project)
        return false;
    switch (button)
    {
    case Qe::VR::IController::Touchpad:
        RefreshRadial(*project);
        return false;
    case Qe::VR::IController::Grip:
        ToggleSelection();
        return true;
    case Qe::VR::IController::Trigger:
        TriggerPress(*project);
        return true;
    default:
        return false;
    }
}

bool DecoratorToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                         int32_t button)
{
    VoxelProject* project = CurrentProject();
    if (!project)
        return false;
    if (button == Qe::VR::IController::Trigger)
    {
        TriggerRelease(*project);
        return false;
    }
    if (button == Qe::VR::IController::Grip)
    {
        ToggleSelection();
        return true;
    }
    return false;
}

void DecoratorToolLogic::TriggerPress(VoxelProject& project)
{
    DecoratorToolScene* scene = Scene();
    ITransformation* transformation = project.GetTransformation();
    const glm::vec4 tip(GetTipInProject(m_tool->GetController()), 1.0f);
    switch (m_state)
    {
    case ArrowIdle:
    case BoxIdle:
        m_startPoint = tip;
        if (scene)
        {
            if (m_state == ArrowIdle)
                scene->BeginArrow();
            else
                scene->BeginBox();
            scene->SetPlacementScale(transformation ? transformation->GetScale() : 1.0f);
        }
        m_state = m_state == ArrowIdle ? ArrowPlacing : BoxPlacing;
        m_ignoreNextRelease = true;
        break;
    case SelectingFromArrow:
    case SelectingFromBox:
        if (DecoratorToolManager* manager = project.GetDecoratorToolManager())
        {
            manager->DeleteSelectedArrows();
            manager->DeleteSelectedBoxes();
        }
        break;
    case ArrowPlacing:
    case BoxPlacing:
        m_isHolding = true;
        m_holdTime = 0.0f;
        break;
    default:
        break;
    }
    RecordKeyFrame();
}

void DecoratorToolLogic::TriggerRelease(VoxelProject& project)
{
    if (m_ignoreNextRelease)
    {
        m_ignoreNextRelease = false;
        return;
    }
    if (m_holdTime <= kAbandonSeconds && (m_state == ArrowPlacing || m_state == BoxPlacing))
    {
        const glm::vec4 end(GetTipInProject(m_tool->GetController()), 1.0f);
        DecoratorToolScene* scene = Scene();
        ITransformation* transformation = project.GetTransformation();
        DecoratorToolManager* manager = project.GetDecoratorToolManager();
        if (scene)
            scene->ClearPlacement();
        const float scale = transformation ? transformation->GetScale() : 1.0f;
        const float radius = (scene ? scene->GetThickness() : 0.0f) / (scale > 0.0f ? scale : 1.0f);
        const glm::ivec4 colour = scene ? scene->GetColor() : glm::ivec4(255);
        if (m_state == ArrowPlacing)
        {
            if (manager)
                manager->PushArrow(m_startPoint, end, radius, colour);
            m_state = ArrowIdle;
        }
        else
        {
            if (manager)
                manager->PushBox(m_startPoint, end, radius, colour);
            m_state = BoxIdle;
        }
        RecordKeyFrame();
    }
    m_holdTime = 0.0f;
    m_isHolding = false;
}

void DecoratorToolLogic::ToggleMode()
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (!services || !services->GetProject())
        return;
    DecoratorToolScene* scene = Scene();
    switch (m_state)
    {
    case ArrowIdle:
    case ArrowPlacing:
        m_isBoxMode = true;
        // The preview keeps the first click, which the stored box uses too.
        if (m_state == ArrowPlacing && scene)
            scene->BeginBox();
        m_state = m_state == ArrowIdle ? BoxIdle : BoxPlacing;
        break;
    case BoxIdle:
    case BoxPlacing:
        m_isBoxMode = false;
        if (m_state == BoxPlacing && scene)
            scene->BeginArrow();
        m_state = m_state == BoxIdle ? ArrowIdle : ArrowPlacing;
        break;
    default:
        return;
    }
    if (DecoratorToolMenuHandler* menu = Menu())
        menu->ShowState(m_state);
}

void DecoratorToolLogic::SetBoxMode(bool box)
{
    if (box == m_isBoxMode)
        return;
    // While selecting only the flag changes; the toggle leaves the selection states alone.
    m_isBoxMode = box;
    if (m_toggleModeAction)
        m_toggleModeAction();
}

bool DecoratorToolLogic::CaptureAllows() const
{
    ToolchainHost* host = m_tool->GetHost();
    return !(host->IsCapturingKeyFrames() || host->IsCapturingPreview()) ||
           host->GetNarrationState() == 2;
}

void DecoratorToolLogic::ToggleSelection()
{
    DecoratorToolScene* scene = Scene();
    if (!CaptureAllows())
    {
        if (scene)
            scene->SetSelectionMode(false);
        return;
    }
    switch (m_state)
    {
    case ArrowIdle:
    case ArrowPlacing:
    case BoxIdle:
    case BoxPlacing:
        if (scene)
        {
            scene->ClearPlacement();
            scene->SetSelectionMode(true);
        }
        m_state = (m_state == ArrowIdle || m_state == ArrowPlacing) ? SelectingFromArrow
                                                                    : SelectingFromBox;
        m_isHolding = false;
        m_ignoreNextRelease = false;
        m_holdTime = 0.0f;
        break;
    case SelectingFromArrow:
    case SelectingFromBox:
        if (scene)
            scene->SetSelectionMode(false);
        m_state = m_state == SelectingFromArrow ? ArrowIdle : BoxIdle;
        break;
    default:
        break;
    }
    m_tool->SetButtonLabelState(Selecting(m_state) ? 1 : 0);
}

void DecoratorToolLogic::Reset()
{
    m_isBoxMode = false;
    m_isHolding = false;
    m_ignoreNextRelease = false;
    m_holdTime = 0.0f;
    m_state = Selecting(m_state) ? SelectingFromArrow : ArrowIdle;
}

void DecoratorToolLogic::RecordKeyFrame() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    RecordWorldStateKeyFrame(services ? services->GetToolKeyFrames() : nullptr);
}

void DecoratorToolLogic::Update(float seconds)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!GripPressed(controller) && Selecting(m_state))
        ToggleSelection();
    DecoratorToolScene* scene = Scene();
    VoxelProject* project = CurrentProject();
    if (!project)
    {
        Reset();
        if (scene)
            scene->ClearPlacement();
        return;
    }
    if (m_isHolding)
    {
        m_holdTime += seconds;
        if (m_holdTime >= kAbandonSeconds)
        {
            m_isHolding = false;
            if (scene)
                scene->ClearPlacement();
            if (controller)
                controller->TriggerHaptic(kAbandonPulse, 0);
            if (m_state == ArrowPlacing)
                m_state = ArrowIdle;
            else if (m_state == BoxPlacing)
                m_state = BoxIdle;
        }
    }
    if (Selecting(m_state))
        if (DecoratorToolManager* manager = project->GetDecoratorToolManager())
        {
            const glm::vec4 tip(GetTipInProject(controller), 1.0f);
            manager->SelectArrow(tip);
            manager->SelectBox(tip);
        }
    if (scene)
        scene->SetShowCursor((m_state == ArrowIdle || m_state == BoxIdle) && CaptureAllows());
}
