#include "toolchain/tools/drawingtool/DrawingToolLogic.h"

#include "foundation/drawingmanager/DrawingManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr int kSelect = 2;
constexpr uint16_t kEraserStroke = 0xFFFF;
constexpr int kAddPoint = 1;
constexpr int kErase = 2;

bool Pressed(const Qe::VR::IControllerPtr& controller, int button)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() && (states[size_t(button)] & 2) != 0;
}

glm::vec2 PadPosition(const Qe::VR::IControllerPtr& controller)
{
    if (!controller || controller->GetAxes().empty())
        return glm::vec2(0.0f);
    return glm::vec2(controller->GetAxes()[0].first, controller->GetAxes()[0].second);
}
} // namespace

DrawingToolLogic::~DrawingToolLogic() = default;

VoxelProject* DrawingToolLogic::CurrentProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

DrawingManager* DrawingToolLogic::Manager() const
{
    VoxelProject* project = CurrentProject();
    return project ? project->GetDrawingManager() : nullptr;
}

HexaRadialMenuComponent* DrawingToolLogic::Radial() const
{
    return m_tool->Find<HexaRadialMenuComponent>();
}

bool DrawingToolLogic::IsShared() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    NarrationPlayer* narration = services ? services->GetNarrationPlayer() : nullptr;
    return (client && client->GetState() == 2) || (narration && narration->GetState() == 1);
}

bool DrawingToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    const bool hand = m_tool->IsPrimary();
    if (button == Qe::VR::IController::Trigger)
    {
        m_isDrawing = true;
        return true;
    }
    if (button == Qe::VR::IController::Grip)
    {
        if (DrawingManager* manager = Manager())
        {
            manager->SetSavedColorIndex(manager->GetColorIndex(hand), hand);
            manager->SetColorIndexDirect(kEraser, hand);
        }
        return true;
    }
    return false;
}

bool DrawingToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    const bool hand = m_tool->IsPrimary();
    DrawingManager* manager = Manager();
    if (button == Qe::VR::IController::Trigger)
    {
        if (manager && manager->GetColorIndex(hand) != kEraser && !m_currentStroke.empty())
            Commit(*manager);
        m_isDrawing = false;
        return true;
    }
    if (button == Qe::VR::IController::Grip)
    {
        if (manager)
            manager->SetColorIndexDirect(manager->GetSavedColorIndex(hand), hand);
        return true;
    }
    return false;
}

bool DrawingToolLogic::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                     int32_t button)
{
    if (button != Qe::VR::IController::Touchpad)
        return false;
    m_sizeDial.BeginTouch(PadPosition(device ? device : m_tool->GetController()));
    m_lastDialStep = 0;
    return true;
}

bool DrawingToolLogic::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    if (button != Qe::VR::IController::Touchpad)
        return false;
    m_sizeDial.EndTouch();
    m_lastDialStep = m_previousDialStep = 0;
    return true;
}

void DrawingToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Textures need the GL context (a host without a window reads the parameters too).
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_previousIcon = textures.GetTexture("previous_icon.pvr", true);
        m_nextIcon = textures.GetTexture("next_icon.pvr", true);
        m_clearIcon = textures.GetTexture("x.pvr", true);
        m_planeBrushIcon = textures.GetTexture("stopIcon.pvr", true);
        m_cubeBrushIcon = textures.GetTexture("singleVolume.pvr", true);
    }
    if (HexaRadialMenuComponent* radial = Radial())
    {
        radial->SetButtonIcon(HexaButtonSlot(0), m_planeBrushIcon);
        radial->SetButtonCallback(HexaButtonSlot(0), kSelect, [this] { SwapBrush(); });
        radial->SetButtonLabel(HexaButtonSlot(0), "Swap Brush");
        radial->SetButtonIcon(HexaButtonSlot(1), m_clearIcon);
        radial->SetButtonCallback(HexaButtonSlot(1), kSelect, [this] { Clear(); });
        radial->SetButtonLabel(HexaButtonSlot(1), "Clear");
    }
    SetSharedLayout(false);
    m_sizeDial.SetStepCount(kDialSteps);
    m_sizeDial.SetWrap(false);
    m_sizeDial.SetInertia(false);
    m_sizeDial.SetVelocity(0.0f);
    m_sizeDial.SetStepCallback(
        [this]
        {
            if (SwipeControl* swipe = m_tool->GetSwipeControl())
                swipe->CancelMovement();
        });
    m_lastDialStep = m_previousDialStep = 0;
}

