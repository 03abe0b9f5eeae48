#include "toolchain/tools/cutplanetool/CutPlaneToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/headslabmanager/HeadSlabManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/Project.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/cutplanetool/CutPlane.h"
#include "toolchain/tools/cutplanetool/CutPlaneGeometry.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "toolchain/tools/toolshared/ToolConstants.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace
{
// The event masks of the rows: the primary hand's menu, the other's.
constexpr uint64_t kPrimaryRows = 8;
constexpr uint64_t kSecondaryRows = 16;

template <typename T> T* Element(GuiElement* root, const std::string& name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

void Check(GuiElement* root, const std::string& name, bool checked)
{
    if (auto* box = Element<Button>(root, name))
        box->SetChecked(checked);
}

void Text(GuiElement* root, const std::string& name, const std::string& text)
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

std::string Key(const char* base, bool right)
{
    return CutPlane::HandKey(base, right);
}

float StoredFloat(const std::string& key)
{
    return ConfigManager::GetFloatVariable(key.c_str());
}

bool StoredBool(const std::string& key)
{
    return ConfigManager::GetBoolVariable(key.c_str());
}

// The stored value within [low, high]; a value outside or not a number is corrected and the
// correction stored once.
float Corrected(const std::string& key, float low, float high, float fallback)
{
    const float stored = StoredFloat(key);
    float value = std::isfinite(stored) ? std::clamp(stored, low, high) : fallback;
    if (!(value == stored))
    {
        VE_LOG_WARNING("The setting \"%s\" (%g) is corrected to %g", key.c_str(), double(stored),
                       double(value));
        ConfigManager::SetFloatVariable(key.c_str(), value);
    }
    return value;
}
} // namespace

CutPlaneToolMenuHandler::CutPlaneToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

CutPlaneToolMenuHandler::~CutPlaneToolMenuHandler() = default;

GuiElement* CutPlaneToolMenuHandler::Root() const
{
    if (m_trustRoot)
        return m_menuRoot;
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return ShownMenuRoot(*this, services ? services->GetMenuStateMachine() : nullptr,
                         m_tool->IsPrimary());
}

std::string CutPlaneToolMenuHandler::UnitText(const std::string& unit)
{
    return unit == "\xCE\xBCm" ? std::string("\xC2\xB5m") : unit;
}

VoxelProject* CutPlaneToolMenuHandler::CurrentProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

VoxelProject* CutPlaneToolMenuHandler::MainProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    BaseProject* project = services ? services->GetProject() : nullptr;
    return project ? project->ToVoxelProject() : nullptr;
}

CutPlane* CutPlaneToolMenuHandler::Logic() const
{
    return m_tool->Find<CutPlane>();
}

std::pair<bool, bool> CutPlaneToolMenuHandler::OtherHandOnly() const
{
    const bool primary = m_tool->IsPrimary();
    return {!primary, primary};
}

GuiElement* CutPlaneToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("CutPlaneToolMenu.xml");
    const TrustRoot trust(m_trustRoot);
    ShowTab(0);
    m_cutListDirty = false;
    RefreshCutList();
    return m_menuRoot;
}

void CutPlaneToolMenuHandler::ResetTabs()
{
    const glm::vec4 faint = GUILoader::Instance().GetColorVariable("FaintBackground");
    for (const std::string& tab : CUT_PLANE_TAB_NAMES)
        if (GuiElement* button = Element<GuiElement>(Root(), tab))
            button->GetRenderProxy().SetColor(faint);
    for (const std::string& content : CUT_PLANE_TAB_CONTENT_NAMES)
        if (GuiElement* element = Element<GuiElement>(Root(), content))
        {
            element->SetVisible(false);
            element->SetEnabled(false);
        }
    Text(Root(), "SettingsLabel", "Settings");
    Text(Root(), "CutsLabel", "Cuts");
}

