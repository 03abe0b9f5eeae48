// The region-of-interest tool's panel: building, tabs, the per-frame refresh and the
// General tab.
#include "toolchain/tools/roitool/RoiToolMenuHandler.h"

#include "toolchain/tools/roitool/detail/RoiToolAccess.h"

#include "configsettings/ConfigManager.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/maskproofing/MaskProofLogger.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "hud/HUD.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/roitool/RoiToolLogic.h"
#include "toolchain/tools/roitool/RoiToolRules.h"
#include "toolchain/tools/roitool/RoiToolScene.h"
#include "toolchain/tools/roitool/RoiToolServices.h"

#include <array>
#include <cmath>

namespace
{
const std::array<const char*, 4> kTabButtons = {"generalTab", "masksTab", "meshesTab", "2DSegTab"};
const std::array<const char*, 4> kTabContents = {"generalTabContent", "masksTabContent",
                                                 "meshesTabContent", "2DSegTabContent"};
const std::array<const char*, 4> kTabLabels = {"GeneralLabel", "MasksLabel", "MeshesLabel",
                                               "2DSegLabel"};
const std::array<const char*, 4> kTabTexts = {"General", "Masks", "Meshes", "Proof"};
constexpr const char* kSavingMessage = "Saving mask blocks, please wait and try again later.";
constexpr int kStyle = 4;
} // namespace

RoiToolMenuHandler::RoiToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

RoiToolMenuHandler::~RoiToolMenuHandler()
{
    delete m_roiItemTemplate;
}

RoiToolServices* RoiToolMenuHandler::Services() const
{
    return RoiToolAccess::Services(*m_tool);
}

VoxelProject* RoiToolMenuHandler::CurrentProject() const
{
    return RoiToolAccess::CurrentProject(*m_tool);
}

std::shared_ptr<DenseVoxelRenderer> RoiToolMenuHandler::Renderer() const
{
    return RoiToolAccess::Renderer(*m_tool);
}

RoiToolLogic* RoiToolMenuHandler::Logic() const
{
    return m_tool->Find<RoiToolLogic>();
}

GuiElement* RoiToolMenuHandler::FindInMenu(const char* name) const
{
    return m_menuRoot->FindChild(name);
}

void RoiToolMenuHandler::ColorElement(GuiElement* element, const char* colorName)
{
    if (element)
        element->GetRenderProxy().SetColor(m_tool->GetHost()->GetColorVariable(colorName));
}

void RoiToolMenuHandler::Message(const std::string& text, int milliseconds)
{
    RoiToolServices* services = Services();
    if (HUD* hud = services ? services->GetHUD() : nullptr)
        hud->ShowText(text, milliseconds);
}

void RoiToolMenuHandler::Confirm(const std::string& label, const std::string& title,
                                 const std::string& action, std::function<void()> answer)
{
    RoiToolServices* services = Services();
    if (MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr)
        menus->ShowPrompt(
            label, title, "Cancel", action, "", [] {}, std::move(answer), nullptr);
}

void RoiToolMenuHandler::ShowMaskOctree(bool checked)
{
    RoiToolServices* services = Services();
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    Qe::EventManager* events = menus ? menus->GetEventManager() : nullptr;
    if (!events)
        return;
    Qe::BasicEvents::GUIAction action;
    action.action = "show_mask_octree";
    action.checked = checked;
    action.valueA = -999.9f;
    action.ongoing = false;
    events->Dispatch(action, 1);
}

void RoiToolMenuHandler::MarkOtherMenuDirty()
{
    VoxelProject* project = CurrentProject();
    if (ROIManager* roi = project ? project->GetROIManager() : nullptr)
    {
        if (m_tool->IsPrimary())
            roi->SetAreMenusDirty(false, true);
        else
            roi->SetAreMenusDirty(true, false);
    }
}

void RoiToolMenuHandler::ReloadProjectDependentMenu()
{
    if (RoiToolLogic* logic = Logic())
        logic->Reset();
}

