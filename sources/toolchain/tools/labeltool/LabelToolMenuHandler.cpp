#include "toolchain/tools/labeltool/LabelToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "logging/Print.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/Project.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/labeltool/LabelDictation.h"
#include "toolchain/tools/labeltool/LabelToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <climits>

namespace
{
constexpr uint64_t kPrimaryRows = 8;
constexpr uint64_t kSecondaryRows = 16;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

VoxelProject* CurrentProject(const ToolchainHost* host)
{
    auto* services = ToolServicesOf<LabelToolServices>(host);
    return services ? services->GetCurrentProject() : nullptr;
}
} // namespace

LabelToolMenuHandler::LabelToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

LabelToolMenuHandler::~LabelToolMenuHandler() = default;

std::string LabelToolMenuHandler::RowText(const std::string& text)
{
    std::string row = text;
    const size_t found = row.find("\r\n");
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    if (found != std::string::npos)
        row.replace(found, 2, " ");
#pragma GCC diagnostic pop
    return row;
}

LabelManager* LabelToolMenuHandler::Manager() const
{
    VoxelProject* project = CurrentProject(m_tool->GetHost());
    return project ? project->GetLabelManager() : nullptr;
}

GuiElement* LabelToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("LabelToolMenu.xml");
    // The help text is found before the rows come in: each row has a "label_text" too.
    auto* help = Element<Label>(m_menuRoot, "label_text");
    Refresh();
    auto* services = ToolServicesOf<LabelToolServices>(m_tool->GetHost());
    if (!(services && services->GetTorchMode()))
    {
        if (help)
            help->SetText("Add labels from the 2D interface via<n>Project > Labels.<n> <n>These "
                          "labels can be placed in the data<n>using this tool.",
                          true);
        if (GuiElement* add = m_menuRoot ? m_menuRoot->FindChild("add_label_button") : nullptr)
            add->SetEnabled(false);
    }
    return m_menuRoot;
}

void LabelToolMenuHandler::Refresh()
{
    RebuildLabelList();
    if (auto* box = Element<Button>(m_menuRoot, "check_showLabels"))
        box->SetChecked(ConfigManager::GetBoolVariable("showLabels"));
}

void LabelToolMenuHandler::RebuildLabelList()
{
    auto* list = Element<ScrollWindow>(m_menuRoot, "labels_list_container");
    if (!list)
        return;
    list->ForEachChild([](GuiElement* row) { row->UnregisterInput(); });
    list->DeleteChildren();
    LabelManager* manager = Manager();
    if (!manager)
        return;
    // The row template is read with the first list, not when the tool document is read.
    if (!m_itemTemplate)
        m_itemTemplate.reset(GUILoader::Instance().LoadDOC("LabelItemTemplate.xml"));
    if (!m_itemTemplate)
        return;
    auto* services = ToolServicesOf<LabelToolServices>(m_tool->GetHost());
    Qe::EventManager* events = services ? services->GetEventManager() : nullptr;
    const std::vector<std::string> texts = manager->GetAvailableLabels();
    for (size_t i = 0; i < texts.size(); ++i)
    {
        GuiElement* row = m_itemTemplate->CloneTree();
        row->SetLayoutRule(4, 2, float(i) * kRowHeight);
        const std::string index = std::to_string(i);
        GuiElement* root = row->FindChild("item_root");
        if (auto* widget = dynamic_cast<GuiWidget*>(root))
            widget->SetArgument(index);
        if (auto* label = Element<Label>(row, "label_text"))
            label->SetText(RowText(texts[i]), true);
        if (auto* remove = Element<GuiWidget>(row, "delete_item"))
            remove->SetArgument(index);
        if (root)
        {
            if (int(i) == manager->GetCurrentLabelIndex())
                root->GetRenderProxy().SetColor(
                    GUILoader::Instance().GetColorVariable("Background"));
            root->SetName("item_root_" + index);
        }
        if (events)
            row->RegisterInput(events, m_tool->IsPrimary() ? kPrimaryRows : kSecondaryRows);
        list->AddChild(row);
    }
    list->SetContentLength(kRowHeight * float(texts.size()));
    list->SetSnapInterval(kRowHeight);
}

