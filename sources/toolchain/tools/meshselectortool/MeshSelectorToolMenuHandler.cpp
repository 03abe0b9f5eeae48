#include "toolchain/tools/meshselectortool/MeshSelectorToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

const char* const MeshSelectorToolMenuHandler::kAllSurfaces = "<b>All Surfaces</b>";

namespace
{
constexpr uint64_t kPrimaryRows = 8;
constexpr uint64_t kSecondaryRows = 16;
constexpr int kViewCount = 14;

// Shared by both hands' handlers: the focus mode of a dragged slider.
bool s_lastDragging = false;
bool s_savedViewVisible[kViewCount] = {};

template <typename T> T* Element(GuiElement* root, const std::string& name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

void Text(GuiElement* root, const std::string& name, const std::string& text)
{
    if (auto* label = Element<Label>(root, name))
        label->SetText(text, true);
}

std::string Percent(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", double(value));
    return text;
}

std::map<std::string, float> OpacityMap(const MeshManager& manager)
{
    std::map<std::string, float> map = manager.GetTagOpacities();
    map[MeshSelectorToolMenuHandler::kAllSurfaces] = manager.GetSurfaceGlobalOpacity();
    return map;
}

glm::vec4 Color(const char* name)
{
    return GUILoader::Instance().GetColorVariable(name);
}
} // namespace

MeshSelectorToolMenuHandler::~MeshSelectorToolMenuHandler() = default;

VoxelProject* MeshSelectorToolMenuHandler::CurrentProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

GuiElement* MeshSelectorToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("MeshSelectorToolMenu.xml");
    if (auto* rule = Element<RadioButton>(m_menuRoot, "mesh_opacity_radio_button"))
        rule->SetItems(glm::ivec2(2, 1),
                       ConfigManager::GetBoolVariable("useHighestMeshTagOpacity") ? 1 : 0,
                       {"Use Lowest Tag Opacity", "Use Highest Tag Opacity"}, Color("AccentSolid"));
    if (CurrentProject())
        RebuildTagList();
    return m_menuRoot;
}

void MeshSelectorToolMenuHandler::RebuildTagList()
{
    auto* list = Element<ScrollWindow>(m_menuRoot, "mesh_tags_scrollwindow");
    if (!list)
        return;
    std::vector<GuiElement*> rows;
    list->ForEachChild(
        [&rows](GuiElement* row)
        {
            if (row->GetName() == "item_root")
                rows.push_back(row);
        });
    for (GuiElement* row : rows)
    {
        row->UnregisterInput();
        delete list->RemoveChild(row);
    }
    VoxelProject* project = CurrentProject();
    MeshManager* manager = project ? project->GetMeshManager() : nullptr;
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    Qe::EventManager* events = services ? services->GetEventManager() : nullptr;
    if (manager)
    {
        const std::map<std::string, float> map = OpacityMap(*manager);
        const size_t n = map.size();
        size_t k = 1;
        for (const auto& [tag, opacity] : map)
        {
            GuiElement* row = GUILoader::Instance().LoadDOC("MeshSelectorItemTemplate.xml");
            if (!row)
                break;
            row->SetName("item_root");
            const bool all = tag == kAllSurfaces;
            // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on
            // a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
            Text(row, "tag_number",
                 all ? std::string() : "(" + std::to_string(k) + "/" + std::to_string(n) + ")");
#pragma GCC diagnostic pop
            Text(row, "tag_name", tag);
            if (GuiElement* value = row->FindChild("opacity_value"))
            {
                Text(value, "opacity_value", Percent(opacity * 100.0f));
                value->SetName("opacity_value_" + tag);
            }
            if (auto* slider = Element<Slider>(row, "mesh_tag_opacity_slider"))
            {
                slider->SetValue(opacity * 100.0f);
                slider->SetArgument(tag);
            }
            if (!all)
                row->SetLayoutRule(4, 2, float(k++) * kRowPitch);
            if (events)
                row->RegisterInput(events, m_tool->IsPrimary() ? kPrimaryRows : kSecondaryRows);
            list->AddChild(row);
        }
        list->SetSnapInterval(kRowPitch);
        list->SetContentLength(float(n) * kRowPitch);
        if (const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr())
            set->UpdateMeshOpacities();
    }
    else
        list->SetContentLength(0.0f);
    if (GuiElement* background = Element<GuiElement>(m_menuRoot, "mesh_selector_background"))
        if (GuiElement* tags = background->FindChild("mesh_tags_background"))
            tags->SetChildrenColor("mesh_tags_scrollwindow", false, Color("FaintBackground"));
}