void DrawingToolLogic::SetSharedLayout(bool shared)
{
    HexaRadialMenuComponent* radial = Radial();
    if (!radial || m_shownLayout == int(shared))
        return;
    m_shownLayout = int(shared);
    radial->SetButtonIcon(HexaButtonSlot(2), m_previousIcon);
    radial->SetButtonIcon(HexaButtonSlot(3), m_nextIcon);
    if (shared)
    {
        radial->SetButtonCallback(HexaButtonSlot(2), kSelect, [this] { PreviousColor(); });
        radial->SetButtonLabel(HexaButtonSlot(2), "Prev Color");
        radial->SetButtonCallback(HexaButtonSlot(3), kSelect, [this] { NextColor(); });
        radial->SetButtonLabel(HexaButtonSlot(3), "Next Color");
    }
    else
    {
        radial->SetButtonCallback(HexaButtonSlot(2), kSelect, [this] { Undo(); });
        radial->SetButtonLabel(HexaButtonSlot(2), "Undo");
        radial->SetButtonCallback(HexaButtonSlot(3), kSelect, [this] { Redo(); });
        radial->SetButtonLabel(HexaButtonSlot(3), "Redo");
    }
}

void DrawingToolLogic::Undo()
{
    if (DrawingManager* manager = Manager())
        manager->Undo();
}

void DrawingToolLogic::Redo()
{
    if (DrawingManager* manager = Manager())
        manager->Redo();
}

void DrawingToolLogic::Clear()
{
    if (DrawingManager* manager = Manager())
        manager->ClearDrawings(false);
}

void DrawingToolLogic::SwapBrush()
{
    const bool hand = m_tool->IsPrimary();
    if (DrawingManager* manager = Manager())
        manager->SetBrushMode(manager->GetBrushMode(hand) != 0 ? 0 : 1, hand);
}

void DrawingToolLogic::NextColor()
{
    const bool hand = m_tool->IsPrimary();
    if (DrawingManager* manager = Manager())
        manager->SetColorIndex(manager->GetColorIndex(hand) + 1, hand);
}

void DrawingToolLogic::PreviousColor()
{
    const bool hand = m_tool->IsPrimary();
    if (DrawingManager* manager = Manager())
        manager->SetColorIndex(manager->GetColorIndex(hand) - 1, hand);
}

void DrawingToolLogic::Commit(DrawingManager& manager)
{
    manager.AddStroke(m_currentStroke);
    m_currentStroke.clear();
    ++m_strokeCounter;
}

void DrawingToolLogic::Update(float seconds)
{
    VoxelProject* project = CurrentProject();
    DrawingManager* manager = project ? project->GetDrawingManager() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!manager || !transformation)
        return;
    const bool hand = m_tool->IsPrimary();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    // A grip release the tool missed still ends the eraser.
    if (!Pressed(controller, Qe::VR::IController::Grip) && manager->GetColorIndex(hand) == kEraser)
        manager->SetColorIndexDirect(manager->GetSavedColorIndex(hand), hand);
    m_sizeDial.Update(controller, seconds);

    const glm::vec3 tip = GetTipInProject(controller);
    const glm::mat4 rotation =
        m_tool->GetHost()->GetVRWorldTransform().GetRotationMatrix() *
        (controller ? glm::mat4(glm::mat3(controller->GetOrientation())) : glm::mat4(1.0f));
    const glm::vec3 direction = glm::vec3((transformation->GetInverseTransform() * rotation)[2]);

    const int32_t before = m_lastDialStep;
    m_previousDialStep = m_lastDialStep;
    m_lastDialStep = m_sizeDial.GetStepIndex();
    if (m_lastDialStep != before && m_sizeDial.GetMoved())
        m_brushSize = float(m_lastDialStep + 1) * 0.005f;

    SetSharedLayout(IsShared());
    const int32_t brush = manager->GetBrushMode(hand);
    if (brush != m_shownBrushType)
    {
        m_shownBrushType = brush;
        if (HexaRadialMenuComponent* radial = Radial())
        {
            radial->SetButtonIcon(HexaButtonSlot(0),
                                  brush == 0 ? m_planeBrushIcon : m_cubeBrushIcon);
            radial->SetButtonCallback(HexaButtonSlot(0), kSelect, [this] { SwapBrush(); });
            radial->SetButtonLabel(HexaButtonSlot(0), "Swap Brush");
        }
    }
    const float scale = transformation->GetScale();
    const bool erasing = manager->GetColorIndex(hand) == kEraser;
    if (m_isDrawing && scale > 0.0f)
    {
        if (erasing)
            Erase(*manager, tip, direction, scale);
        else
            Sample(*manager, tip, direction, scale);
    }
    if (m_isDrawing && !erasing && !m_currentStroke.empty())
        DrawLiveStroke(*manager);
    DrawPreview(*manager);
    if (!Pressed(controller, Qe::VR::IController::Trigger) && !m_currentStroke.empty() && !erasing)
        Commit(*manager);
}

