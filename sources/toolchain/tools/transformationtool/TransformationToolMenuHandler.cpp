#include "toolchain/tools/transformationtool/TransformationToolMenuHandler.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "logging/Print.h"
#include "projectfileio/ProjectIO.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/RadioButton.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/transformationtool/TransformationTool.h"
#include "toolchain/tools/transformationtool/TransformationToolServices.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Index 0 is read by the primary hand's handler, 1 by the secondary hand's.
bool s_menuResetRequest[2] = {false, false};
bool s_menuRadioResetRequest[2] = {false, false};
bool s_lockSyncToPrimary = false;
bool s_lockSyncToSecondary = false;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

bool ParseMode(const std::string& text, int& mode)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, mode);
    return !text.empty() && error == std::errc() && stop == end &&
           mode >= TransformationTool::NoPointSet && mode <= TransformationTool::ProjectsPointSet;
}

bool IsIdentity(const glm::mat4& m)
{
    return m == glm::mat4(1.0f);
}
} // namespace

TransformationToolMenuHandler::TransformationToolMenuHandler(Tool* tool) : ToolMenuHandler(tool)
{
    ResetRequests();
}

void TransformationToolMenuHandler::ResetRequests()
{
    s_menuResetRequest[0] = s_menuResetRequest[1] = false;
    s_menuRadioResetRequest[0] = s_menuRadioResetRequest[1] = false;
}

int TransformationToolMenuHandler::Hand() const
{
    return m_tool->IsPrimary() ? 0 : 1;
}

TransformationTool* TransformationToolMenuHandler::Logic() const
{
    return m_tool->Find<TransformationTool>();
}

GuiElement* TransformationToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("TransformationToolMenu.xml");
    auto* services = ToolServicesOf<TransformationToolServices>(m_tool->GetHost());
    TransformationTool* logic = Logic();
    if (auto* radio = Element<RadioButton>(m_menuRoot, "point_set_radio_button"))
    {
        std::vector<std::string> items{"None"};
        VoxelProject* attached = services ? services->GetAttachedProject() : nullptr;
        if (services && services->GetProject())
        {
            items.push_back("Surfaces");
            if (attached)
                items.push_back("Projects");
        }
        const int selected = logic ? logic->GetPointSetMode() : 0;
        radio->SetItems(glm::ivec2(2, 2), selected < int(items.size()) ? selected : 0, items,
                        glm::vec4(-1.0f));
    }
    if (auto* box = Element<Button>(m_menuRoot, "project_checkbox"))
        box->SetChecked(TransformationTool::GetProjectLock());
    return m_menuRoot;
}

void TransformationToolMenuHandler::ReloadProjectDependentMenu()
{
    ResetRequests();
    if (TransformationTool* logic = Logic())
        logic->ResetPointSetMode();
}

void TransformationToolMenuHandler::RefreshPointSetMenu(bool selectNone)
{
    if (selectNone)
        if (auto* radio = Element<RadioButton>(m_menuRoot, "point_set_radio_button"))
            radio->SetSelectedIndex(0);
    ResetRequests();
}

void TransformationToolMenuHandler::Update(float)
{
    auto* services = ToolServicesOf<TransformationToolServices>(m_tool->GetHost());
    TransformationTool* logic = Logic();
    if (!services || !services->GetProject() || !logic)
        return;
    const int i = Hand();
    if (s_menuResetRequest[i])
    {
        logic->SetPointSetMode(TransformationTool::NoPointSet);
        s_menuResetRequest[i] = false;
    }
    if (s_menuRadioResetRequest[i])
    {
        if (auto* radio = Element<RadioButton>(m_menuRoot, "point_set_radio_button"))
            radio->SetSelectedIndex(0);
        s_menuRadioResetRequest[i] = false;
    }
    bool& sync = m_tool->IsPrimary() ? s_lockSyncToPrimary : s_lockSyncToSecondary;
    if (sync)
    {
        if (auto* box = Element<Button>(m_menuRoot, "project_checkbox"))
            box->SetChecked(TransformationTool::GetProjectLock());
        sync = false;
    }
}

void TransformationToolMenuHandler::ResetTransformations(int32_t mode)
{
    auto* services = ToolServicesOf<TransformationToolServices>(m_tool->GetHost());
    VoxelProject* c = services ? BaseProject::ToVoxelProject(services->GetProject()) : nullptr;
    if (!c)
        return;
    VoxelProject* a = services->GetAttachedProject();
    if (a == c)
        a = nullptr;
    for (VoxelProject* project : {c, a})
    {
        if (!project)
            continue;
        if (mode == TransformationTool::SurfacesPointSet)
        {
            if (MeshSet* set = project->GetMeshSetPtr().get())
            {
                set->SetTransform(glm::mat4(1.0f));
                set->SetIsTransformDirty(true);
            }
        }
        else if (mode == TransformationTool::ProjectsPointSet)
        {
            project->ResetPositionInRoom();
            project->SetIsTransformationDirty(true);
        }
    }
    if (TransformationTool* logic = Logic())
        logic->SetPointSetMode(TransformationTool::NoPointSet);
    RefreshPointSetMenu(true);
}

