#include "toolchain/tools/swctool/SWCToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "logging/Print.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "sharedconstants/LabelPalette.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/swctool/SWCToolKeys.h"
#include "toolchain/tools/swctool/SWCToolLogic.h"
#include "toolchain/tools/swctool/SWCToolServices.h"
#include "toolchain/tools/swctool/SWCTypeList.h"
#include "toolchain/tools/toolshared/ToolParameters.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
const char* const kChannelNames[] = {"None", "Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};
constexpr int kChannelEntries = 5;
const char* const kTabs[] = {"manualTab", "assistedTab"};
const char* const kTabContents[] = {"manualTabContent", "assistedTabContent"};

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

std::string Formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

SWCToolLogic* SWCToolMenuHandler::GetLogic() const
{
    return m_tool->Find<SWCToolLogic>();
}

VoxelProject* SWCToolMenuHandler::CurrentProject() const
{
    auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

void SWCToolMenuHandler::SetMode(int32_t mode)
{
    if (SWCToolLogic* logic = GetLogic())
        logic->SetMode(mode);
}

void SWCToolMenuHandler::SetLabel(const char* name, const std::string& text, int32_t fontStyle)
{
    if (auto* label = Element<Label>(m_menuRoot, name))
    {
        if (fontStyle >= 0)
            label->SetText(text, fontStyle, false);
        else
            label->SetText(text, false);
    }
}

void SWCToolMenuHandler::SetTabColour(const char* name, const char* colour)
{
    if (GuiElement* tab = m_menuRoot ? m_menuRoot->FindChild(name) : nullptr)
        tab->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable(colour));
}

GuiElement* SWCToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("SWCToolMenu.xml");
    if (!m_menuRoot)
        return nullptr;
    const bool primary = m_tool->IsPrimary();
    SWCToolLogic* logic = GetLogic();
    const int32_t mode = logic ? logic->GetMode() : SWCPlace;
    VoxelProject* project = CurrentProject();
    if (auto* box = Element<Button>(m_menuRoot, "trace_cut_checkbox"))
        box->SetChecked(ConfigManager::GetBoolVariable(SWCHandKey("swcCut", primary).c_str()));
    if (auto* box = Element<Button>(m_menuRoot, "edit_node_type_checkbox"))
        box->SetChecked(mode == SWCEditType);
    if (auto* box = Element<Button>(m_menuRoot, "linker_type_checkbox"))
        box->SetChecked(mode == SWCLink || mode == SWCTrace);
    if (auto* box = Element<Button>(m_menuRoot, "show_counting_points_checkbox"))
        if (project && project->GetCountingPointManager())
            box->SetChecked(project->GetCountingPointManager()->GetShowCount());
    if (auto* box = Element<Button>(m_menuRoot, "sholl_analysis_checkbox"))
        box->SetChecked(mode == SWCSholl);
    if (auto* box = Element<Button>(m_menuRoot, "swctool_lockRadius"))
        box->SetChecked(ConfigManager::GetBoolVariable(SWCHandKey("lockRadius", primary).c_str()));

    if (auto* radio = Element<RadioButton>(m_menuRoot, "swc_channel_radio_button"))
    {
        // More channels than the list names are offered as far as the list goes.
        const int k = std::min(kChannelEntries, 1 + (project ? project->GetChannelCount() : 0));
        std::vector<std::string> names(kChannelNames, kChannelNames + k);
        const int selected = std::clamp(
            ConfigManager::GetIntVariable(SWCHandKey("assistedTracingCh.", primary).c_str()), 0,
            k - 1);
        radio->SetItems(glm::ivec2(k, 1), selected, names, glm::vec4(-1.0f));
        radio->SetVisible(true);
        radio->SetEnabled(true);
        radio->SetLayoutRule(LayoutRule::Width, LayoutRule::Rel, float(k) * 20.0f);
        radio->SetLabelSide(5);
    }
    const float patch = ConfigManager::GetFloatVariable(SWCHandKey("patchSize", primary).c_str());
    if (auto* slider = Element<Slider>(m_menuRoot, "patch_size_slider"))
        slider->SetValue(patch);
    SetLabel("patch_size_value", Formatted("%.2f", double(patch)), 4);

    const SWCTypeList types = SWCTypeList::FromSettings();
    std::vector<std::string> labels;
    std::vector<glm::vec4> colours;
    for (const auto& [number, name] : types.entries)
    {
        labels.push_back(name);
        colours.emplace_back(glm::vec3(GetLabelColorInt(number)) / 255.0f, 1.0f);
    }
    const int count = int(labels.size());
    if (auto* scroll = Element<ScrollWindow>(m_menuRoot, "swc_types_scrollwindow"))
        scroll->SetContentLength(float(count * kTypeRowPoints));
    if (auto* radio = Element<RadioButton>(m_menuRoot, "swc_color_radio_button"))
    {
        radio->SetLayoutRule(LayoutRule::Height, LayoutRule::Pt, float(count * kTypeRowPoints));
        radio->RefreshItems(glm::ivec2(1, std::max(count, 1)),
                            types.IndexOf(logic ? logic->GetNodeType() : 0), labels, colours);
    }
    ResetTabs();
    SetLabel(m_currentTab == 0 ? "ManualLabel" : "AssistedLabel",
             m_currentTab == 0 ? "<b>Manual</b>" : "<b>Assisted</b>");
    ShowCurrentTab();
    return m_menuRoot;
}

