#include "toolchain/tools/countingtool/CountingToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "hud/HUD.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/MenuStateMachine.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "studio/ConfettiManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/countingtool/CountingToolMenuHandler.h"
#include "toolchain/tools/countingtool/CountingToolScene.h"
#include "toolchain/tools/countingtool/CountingToolServices.h"
#include "toolchain/tools/toolshared/AxisCross.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <vector>

namespace
{
constexpr int kProofreading = 1;
constexpr int kAutomatedTab = 1;
constexpr int kFinishedMs = 3000;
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

bool CountingToolLogic::IsOpen(ToolchainHost* host, const VoxelProject* project)
{
    auto* services = ToolServicesOf<CountingToolServices>(host);
    return services && project &&
           (services->GetCurrentProject() == project || services->GetAttachedProject() == project);
}

void CountingToolLogic::ReadParameters(const pugi::xml_node&)
{
    LoadIcons({{&m_showIcon, "show.pvr"},
               {&m_hideIcon, "hide.pvr"},
               {&m_showOutsideRoiIcon, "Counting_SHOWOutsideROI.pvr"},
               {&m_hideOutsideRoiIcon, "Counting_HIDEOutsideROI.pvr"},
               {&m_nextIcon, "next_icon.pvr"},
               {&m_previousIcon, "previous_icon.pvr"},
               {&m_checkMarkCyanIcon, "checkMarkCyan.pvr"},
               {&m_checkMarkMagentaIcon, "checkMarkMagenta.pvr"}});
}

void CountingToolLogic::SetupRadialMenu(VoxelProject& project)
{
    HexaRadialMenuComponent* radial = m_tool->Find<HexaRadialMenuComponent>();
    CountingPointManager* manager = project.GetCountingPointManager();
    if (!radial || !manager)
        return;
    const auto blank = [radial](int button)
    { SetSelectButton(*radial, HexaButtonSlot(button), "", nullptr, {}); };
    VoxelProject* at = &project;
    m_radialState = manager->GetState();
    m_radialProject = at;
    if (manager->GetState() == kProofreading)
    {
        SetSelectButton(*radial, HexaButtonSlot(3), "Next Region", m_nextIcon,
                        [this, at] { NextRegion(at); });
        SetSelectButton(*radial, HexaButtonSlot(2), "Previous Region", m_previousIcon,
                        [this, at] { PreviousRegion(at); });
        blank(0);
        blank(1);
        return;
    }
    blank(1);
    // Each toggle offers the opposite of the state at the press.
    const bool shown = manager->GetShowCount();
    SetSelectButton(
        *radial, HexaButtonSlot(0), shown ? "Hide Counting Points" : "Show Counting Points",
        shown ? m_hideIcon : m_showIcon, [this, at, shown] { ToggleShowCount(at, shown); });
    const bool outside = manager->GetShowOutsideROI();
    SetSelectButton(*radial, HexaButtonSlot(2),
                    outside ? "Hide Points Outside ROI" : "Show Points Outside ROI",
                    outside ? m_hideOutsideRoiIcon : m_showOutsideRoiIcon,
                    [this, at, outside] { ToggleShowOutsideRoi(at, outside); });
    // The region buttons of a finished session would step a proofreader that is not running.
    blank(3);
}

void CountingToolLogic::ApplyToggle(VoxelProject* project,
                                    const std::function<void(CountingPointManager&)>& apply)
{
    // The buttons are laid out again at the next update, offering the opposite once more.
    m_radialProject = nullptr;
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    if (!services)
        return;
    VoxelProject* attached = services->HasBoundProject() ? services->GetAttachedProject() : nullptr;
    if (attached && attached->GetCountingPointManager())
        apply(*attached->GetCountingPointManager());
    // The project the menu was laid out for may have closed since.
    if (IsOpen(m_tool->GetHost(), project) && project != attached &&
        project->GetCountingPointManager())
        apply(*project->GetCountingPointManager());
}

void CountingToolLogic::ToggleShowCount(VoxelProject* project, bool shown)
{
    ApplyToggle(project,
                [shown](CountingPointManager& manager) {
                    manager.SetShowCount(!shown, {true, true});
                });
}

void CountingToolLogic::ToggleShowOutsideRoi(VoxelProject* project, bool outside)
{
    ApplyToggle(project,
                [outside](CountingPointManager& manager) {
                    manager.SetShowOutsideROI(!outside, {true, true});
                });
}

void CountingToolLogic::NextRegion(VoxelProject* project)
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    VoxelProject* current = services ? services->GetCurrentProject() : nullptr;
    CountProofreader* proof = current ? current->GetCountProofreader() : nullptr;
    if (!proof || current != project)
        return;
    if (proof->NextRegion())
        return;
    if (HUD* hud = services->GetHUD())
        hud->ShowText("Finished! Use menu to save.", kFinishedMs);
    if (ConfettiManager* confetti = services->GetConfettiManager())
        confetti->Celebrate();
}

