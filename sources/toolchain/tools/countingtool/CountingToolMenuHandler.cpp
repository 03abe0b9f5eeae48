#include "toolchain/tools/countingtool/CountingToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/Slider.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/countingtool/CountingToolScene.h"
#include "toolchain/tools/countingtool/CountingToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "toolchain/tools/toolshared/ToolConstants.h"
#include "toolchain/tools/toolshared/ToolParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

const char* const kTabLabels[3] = {"ManualLabel", "AutomatedLabel", "ProofreadLabel"};
const char* const kTabTitles[3] = {"Manual", "Automated", "Proofread"};

void Check(GuiElement* root, const char* name, bool checked)
{
    if (auto* box = Element<Button>(root, name))
        box->SetChecked(checked);
}

void Text(GuiElement* root, const char* name, const std::string& text)
{
    if (auto* label = Element<Label>(root, name))
        label->SetText(text, true);
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string RegionCount(int shown, int total)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d of %d regions", shown, total);
    return text;
}

void SetStrideSlider(GuiElement* root, int maxStride, float value)
{
    if (auto* slider = Element<Slider>(root, "proofread_stride_slider"))
    {
        slider->SetRange(0.0f, float(maxStride < 2 ? 1 : maxStride - 1));
        slider->SetValue(value);
    }
}
} // namespace

int CountingToolMenuHandler::KernelInVoxels(float kernel, float voxelLength)
{
    const float k = voxelLength > 0.0f ? kernel / voxelLength : kernel;
    if (!std::isfinite(k))
        return kMaxKernel;
    return int(std::clamp(k, 1.0f, float(kMaxKernel)));
}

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

VoxelProject* CountingToolMenuHandler::Project() const
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

float CountingToolMenuHandler::VoxelLength() const
{
    VoxelProject* project = Project();
    if (!project)
        return 1.0f;
    const glm::vec3 voxel = project->GetProjectFile().GetVoxelSize();
    const float d = glm::length(glm::vec2(voxel));
    return d > 0.0f && std::isfinite(d) ? d : 1.0f;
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
    GUILoader& loader = GUILoader::Instance();
    for (int tab = 0; tab < 3; ++tab)
    {
        const bool current = tab == m_currentTab;
        if (GuiElement* button = root->FindChild(COUNTING_TAB_NAMES[size_t(tab)]))
            button->GetRenderProxy().SetColor(
                loader.GetColorVariable(current ? "Background" : "FaintBackground"));
        if (GuiElement* content = root->FindChild(COUNTING_TAB_CONTENT_NAMES[size_t(tab)]))
        {
            content->SetVisible(current);
            content->SetEnabled(current);
        }
        Text(root, kTabLabels[tab],
             current ? std::string("<b>") + kTabTitles[tab] + "</b>" : kTabTitles[tab]);
    }
    CountingPointManager* manager = Manager();
    if (m_currentTab == 0)
    {
        if (auto* radio = Element<RadioButton>(root, "count_color_radio_button"))
        {
            auto* scene = dynamic_cast<CountingToolScene*>(GetScene());
            // While the grip holds the eraser the radio shows the colour it returns to.
            const int shown = scene ? scene->GetShownColorIndex() : 0;
            radio->RefreshItems(glm::ivec2(4, 2), shown, GetColorNames(), GetColors());
        }
        if (!manager)
            return;
        Check(root, "show_counting_points_checkbox", manager->GetShowCount());
        Check(root, "show_outsideROI_checkbox", manager->GetShowOutsideROI());
        Check(root, "show_outsideCutplanes_checkbox", manager->GetShowOutsideCutplanes());
        return;
    }
    if (m_currentTab == 1)
    {
        VoxelProject* project = Project();
        const int channels = project ? std::max(project->GetChannelCount(), 1) : 1;
        if (auto* radio = Element<RadioButton>(root, "auto_channel_radio_button"))
            radio->SetItems(
                glm::ivec2(1, channels),
                std::clamp(ConfigManager::GetIntVariable("autoCountChn"), 0, channels - 1),
                ChannelNames(channels), glm::vec4(-1.0f));
        if (auto* radio = Element<RadioButton>(root, "auto_res_radio_button"))
            radio->SetItems(glm::ivec2(1, 2),
                            ConfigManager::GetBoolVariable("autoCountUseLowRes") ? 0 : 1,
                            {RESOLUTION_NAMES.begin(), RESOLUTION_NAMES.end()}, glm::vec4(-1.0f));
        Check(root, "auto_count_vr_option", ConfigManager::GetBoolVariable("autoCountVROff"));
        Check(root, "show_last_result_option",
              ConfigManager::GetBoolVariable("showLastCountResult"));
        const float d = VoxelLength();
        const int k = KernelInVoxels(ConfigManager::GetFloatVariable("autoCountKernel"), d);
        // A stored kernel out of range or not a number is replaced by the one shown.
        ConfigManager::SetFloatVariable("autoCountKernel", float(k) * d);
        Text(root, "kernel_value", std::to_string(k));
        if (auto* slider = Element<Slider>(root, "auto_count_kernel_slider"))
            slider->SetValue(float(k));
        return;
    }
    Check(root, "region_overlap_option", ConfigManager::GetBoolVariable("showProofRegionOvelap"));
    Check(root, "all_proof_points_option", ConfigManager::GetBoolVariable("showAllProofPoints"));
    Check(root, "show_proof_results_option", false);
    VoxelProject* project = Project();
    CountProofreader* proof = project ? project->GetCountProofreader() : nullptr;
    const int maxStride = proof ? proof->GetMaxStride() : 2;
    const int stride = proof ? proof->GetStride() : maxStride;
    SetStrideSlider(root, maxStride, maxStride < 2 ? 1.0f : float(maxStride - stride));
    Text(root, "proofread_stride_value",
         Format("%0.2f", proof ? double(proof->GetPercentForStride(stride)) : 100.0));
    const int n = maxStride < 2 ? 1 : maxStride + 1;
    Text(root, "region_count_Label",
         proof && proof->HasRegions() ? RegionCount(n / std::max(maxStride < 2 ? 1 : stride, 1), n)
                                      : std::string());
    RefreshProofreadButtons(root);
}