void SWCToolMenuHandler::ResetTabs()
{
    if (!m_menuRoot)
        return;
    for (int i = 0; i < 2; ++i)
    {
        SetTabColour(kTabs[i], "Transparent");
        if (GuiElement* content = m_menuRoot->FindChild(kTabContents[i]))
        {
            content->SetVisible(false);
            content->SetEnabled(false);
        }
    }
    SetLabel("ManualLabel", "Manual");
    SetLabel("AssistedLabel", "Assisted");
}

void SWCToolMenuHandler::ShowCurrentTab()
{
    if (!m_menuRoot)
        return;
    SetTabColour(kTabs[m_currentTab], "Background");
    if (GuiElement* content = m_menuRoot->FindChild(kTabContents[m_currentTab]))
    {
        content->SetVisible(true);
        content->SetEnabled(true);
    }
    if (m_currentTab == 1)
    {
        auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
        BaseProject* bound = services ? services->GetProject() : nullptr;
        if (bound && bound->GetSWCManager())
        {
            const int h = int(bound->GetSWCManager()->GetHelperGraphRadius());
            SetLabel("knn_value", Formatted("%.0f", double(h)), 1);
            if (auto* slider = Element<Slider>(m_menuRoot, "knn_slider"))
                slider->SetValue(float(h));
        }
    }
    SWCToolLogic* logic = GetLogic();
    SetAssistedControlsEnabled(!(logic && logic->IsComputingHelperGraph()));
}

void SWCToolMenuHandler::SetAssistedControlsEnabled(bool enabled)
{
    if (!m_menuRoot)
        return;
    for (const char* name : {"edit_node_type_checkbox", "sholl_analysis_checkbox", "knn_slider",
                             "calculate_nodes", "clear_nodes", "linker_type_checkbox"})
        if (GuiElement* element = m_menuRoot->FindChild(name))
            element->SetEnabled(enabled);
}

void SWCToolMenuHandler::RefreshModeCheckboxes()
{
    if (!m_menuRoot)
        return;
    SWCToolLogic* logic = GetLogic();
    const int32_t mode = logic ? logic->GetMode() : SWCPlace;
    auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
    if (services && services->GetProject())
        if (auto* box = Element<Button>(m_menuRoot, "edit_node_type_checkbox"))
            box->SetChecked(mode == SWCEditType);
    if (auto* box = Element<Button>(m_menuRoot, "sholl_analysis_checkbox"))
        box->SetChecked(mode == SWCSholl);
    if (auto* box = Element<Button>(m_menuRoot, "linker_type_checkbox"))
        box->SetChecked(mode == SWCLink || mode == SWCTrace);
}

void SWCToolMenuHandler::Update(float)
{
    if (m_menuRoot)
        for (int i = 0; i < 2; ++i)
            SetTabColour(kTabs[i], i == m_currentTab ? "Background" : "Transparent");
    VoxelProject* project = CurrentProject();
    CountingPointManager* counting = project ? project->GetCountingPointManager() : nullptr;
    if (!counting)
        return;
    std::pair<bool, bool> dirty = counting->GetAreMenusDirty();
    bool& mine = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (!mine)
        return;
    if (auto* box = Element<Button>(m_menuRoot, "show_counting_points_checkbox"))
        box->SetChecked(counting->GetShowCount());
    mine = false;
    counting->SetAreMenusDirty(dirty);
}

void SWCToolMenuHandler::ReloadProjectDependentMenu()
{
    ConfigManager::SetIntVariable("assistedTracingCh.L", 0);
    ConfigManager::SetIntVariable("assistedTracingCh.R", 0);
    if (SWCToolLogic* logic = GetLogic())
        logic->ResetAssisted();
}