void CountingToolLogic::PreviousRegion(VoxelProject* project)
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    VoxelProject* current = services ? services->GetCurrentProject() : nullptr;
    if (current && current == project && current->GetCountProofreader())
        current->GetCountProofreader()->PreviousRegion();
}

void CountingToolLogic::CloseRadialMenu()
{
    HexaRadialMenuComponent* radial = m_tool->Find<HexaRadialMenuComponent>();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (radial && controller)
        radial->OnButtonUnpress(controller, nullptr, Qe::VR::IController::Touchpad);
}

ConfirmationPrompt* CountingToolLogic::OpenPrompt(bool show, bool& open)
{
    open = show;
    if (!show)
    {
        CloseRadialMenu();
        return nullptr;
    }
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    return services ? services->GetConfirmationPrompt() : nullptr;
}

void CountingToolLogic::SetPromptAnswers(ConfirmationPrompt& prompt, VoxelProject* project,
                                         const char* first, const char* second,
                                         const PromptAnswer& answer)
{
    // The prompt may outlive this tool: its answers hold the host and the project only.
    ToolchainHost* host = m_tool->GetHost();
    const auto run = [host, project, answer](bool firstChosen)
    {
        return [host, project, answer, firstChosen]
        {
            // The project the prompt opened for may have closed while it waited.
            if (!IsOpen(host, project))
                return;
            if (CountingPointManager* manager = project->GetCountingPointManager())
                answer(*project, *manager, firstChosen);
        };
    };
    prompt.SetFirstButtonText(first);
    prompt.SetFirstButtonCallback(run(true));
    prompt.SetSecondButtonText(second);
    prompt.SetSecondButtonCallback(run(false));
}

void CountingToolLogic::ShowColorPrompt(bool show, VoxelProject* project)
{
    ConfirmationPrompt* prompt = OpenPrompt(show, m_colorPromptOpen);
    if (!prompt)
        return;
    prompt->SetMessage("Magenta shows the new count, cyan the last one.",
                       "Which color looks better?");
    SetPromptAnswers(*prompt, project, "Magenta Points", "Cyan Points",
                     [](VoxelProject&, CountingPointManager& manager, bool keepNew)
                     {
                         if (manager.GetDrawLastTempPoints())
                             manager.ChooseTempPointsList(keepNew);
                     });
    prompt->SetButtonImage(m_checkMarkMagentaIcon);
    prompt->SetButtonImage(m_checkMarkCyanIcon);
    prompt->Show();
}

void CountingToolLogic::ShowSavePrompt(bool show, VoxelProject* project)
{
    ConfirmationPrompt* prompt = OpenPrompt(show, m_savePromptOpen);
    if (!prompt)
        return;
    prompt->SetMessage("Indicate what to do with the generated points.", "Save the results?");
    SetPromptAnswers(*prompt, project, "Save", "Cancel",
                     [](VoxelProject& open, CountingPointManager& manager, bool commit)
                     {
                         if (!manager.GetDrawTempPoints())
                             return;
                         manager.ClearTempPoints(commit);
                         open.ResetAutoCounter();
                     });
    prompt->Show();
}

