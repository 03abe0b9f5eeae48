#include "toolchain/tools/multivariatetool/MultivariateDataToolMenuHandler.h"

#include "foundation/multivariatedata/Column.h"
#include "foundation/multivariatedata/visualization/DataSource.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

namespace
{
constexpr uint64_t kPrimaryRows = 8;
constexpr uint64_t kSecondaryRows = 16;
constexpr int kSources = 4;
const std::string kVariablePrefix = "var_";

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

// The row's radio of a variable: rows and their roots carry the variable's name.
RadioButton* RadioOf(GuiElement* list, const std::string& variable)
{
    RadioButton* found = nullptr;
    if (list)
        list->ForEachChild(
            [&](GuiElement* row)
            {
                if (!found && row->GetName() == variable)
                    found = Element<RadioButton>(row, "radio_button");
            });
    return found;
}

int ColumnIndex(MVD::Visualization& view, const std::string& name)
{
    const auto& columns = view.GetDataTable().GetColumns();
    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k] && columns[k]->GetName() == name)
            return int(k);
    return -1;
}

// The slot (0 to 3) that holds the column, or -1.
int SlotOf(const glm::ivec4& axes, int column)
{
    for (int slot = 0; slot < 4; ++slot)
        if (column >= 0 && axes[slot] == column)
            return slot;
    return -1;
}
} // namespace

MultivariateDataToolMenuHandler::MultivariateDataToolMenuHandler(Tool* tool) : ToolMenuHandler(tool)
{
}

MultivariateDataToolMenuHandler::~MultivariateDataToolMenuHandler() = default;

std::string MultivariateDataToolMenuHandler::SourceText(int source)
{
    // One text per source, whether the menu loaded on it or stepped to it.
    switch (source)
    {
    case MVD::DataSource_None:
        return "None";
    case MVD::DataSource_Stored:
        return "Annotation";
    case MVD::DataSource_MaskStatistics:
        return "Mask Statistics";
    case MVD::DataSource_AnnotatedMasks:
        return "Mask Annotation";
    default:
        return "";
    }
}

VoxelProject* MultivariateDataToolMenuHandler::Project() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

std::shared_ptr<MVD::Visualization> MultivariateDataToolMenuHandler::CurrentView() const
{
    VoxelProject* project = Project();
    if (!project)
        return nullptr;
    auto& views = project->GetMultivariateDataMap();
    const auto found = views.find(project->GetCurrentMultivariateDataSource());
    return found == views.end() ? nullptr : found->second;
}

void MultivariateDataToolMenuHandler::SetSourceLabel(const std::string& text)
{
    if (auto* label = Element<Label>(m_menuRoot, "label_source"))
        label->SetText(text, true);
}

GuiElement* MultivariateDataToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("MultivariateDataToolMenu.xml");
    VoxelProject* project = Project();
    SetSourceLabel(project ? SourceText(project->GetCurrentMultivariateDataSource()) : "");
    if (project)
    {
        BuildList();
        m_lastSource = project->GetCurrentMultivariateDataSource();
    }
    return m_menuRoot;
}