void SWCToolMenuHandler::OnManualAction(const Qe::BasicEvents::GUIAction& action)
{
    const bool primary = m_tool->IsPrimary();
    const std::string& name = action.action;
    if (name == "swctool_snapping")
    {
        const std::optional<int> channel =
            ParseWholeInteger(action.argument, 0, kChannelEntries - 1);
        if (!channel)
            VE_LOG_WARNING("The snapping channel \"%s\" is ignored: channels are 0 to %d",
                           action.argument.c_str(), kChannelEntries - 1);
        else
            ConfigManager::SetIntVariable(SWCHandKey("assistedTracingCh.", primary).c_str(),
                                          *channel);
    }
    else if (name == "swctool_cut")
        ConfigManager::SetBoolVariable(SWCHandKey("swcCut", primary).c_str(), action.checked);
    else if (name == "swc_patch_size")
    {
        if (!std::isfinite(action.valueA) || !(action.valueA > 0.0f))
        {
            VE_LOG_WARNING("The snapping patch size %f is ignored", double(action.valueA));
            return;
        }
        // Dragging previews the value; the final action keeps it.
        if (!action.ongoing)
            ConfigManager::SetFloatVariable(SWCHandKey("patchSize", primary).c_str(),
                                            action.valueA);
        SetLabel("patch_size_value", Formatted("%.2f", double(action.valueA)), 4);
    }
    else if (name == "swctool_lockRadius")
        ConfigManager::SetBoolVariable(SWCHandKey("lockRadius", primary).c_str(), action.checked);
    else if (name == "select_swc_color")
    {
        const SWCTypeList types = SWCTypeList::FromSettings();
        const int last = int(types.entries.size()) - 1;
        const std::optional<int> index = ParseWholeInteger(action.argument, 0, last);
        SWCToolLogic* logic = GetLogic();
        if (!index)
            VE_LOG_WARNING("The skeleton type \"%s\" is ignored: types are 0 to %d",
                           action.argument.c_str(), last);
        else if (logic)
            logic->SetNodeType(types.entries[size_t(*index)].first);
    }
    else if (name == "edit_node_type")
    {
        if (CurrentProject())
            SetMode(action.checked ? SWCEditType : SWCPlace);
    }
    else if (name == "sholl_analysis")
    {
        if (CurrentProject())
            SetMode(action.checked ? SWCSholl : SWCPlace);
    }
}

void SWCToolMenuHandler::OnAssistedAction(const Qe::BasicEvents::GUIAction& action)
{
    auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
    BaseProject* bound = services ? services->GetProject() : nullptr;
    SWCToolLogic* logic = GetLogic();
    const std::string& name = action.action;
    if (name == "linker_type")
    {
        if (CurrentProject())
            SetMode(action.checked ? SWCLink : SWCPlace);
    }
    else if (name == "show_counting_points")
    {
        VoxelProject* project = CurrentProject();
        if (project && project->GetCountingPointManager())
            project->GetCountingPointManager()->SetShowCount(action.checked, {true, true});
    }
    else if (name == "calculate_nodes")
    {
        if (!bound || !logic)
            return;
        const int32_t mode = logic->GetMode();
        logic->ResetAssisted();
        logic->StartHelperGraph();
        if (mode == SWCLink || mode == SWCTrace)
            logic->SetMode(SWCLink);
    }
    else if (name == "set_knn_radius")
    {
        if (bound && bound->GetSWCManager() && std::isfinite(action.valueA))
        {
            bound->GetSWCManager()->SetHelperGraphRadius(action.valueA);
            SetLabel("knn_value", Formatted("%.0f", std::trunc(double(action.valueA))), 1);
        }
        else if (auto* slider = Element<Slider>(m_menuRoot, "knn_slider"))
            slider->SetValue(1.0f);
    }
    else if (name == "clear_nodes")
    {
        if (!services)
            return;
        services->ShowPrompt(
            "All nodes will be deleted from the Veltrin project.", "Delete all nodes?", "Cancel",
            "Delete", "", [] {},
            [this]
            {
                auto* now = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
                BaseProject* project = now ? now->GetProject() : nullptr;
                if (!project)
                    return;
                if (project->GetSWCManager())
                    project->GetSWCManager()->SetVisualizeHelperGraph(false);
                if (SWCToolLogic* owner = GetLogic())
                    owner->ResetAssisted();
            },
            {});
    }
}

void SWCToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    if (m_currentTab == 0)
        OnManualAction(action);
    else
        OnAssistedAction(action);
    if (action.action == "manualTab" || action.action == "assistedTab")
    {
        ResetTabs();
        m_currentTab = action.action == "manualTab" ? 0 : 1;
        SetLabel(m_currentTab == 0 ? "ManualLabel" : "AssistedLabel",
                 m_currentTab == 0 ? "<b>Manual</b>" : "<b>Assisted</b>");
        ShowCurrentTab();
    }
    else if (action.action == "wrist_selection_action")
    {
        if (SWCToolLogic* logic = GetLogic())
            logic->ResetAssisted();
    }
}