void MeshSelectorToolMenuHandler::RefreshTagSliders()
{
    VoxelProject* project = CurrentProject();
    MeshManager* manager = project ? project->GetMeshManager() : nullptr;
    auto* list = Element<ScrollWindow>(m_menuRoot, "mesh_tags_scrollwindow");
    if (!manager || !list)
        return;
    std::map<std::string, float> map = OpacityMap(*manager);
    list->ForEachChild(
        [this, &map](GuiElement* row)
        {
            auto* name = Element<Label>(row, "tag_name");
            if (!name)
                return;
            const std::string tag = name->GetText();
            const float opacity = map[tag];
            if (auto* slider = Element<Slider>(row, "mesh_tag_opacity_slider"))
                slider->SetValue(opacity * 100.0f);
            Text(m_menuRoot, "opacity_value_" + tag, Percent(opacity * 100.0f));
        });
    if (const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr())
        set->UpdateMeshOpacities();
}

void MeshSelectorToolMenuHandler::SetSliderFocus(const std::string& tag, bool dragging)
{
    const bool right = m_tool->IsPrimary();
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    if (GuiElement* frame = menus ? menus->GetToolMenuRoot(right) : nullptr)
    {
        const char* content = right ? "ContentRight" : "ContentLeft";
        frame->SetChildrenColor("Background", dragging, glm::vec4(0.0f));
        if (GuiElement* background = frame->FindChild("Background"))
            background->SetChildrenColor(content, dragging, Color("Background"));
        if (GuiElement* inner = frame->FindChild(content))
            inner->SetChildrenColor(right ? "UserContentRight" : "UserContentLeft", dragging,
                                    glm::vec4(0.0f));
    }
    if (GuiElement* background = Element<GuiElement>(m_menuRoot, "mesh_selector_background"))
        background->SetChildrenColor("mesh_tags_background", dragging, glm::vec4(0.0f));
    if (GuiElement* tags = Element<GuiElement>(m_menuRoot, "mesh_tags_background"))
        tags->SetChildrenColor("mesh_tags_scrollwindow", dragging, Color("FaintBackground"));
    if (auto* list = Element<ScrollWindow>(m_menuRoot, "mesh_tags_scrollwindow"))
        list->ForEachChild(
            [&](GuiElement* row)
            {
                auto* name = Element<Label>(row, "tag_name");
                row->SetVisible(!dragging || (name && name->GetText() == tag));
            });
    VirtualDisplay* display = menus ? menus->GetVirtualDisplay() : nullptr;
    if (dragging == s_lastDragging || !display)
        return;
    s_lastDragging = dragging;
    const int own = right ? 4 : 5;
    for (int view = 0; view < kViewCount; ++view)
    {
        if (view == own)
            continue;
        if (dragging)
        {
            s_savedViewVisible[view] = display->IsViewVisible(view);
            display->SetViewVisible(view, false);
        }
        else
            display->SetViewVisible(view, s_savedViewVisible[view]);
    }
}

void MeshSelectorToolMenuHandler::MarkOtherHandMenuDirty()
{
    VoxelProject* project = CurrentProject();
    if (MeshManager* manager = project ? project->GetMeshManager() : nullptr)
    {
        const bool right = m_tool->IsPrimary();
        manager->SetAreMenusDirty(!right, right);
    }
}

