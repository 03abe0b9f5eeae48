#include "toolchain/tools/countingtool/CountingToolMenuHandler.h"

#include "foundation/countingpointmanager/CountingPointManager.h"
#include "logging/Print.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/RadioButton.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/countingtool/CountingToolScene.h"
#include "toolchain/tools/countingtool/CountingToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "toolchain/tools/toolshared/ToolParameters.h"

namespace
{
template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}
} // namespace

std::optional<int> CountingToolMenuHandler::ParseIndex(const std::string& text, int low, int high)
{
    return ParseWholeInteger(text, low, high);
}

CountingPointManager* CountingToolMenuHandler::Manager() const
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    return project ? project->GetCountingPointManager() : nullptr;
}

std::pair<bool, bool> CountingToolMenuHandler::OtherHand() const
{
    const bool primary = m_tool->IsPrimary();
    return {!primary, primary};
}

GuiElement* CountingToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("CountingToolMenu.xml");
    ShowCurrentTab();
    return m_menuRoot;
}

void CountingToolMenuHandler::ShowCurrentTab()
{
    ShowCurrentTab(m_menuRoot);
}

void CountingToolMenuHandler::ShowCurrentTab(GuiElement* root)
{
    if (!root)
        return;
    if (auto* radio = Element<RadioButton>(root, "count_color_radio_button"))
    {
        auto* scene = dynamic_cast<CountingToolScene*>(GetScene());
        // While the grip holds the eraser the radio shows the colour it returns to.
        const int shown = scene ? scene->GetShownColorIndex() : 0;
        radio->RefreshItems(glm::ivec2(4, 2), shown, GetColorNames(), GetColors());
    }
    CountingPointManager* manager = Manager();
    if (!manager)
        return;
    if (auto* box = Element<Button>(root, "show_counting_points_checkbox"))
        box->SetChecked(manager->GetShowCount());
    if (auto* box = Element<Button>(root, "show_outsideROI_checkbox"))
        box->SetChecked(manager->GetShowOutsideROI());
    if (auto* box = Element<Button>(root, "show_outsideCutplanes_checkbox"))
        box->SetChecked(manager->GetShowOutsideCutplanes());
}

void CountingToolMenuHandler::Update(float)
{
    CountingPointManager* manager = Manager();
    if (!manager)
        return;
    std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
    bool& mine = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (!mine)
        return;
    // Only the menu the hand shows: one the hand menu replaced is deleted by it. A menu not
    // shown is brought in line when it is loaded again.
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    ShowCurrentTab(ShownMenuRoot(*this, services ? services->GetMenuStateMachine() : nullptr,
                                 m_tool->IsPrimary()));
    mine = false;
    manager->SetAreMenusDirty(dirty);
}

void CountingToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    // Actions of every menu reach every listener, also while the application is being taken
    // down (when the host is gone): only the menu's own are looked at.
    const std::string& name = action.action;
    if (name != "select_count_color" && name != "show_counting_points" &&
        name != "show_outsideROI" && name != "show_outsideCutplanes" &&
        name != "wrist_selection_action")
        return;
    CountingPointManager* manager = Manager();
    if (!manager)
        return;
    if (action.action == "select_count_color")
    {
        const int last = int(GetColorNames().size()) - 1;
        const std::optional<int> color = ParseIndex(action.argument, 0, last);
        auto* scene = dynamic_cast<CountingToolScene*>(GetScene());
        if (!color)
            VE_LOG_WARNING("The counting colour \"%s\" is ignored: colours are 0 to %d",
                           action.argument.c_str(), last);
        else if (scene)
            scene->SetColor(*color);
        return;
    }
    if (action.action == "show_counting_points")
        manager->SetShowCount(action.checked, OtherHand());
    else if (action.action == "show_outsideROI")
        manager->SetShowOutsideROI(action.checked, OtherHand());
    else if (action.action == "show_outsideCutplanes")
        manager->SetShowOutsideCutplanes(action.checked, OtherHand());
    else if (action.action == "wrist_selection_action")
        manager->SetAreMenusDirty({true, true});
}