void CutPlaneToolMenuHandler::ShowTab(int tab)
{
    ResetTabs();
    if (GuiElement* button = Element<GuiElement>(Root(), CUT_PLANE_TAB_NAMES[size_t(tab)]))
        button->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("Background"));
    if (GuiElement* content = Element<GuiElement>(Root(), CUT_PLANE_TAB_CONTENT_NAMES[size_t(tab)]))
    {
        content->SetVisible(true);
        content->SetEnabled(true);
    }
    Text(Root(), tab == 0 ? "SettingsLabel" : "CutsLabel",
         tab == 0 ? "<b>Settings</b>" : "<b>Cuts</b>");
    m_currentTab = tab;
}

void CutPlaneToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    // Actions of every menu reach every listener, also while the application is being taken
    // down (when the host is gone): only the menu's own are looked at.
    static const std::set<std::string> own = {"settingsTab",
                                              "cutsTab",
                                              "slab_clipping",
                                              "head_slab",
                                              "slab_width",
                                              "data_patch",
                                              "orthogonal_patches",
                                              "cut_patch_size",
                                              "snap_to_axis",
                                              "cutplane_angle_offset",
                                              "volaction_cutMesh",
                                              "cutSWC",
                                              "select_cut",
                                              "delete_cut_item",
                                              "show_all"};
    if (!own.count(action.action))
        return;
    // An action comes from the menu on show (or from its own caller, who holds the root).
    const TrustRoot trust(m_trustRoot);
    if (action.action == "settingsTab" || action.action == "cutsTab")
    {
        ShowTab(action.action == "settingsTab" ? 0 : 1);
        m_cutListDirty = true;
        return;
    }
    if (m_currentTab == 0)
        OnSettingsAction(action);
    else
        OnCutsAction(action);
}

void CutPlaneToolMenuHandler::OnSettingsAction(const Qe::BasicEvents::GUIAction& action)
{
    const bool right = m_tool->IsPrimary();
    VoxelProject* current = CurrentProject();
    const std::string& name = action.action;
    if (name == "slab_clipping")
    {
        ConfigManager::SetBoolVariable(Key("useSlabClipping", right).c_str(), action.checked);
        if (CutPlane* logic = Logic())
            logic->ShowSlabClippingState(action.checked);
    }
    else if (name == "head_slab")
    {
        VoxelProject* main = MainProject();
        if (HeadSlabManager* slab = main ? main->GetSlabManager() : nullptr)
        {
            slab->SetIsEnabled(action.checked);
            slab->SetIsRightHand(right);
        }
    }
    else if (name == "slab_width")
    {
        if (!current || !std::isfinite(action.valueA))
            return;
        ConfigManager::SetFloatVariable(Key("slabWidth", right).c_str(), action.valueA);
        Text(Root(), "slab_width_value",
             Format("%.2f ", double(action.valueA)) +
                 UnitText(current->GetProjectFile().GetVoxelUnit()));
    }
    else if (name == "data_patch")
        ConfigManager::SetBoolVariable(Key("showPatch", right).c_str(), action.checked);
    else if (name == "orthogonal_patches")
    {
        if (current && current->GetOctree())
            current->GetOctree()->EnableOrthogonalPatches(action.checked);
        Mark();
    }
    else if (name == "cut_patch_size")
    {
        if (!std::isfinite(action.valueA))
            return;
        ConfigManager::SetFloatVariable(Key("slicePatchSize", right).c_str(), action.valueA);
        Text(Root(), "patch_size_value", Format("%.3f", double(action.valueA)));
    }
    else if (name == "snap_to_axis")
    {
        ConfigManager::SetBoolVariable("snapToAxis", action.checked);
        Mark();
    }
    else if (name == "cutplane_angle_offset")
    {
        if (!std::isfinite(action.valueA))
            return;
        const int angle = int(std::lround(std::clamp(action.valueA, kAngleLow, kAngleHigh)));
        ConfigManager::SetFloatVariable("cutplaneAngleOffset", float(angle));
        m_tool->GetHost()->UpdateCutplaneAngleOffset(float(angle));
        Text(Root(), "cutplane_angle_offset_value", std::to_string(angle));
        if (CutPlaneManager* manager = current ? current->GetCutPlaneManager() : nullptr)
        {
            std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
            (m_tool->IsPrimary() ? dirty.second : dirty.first) = true;
            manager->SetAreMenusDirty(dirty);
        }
    }
    else if (name == "volaction_cutMesh")
    {
        ConfigManager::SetBoolVariable("cutMesh", action.checked);
        auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
        if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
            client->UpdateCutMeshes(action.checked);
    }
    else if (name == "cutSWC")
        ConfigManager::SetBoolVariable("cutSWC", action.checked);
}