GuiElement* RoiToolMenuHandler::LoadMenu()
{
    if (RoiToolLogic* logic = Logic())
        logic->RefreshMaskStatistics(false, false);
    // The row template comes with the first panel: reading the tool document builds the
    // handler without a GUI (hosts and fuzzing), which needs no document.
    if (!m_roiItemTemplate)
        m_roiItemTemplate = GUILoader::Instance().LoadDOC("RoiItemTemplate.xml");
    m_menuRoot = GUILoader::Instance().LoadDOC("RoiToolMenu.xml");
    if (auto* radio = Element<RadioButton>("radio_buttons_brush_options"))
        radio->SetItems(glm::ivec2(1, 2), 0, {"Sphere", "Cube"}, {glm::vec4(-1.0f)});
    for (const char* name : {"mc_smoothness_slider", "mc_depth_slider"})
        if (auto* slider = Element<Slider>(name))
            slider->SetValue(0.0f);
    SelectTab(kGeneral);
    m_isDirty = false;
    RebuildMenu();
    return m_menuRoot;
}

void RoiToolMenuHandler::ResetTabs()
{
    for (size_t i = 0; i < kTabButtons.size(); ++i)
    {
        ColorElement(Element<GuiElement>(kTabButtons[i]), "FaintBackground");
        if (GuiElement* content = Element<GuiElement>(kTabContents[i]))
        {
            content->SetVisible(false);
            content->SetEnabled(false);
        }
        if (auto* label = Element<Label>(kTabLabels[i]))
            label->SetText(kTabTexts[i], false);
    }
}

void RoiToolMenuHandler::SelectTab(int tab)
{
    ResetTabs();
    ColorElement(Element<GuiElement>(kTabButtons[size_t(tab)]), "Background");
    if (GuiElement* content = Element<GuiElement>(kTabContents[size_t(tab)]))
    {
        content->SetVisible(true);
        content->SetEnabled(true);
    }
    if (auto* label = Element<Label>(kTabLabels[size_t(tab)]))
        label->SetText(std::string("<b>") + kTabTexts[size_t(tab)] + "</b>", false);
    m_currentTab = tab;
}

void RoiToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    for (size_t tab = 0; tab < kTabButtons.size(); ++tab)
        if (action.action == kTabButtons[tab])
        {
            SelectTab(int(tab));
            RoiToolServices* services = Services();
            if (tab == kMasks && !(services && services->GetTorchMode()))
                if (GuiElement* rename = Element<GuiElement>("rename_mask_btn"))
                {
                    rename->SetVisible(false);
                    rename->SetEnabled(false);
                }
            if (tab == kProof)
            {
                std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
                SetLoggingButtons(dvr && dvr->GetMaskProofLogger() &&
                                  dvr->GetMaskProofLogger()->IsSessionRunning());
            }
            m_isDirty = true;
            return;
        }
    bool changing = false;
    switch (m_currentTab)
    {
    case kGeneral:
        changing = OnGeneralAction(action);
        break;
    case kMasks:
        changing = OnMasksAction(action);
        break;
    case kMeshes:
        changing = OnMeshesAction(action);
        break;
    case kProof:
        OnProofAction(action);
        break;
    default:
        break;
    }
    if (changing)
        MarkOtherMenuDirty();
}

void RoiToolMenuHandler::Update(float)
{
    for (size_t i = 0; i < kTabButtons.size(); ++i)
        ColorElement(Element<GuiElement>(kTabButtons[i]),
                     int(i) == m_currentTab ? "Background" : "Transparent");
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
    {
        if (!m_noProjectShown)
        {
            m_segmentCountShown = false;
            RebuildMenu();
            m_noProjectShown = true;
        }
        if (auto* box = Element<Button>("view_mask_colors_checkbox"))
        {
            box->SetChecked(false);
            box->SetEnabledAndLook(false);
        }
        return;
    }
    m_noProjectShown = false;
    std::pair<bool, bool> dirty = roi->GetAreMenusDirty();
    if (auto* launch = Element<Button>("launch_countdown_button"))
    {
        launch->SetEnabledAndLook(roi->GetLocked());
        ColorElement(launch, roi->GetLocked() ? "Accent" : "InactiveLightGray");
    }
    bool& mine = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (mine)
    {
        RebuildMenu();
        // The rebuild may have asked for more; only this hand's flag is taken back.
        std::pair<bool, bool> now = roi->GetAreMenusDirty();
        (m_tool->IsPrimary() ? now.first : now.second) = false;
        roi->SetAreMenusDirty(now);
    }
    if (m_isDirty)
    {
        RebuildMenu();
        m_isDirty = false;
    }
    else
        UpdateSegmentCount();
    if (m_currentTab == kProof)
        UpdateProof();
    else if (m_currentTab == kMasks)
        UpdateMasks();
}

