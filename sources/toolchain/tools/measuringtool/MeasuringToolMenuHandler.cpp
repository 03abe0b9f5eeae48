#include "toolchain/tools/measuringtool/MeasuringToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "menustates/MenuStateMachine.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/measuringtool/MeasuringToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <array>
#include <memory>

namespace
{
void Check(GuiElement* root, const char* name, bool checked)
{
    if (auto* box = root ? dynamic_cast<Button*>(root->FindChild(name)) : nullptr)
        box->SetChecked(checked);
}

struct PromptAction
{
    const char* action;
    const char* title;
    const char* text;
};

constexpr std::array<PromptAction, 4> kPrompts = {{
    {"measuring_undo", "Delete the last measurement?",
     "The last measurement will be deleted from the Veltrin project."},
    {"measuring_clear", "Delete all measurements?",
     "All measurements will be deleted from the Veltrin project."},
    {"angle_clear", "Delete all angles?", "All angles will be deleted from the Veltrin project."},
    {"angle_undo", "Delete the last angle?",
     "The last angle will be deleted from the Veltrin project."},
}};

MeasuringToolManager* CurrentManager(const ToolchainHost* host)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(host);
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    return project ? project->GetMeasuringToolManager() : nullptr;
}
} // namespace

MeasuringToolMenuHandler::~MeasuringToolMenuHandler() = default;

MeasuringToolManager* MeasuringToolMenuHandler::Manager() const
{
    return CurrentManager(m_tool->GetHost());
}

GuiElement* MeasuringToolMenuHandler::Root() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    // Only the menu the hand shows: one it replaced is gone.
    return ShownMenuRoot(*this, services ? services->GetMenuStateMachine() : nullptr,
                         m_tool->IsPrimary());
}

GuiElement* MeasuringToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("MeasuringToolMenu.xml");
    Check(m_menuRoot, "measure_line_segments_checkbox",
          ConfigManager::GetBoolVariable("measureLineSegments"));
    Check(m_menuRoot, "measure_within_cutplanes_checkbox",
          ConfigManager::GetBoolVariable("measureWithinCutplanes"));
    RefreshAngleCheckbox();
    return m_menuRoot;
}

void MeasuringToolMenuHandler::RefreshAngleCheckbox()
{
    GuiElement* root = m_menuRoot;
    auto* box = root ? dynamic_cast<Button*>(root->FindChild("angle_tool_checkbox")) : nullptr;
    MeasuringToolManager* manager = Manager();
    if (!box || !manager)
        return;
    manager->SetMeasurementsVisible(true);
    box->SetChecked(manager->GetAngleMode());
    if (auto* scene = dynamic_cast<MeasuringToolScene*>(GetScene()))
    {
        scene->SetIsAngleMode(manager->GetAngleMode());
        scene->SetAngle(0.0f);
        scene->SetLocalLength(0.0f);
        scene->SetTotalLength(0.0f);
    }
}

void MeasuringToolMenuHandler::Update(float)
{
    MeasuringToolManager* manager = Manager();
    if (!manager)
        return;
    std::pair<bool, bool> pending = manager->GetMenuRefreshPending();
    const bool primary = m_tool->IsPrimary();
    GuiElement* root = Root();
    if (((pending.first && primary) || (pending.second && !primary)) && root)
    {
        Check(root, "measure_within_cutplanes_checkbox",
              ConfigManager::GetBoolVariable("measureWithinCutplanes"));
        Check(root, "measure_line_segments_checkbox",
              ConfigManager::GetBoolVariable("measureLineSegments"));
        pending = {false, false};
    }
    manager->SetMenuRefreshPending(pending);
}

void MeasuringToolMenuHandler::AskToDelete(const std::string& action)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    if (!menus)
        return;
    for (const PromptAction& prompt : kPrompts)
    {
        if (action != prompt.action)
            continue;
        ToolchainHost* host = m_tool->GetHost();
        auto* scene = dynamic_cast<MeasuringToolScene*>(GetScene());
        const std::string which = prompt.action;
        // The project is looked up again when "Delete" runs: it may have closed meanwhile.
        menus->ShowPrompt(
            prompt.text, prompt.title, "Cancel", "Delete", "", [] {},
            [host, scene, which]
            {
                MeasuringToolManager* manager = CurrentManager(host);
                if (!manager)
                    return;
                if (which == "measuring_undo")
                    manager->UndoLastDistanceMeasurement();
                else if (which == "measuring_clear")
                    manager->ClearDistanceMeasurements();
                else if (which == "angle_clear")
                    manager->ClearAngleMeasurements();
                else
                    manager->UndoLastAngleMeasurement();
                if (scene && (which == "measuring_undo" || which == "measuring_clear"))
                {
                    scene->SetTotalLength(0.0f);
                    scene->SetLocalLength(0.0f);
                }
            },
            {});
        return;
    }
}

void MeasuringToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    // Actions of every menu reach every listener, also while the application is being taken
    // down (when the host is gone): only the menu's own are looked at.
    const std::string& name = action.action;
    const bool prompt = name == "measuring_undo" || name == "measuring_clear" ||
                        name == "angle_clear" || name == "angle_undo";
    if (!prompt && name != "angle_tool" && name != "wrist_selection_action" &&
        name != "measure_within_cutplanes" && name != "measure_line_segments")
        return;
    if (prompt)
    {
        AskToDelete(name);
        return;
    }
    if (name == "wrist_selection_action")
    {
        RefreshAngleCheckbox();
        return;
    }
    MeasuringToolManager* manager = Manager();
    if (!manager)
        return;
    if (name == "angle_tool")
    {
        manager->SetAngleMode(!manager->GetAngleMode());
        if (auto* scene = dynamic_cast<MeasuringToolScene*>(GetScene()))
            scene->SetIsAngleMode(manager->GetAngleMode());
        return;
    }
    ConfigManager::SetBoolVariable(name == "measure_within_cutplanes" ? "measureWithinCutplanes"
                                                                      : "measureLineSegments",
                                   action.checked);
    const bool primary = m_tool->IsPrimary();
    manager->SetMenuRefreshPending({!primary, primary});
}
