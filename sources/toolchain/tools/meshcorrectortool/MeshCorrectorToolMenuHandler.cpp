#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolMenuHandler.h"

#include "logging/Print.h"
#include "qeframework/qegui/GUILoader.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolLogic.h"

MeshCorrectorToolLogic* MeshCorrectorToolMenuHandler::GetLogic() const
{
    return m_tool->Find<MeshCorrectorToolLogic>();
}

GuiElement* MeshCorrectorToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("MeshCorrectorToolMenu.xml");
    return m_menuRoot;
}

void MeshCorrectorToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    if (action.action == "mesh_bounded_slice")
        return;
    if (action.action == "wrist_selection_action")
    {
        if (MeshCorrectorToolLogic* logic = GetLogic())
            logic->Cancel();
        return;
    }
    Print(LogLevel::Info, "Unexpected event %s", action.action.c_str());
}

void MeshCorrectorToolMenuHandler::ReloadProjectDependentMenu()
{
    if (MeshCorrectorToolLogic* logic = GetLogic())
        logic->ResetTool();
}