void RoiToolMenuHandler::RebuildMenu()
{
    if (auto* scene = dynamic_cast<RoiToolScene*>(m_tool->GetScene()))
        scene->MarkStatsDirty(true, true);
    if (GuiElement* list = Element<GuiElement>("roi_list_container"))
    {
        list->ForEachChild(
            [list](GuiElement* child)
            {
                if (child != list)
                    child->UnregisterInput();
            });
        list->DeleteChildren();
    }
    if (m_currentTab == kMasks)
        RebuildMasks();
    if (m_currentTab == kMeshes)
        RebuildMeshes();
    else if (m_currentTab == kProof)
    {
        std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
        SetLoggingButtons(dvr && dvr->GetMaskProofLogger() &&
                          dvr->GetMaskProofLogger()->IsSessionRunning());
    }
    else
        RebuildGeneral();
}

void RoiToolMenuHandler::SaveMaskBlocks(OctreeDriver& octree, ROIManager& roi)
{
    octree.AppendMaskOctreeIndex(true);
    for (int block = octree.GetNextMaskBlockToSave(); block != -1;
         block = octree.GetNextMaskBlockToSave())
        roi.SaveMaskBlock(block, true);
}

void RoiToolMenuHandler::RefreshDataSourceTwo(VoxelProject& project)
{
    auto& views = project.GetMultivariateDataMap();
    if (auto found = views.find(MVD::DataSource(2)); found != views.end() && found->second)
        found->second->Refresh();
}