void CutPlaneToolMenuHandler::OnCutsAction(const Qe::BasicEvents::GUIAction& action)
{
    if (action.action == "show_all")
    {
        ConfigManager::SetBoolVariable("showAllPlanes", action.checked);
        if (CutPlane* logic = Logic())
            logic->SetShowAllPlanes(action.checked);
        Mark();
        return;
    }
    if (action.action != "select_cut" && action.action != "delete_cut_item")
        return;
    const std::optional<int> slot = ParseMenuIndex(action.argument, 0, CutPlane::kSlots - 1);
    if (!slot)
    {
        VE_LOG_WARNING("The cut \"%s\" of \"%s\" is ignored: cuts are 0 to %d",
                       action.argument.c_str(), action.action.c_str(), CutPlane::kSlots - 1);
        return;
    }
    if (action.action == "delete_cut_item")
    {
        DeleteCut(*slot);
        return;
    }
    // The list shows the current project's cuts, so the selection goes to that project too.
    VoxelProject* current = CurrentProject();
    if (current && current->GetOctree())
        current->GetOctree()->SelectCutplaneIndex(*slot);
    Mark();
}

void CutPlaneToolMenuHandler::DeleteCut(int slot)
{
    // The row and its colour are the current project's: the cut goes from that project, also
    // while the attached project is the current one.
    VoxelProject* current = CurrentProject();
    OctreeDriver* octree = current ? current->GetOctree() : nullptr;
    if (!octree)
        return;
    if (CutPlaneManager* colours = current->GetCutPlaneManager())
        colours->MoveColorToBack(slot);
    const int selected = octree->GetCutplaneIndex();
    octree->RemoveCutplane(slot);
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
    {
        std::vector<glm::vec4> planes = octree->GetCutPlaneList();
        client->UpdateCutplanes(planes);
    }
    RecordWorldStateKeyFrame(services ? services->GetToolKeyFrames() : nullptr);
    if (slot == selected)
        octree->SelectCutplaneIndex(0);
    RefreshCutList();
    MarkOtherHandDirty();
}

void CutPlaneToolMenuHandler::Mark()
{
    m_cutListDirty = true;
    if (VoxelProject* current = CurrentProject())
        if (CutPlaneManager* manager = current->GetCutPlaneManager())
            manager->SetAreMenusDirty(OtherHandOnly());
}

void CutPlaneToolMenuHandler::MarkCutListDirty(bool dirty)
{
    m_cutListDirty = dirty;
    if (VoxelProject* current = CurrentProject())
        if (CutPlaneManager* manager = current->GetCutPlaneManager())
            manager->SetAreMenusDirty({true, true});
}

void CutPlaneToolMenuHandler::MarkOtherHandDirty()
{
    if (VoxelProject* current = CurrentProject())
        if (CutPlaneManager* manager = current->GetCutPlaneManager())
            manager->SetAreMenusDirty(OtherHandOnly());
}

