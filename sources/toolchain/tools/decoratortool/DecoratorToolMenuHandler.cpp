#include "toolchain/tools/decoratortool/DecoratorToolMenuHandler.h"

#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/RadioButton.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/decoratortool/DecoratorToolLogic.h"
#include "toolchain/tools/decoratortool/DecoratorToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

namespace
{
constexpr int kSelectionColor = 7;

RadioButton* RadioIn(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<RadioButton*>(root->FindChild(name)) : nullptr;
}
} // namespace

DecoratorToolMenuHandler::~DecoratorToolMenuHandler() = default;

DecoratorToolLogic* DecoratorToolMenuHandler::Logic() const
{
    return m_tool->Find<DecoratorToolLogic>();
}

DecoratorToolScene* DecoratorToolMenuHandler::Scene() const
{
    return dynamic_cast<DecoratorToolScene*>(GetScene());
}

GuiElement* DecoratorToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("DecoratorToolMenu.xml");
    if (RadioButton* colors = RadioIn(m_menuRoot, "decorator_color_radio_button"))
        colors->RefreshItems(glm::ivec2(4, 2), m_shownColorIndex, GetColorNames(), GetColors());
    DecoratorToolLogic* logic = Logic();
    if (RadioButton* mode = RadioIn(m_menuRoot, "decorator_mode_radio_button"))
        mode->SetItems(glm::ivec2(1, 2), logic && logic->IsBoxMode() ? 1 : 0, {"Arrow", "Box"},
                       GUILoader::Instance().GetColorVariable("AccentSolid"));
    return m_menuRoot;
}

void DecoratorToolMenuHandler::AskToClear(bool arrows)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    if (!menus)
        return;
    const std::string what = arrows ? "arrows" : "boxes";
    ToolchainHost* host = m_tool->GetHost();
    menus->ShowPrompt(
        "All " + what + " will be deleted from the Veltrin project.", "Delete all " + what + "?",
        "Cancel", "Delete", "", [] {},
        [host, arrows]
        {
            auto* own = ToolServicesOf<AnnotationToolServices>(host);
            VoxelProject* project = own ? own->GetCurrentProject() : nullptr;
            DecoratorToolManager* manager = project ? project->GetDecoratorToolManager() : nullptr;
            if (!manager)
                return;
            if (arrows)
                manager->ClearArrows();
            else
                manager->ClearBoxes();
        },
        {});
}

void DecoratorToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    // An action comes from the menu on show (or from its own caller, who holds the root).
    m_inEvent = true;
    HandleAction(action);
    m_inEvent = false;
}

void DecoratorToolMenuHandler::HandleAction(const Qe::BasicEvents::GUIAction& action)
{
    DecoratorToolLogic* logic = Logic();
    DecoratorToolScene* scene = Scene();
    if (action.action == "select_decorator_mode")
    {
        const std::optional<int> mode = ParseMenuIndex(action.argument, 0, 1);
        if (!mode)
            VE_LOG_WARNING("The decoration mode \"%s\" is ignored: modes are 0 and 1",
                           action.argument.c_str());
        else if (logic)
            logic->SetBoxMode(*mode > 0);
    }
    else if (action.action == "select_decorator_color")
    {
        const std::optional<int> color = ParseMenuIndex(action.argument, 0, kSelectionColor);
        if (!color)
        {
            VE_LOG_WARNING("The decoration colour \"%s\" is ignored: colours are 0 to %d",
                           action.argument.c_str(), kSelectionColor);
            return;
        }
        if (*color == m_shownColorIndex)
            return;
        if (scene)
            scene->SetColorIndex(*color);
        if ((m_shownColorIndex == kSelectionColor || *color == kSelectionColor) && logic)
            logic->ToggleSelection();
        m_shownColorIndex = *color;
    }
    else if (action.action == "arrows_clear" || action.action == "boxes_clear")
        AskToClear(action.action == "arrows_clear");
    else if (action.action == "wrist_selection_action")
    {
        if (logic)
            logic->Reset();
        if (scene)
            scene->ClearPlacement();
        if (RadioButton* mode = RadioIn(m_menuRoot, "decorator_mode_radio_button"))
            mode->SetSelectedIndex(0);
    }
}

void DecoratorToolMenuHandler::ShowState(int state)
{
    if (state < 0 || state > 3)
        return;
    DecoratorToolScene* scene = Scene();
    if (scene)
        m_shownColorIndex = scene->GetColorIndex();
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    // Only the menu the hand shows: one it replaced is gone.
    GuiElement* root =
        m_inEvent ? m_menuRoot
                  : ShownMenuRoot(*this, services ? services->GetMenuStateMachine() : nullptr,
                                  m_tool->IsPrimary());
    if (RadioButton* colors = RadioIn(root, "decorator_color_radio_button"))
        colors->SetSelectedIndex(m_shownColorIndex);
    if (RadioButton* mode = RadioIn(root, "decorator_mode_radio_button"))
        mode->SetSelectedIndex(state >= 2 ? 1 : 0);
}