bool RoiToolMenuHandler::OnGeneralAction(const Qe::BasicEvents::GUIAction& action)
{
    const std::string& name = action.action;
    if (name == "dilate_current" || name == "show_thresholded_masks")
    {
        ConfigManager::SetBoolVariable(name == "dilate_current" ? "dilateCurrentMask"
                                                                : "showThresholdedMasks",
                                       action.checked);
        return true;
    }
    if (name == "select_dilate_direction")
    {
        const std::optional<int> direction = RoiToolRules::ParseInt(action.argument);
        if (!direction)
        {
            VE_LOG_WARNING("The dilation direction \"%s\" is ignored: not a number",
                           action.argument.c_str());
            return false;
        }
        ConfigManager::SetIntVariable("dilateDirLock", *direction);
        m_isDirty = true;
        return true;
    }
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    if (!roi || !octree)
        return false;
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if (name == "roi")
    {
        const std::optional<int> id = RoiToolRules::ParseInt(action.argument);
        if (!id)
        {
            VE_LOG_WARNING("The region \"%s\" is ignored: not a number", action.argument.c_str());
            return false;
        }
        if (dvr)
            dvr->ClearDilationPending();
        if (*id == roi->GetSelectedRoiID())
            return false;
        SaveMaskBlocks(*octree, *roi);
        if (octree->GetIsSavingMaskBlock())
        {
            Message(kSavingMessage, 3000);
            return false;
        }
        octree->ClearMaskNodes(false, false);
        if (*id < 0)
        {
            project->SetMaskID(uint16_t(std::min(roi->GetMaskID(), 16)), true);
            roi->SetMaskEditMode(RoiToolLogic::kPaint);
        }
        roi->SelectRoiByID(*id);
        RoiToolServices* services = Services();
        if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
            client->UpdateROI({roi->GetMin(), roi->GetMax()}, true, *id < 0);
        octree->UpdateMaxFixedLevelByRoi(roi->GetMin(), roi->GetMax());
        m_isDirty = true;
        MarkOtherMenuDirty();
        ShowMaskOctree(true);
        return false;
    }
    if (name == "lock_roi")
    {
        if (RoiToolLogic* logic = Logic())
            logic->LockRoi(action.checked);
        m_isDirty = true;
        return true;
    }
    if (name == "save_new_roi")
    {
        roi->SaveRoiMeta(false);
        if (auto* list = Element<ScrollWindow>("roi_list_container"))
            list->SetScrollPosition(list->GetContentExtent());
        m_isDirty = true;
        return true;
    }
    if (name == "mask")
    {
        // Mask ids keep all 16 bits.
        const std::optional<uint16_t> id = RoiToolRules::ParseMaskID(action.argument);
        if (!id)
        {
            VE_LOG_WARNING("The mask \"%s\" is ignored: mask ids are 0 to 65535",
                           action.argument.c_str());
            return false;
        }
        project->SetMaskID(*id, false);
        m_isDirty = true;
        return true;
    }
    if (name == "deselect_roi")
    {
        if (octree->GetIsSavingMaskBlock())
        {
            Message(kSavingMessage, 3000);
            return false;
        }
        if (dvr)
            dvr->ClearDilationPending();
        roi->SelectRoiByID(0);
        RefreshDataSourceTwo(*project);
        RoiToolServices* services = Services();
        if (MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr)
            menus->SetAreHiddenToolsDirty(true);
        SaveMaskBlocks(*octree, *roi);
        octree->ClearMaskNodes(false, false);
        m_isDirty = true;
        MarkOtherMenuDirty();
        ShowMaskOctree(false);
        return false;
    }
    if (name == "delete_roi")
    {
        Confirm("This cannot be undone.", "Delete ROI?", "Delete", [this] { DeleteSelectedRoi(); });
        return false;
    }
    if (name == "delete_mask")
    {
        const std::optional<uint16_t> id = RoiToolRules::ParseMaskID(action.argument);
        if (!id)
        {
            VE_LOG_WARNING("The mask \"%s\" is ignored: mask ids are 0 to 65535",
                           action.argument.c_str());
            return false;
        }
        Confirm("This cannot be undone.", "Delete mask?", "Delete",
                [this, id = *id] { DeleteMask(id); });
        return false;
    }
    if (name == "fix_res")
    {
        if (!roi->GetEnableResizingForMaskOctree())
        {
            octree->SetResolutionMode(action.checked ? 1 : 0);
            if (action.checked)
                octree->UpdateFixedLevel(octree->GetFixedLevel(), true);
        }
        m_isDirty = true;
        return true;
    }
    if (name == "set_max_block_level")
    {
        if (!std::isfinite(action.valueA))
            return false;
        const int asked = int(action.valueA);
        if (!roi->GetEnableResizingForMaskOctree())
        {
            octree->UpdateFixedLevel(asked - 1, octree->GetResolutionMode() == 1);
            if (asked != octree->GetFixedLevel() + 1)
                Message("Higher levels are prohibited due to the ROI's dimensions.", 3000);
        }
        m_isDirty = true;
        return true;
    }
    if (name == "select_dilate_channel")
    {
        const std::optional<int> channel = RoiToolRules::ParseInt(action.argument);
        if (!channel || *channel < 0 || *channel >= project->GetChannelCount())
        {
            VE_LOG_WARNING("The dilation channel \"%s\" is ignored", action.argument.c_str());
            return false;
        }
        roi->SetMaskDilateChannel(*channel);
        m_isDirty = true;
        return true;
    }
    return false;
}

void RoiToolMenuHandler::DeleteSelectedRoi()
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
        return;
    roi->EraseROI(roi->GetSelectedRoiID(), false);
    roi->SelectRoiByID(0);
    RefreshDataSourceTwo(*project);
    roi->SetAreMenusDirty(true, true);
}

