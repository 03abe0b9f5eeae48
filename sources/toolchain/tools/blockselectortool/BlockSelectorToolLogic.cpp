#include "toolchain/tools/blockselectortool/BlockSelectorToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolServices.h"

namespace
{
constexpr size_t kGrip = 2;
constexpr size_t kTrigger = 4;
constexpr int kNarrationPlaying = 2;

bool Pressed(const std::vector<int32_t>& buttons, size_t button)
{
    // A touched and pressed button reads 3: the pressed bit decides, not the whole value.
    return button < buttons.size() && (buttons[button] & Qe::VR::IController::kPressed) != 0;
}
} // namespace

int BlockSelectorToolLogic::PickMode(const std::vector<int32_t>& buttons)
{
    return (Pressed(buttons, kGrip) ? 1 : 0) + (Pressed(buttons, kTrigger) ? 2 : 0);
}

float BlockSelectorToolLogic::MarkerSize(bool showSize, bool triggerPressed, float cellSize,
                                         const glm::vec3& voxelSize, float placementScale)
{
    if (!showSize)
        return triggerPressed ? k_pressedPointSize : k_pointSize;
    return placementScale * (cellSize * 0.5f) * ((voxelSize.x + voxelSize.y) * 0.5f);
}

void BlockSelectorToolLogic::Update(float)
{
    ToolchainHost* host = m_tool->GetHost();
    auto* services = ToolServicesOf<BlockSelectorToolServices>(host);
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (!project)
        return;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    const int mode = controller ? PickMode(controller->GetButtonStates()) : 0;
    const bool capturing = host->IsCapturingKeyFrames() || host->IsCapturingPreview();
    if (controller && (!capturing || host->GetNarrationState() == kNarrationPlaying))
        DrawTip(mode);
    if (!controller)
        return;
    if (std::shared_ptr<BlockSelector> selector = project->GetBlockSelector())
        selector->Pick(GetTipInProject(controller), mode);
}

void BlockSelectorToolLogic::DrawTip(int mode)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    auto* services = ToolServicesOf<BlockSelectorToolServices>(host);
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (!renderer || !project)
        return;
    const glm::ivec4 color = (mode & 1) ? k_gripColor : k_color;
    const glm::vec3 tip = GetTip(m_tool->GetController());
    float scale = 1.0f;
    if (ITransformation* placement = project->GetTransformation())
        scale = placement->GetScale();
    const float size =
        MarkerSize(m_showSize, (mode & 2) != 0, ConfigManager::GetFloatVariable("veFindCellSize"),
                   project->GetProjectFile().GetVoxelSize(), scale);
    renderer->AddVertex(tip, size, color);
    if (UserGeometrySync* sync = host->GetUserGeometrySync())
        sync->SyncPoints();
    if (m_showSize)
        renderer->EmitSWCSpheres();
    else
        renderer->EmitPoints();
}