void CutPlaneToolMenuHandler::SetSlabWidth(float width, bool right)
{
    VoxelProject* current = CurrentProject();
    if (!current)
        return;
    const ProjectIO::Project file = current->GetProjectFile();
    const float clamped =
        SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize()).Clamp(width);
    if (auto* slider = Element<Slider>(Root(), "slab_width_slider"))
        slider->SetValue(clamped);
    Text(Root(), "slab_width_value",
         Format("%.2f ", double(clamped)) + UnitText(file.GetVoxelUnit()));
    ConfigManager::SetFloatVariable(Key("slabWidth", right).c_str(), clamped);
}

void CutPlaneToolMenuHandler::SetShowPatchChecked(bool checked)
{
    Check(Root(), "show_patch_checkbox", checked);
}

void CutPlaneToolMenuHandler::SetSlabClippingChecked(bool checked)
{
    Check(Root(), "slab_clipping_checkbox", checked);
}

void CutPlaneToolMenuHandler::Update(float)
{
    const glm::vec4 background = GUILoader::Instance().GetColorVariable("Background");
    const glm::vec4 transparent = GUILoader::Instance().GetColorVariable("Transparent");
    for (size_t tab = 0; tab < CUT_PLANE_TAB_NAMES.size(); ++tab)
        if (GuiElement* button = Element<GuiElement>(Root(), CUT_PLANE_TAB_NAMES[tab]))
            button->GetRenderProxy().SetColor(int(tab) == m_currentTab ? background : transparent);
    VoxelProject* current = CurrentProject();
    VoxelProject* main = MainProject();
    if (!main || !current)
    {
        if (!m_emptyListShown)
        {
            RefreshCutList();
            m_emptyListShown = true;
        }
        return;
    }
    if (HeadSlabManager* slab = main->GetSlabManager())
        Check(Root(), "head_slab_checkbox",
              slab->GetIsEnabled() && slab->GetIsRightHand() == m_tool->IsPrimary());
    m_emptyListShown = false;
    // The flags are read and cleared on the project they are written to (the current one),
    // so a change reaches each menu once.
    if (CutPlaneManager* manager = current->GetCutPlaneManager())
    {
        std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
        bool& mine = m_tool->IsPrimary() ? dirty.first : dirty.second;
        if (mine)
        {
            RefreshCutList();
            mine = false;
            manager->SetAreMenusDirty(dirty);
        }
    }
    if (m_cutListDirty)
    {
        RefreshCutList();
        m_cutListDirty = false;
    }
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    NarrationPlayer* narration = services ? services->GetNarrationPlayer() : nullptr;
    StateSync::WorldState* world = services ? services->GetWorldState() : nullptr;
    const bool shared =
        (client && client->GetState() == 2) || (narration && narration->GetState() == 2);
    if (shared && world && world->GetFieldData())
        Check(Root(), "check_cutMesh", world->Get<bool>(StateSync::WorldStateBlock::CutMeshes));
}