void CountingToolMenuHandler::RefreshProofreadButtons(GuiElement* root)
{
    CountingPointManager* manager = Manager();
    VoxelProject* project = Project();
    CountProofreader* proof = project ? project->GetCountProofreader() : nullptr;
    if (!root || !manager)
        return;
    const bool proofreading = manager->GetState() == 1;
    const std::pair<const char*, bool> buttons[3] = {
        {"start_proofread", !proofreading && proof && proof->HasRegions()},
        {"calculate_subregions", !proofreading},
        {"save_session", proofreading}};
    for (const auto& [name, enabled] : buttons)
        ShowMenuButtonEnabled(root, name, enabled);
}

void CountingToolMenuHandler::Update(float)
{
    // Only the menu the hand shows: one the hand menu replaced is deleted by it. A menu not
    // shown is brought in line when it is loaded again.
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    GuiElement* shown = ShownMenuRoot(*this, services ? services->GetMenuStateMachine() : nullptr,
                                      m_tool->IsPrimary());
    if (shown)
    {
        GUILoader& loader = GUILoader::Instance();
        for (size_t tab = 0; tab < COUNTING_TAB_NAMES.size(); ++tab)
            if (GuiElement* button = shown->FindChild(COUNTING_TAB_NAMES[tab]))
                button->GetRenderProxy().SetColor(loader.GetColorVariable(
                    int(tab) == m_currentTab ? "Background" : "Transparent"));
    }
    CountingPointManager* manager = Manager();
    if (!manager)
        return;
    std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
    bool& mine = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (!mine)
        return;
    ShowCurrentTab(shown);
    mine = false;
    manager->SetAreMenusDirty(dirty);
}

void CountingToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    // Actions of every menu reach every listener, also while the application is being taken
    // down (when the host is gone): only the menu's own are looked at.
    const std::string& name = action.action;
    for (int tab = 0; tab < 3; ++tab)
        if (name == COUNTING_TAB_NAMES[size_t(tab)])
        {
            m_currentTab = tab;
            ShowCurrentTab();
            return;
        }
    static const char* const kOwn[] = {"select_count_color",
                                       "show_counting_points",
                                       "show_outsideROI",
                                       "show_outsideCutplanes",
                                       "wrist_selection_action",
                                       "create_roi_with_points",
                                       "run_tiled",
                                       "set_kernel_size",
                                       "select_count_chn",
                                       "select_count_res",
                                       "auto_count_VRoff",
                                       "start_proofread",
                                       "show_last_result",
                                       "delete_all_points",
                                       "set_proofread_stride",
                                       "show_region_overlap",
                                       "show_all_proof_points",
                                       "show_proof_output",
                                       "setup_proofread",
                                       "save_session",
                                       "resume_session"};
    if (std::none_of(std::begin(kOwn), std::end(kOwn),
                     [&](const char* own) { return name == own; }))
        return;
    CountingPointManager* manager = Manager();
    VoxelProject* project = Project();
    if (!manager || !project)
        return;
    auto* scene = dynamic_cast<CountingToolScene*>(GetScene());
    if (name == "select_count_color")
    {
        const int last = int(GetColorNames().size()) - 1;
        const std::optional<int> color = ParseIndex(action.argument, 0, last);
        if (!color)
            VE_LOG_WARNING("The counting colour \"%s\" is ignored: colours are 0 to %d",
                           action.argument.c_str(), last);
        else if (scene)
            scene->SetColor(*color);
        return;
    }
    if (name == "wrist_selection_action")
    {
        manager->SetAreMenusDirty({true, true});
        return;
    }
    if (name == "show_last_result")
    {
        ConfigManager::SetBoolVariable("showLastCountResult", action.checked);
        if (!action.checked)
            manager->SetDrawLastTempPoints(false);
        manager->SetAreMenusDirty(OtherHand());
        return;
    }
    const int autoColor =
        scene && scene->GetColorIndex() != CountingToolScene::kEraser ? scene->GetColorIndex() : 0;
    CountProofreader* proof = project->GetCountProofreader();
    if (m_currentTab == 0)
    {
        if (name == "show_counting_points")
            manager->SetShowCount(action.checked, OtherHand());
        else if (name == "show_outsideROI")
            manager->SetShowOutsideROI(action.checked, OtherHand());
        else if (name == "show_outsideCutplanes")
            manager->SetShowOutsideCutplanes(action.checked, OtherHand());
        else if (name == "create_roi_with_points")
            CreateRoiWithPoints(*project);
        return;
    }
    if (m_currentTab == 1)
    {
        if (name == "run_tiled")
        {
            manager->SetAutoCountColor(autoColor);
            project->TiledConvolution(true);
        }
        else if (name == "set_kernel_size")
        {
            // The slider's value itself, fractions kept; the label shows its whole part.
            const float value = std::isfinite(action.valueA) ? action.valueA : float(kMaxKernel);
            ConfigManager::SetFloatVariable("autoCountKernel", value * VoxelLength());
            Text(m_menuRoot, "kernel_value", std::to_string(int(value)));
            manager->SetAreMenusDirty(OtherHand());
        }
        else if (name == "select_count_chn")
        {
            const int last = std::max(project->GetChannelCount(), 1) - 1;
            const std::optional<int> channel = ParseIndex(action.argument, 0, last);
            if (!channel)
            {
                VE_LOG_WARNING("The counting channel \"%s\" is ignored: channels are 0 to %d",
                               action.argument.c_str(), last);
                return;
            }
            if (auto* radio = Element<RadioButton>(m_menuRoot, "auto_channel_radio_button"))
                radio->SetSelectedIndex(*channel);
            ConfigManager::SetIntVariable("autoCountChn", *channel);
            manager->SetAreMenusDirty(OtherHand());
        }
        else if (name == "select_count_res")
        {
            const std::optional<int> resolution = ParseIndex(action.argument, 0, 1);
            if (!resolution)
            {
                VE_LOG_WARNING("The counting resolution \"%s\" is ignored: it is 0 or 1",
                               action.argument.c_str());
                return;
            }
            if (auto* radio = Element<RadioButton>(m_menuRoot, "auto_res_radio_button"))
                radio->SetSelectedIndex(*resolution);
            ConfigManager::SetBoolVariable("autoCountUseLowRes", *resolution == 0);
            manager->SetAreMenusDirty(OtherHand());
        }
        else if (name == "auto_count_VRoff")
        {
            ConfigManager::SetBoolVariable("autoCountVROff", action.checked);
            manager->SetAreMenusDirty(OtherHand());
        }
        else if (name == "delete_all_points")
            AskToDeleteAll();
        return;
    }
    if (name == "start_proofread")
    {
        manager->SetAutoCountColor(autoColor);
        manager->StartProofreading();
    }
    else if (name == "set_proofread_stride" && proof)
    {
        const int maxStride = proof->GetMaxStride();
        const int position = manager->GetState() == 1
                                 ? maxStride - proof->GetStride()
                                 : (std::isfinite(action.valueA) ? int(action.valueA) : 0);
        const int stride = std::max(maxStride - position, 1);
        proof->SetStride(stride);
        Text(m_menuRoot, "proofread_stride_value",
             Format("%0.2f", double(proof->GetPercentForStride(stride))));
        const int n = maxStride < 2 ? 1 : maxStride + 1;
        Text(m_menuRoot, "region_count_Label",
             proof->HasRegions() ? RegionCount(n / (maxStride < 2 ? 1 : stride), n)
                                 : std::string());
        manager->SetAreMenusDirty(OtherHand());
    }
    else if (name == "show_region_overlap")
    {
        ConfigManager::SetBoolVariable("showProofRegionOvelap", action.checked);
        manager->SetAreMenusDirty(OtherHand());
    }
    else if (name == "show_all_proof_points")
    {
        ConfigManager::SetBoolVariable("showAllProofPoints", action.checked);
        manager->SetAreMenusDirty(OtherHand());
    }
    else if (name == "show_proof_output")
    {
        manager->SetShowLastProofOutput(action.checked);
        manager->SetAreMenusDirty(OtherHand());
    }
    else if (name == "setup_proofread" && proof)
    {
        manager->SetupProofreading();
        const int maxStride = proof->GetMaxStride();
        proof->SetStride(1);
        const float top = float(maxStride < 2 ? 1 : maxStride - 1);
        SetStrideSlider(m_menuRoot, maxStride, top);
        Text(m_menuRoot, "proofread_stride_value", Format("%0.2f", 100.0));
        const int n = maxStride < 2 ? 1 : maxStride + 1;
        Text(m_menuRoot, "region_count_Label", RegionCount(n, n));
    }
    else if (name == "save_session")
        manager->StopProofreading();
    else if (name == "resume_session" && proof)
    {
        manager->ResumeProofreading();
        const int maxStride = proof->GetMaxStride();
        SetStrideSlider(m_menuRoot, maxStride, float(maxStride - proof->GetStride()));
        Text(m_menuRoot, "proofread_stride_value",
             Format("%0.2f", double(proof->GetPercentForStride(proof->GetStride()))));
    }
    RefreshProofreadButtons(m_menuRoot);
}