void RoiToolMenuHandler::DeleteMask(uint16_t id)
{
    VoxelProject* project = CurrentProject();
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if (!project || !dvr)
        return;
    dvr->RequestClearMaskID(id);
    RoiToolServices* services = Services();
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    if (client && client->IsActiveState())
        client->UpdateRoiMask(RoiToolRules::ClearStroke(id));
    project->CreateHistogram();
    project->CalculateColoc();
    if (OctreeDriver* octree = project->GetOctree())
        octree->SetCountVolume(true);
}

void RoiToolMenuHandler::RebuildGeneral()
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    const bool preview = dvr && dvr->GetIsMaskPreviewEnabled();
    auto* reset = Element<Button>("roi_reset_button");
    auto* remove = Element<Button>("roi_delete_button");
    auto look = [this](Button* button, bool enabled)
    {
        if (!button)
            return;
        button->SetEnabledAndLook(enabled);
        ColorElement(button, enabled ? "Accent" : "InactiveLightGray");
    };
    if (!roi || !octree)
    {
        look(reset, false);
        look(remove, false);
        return;
    }
    const int levels = project->GetProjectFile().GetPyramidHeight();
    const int fixed = octree->GetFixedLevel() + 1;
    const bool lockState = preview && roi->GetLocked() && !roi->GetEnableResizingForMaskOctree();
    const bool levelFixed = octree->GetIsLevelFixed() && preview;
    if (auto* box = Element<Button>("lock_roi_checkbox"))
        box->SetChecked(lockState);
    if (auto* box = Element<Button>("fixed_res_checkbox"))
    {
        box->SetEnabledAndLook(lockState);
        box->SetVisible(lockState);
        box->SetChecked(levelFixed);
    }
    if (auto* slider = Element<Slider>("max_resolution_slider"))
    {
        slider->SetEnabled(lockState);
        slider->SetVisible(lockState);
        slider->SetRange(1.0f, float(levels) + 1.5f);
        slider->SetIncrement(1.0f);
        if (slider->GetValue() < float(fixed) || !(slider->GetValue() < float(fixed + 1)))
            slider->SetValue(float(fixed));
    }
    if (auto* label = Element<Label>("resolution_value"))
        label->SetText(std::to_string(fixed), kStyle, true);
    look(Element<Button>("roi_save_button"), roi->GetLocked() && roi->GetSelectedRoiID() == 0 &&
                                                 !roi->GetEnableResizingForMaskOctree());
    look(remove, preview);
    // The clear button deletes the current mask (after its prompt).
    if (auto* clear = Element<GuiWidget>("launch_countdown_button"))
        clear->SetArgument(std::to_string(roi->GetMaskID()));

    auto* list = Element<ScrollWindow>("roi_list_container");
    const std::vector<ROIManager::RoiMeta> rois = roi->GetRoiList();
    if (list && m_roiItemTemplate)
    {
        RoiToolServices* services = Services();
        Qe::EventManager* events = services ? services->GetEventManager() : nullptr;
        for (size_t i = 0; i < rois.size(); ++i)
        {
            GuiElement* row = m_roiItemTemplate->CloneTree();
            row->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, kRowPitch * float(i));
            const int id = rois[i].id;
            if (GuiElement* root = row->FindChild("item_root"))
            {
                if (auto* widget = dynamic_cast<GuiWidget*>(root))
                    widget->SetArgument(std::to_string(id));
                ColorElement(root, id == roi->GetSelectedRoiID() ? "Background" : "Transparent");
                root->SetName("item_root_" + std::to_string(id));
            }
            if (auto* label = dynamic_cast<Label*>(row->FindChild("item_name")))
                label->SetText("<b>" + RoiToolRules::RoiRowName(id) + "</b>", false);
            if (events)
                row->RegisterInput(events, m_tool->IsPrimary() ? 8u : 16u);
            list->AddChild(row);
        }
        list->SetContentLength(kRowPitch * float(rois.size()));
        list->SetSnapInterval(kRowPitch);
    }
    if (roi->GetSelectedRoiID() != 0 || (preview && roi->GetLocked()))
    {
        look(reset, true);
        look(remove, true);
    }
    else if (!(dvr && dvr->GetIsMaskEditPending()))
    {
        look(reset, false);
        look(remove, false);
    }
}