bool CountingToolLogic::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                      int32_t button)
{
    VoxelProject* project = CurrentProject();
    CountingToolScene* scene = CountingScene();
    if (!project || !scene)
        return false;
    CountingPointManager* manager = project->GetCountingPointManager();
    // An open prompt holds the buttons, except while proofreading.
    if ((m_savePromptOpen || m_colorPromptOpen) && manager && manager->GetState() == 0)
        return false;
    if (button == Qe::VR::IController::Grip)
    {
        scene->SetColor(CountingToolScene::kEraser);
        return false;
    }
    if (button == Qe::VR::IController::Touchpad)
    {
        SetupRadialMenu(*project);
        return false;
    }
    if (button != Qe::VR::IController::Trigger)
        return false;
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
    if (!project)
    {
        m_savePromptOpen = false;
        m_colorPromptOpen = false;
        return;
    }
    CountingPointManager* manager = project->GetCountingPointManager();
    const bool proofreading = manager && manager->GetState() == kProofreading;
    if (proofreading)
    {
        m_savePromptOpen = false;
        m_colorPromptOpen = false;
    }
    // The radial menu opens only with buttons to offer, before this tool hears the press that
    // opens it: it is laid out as soon as there is a project, and again for another project
    // and when proofreading starts or ends.
    if (manager && (manager->GetState() != m_radialState || project != m_radialProject))
        SetupRadialMenu(*project);
    if (!manager || m_tool->GetHost()->IsCapturingKeyFrames())
        return;
    if (scene->GetColorIndex() != CountingToolScene::kEraser)
    {
        DrawCursor(*project, *manager);
        m_tool->SetButtonLabelState(0);
        m_eraseHoldTime = 0.0f;
    }
    else
    {
        DrawEraserCursor(*project, *manager);
        m_tool->SetButtonLabelState(1);
        if (!Held(controller, Qe::VR::IController::Trigger))
            m_eraseHoldTime = 0.0f;
        else if (m_eraseHoldTime < kHoldEraseSeconds)
            m_eraseHoldTime += seconds;
        else
        {
            glm::vec3 tip(0.0f);
            float reach = 0.0f;
            if (TipAndReach(*project, GetTip(controller), tip, reach))
                EraseNear(*manager, tip, reach);
        }
    }
    UpdatePrompts(*project, *manager, proofreading);
}

void CountingToolLogic::UpdatePrompts(VoxelProject& project, CountingPointManager& manager,
                                      bool proofreading)
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    HUD* hud = services ? services->GetHUD() : nullptr;
    const bool last = manager.GetDrawLastTempPoints();
    if (last && m_colorPromptOpen && !proofreading)
    {
        // The HUD shows a prompt for one frame: asked again every update, it stays.
        if (hud)
            hud->ShowPrompt("Which color looks better?");
    }
    else if (last && !m_colorPromptOpen && !proofreading)
        ShowColorPrompt(true, &project);
    else if (!last && m_colorPromptOpen)
        ShowColorPrompt(false, &project);
    if (m_colorPromptOpen)
        return;
    const bool temp = manager.GetDrawTempPoints();
    if (temp && m_savePromptOpen && !proofreading)
    {
        if (hud && manager.GetTempPointCount() != 0)
            hud->ShowPrompt("Would you like to save these points?");
    }
    else if (temp && !m_savePromptOpen && !proofreading)
    {
        ShowSavePrompt(true, &project);
        if (hud && manager.GetTempPointCount() == 0)
            hud->ShowText("Please adjust shader settings and try again.", kFinishedMs);
    }
    else if (!temp && m_savePromptOpen)
        ShowSavePrompt(false, &project);
}

void CountingToolLogic::DrawCursor(VoxelProject& project, CountingPointManager& manager)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    CountingToolScene* scene = CountingScene();
    if (!renderer || !scene || !m_tool->GetController())
        return;
    const glm::ivec3 rgb = manager.GetColorByID(scene->GetColorIndex());
    const glm::vec3 tip = GetTip(m_tool->GetController());
    auto* services = ToolServicesOf<CountingToolServices>(host);
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    // Menu handlers share one place in the tool: only this tool's own is asked.
    auto* menu = dynamic_cast<CountingToolMenuHandler*>(m_tool->Find<ToolMenuHandler>());
    ITransformation* transformation = project.GetTransformation();
    if (menus && menus->IsMenuOpen() && menu && menu->GetCurrentTab() == kAutomatedTab &&
        transformation)
    {
        // A sphere of the automatic count's kernel.
        renderer->AddVertex(tip,
                            transformation->GetScale() *
                                ConfigManager::GetFloatVariable("autoCountKernel") * 0.5f,
                            glm::ivec4(rgb, 255));
        if (UserGeometrySync* sync = host->GetUserGeometrySync())
            sync->SyncPoints();
        renderer->EmitSWCSpheres();
        return;
    }
    renderer->AddVertex(
        tip, manager.GetDefaultPointRadius() * ConfigManager::GetFloatVariable("radiusMultiplier"),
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