void MeshSelectorToolMenuHandler::RecordKeyFrame() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    RecordWorldStateKeyFrame(services ? services->GetToolKeyFrames() : nullptr);
}

void MeshSelectorToolMenuHandler::SetTagOpacity(VoxelProject& project, const std::string& tag,
                                                float percent, bool dragging)
{
    MeshManager* manager = project.GetMeshManager();
    if (!manager)
        return;
    if (tag != kAllSurfaces && manager->GetTagOpacities().count(tag) == 0)
    {
        VE_LOG_WARNING("The opacity of the tag \"%s\" is ignored: the project has no such tag",
                       tag.c_str());
        return;
    }
    SetSliderFocus(tag, dragging);
    Text(m_menuRoot, "opacity_value_" + tag, Percent(percent));
    if (tag == kAllSurfaces)
        manager->SetSurfaceGlobalOpacity(percent * 0.01f);
    else
        manager->SetTagOpacity(tag, percent * 0.01f, !dragging);
    if (const std::shared_ptr<MeshSet> set = project.GetMeshSetPtr())
        set->UpdateMeshOpacities();
    if (!dragging)
    {
        MarkOtherHandMenuDirty();
        RecordKeyFrame();
    }
}

void MeshSelectorToolMenuHandler::SetAll(VoxelProject& project, const std::string& value)
{
    MeshManager* manager = project.GetMeshManager();
    if (!manager)
        return;
    const float x = value == "0" ? 0.0f : 1.0f;
    manager->SetSurfaceGlobalOpacity(x);
    for (const auto& entry : manager->GetTagOpacities())
        manager->SetTagOpacity(entry.first, x, true);
    if (const std::shared_ptr<MeshSet> set = project.GetMeshSetPtr())
        set->UpdateMeshOpacities();
    RefreshTagSliders();
    MarkOtherHandMenuDirty();
    RecordKeyFrame();
}

void MeshSelectorToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    VoxelProject* project = CurrentProject();
    if (action.action == "mesh_tag_opacity")
    {
        if (!project)
            return;
        if (!std::isfinite(action.valueA))
        {
            VE_LOG_WARNING("The opacity of the tag \"%s\" is ignored: it is not a number",
                           action.argument.c_str());
            return;
        }
        SetTagOpacity(*project, action.argument, std::clamp(action.valueA, 0.0f, 100.0f),
                      action.ongoing);
    }
    else if (action.action == "opacity_precedence")
    {
        const std::optional<int> rule = ParseMenuIndex(action.argument, 0, 1);
        if (!rule)
        {
            VE_LOG_WARNING("The opacity rule \"%s\" is ignored: rules are 0 and 1",
                           action.argument.c_str());
            return;
        }
        const bool highest = *rule > 0;
        ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", highest);
        auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
        if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
            client->UpdateUseHighestTagOpacity(highest);
        if (project && project->GetMeshSetPtr())
            project->GetMeshSetPtr()->UpdateMeshOpacities();
        MarkOtherHandMenuDirty();
    }
    else if (action.action == "wrist_selection_action")
        RebuildTagList();
    else if (action.action == "opacities")
    {
        if (project)
            SetAll(*project, action.argument);
    }
}

void MeshSelectorToolMenuHandler::Update(float)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    // Only the menu the hand shows: one it replaced is gone.
    if (!m_menuRoot || ShownMenuRoot(*this, services ? services->GetMenuStateMachine() : nullptr,
                                     m_tool->IsPrimary()) != m_menuRoot)
        return;
    VoxelProject* project = CurrentProject();
    if (!project)
    {
        if (!m_emptyListShown)
        {
            RebuildTagList();
            m_emptyListShown = true;
        }
        return;
    }
    m_emptyListShown = false;
    MeshManager* manager = project->GetMeshManager();
    if (!manager)
        return;
    std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
    bool& own = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (!own)
        return;
    RefreshTagSliders();
    own = false;
    manager->SetAreMenusDirty(dirty.first, dirty.second);
}