void CutPlaneToolMenuHandler::RefreshCutList()
{
    ++m_refreshCount;
    const bool right = m_tool->IsPrimary();
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    auto* list = Element<ScrollWindow>(Root(), "cut_list_container");
    if (list)
    {
        list->ForEachChild([](GuiElement* row) { row->UnregisterInput(); });
        list->DeleteChildren();
    }
    Check(Root(), "show_all_checkbox", ConfigManager::GetBoolVariable("showAllPlanes"));
    VoxelProject* current = CurrentProject();
    OctreeDriver* octree = current ? current->GetOctree() : nullptr;
    // The row template is read with the first list, not when the tool document is read.
    if (list && octree && !m_itemTemplate)
        m_itemTemplate.reset(GUILoader::Instance().LoadDOC("CutPlaneItemTemplate.xml"));
    if (list && octree && m_itemTemplate)
    {
        const std::vector<glm::vec4> planes = octree->GetCutPlaneList();
        CutPlaneManager* colours = current->GetCutPlaneManager();
        Qe::EventManager* events = services ? services->GetEventManager() : nullptr;
        for (int i = 0; i < int(planes.size()) && i < CutPlane::kSlots; ++i)
        {
            if (planes[size_t(i)] == glm::vec4(0.0f))
                continue;
            GuiElement* row = m_itemTemplate->CloneTree();
            row->SetLayoutRule(4, 2, float(i) * kRowHeight);
            const std::string index = std::to_string(i);
            GuiElement* root = row->FindChild("item_root");
            if (auto* widget = dynamic_cast<GuiWidget*>(root))
                widget->SetArgument(index);
            Text(row, "item_name", "<b>#" + index + "</b>");
            if (auto* remove = Element<GuiWidget>(row, "delete_item"))
                remove->SetArgument(index);
            if (GuiElement* swatch = row->FindChild("item_color"))
                swatch->GetRenderProxy().SetColor(
                    (colours ? colours->GetColor(i) : glm::vec4(255.0f)) * 0.003921569f);
            if (root)
            {
                if (i == octree->GetCutplaneIndex())
                    root->GetRenderProxy().SetColor(
                        GUILoader::Instance().GetColorVariable("Background"));
                root->SetName("item_root_" + index);
            }
            if (events)
                row->RegisterInput(events, right ? kPrimaryRows : kSecondaryRows);
            list->AddChild(row);
        }
        list->SetContentLength(kRowHeight * float(planes.size()));
        list->SetSnapInterval(kRowHeight);
    }
    RefreshSettings();
}

void CutPlaneToolMenuHandler::RefreshSettings()
{
    const bool right = m_tool->IsPrimary();
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    Check(Root(), "slab_clipping_checkbox", StoredBool(Key("useSlabClipping", right)));
    Check(Root(), "cutSWC", ConfigManager::GetBoolVariable("cutSWC"));
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    NarrationPlayer* narration = services ? services->GetNarrationPlayer() : nullptr;
    StateSync::WorldState* world = services ? services->GetWorldState() : nullptr;
    const bool shared =
        (client && client->GetState() == 2) || (narration && narration->GetState() == 2);
    Check(Root(), "check_cutMesh",
          shared && world ? world->Get<bool>(StateSync::WorldStateBlock::CutMeshes)
                          : ConfigManager::GetBoolVariable("cutMesh"));
    VoxelProject* current = CurrentProject();
    if (current)
    {
        const ProjectIO::Project file = current->GetProjectFile();
        const SlabWidthRange range =
            SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize());
        const float width = Corrected(Key("slabWidth", right), range.low,
                                      std::max(range.low, range.high), range.low);
        if (auto* slider = Element<Slider>(Root(), "slab_width_slider"))
        {
            slider->SetRange(range.low, std::max(range.low, range.high));
            slider->SetValue(width);
        }
        Text(Root(), "slab_width_value",
             Format("%.2f ", double(width)) + UnitText(file.GetVoxelUnit()));
    }
    Check(Root(), "show_patch_checkbox", StoredBool(Key("showPatch", right)));
    Check(Root(), "orthogonal_patch_checkbox",
          current && current->GetOctree() && current->GetOctree()->GetIsOrthogonalPatchesEnabled());
    const float patch =
        Corrected(Key("slicePatchSize", right), kPatchSizeLow, kPatchSizeHigh, 0.2f);
    if (auto* slider = Element<Slider>(Root(), "patch_size_slider"))
        slider->SetValue(patch);
    Text(Root(), "patch_size_value", Format("%.3f", double(patch)));
    const float angle = Corrected("cutplaneAngleOffset", kAngleLow, kAngleHigh, 0.0f);
    if (auto* slider = Element<Slider>(Root(), "cutplane_angle_offset_slider"))
        slider->SetValue(angle);
    Text(Root(), "cutplane_angle_offset_value", std::to_string(int(angle)));
    const bool snap = ConfigManager::GetBoolVariable("snapToAxis");
    Check(Root(), "snap_to_axis_checkbox", snap);
    if (CutPlane* logic = Logic())
        logic->SetSnapToAxis(snap);
}
