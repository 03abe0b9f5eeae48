#include "toolchain/tools/roitool/RoiToolScene.h"

#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "sharedconstants/LabelPalette.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/roitool/RoiToolLogic.h"
#include "toolchain/tools/roitool/RoiToolRules.h"
#include "toolchain/tools/roitool/RoiToolServices.h"

#include <cstdio>

namespace
{
ROIManager* LockedRegion(VoxelProject* project)
{
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    return roi && roi->GetLocked() ? roi : nullptr;
}

VoxelProject* Current(Tool* tool)
{
    auto* services = ToolServicesOf<RoiToolServices>(tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}
} // namespace

RoiToolScene::~RoiToolScene()
{
    m_dial.SetStepCallback(nullptr);
}

std::vector<std::string> RoiToolScene::ScreenLines(const std::string& hex, const std::string& name,
                                                   float volume, const std::string& unit)
{
    char amount[64];
    std::snprintf(amount, sizeof amount, "<c#888888ff>%1.1f</c>", double(volume));
    const std::string shownUnit = unit.empty() || unit == "??" ? "units" : unit;
    return {"<c#" + hex + ">\xE2\x96\xA0</c>  <b>" + name + "</b>", amount, "<c#888888ff>3</c>",
            "<c#888888ff>" + shownUnit + "</c>"};
}

void RoiToolScene::ReadParameters(const pugi::xml_node& element)
{
    DialToolScene::ReadParameters(element);
    m_dial.SetStepCount(kDetents);
    m_dial.SetWrap(false);
    m_dial.SetInertia(false);
    m_dial.SetVelocity(0.0f);
    m_dial.SetAngle(kStartAngle);
    m_dial.SetStepIndex(kDetents - 1);
    m_dial.SetStepCallback(
        [this]
        {
            if (SwipeControl* swipe = m_tool->GetSwipeControl())
                swipe->CancelMovement();
        });
    m_screen.Init();
}

bool RoiToolScene::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                                 int32_t button)
{
    if (button != Qe::VR::IController::Touchpad || !LockedRegion(Current(m_tool)))
        return false;
    return DialToolScene::OnButtonTouch(std::move(device), std::move(other), button);
}

bool RoiToolScene::OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                                   int32_t button)
{
    if (button != Qe::VR::IController::Touchpad)
        return false;
    return DialToolScene::OnButtonUntouch(std::move(device), std::move(other), button);
}

void RoiToolScene::MarkStatsDirty(bool locked, bool propagate)
{
    m_statsDirty = true;
    m_statsLocked = locked;
    if (!propagate)
        return;
    std::shared_ptr<Toolchain> chain = m_tool->GetToolchain();
    std::shared_ptr<Tool> other = chain ? chain->GetActiveTool(!m_tool->IsPrimary()) : nullptr;
    if (!other || !other->Find<RoiToolLogic>())
        return;
    if (auto* scene = dynamic_cast<RoiToolScene*>(other->GetScene()))
        scene->MarkStatsDirty(locked, false);
}

void RoiToolScene::Update(float seconds)
{
    VoxelProject* project = Current(m_tool);
    if (!project)
    {
        m_statsDirty = true;
        m_statsLocked = false;
        RenderStats();
        return;
    }
    ROIManager* roi = project->GetROIManager();
    if (m_statsDirty || !roi || !roi->GetLocked())
        RenderStats();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    bool padPressed = false;
    if (controller)
    {
        const std::vector<int32_t>& states = controller->GetButtonStates();
        const size_t pad = size_t(Qe::VR::IController::Touchpad);
        padPressed = pad < states.size() && (states[pad] & Qe::VR::IController::kPressed) != 0;
    }
    if (padPressed || !roi || roi->GetMaskEditMode() != RoiToolLogic::kPaint)
        return;
    m_dial.Update(controller, seconds);
    if (!m_dial.GetMoved())
        return;
    if (RoiToolLogic* logic = m_tool->Find<RoiToolLogic>())
        logic->SetBrushSize(RoiToolRules::DialSteps(m_dial.GetStepIndex()));
}

void RoiToolScene::RenderStats()
{
    if (!m_screen.IsReady())
        m_screen.Init();
    if (!m_screen.IsReady())
        return;
    m_screen.Begin();
    VoxelProject* project = Current(m_tool);
    ROIManager* roi = LockedRegion(project);
    if (roi && m_statsLocked)
    {
        const int id = roi->GetMaskID();
        std::string hex = roi->GetMaskColorHexStringByID(id);
        if (hex.empty())
            hex = GetLabelColorHexString(id == 0 ? 0 : ((id - 1) % 24) + 1);
        OctreeDriver* octree = project->GetOctree();
        const std::vector<std::string> lines = ScreenLines(
            hex, roi->GetMaskNameByID(id),
            octree ? octree->GetMaskedVolumeByID(uint16_t(id)) : 0.0f, project->GetProjectUnit());
        // The amount starts at the left; the unit ends at 130 and its exponent at 135, so
        // that both stay at the right edge whatever the unit's length.
        const glm::ivec4 white(255);
        m_screen.DrawText(lines[0], glm::vec2(15.0f, 35.0f), "Regular", white, 0, false);
        m_screen.DrawText(lines[1], glm::vec2(15.0f, 55.0f), "Small", white, TextEngine::LEFT,
                          true);
        m_screen.DrawText(lines[2], glm::vec2(135.0f, 50.0f), "Small", white, TextEngine::RIGHT,
                          true);
        m_screen.DrawText(lines[3], glm::vec2(130.0f, 55.0f), "Small", white, TextEngine::RIGHT,
                          false);
    }
    m_screen.End();
    m_statsDirty = false;
}

void RoiToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    m_highlightPending = false;
    DrawController(m_model, m_tool->GetController(), queue, camera);
    DrawHighlightedSurfaces(camera);
    queue.Draw(camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}