void DrawingToolLogic::Erase(DrawingManager& manager, const glm::vec3& tip,
                             const glm::vec3& direction, float scale)
{
    const float reach = m_brushSize / scale;
    if (DrawingManager::Drawing* drawing = manager.GetLocalUserDrawings())
        for (size_t stroke = 0; stroke < drawing->size();)
        {
            bool near = false;
            for (const DrawingManagerNode& node : (*drawing)[stroke])
                if (glm::distance(node.position, tip) < reach)
                {
                    near = true;
                    break;
                }
            if (near)
                manager.DeleteStroke(int(stroke));
            else
                ++stroke;
        }
    // The others erase along the same path; the movement is measured in project units.
    if (IsShared() && glm::distance(tip, m_lastSampledTip) > 0.01f)
    {
        DrawingManagerNode node;
        node.position = tip;
        node.direction = direction;
        node.color = glm::vec3(manager.GetColor(m_tool->IsPrimary()));
        node.width = reach;
        node.strokeId = kEraserStroke;
        node.action = kErase;
        node.brushMode = 0;
        auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
        if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
            client->UpdateDrawingPoints(node);
        m_lastSampledTip = tip;
    }
}

void DrawingToolLogic::Sample(DrawingManager& manager, const glm::vec3& tip,
                              const glm::vec3& direction, float scale)
{
    const glm::vec3 offset = tip - m_lastSampledTip;
    if (!(glm::dot(offset, offset) > 1.0f))
        return;
    const bool hand = m_tool->IsPrimary();
    DrawingManagerNode node;
    node.position = tip;
    node.direction = direction;
    node.color = glm::vec3(manager.GetColor(hand));
    node.width = m_brushSize / scale;
    node.strokeId = m_strokeCounter;
    node.action = kAddPoint;
    node.brushMode = manager.GetBrushMode(hand);
    m_currentStroke.push_back(node);
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
        client->UpdateDrawingPoints(node);
    m_lastSampledTip = tip;
}

void DrawingToolLogic::DrawLiveStroke(DrawingManager& manager)
{
    ITransformation* transformation = CurrentProject()->GetTransformation();
    SubmitStroke(manager, m_currentStroke, transformation->GetCorrectedTransform(),
                 transformation->GetScale());
}

void DrawingToolLogic::SubmitStroke(DrawingManager& manager,
                                    const std::vector<DrawingManagerNode>& stroke,
                                    const glm::mat4& projectToWorld, float scale)
{
    if (stroke.empty())
        return;
    const glm::mat3 rotation(projectToWorld);
    for (const DrawingManagerNode& node : stroke)
        manager.AddLiveVertex(glm::vec3(projectToWorld * glm::vec4(node.position, 1.0f)),
                              node.width * scale, glm::ivec3(node.color),
                              rotation * node.direction);
    manager.FinishLiveStroke();
    manager.PushStrokeBrushMode(stroke.front().brushMode);
}

void DrawingToolLogic::DrawPreview(DrawingManager& manager)
{
    ToolchainHost* host = m_tool->GetHost();
    if ((host->IsCapturingKeyFrames() || host->IsCapturingPreview()) &&
        host->GetNarrationState() != 2)
        return;
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !controller)
        return;
    const bool hand = m_tool->IsPrimary();
    const float s = m_brushSize;
    const glm::vec3 t = GetTip(controller);
    const glm::mat4 r = host->GetVRWorldTransform().GetRotationMatrix() *
                        glm::mat4(glm::mat3(controller->GetOrientation()));
    const auto at = [&](float x, float y)
    { return t + glm::vec3(r * glm::vec4(x, y, 0.0f, 0.0f)); };
    const int brush = manager.GetBrushMode(hand);
    if (brush == 0)
    {
        for (const glm::vec3& corner : {at(-s, s / 2.0f), at(s, s / 2.0f), at(-s, -s / 2.0f)})
            renderer->AddVertex(corner, s, glm::ivec3(255));
        renderer->SetBillboardTexture(manager.GetColorTexture(hand), glm::ivec2(0), glm::ivec2(0));
        renderer->EmitPlaneBillboards();
    }
    else if (brush == 1)
    {
        const glm::mat4 box = glm::translate(glm::mat4(1.0f), t) * r *
                              glm::scale(glm::mat4(1.0f), glm::vec3(s * 0.57735056f));
        renderer->AddBox(box, manager.GetColor(hand));
        renderer->EmitBoxes();
    }
}