void TransformationToolMenuHandler::SaveSurfaceAlignment()
{
    auto* services = ToolServicesOf<TransformationToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    MeshSet* set = project ? project->GetMeshSetPtr().get() : nullptr;
    if (!set)
        return;
    ProjectIO::DBAccessor db = project->GetProjectFile().GetDBAccessor();
    MeshManager* manager = project->GetMeshManager();
    const glm::mat4 w = set->GetTransform();
    const glm::mat4 b = set->GetBaseTransform();
    const glm::mat4 bi = glm::inverse(b);
    for (const std::shared_ptr<SurfaceMesh>& mesh : set->GetMeshList())
    {
        if (!mesh)
            continue;
        const glm::mat4 x = bi * w * mesh->GetTransform() * b;
        if (IsIdentity(x))
            continue;
        if (!mesh->HasCpuCopy())
            mesh->PullFromVideoMemory(false);
        const glm::vec3 colour = manager ? manager->GetMeshColor(mesh) : glm::vec3(1.0f);
        // The mesh's own transform is baked into the positions, so none is stored with them.
        const glm::mat4 own = mesh->GetTransform();
        mesh->SetTransform(glm::mat4(1.0f));
        const Ve::Status saved = mesh->BakeTransformToDB(db, mesh->GetBoundingBox(), colour, x);
        if (!saved.IsOk())
        {
            mesh->SetTransform(own);
            VE_LOG_WARNING("The alignment of %s was not saved: %s", mesh->GetName().c_str(),
                           saved.Reason().c_str());
            continue;
        }
        set->SaveMeshTransform(glm::mat4(1.0f), mesh->GetName());
        mesh->RebuildCollider();
        mesh->PushToVideoMemory(false);
    }
    set->SetTransform(glm::mat4(1.0f));
    set->SetIsTransformDirty(true);
}

void TransformationToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    // The wrist channel also carries other menus' actions, up to the application's end,
    // when the host may be gone: only this menu's own names go further.
    static const char* const kActions[] = {"enable_point_set",       "clear_point_set",
                                           "confirm_point_set",      "reset_transformation",
                                           "wrist_selection_action", "projectLock",
                                           "save_surface_alignment"};
    if (std::find(std::begin(kActions), std::end(kActions), action.action) == std::end(kActions))
        return;
    const std::string& name = action.action;
    int mode = 0;
    if (name == "enable_point_set" && !ParseMode(action.argument, mode))
    {
        VE_LOG_WARNING("The point-set mode \"%s\" is ignored: modes are 0 to 2",
                       action.argument.c_str());
        return;
    }
    TransformationTool* logic = Logic();
    auto* services = ToolServicesOf<TransformationToolServices>(m_tool->GetHost());
    if (!logic || !services)
        return;
    if (name == "enable_point_set")
    {
        logic->SetPointSetMode(mode);
        TransformationTool::ClearPointSet();
        // A choice made on this hand outlasts a reset the other hand asked for before it.
        s_menuResetRequest[Hand()] = false;
        s_menuRadioResetRequest[Hand()] = false;
        if (mode > 0)
        {
            const int other = m_tool->IsPrimary() ? 1 : 0;
            std::shared_ptr<Toolchain> chain = m_tool->GetToolchain();
            const std::string otherTool = chain
                                              ? (m_tool->IsPrimary() ? chain->GetSecondaryToolName()
                                                                     : chain->GetPrimaryToolName())
                                              : std::string();
            s_menuResetRequest[other] = true;
            s_menuRadioResetRequest[other] = otherTool == "transformTool";
        }
    }
    else if (name == "clear_point_set")
        services->ShowPrompt(
            "Registration points will be lost.", "Delete point set?", "Cancel", "Delete", "", [] {},
            [] { TransformationTool::ClearPointSet(); }, {});
    else if (name == "confirm_point_set")
    {
        if (logic->ConfirmPointSet())
            RefreshPointSetMenu(true);
    }
    else if (name == "reset_transformation")
    {
        const int32_t mode = logic->GetPointSetMode();
        const bool placements = mode == TransformationTool::ProjectsPointSet;
        services->ShowPrompt(
            placements ? "Project placements will be reset to their defaults."
                       : "Mesh transformations will be reset to their defaults.",
            placements ? "Reset project placement?" : "Reset mesh transformation?", "Cancel",
            "Reset", "", [] {}, [this, mode] { ResetTransformations(mode); }, {});
    }
    else if (name == "wrist_selection_action")
        logic->OnWristSelectionAction(action.argument);
    else if (name == "projectLock")
    {
        TransformationTool::SetProjectLock(action.checked);
        (m_tool->IsPrimary() ? s_lockSyncToSecondary : s_lockSyncToPrimary) = true;
    }
    else if (name == "save_surface_alignment")
        services->ShowPrompt(
            "Surface positions will be written into the project for good.",
            "Save surface alignment?", "Cancel", "Save", "", [] {},
            [this] { SaveSurfaceAlignment(); }, {});
}