void MultivariateDataToolMenuHandler::BuildList()
{
    auto* list = Element<ScrollWindow>(m_menuRoot, "variables_scrollwindow");
    if (!list)
        return;
    list->ForEachChild([](GuiElement* row) { row->UnregisterInput(); });
    list->DeleteChildren();
    list->SetContentLength(0.0f);
    const std::shared_ptr<MVD::Visualization> view = Project() ? CurrentView() : nullptr;
    if (!view || view->GetDataTable().GetColumns().empty())
        return;
    // The row template is read with the first list, not when the tool document is read.
    if (!m_itemTemplate)
        m_itemTemplate.reset(GUILoader::Instance().LoadDOC("MultivariateDataItemTemplate.xml"));
    if (!m_itemTemplate)
        return;
    const auto& columns = view->GetDataTable().GetColumns();
    const glm::ivec4 axes = view->GetAxisIndex();
    const int n = int(columns.size());
    for (int k = 0; k < n; ++k)
    {
        const std::string name = columns[size_t(k)] ? columns[size_t(k)]->GetName() : "";
        GuiElement* row = m_itemTemplate->CloneTree();
        if (auto* label = Element<Label>(row, "var_name"))
            label->SetText(name, true);
        if (auto* number = Element<Label>(row, "var_number"))
            number->SetText(std::to_string(k + 1) + "/" + std::to_string(n), true);
        if (auto* radio = Element<RadioButton>(row, "radio_button"))
        {
            radio->SetAction(kVariablePrefix + name);
            // The slot of a column of the same name (the first of equal names counts).
            int selected = 0;
            for (int slot = 0; slot < 4 && selected == 0; ++slot)
                if (axes[slot] >= 0 && axes[slot] < n && columns[size_t(axes[slot])] &&
                    columns[size_t(axes[slot])]->GetName() == name)
                    selected = slot + 1;
            radio->SetItems(glm::ivec2(1, 5), selected, {"", "", "", "", ""}, glm::vec4(-1.0f));
        }
        if (GuiElement* root = row->FindChild("item_root"))
        {
            root->SetLayoutRule(4, 2, float(k) * kRowHeight);
            root->SetName(name);
        }
        row->SetName(name);
        list->AddChild(row);
    }
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (Qe::EventManager* events = services ? services->GetEventManager() : nullptr)
        list->ForEachChild(
            [&](GuiElement* row)
            { row->RegisterInput(events, m_tool->IsPrimary() ? kPrimaryRows : kSecondaryRows); });
    list->SetContentLength(float(n) * kRowHeight);
    list->SetSnapInterval(kRowHeight);
}

void MultivariateDataToolMenuHandler::RefreshRadios()
{
    auto* list = Element<ScrollWindow>(m_menuRoot, "variables_scrollwindow");
    const std::shared_ptr<MVD::Visualization> view = CurrentView();
    if (!list || !view)
        return;
    const glm::ivec4 axes = view->GetAxisIndex();
    list->ForEachChild(
        [&](GuiElement* row)
        {
            if (auto* radio = Element<RadioButton>(row, "radio_button"))
                radio->SetSelectedIndex(SlotOf(axes, ColumnIndex(*view, row->GetName())) + 1);
        });
}

void MultivariateDataToolMenuHandler::ShareAndShow(MVD::Visualization& view)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    const std::shared_ptr<InteractiveBox> box = view.GetInteractiveObject();
    if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
    {
        if (box)
            client->UpdateMVDTransform(box->GetModelMatrix());
        client->UpdateMVDAxisIndex(view.GetAxisIndex());
    }
    if (ObjectScene* scene = m_tool->GetHost()->GetObjectScene(); scene && box)
        scene->AddObject(box, "Default");
    view.CreateStack();
    view.SetAreMenusDirty({true, true});
}