void CountingToolMenuHandler::CreateRoiWithPoints(VoxelProject& project)
{
    ROIManager* roi = project.GetROIManager();
    CountingPointManager* manager = project.GetCountingPointManager();
    if (!roi || !manager)
        return;
    glm::vec3 min(0.0f);
    glm::vec3 max(0.0f);
    bool store = true;
    if (roi->GetShowRoi())
    {
        // A locked, selected region is used as it is.
        store = !roi->GetLocked() || roi->GetSelectedRoiID() < 1;
        min = roi->GetMin();
        max = roi->GetMax();
    }
    else if (ITransformation* transformation = project.GetTransformation())
        transformation->GetBoundingBox(min, max);
    if (store)
    {
        roi->SelectRoiByID(0);
        roi->SetRoiBB(min, max, true);
        roi->SaveRoiMeta(false);
    }
    roi->SetLocked(true);
    roi->SetAreMenusDirty(true, true);
    manager->CreateMaskRasterWithPoints();
    project.CreateHistogram();
}

void CountingToolMenuHandler::AskToDeleteAll()
{
    auto* services = ToolServicesOf<CountingToolServices>(m_tool->GetHost());
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    if (!menus)
        return;
    ToolchainHost* host = m_tool->GetHost();
    VoxelProject* project = Project();
    menus->ShowPrompt(
        "This cannot be undone.", "Delete all counting points?", "Cancel", "Delete", "", [] {},
        [host, project]
        {
            // The project the prompt opened for may have closed while it waited.
            auto* own = ToolServicesOf<CountingToolServices>(host);
            VoxelProject* current = own ? own->GetCurrentProject() : nullptr;
            if (current && current == project && current->GetCountingPointManager())
                current->GetCountingPointManager()->EraseAllPoints();
        },
        {});
}