void LabelToolMenuHandler::Update(float)
{
    LabelManager* manager = Manager();
    if (!manager)
        return;
    std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
    auto* services = ToolServicesOf<LabelToolServices>(m_tool->GetHost());
    // Only the menu the hand shows: one it replaced is gone.
    const bool primary = m_tool->IsPrimary();
    GuiElement* shown =
        ShownMenuRoot(*this, services ? services->GetMenuStateMachine() : nullptr, primary);
    bool& mine = primary ? dirty.first : dirty.second;
    if (!mine || !shown)
        return;
    Refresh();
    mine = false;
    // The refresh may have set flags itself (a clamped index): those stay.
    std::pair<bool, bool> now = manager->GetAreMenusDirty();
    (primary ? now.first : now.second) = false;
    manager->SetAreMenusDirty(now);
}

void LabelToolMenuHandler::DeleteLabelAt(VoxelProject& project, int index, const std::string& text)
{
    LabelManager* manager = project.GetLabelManager();
    if (!manager)
        return;
    ProjectIO::Project file = project.GetProjectFile();
    file.DeleteLabel(file.GetCurrentExperiment(), text);
    manager->LoadLabelsFromDB();
    // The same text stays current.
    if (index < manager->GetCurrentLabelIndex())
        manager->SetCurrentLabelIndex(manager->GetCurrentLabelIndex() - 1);
    manager->SetAreMenusDirty({true, true});
}

void LabelToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    const std::string& name = action.action;
    // Actions of every menu reach every listener, also while the application is being taken
    // down (when the host is gone): only the menu's own are looked at.
    if (name == "showLabels")
    {
        ConfigManager::SetBoolVariable("showLabels", action.checked);
        return;
    }
    if (name != "clear_labels" && name != "select_label" && name != "delete_label" &&
        name != "add_label")
        return;
    LabelManager* manager = Manager();
    if (!manager)
        return;
    ToolchainHost* host = m_tool->GetHost();
    auto* services = ToolServicesOf<LabelToolServices>(host);
    if (name == "clear_labels")
    {
        MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
        if (!menus)
            return;
        VoxelProject* project = CurrentProject(host);
        menus->ShowPrompt(
            "All placed labels will be deleted from the Veltrin project.", "Delete all labels?",
            "Cancel", "Delete", "", [] {},
            [host, project]
            {
                // The project the prompt opened for may have closed while it waited.
                VoxelProject* current = CurrentProject(host);
                if (current && current == project && current->GetLabelManager())
                    current->GetLabelManager()->ClearLabels();
            },
            {});
        return;
    }
    if (name == "add_label")
    {
        DictateNewLabel(host);
        return;
    }
    const int last = manager->GetAvailableLabelsSize() - 1;
    const std::optional<int> index = ParseMenuIndex(action.argument, 0, last < 0 ? INT_MAX : last);
    if (!index || *index > last)
    {
        VE_LOG_WARNING("The label row \"%s\" of \"%s\" is ignored: rows are 0 to %d",
                       action.argument.c_str(), name.c_str(), last);
        return;
    }
    if (name == "select_label")
    {
        manager->SetCurrentLabelIndex(*index);
        manager->SetAreMenusDirty({true, true});
        return;
    }
    ConfirmationPrompt* prompt = services ? services->GetConfirmationPrompt() : nullptr;
    if (!prompt)
        return;
    const std::string text = manager->GetAvailableLabels()[size_t(*index)];
    VoxelProject* project = CurrentProject(host);
    const int row = *index;
    prompt->SetFirstButtonText("Delete");
    prompt->SetSecondButtonText("Cancel");
    prompt->SetFirstButtonCallback(
        [host, project, row, text]
        {
            // The project the prompt opened for may have closed while it waited, and the row
            // may stand elsewhere now: the text names the label.
            VoxelProject* current = CurrentProject(host);
            LabelManager* labels = current ? current->GetLabelManager() : nullptr;
            if (current != project || !labels)
                return;
            const std::vector<std::string> texts = labels->GetAvailableLabels();
            if (row >= 0 && size_t(row) < texts.size() && texts[size_t(row)] == text)
                DeleteLabelAt(*current, row, text);
        });
    prompt->SetSecondButtonCallback([] {});
    prompt->SetMessage("This will also delete all placed copies of this label.",
                       "Delete this label?");
    prompt->Show();
}