void MultivariateDataToolMenuHandler::ChooseSlot(const std::string& variable,
                                                 const std::string& argument)
{
    const std::shared_ptr<MVD::Visualization> view = CurrentView();
    if (!view)
        return;
    const std::optional<int> choice = ParseMenuIndex(argument, 0, 4);
    if (!choice)
    {
        VE_LOG_WARNING("The axis choice \"%s\" of the variable \"%s\" is ignored: choices are 0 "
                       "to 4.",
                       argument.c_str(), variable.c_str());
        return;
    }
    const int c = ColumnIndex(*view, variable);
    if (c < 0)
    {
        VE_LOG_WARNING("The plot has no variable \"%s\"; the axis choice is ignored.",
                       variable.c_str());
        return;
    }
    // The other hand's menu refreshes.
    view->SetAreMenusDirty(m_tool->IsPrimary() ? std::array<bool, 2>{false, true}
                                               : std::array<bool, 2>{true, false});
    auto* list = Element<ScrollWindow>(m_menuRoot, "variables_scrollwindow");
    glm::ivec4 axes = view->GetAxisIndex();
    // The slot the variable holds now, from the plot itself: the row's radio may already
    // show the new choice.
    const int old = SlotOf(axes, c);
    const int chosen = *choice - 1;
    if (chosen == -1)
    {
        if (old != -1)
            view->SetAxisColumn(-1, old);
        return;
    }
    if (chosen == old)
        return;
    const int p = axes[chosen];
    if (p >= 0 && p != c)
    {
        // The slot is taken: the two variables swap.
        if (RadioButton* other =
                RadioOf(list, view->GetDataTable().GetColumns()[size_t(p)]
                                  ? view->GetDataTable().GetColumns()[size_t(p)]->GetName()
                                  : std::string()))
            other->SetSelectedIndex(old + 1);
        if (old != -1)
            view->SetAxisColumn(p, old);
    }
    else if (old != -1)
    {
        // Moved to a free slot: it leaves the one it held.
        view->SetAxisColumn(-1, old);
    }
    view->SetAxisColumn(c, chosen);
    if (RadioButton* mine = RadioOf(list, variable))
        mine->SetSelectedIndex(chosen + 1);
    ShareAndShow(*view);
}

void MultivariateDataToolMenuHandler::Step(int direction)
{
    VoxelProject* project = Project();
    if (!project)
        return;
    const int s = project->GetCurrentMultivariateDataSource();
    auto& views = project->GetMultivariateDataMap();
    auto viewOf = [&](int source) -> std::shared_ptr<MVD::Visualization>
    {
        const auto found = views.find(MVD::DataSource(source));
        return found == views.end() ? nullptr : found->second;
    };
    if (const std::shared_ptr<MVD::Visualization> view = viewOf(s))
    {
        if (ObjectScene* scene = m_tool->GetHost()->GetObjectScene();
            scene && view->GetInteractiveObject())
            scene->RemoveObject(view->GetInteractiveObject(), "Default");
        view->ClearScene();
    }
    const int next = ((s + direction) % kSources + kSources) % kSources;
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
        client->UpdateMVDSource(uint8_t(next));
    SetSourceLabel(SourceText(next));
    if ((next == MVD::DataSource_MaskStatistics || next == MVD::DataSource_AnnotatedMasks) &&
        project->GetOctree())
        project->GetOctree()->SetCountVolume(true);
    m_isListStale = true;
    if (const std::shared_ptr<MVD::Visualization> view = viewOf(next))
        ShareAndShow(*view);
}

void MultivariateDataToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    const std::string& name = action.action;
    if (name == "next_source")
        Step(1);
    else if (name == "previous_source")
        Step(-1);
    else if (name.size() > kVariablePrefix.size() && name.rfind(kVariablePrefix, 0) == 0)
        ChooseSlot(name.substr(kVariablePrefix.size()), action.argument);
}

void MultivariateDataToolMenuHandler::Update(float)
{
    VoxelProject* project = Project();
    if (!project)
    {
        if (auto* list = Element<ScrollWindow>(m_menuRoot, "variables_scrollwindow"))
        {
            list->ForEachChild([](GuiElement* row) { row->UnregisterInput(); });
            list->DeleteChildren();
        }
        SetSourceLabel("");
        return;
    }
    const std::shared_ptr<MVD::Visualization> view = CurrentView();
    if (!view)
        return;
    const std::array<bool, 2> dirty = view->GetAreMenusDirty();
    if (!dirty[m_tool->IsPrimary() ? 0 : 1])
        return;
    const int source = project->GetCurrentMultivariateDataSource();
    if (!m_isListStale && m_lastSource == source)
        RefreshRadios();
    else
    {
        BuildList();
        m_isListStale = false;
        m_lastSource = source;
    }
    view->SetAreMenusDirty({false, false});
}
