#include "toolchain/tools/meshreviewtool/MeshReviewToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"
#include "foundation/meshset/MeshSet.h"
#include "logging/Print.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/meshreview/MeshReviewMenuState.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/RadioButton.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolLogic.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

namespace
{
const char* const kEraserName = "Eraser";
const glm::vec4 kEraserColor(0.50980395f, 0.50980395f, 0.50980395f, 1.0f);
} // namespace

MeshReviewToolMenuHandler::~MeshReviewToolMenuHandler() = default;

MeshReviewToolScene* MeshReviewToolMenuHandler::Scene() const
{
    return dynamic_cast<MeshReviewToolScene*>(GetScene());
}

MeshReviewToolLogic* MeshReviewToolMenuHandler::Logic() const
{
    return m_tool->Find<MeshReviewToolLogic>();
}

std::vector<glm::vec4> MeshReviewToolMenuHandler::GetColors()
{
    std::vector<glm::vec4> colors = ToolMenuHandler::GetColors();
    colors.push_back(kEraserColor);
    return colors;
}

std::vector<std::string> MeshReviewToolMenuHandler::GetColorNames()
{
    std::vector<std::string> names = ToolMenuHandler::GetColorNames();
    names.push_back(kEraserName);
    return names;
}

GuiElement* MeshReviewToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("MeshReviewToolMenu.xml");
    if (!m_menuRoot)
        return m_menuRoot;
    if (auto* colors =
            dynamic_cast<RadioButton*>(m_menuRoot->FindChild("mesh_review_color_radio_button")))
    {
        const MeshReviewToolScene* scene = Scene();
        const int selected = scene ? scene->GetColorIndex() : 0;
        colors->RefreshItems(glm::ivec2(4, 2), selected < 0 ? 0 : selected, GetColorNames(),
                             GetColors());
    }
    if (auto* box = dynamic_cast<Button*>(m_menuRoot->FindChild("color_all_supervoxels")))
        box->SetChecked(ConfigManager::GetBoolVariable("colorMeshesByLabel"));
    return m_menuRoot;
}

void MeshReviewToolMenuHandler::BeginReview()
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
    MeshReviewPointManager* points = project ? project->GetMeshReviewPointManager() : nullptr;
    if (!menus || !set || !points)
        return;
    // Back to the volume's action menu; the last state is never popped.
    while (menus->GetStateCount() > 1 && !menus->IsGivenState(IState::DenseVoxelAction))
        menus->PopState();
    if (!set->GetPendingMeshNames().empty())
    {
        VE_LOG_WARNING("The review does not begin while meshes are still loading");
        return;
    }
    points->LoadFromDB();
    set->SetMeshReviewMode(true);
    menus->PushState<MeshReviewMenuState>();
    menus->SendNarrationMenuState();
}

void MeshReviewToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (!services || !services->GetCurrentProject())
        return;
    if (action.action == "begin_mesh_review")
        BeginReview();
    else if (action.action == "select_review_color")
    {
        const std::optional<int> color =
            ParseMenuIndex(action.argument, 0, MeshReviewToolScene::kEraser);
        if (!color)
        {
            VE_LOG_WARNING("The review colour \"%s\" is ignored: colours are 0 to %d",
                           action.argument.c_str(), MeshReviewToolScene::kEraser);
            return;
        }
        if (MeshReviewToolScene* scene = Scene())
            scene->SetColorIndex(*color);
    }
    else if (action.action == "laser_mode")
    {
        if (MeshReviewToolLogic* logic = Logic())
            logic->SetLaserMode(action.checked);
    }
    else if (action.action == "color_all_supervoxels")
        ConfigManager::SetBoolVariable("colorMeshesByLabel", action.checked);
}
