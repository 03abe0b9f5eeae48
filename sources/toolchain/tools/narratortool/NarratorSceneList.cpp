// The narrator panel's list: the scenes and folders of the current library folder and the
// presentations, and the actions on its rows (choosing, folders, filter, delete, rename).
#include "toolchain/tools/narratortool/NarratorToolMenuHandler.h"

#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "hud/HUD.h"
#include "logging/Print.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/narratortool/NarratorToolServices.h"
#include "toolchain/tools/narratortool/detail/NarratorToolShared.h"
#include "virtualdisplay/VoicePrompt.h"

#include <algorithm>
#include <map>
#include <strings.h>
#include <unordered_map>

namespace
{
using namespace NarratorToolShared;
constexpr const char* k_root = "narration";

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return strcasecmp(a.generic_string().c_str(), b.generic_string().c_str()) == 0;
}

// The last component of a library path given with either separator.
std::string LastComponent(const std::string& path)
{
    std::string text = path;
    while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    const size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

std::filesystem::path Parent(const std::filesystem::path& path)
{
    std::string text = path.generic_string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(text).parent_path();
}

bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        if (i + extra >= text.size() && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        // Overlong three- and four-byte forms and surrogates are no UTF-8.
        if (extra == 2)
        {
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))
                return false;
        }
        if (extra == 3)
        {
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))
                return false;
        }
        i += extra + 1;
    }
    return true;
}
} // namespace

std::string NarratorToolMenuHandler::FilterDictation(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (std::string_view("\\/:*?\"<>|.").find(c) == std::string_view::npos)
            kept.push_back(c);
    return kept;
}

std::optional<std::string> NarratorToolMenuHandler::SceneFileName(const std::string& text)
{
    const std::string name = FilterDictation(text);
    if (name.find_first_not_of(" \t") == std::string::npos || !IsUtf8(name))
        return std::nullopt;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
    return name + ".ven";
}

bool NarratorToolMenuHandler::RenameScene(const std::string& stem, const std::string& dictated)
{
    NarratorToolServices* services = Services();
    NarrationLibrary* library = services ? services->GetNarrationLibrary() : nullptr;
    if (!library)
        return false;
    const std::optional<std::string> file = SceneFileName(dictated);
    if (!file)
    {
        VE_LOG_WARNING("A scene is not renamed to an empty or unusable name");
        return false;
    }
    if (library->HasCollision(*file))
    {
        if (HUD* hud = services->GetHUD())
            hud->ShowNotification("A file named " + *file + "<n>already exists in your library.",
                                  5000);
        return false;
    }
    // The scene keeps its folder: its own library path, not one made under the root.
    const std::filesystem::path oldPath = library->GetPathFromFilename(stem + ".ven");
    if (oldPath.empty())
        return false;
    const std::filesystem::path newPath = Parent(oldPath) / *file;
    if (!LibraryIndexFile::IsConfined(newPath, k_root))
        return false;
    if (library->RenameFile(oldPath, newPath) != 0)
        return false;
    MarkDirty();
    return true;
}

void NarratorToolMenuHandler::DeleteHighlightedScene()
{
    NarratorToolServices* services = Services();
    NarrationLibrary* library = services ? services->GetNarrationLibrary() : nullptr;
    NarrationPlayer* player = Player();
    const std::string name = HighlightedName();
    if (!library || !player || name.empty())
        return;
    const std::filesystem::path path = library->GetPathFromFilename(name + ".ven");
    if (path.empty() || !library->RemoveFile(path))
        return;
    MarkDirty();
    player->SetNameHighlightedInToolMenus("");
    if (Qe::EventManager* events = services->GetEventManager())
    {
        Qe::BasicEvents::GUIAction deleted;
        deleted.action = "recording_deleted";
        events->Dispatch(deleted, OtherHandMask());
    }
    library->NarrationDeletedFromVR();
}

void NarratorToolMenuHandler::OnListAction(const Qe::BasicEvents::GUIAction& action)
{
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    const std::string& a = action.action;
    if (a == "selected_recording")
    {
        player->SetNameHighlightedInToolMenus(action.argument);
        s_isPresentationSelected = false;
        MarkDirty();
    }
    else if (a == "selected_presentation")
    {
        player->SetNameHighlightedInToolMenus(action.argument);
        s_isPresentationSelected = true;
        MarkDirty();
        if (PresentationManager* presentations = services->GetPresentationManager())
            presentations->CheckProjects(action.argument);
    }
    else if (a == "recording_deleted")
        MarkDirty();
    else if (a == "narration_rootfolder")
    {
        m_isScenesFolderOpen = !m_isScenesFolderOpen;
        MarkDirty();
    }
    else if (a == "presentation_folder")
    {
        m_isNarrationsFolderOpen = !m_isNarrationsFolderOpen;
        MarkDirty();
    }
    else if (a == "narration_subfolder")
    {
        // The argument comes from a row this handler made, but is checked like outside
        // input: only a folder of the library below its root is entered.
        const std::optional<std::filesystem::path> folder =
            LibraryIndexFile::ConfinedPath(action.argument, k_root);
        if (!folder)
        {
            VE_LOG_WARNING("The narration folder \"%s\" is not entered", action.argument.c_str());
            return;
        }
        m_currentFolder = *folder;
        if (GuiElement* back = Root() ? Root()->FindChild("BackButton") : nullptr)
            back->SetVisible(true);
        if (auto* list = Element<ScrollWindow>(Root(), "recordings_scrollwindow"))
            list->SetScrollPosition(0.0f);
        MarkDirty();
    }
    else if (a == "previous_dir")
    {
        if (SameFolder(m_currentFolder, k_root) || m_currentFolder.empty())
            return;
        m_currentFolder = Parent(m_currentFolder);
        if (m_currentFolder.empty())
            m_currentFolder = k_root;
        MarkDirty();
        if (GuiElement* back = Root() ? Root()->FindChild("BackButton") : nullptr)
            back->SetVisible(!SameFolder(m_currentFolder, k_root));
        if (auto* list = Element<ScrollWindow>(Root(), "recordings_scrollwindow"))
            list->SetScrollPosition(0.0f);
    }
    else if (a == "filter_opened_projects")
    {
        if (auto* box = Element<Button>(Root(), "filter_opened_projects_checkbox"))
            s_isFilterOpenedProjects = box->IsChecked();
        MarkDirty();
        s_isPresentationSelected = false;
        player->SetNameHighlightedInToolMenus("");
    }
    else if (a == "recording_delete_current")
    {
        services->ShowPrompt(
            "This will permanently delete the currently selected scene.",
            "Delete the selected scene?", "Cancel", "Delete", "", [] {},
            [this] { DeleteHighlightedScene(); }, {});
    }
    else if (a == "rename_narration")
    {
        VoicePrompt* prompt = services->GetVoicePrompt();
        if (!prompt)
            return;
        const std::string stem = action.argument;
        prompt->SetCancelLabel("Cancel");
        prompt->SetAcceptLabel("Save");
        prompt->SetTitle("Dictate new name:");
        prompt->SetOnAccept(
            [this, stem]
            {
                NarratorToolServices* s = Services();
                if (VoicePrompt* p = s ? s->GetVoicePrompt() : nullptr)
                    RenameScene(stem, p->GetText());
            });
        prompt->SetTranscriptionFilter(&NarratorToolMenuHandler::FilterDictation);
        prompt->SetMaxRecordingSeconds(2.0f);
        prompt->Show();
    }
}

void NarratorToolMenuHandler::RebuildList()
{
    m_rows.clear();
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    auto* list = Element<ScrollWindow>(Root(), "recordings_scrollwindow");
    NarrationLibrary* library = services->GetNarrationLibrary();
    // The row template is read with the first list, not when the tool document is read.
    if (list && !m_rowTemplate)
        m_rowTemplate.reset(GUILoader::Instance().LoadDOC("NarratorToolButtonTemplate.xml"));
    if (!list || !m_rowTemplate || !player)
        return;
    list->UnregisterInput();
    list->DeleteChildren();
    const std::vector<std::string> scenes = player->GetRecordingNames();
    const std::vector<std::filesystem::path> folders =
        library ? library->GetFolders() : std::vector<std::filesystem::path>();
    VoxelProject* current = services->GetCurrentProject();
    VoxelProject* attached = services->GetAttachedProject();
    const std::string currentName = current ? current->GetProjectName() : std::string();
    const std::string attachedName = attached ? attached->GetProjectName() : std::string();
    const bool torch = m_tool->GetHost()->GetTorchMode();
    const glm::vec4 highlight = GUILoader::Instance().GetColorVariable("Background");

    const auto add = [&](GuiElement* row, const Row& info)
    {
        list->AddChild(row);
        m_rows.push_back(info);
    };
    const auto button = [](GuiElement* row) { return Element<GuiWidget>(row, "Button"); };
    const auto label = [](GuiElement* row, const std::string& text, bool indent)
    {
        if (auto* l = Element<Label>(row, "ButtonLabel"))
        {
            l->SetText(text, false);
            if (indent)
                l->SetLayoutRule(LayoutRule::Left, LayoutRule::Rel, 15.0f);
        }
    };
    const auto header = [&](float top, const std::string& text, bool open, const char* action,
                            const std::string& argument)
    {
        GuiElement* row = m_rowTemplate->CloneTree();
        row->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, top);
        DeleteChild(row, "RenameButton");
        DeleteChild(row, open ? "ButtonIconClosed" : "ButtonIconOpen");
        label(row, text, true);
        if (GuiWidget* b = button(row))
        {
            b->SetLayoutRule(LayoutRule::Right, LayoutRule::Rel, 10.0f);
            b->SetAction(action);
            b->SetArgument(argument);
            b->SetLayoutRule(LayoutRule::Left, LayoutRule::Pt, 0.0f);
        }
        add(row, Row{action, argument, text, top, false, false});
    };

    const std::string folderText = m_currentFolder.generic_string();
    const std::string last = LastComponent(folderText);
    header(0.0f, strcasecmp(last.c_str(), k_root) == 0 ? "Scenes" : last, m_isScenesFolderOpen,
           "narration_rootfolder", folderText);

    float y = kRowHeight;
    if (m_isScenesFolderOpen && library)
    {
        // Folders and scenes in the library's own order; a scene replaces a folder of the
        // same index.
        // The library's look-ups by name and by path, once per rebuild rather than once per
        // scene: a scan of every file for each of them made a large library's list slow.
        std::unordered_map<std::string, std::filesystem::path> byName;
        for (const std::filesystem::path& file : library->GetFiles())
            byName.emplace(file.filename().string(), file);
        const std::map<std::filesystem::path, int32_t> indices = library->GetIndexMap();
        const auto indexOf = [&](const std::filesystem::path& path)
        {
            const auto found = indices.find(path);
            return found != indices.end() ? found->second : library->GetIndexByPath(path);
        };
        std::map<int32_t, std::pair<bool, std::string>> entries;
        for (const std::filesystem::path& folder : folders)
            if (SameFolder(Parent(folder), m_currentFolder))
                entries[indexOf(folder)] = {false, folder.generic_string()};
        for (const std::string& scene : scenes)
        {
            const auto named = byName.find(scene + ".ven");
            const std::filesystem::path path =
                named != byName.end() ? named->second : std::filesystem::path();
            if (!path.empty() && SameFolder(Parent(path), m_currentFolder))
                entries[indexOf(path)] = {true, scene};
        }
        for (const auto& [index, entry] : entries)
        {
            const auto& [isScene, text] = entry;
            GuiElement* row = m_rowTemplate->CloneTree();
            if (isScene)
            {
                if (s_isFilterOpenedProjects)
                {
                    const std::vector<std::string> needed =
                        player->GetRecordingRequiredProjects(text);
                    const bool shown = std::any_of(needed.begin(), needed.end(),
                                                   [&](const std::string& n) {
                                                       return n == currentName || n == attachedName;
                                                   });
                    if (!shown)
                    {
                        delete row;
                        continue;
                    }
                    if (player->GetNameHighlightedInToolMenus().empty())
                    {
                        player->SetNameHighlightedInToolMenus(text);
                        s_isPresentationSelected = false;
                    }
                }
                DeleteChild(row, "ButtonIconOpen");
                DeleteChild(row, "ButtonIconClosed");
                GuiWidget* b = button(row);
                if (torch)
                {
                    if (auto* rename = Element<GuiWidget>(row, "RenameButton"))
                    {
                        rename->SetAction("rename_narration");
                        rename->SetArgument(text);
                    }
                }
                else
                {
                    DeleteChild(row, "RenameButton");
                    if (b)
                        b->SetLayoutRule(LayoutRule::Right, LayoutRule::Rel, 10.0f);
                }
                row->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, y);
                const bool highlighted =
                    text == player->GetNameHighlightedInToolMenus() && !s_isPresentationSelected;
                if (b)
                {
                    b->SetAction("selected_recording");
                    b->SetArgument(text);
                    if (highlighted)
                        b->GetRenderProxy().SetColor(highlight);
                }
                label(row, text, false);
                add(row, Row{"selected_recording", text, text, y, highlighted, torch});
            }
            else
            {
                row->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, y);
                DeleteChild(row, "RenameButton");
                const std::string name = LastComponent(text);
                label(row, name, true);
                DeleteChild(row, "ButtonIconOpen");
                if (GuiWidget* b = button(row))
                {
                    b->SetLayoutRule(LayoutRule::Right, LayoutRule::Rel, 10.0f);
                    b->SetAction("narration_subfolder");
                    b->SetArgument(text);
                    b->SetLayoutRule(LayoutRule::Left, LayoutRule::Rel, 3.0f);
                }
                add(row, Row{"narration_subfolder", text, name, y, false, false});
            }
            y += kRowHeight;
        }
    }
    else
        y = kRowHeight;

    header(y, "Narrations", m_isNarrationsFolderOpen, "presentation_folder", "");
    y += kRowHeight;
    if (m_isNarrationsFolderOpen)
    {
        PresentationLibrary* presentations = services->GetPresentationLibrary();
        const std::vector<PresentationLibrary::PresentationEntry> entries =
            presentations ? presentations->GetEntries()
                          : std::vector<PresentationLibrary::PresentationEntry>();
        for (const PresentationLibrary::PresentationEntry& entry : entries)
        {
            if (player->GetNameHighlightedInToolMenus().empty() && !entries.empty())
            {
                player->SetNameHighlightedInToolMenus(
                    std::filesystem::path(entries.back().fileName).stem().string());
                s_isPresentationSelected = true;
            }
            const std::string name = std::filesystem::path(entry.fileName).stem().string();
            GuiElement* row = m_rowTemplate->CloneTree();
            DeleteChild(row, "ButtonIconOpen");
            DeleteChild(row, "ButtonIconClosed");
            row->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, y);
            DeleteChild(row, "RenameButton");
            const bool highlighted =
                name == player->GetNameHighlightedInToolMenus() && s_isPresentationSelected;
            if (GuiWidget* b = button(row))
            {
                b->SetAction("selected_presentation");
                b->SetArgument(name);
                b->SetLayoutRule(LayoutRule::Right, LayoutRule::Rel, 10.0f);
                if (highlighted)
                    b->GetRenderProxy().SetColor(highlight);
            }
            label(row, name, false);
            add(row, Row{"selected_presentation", name, name, y, highlighted, false});
            y += kRowHeight;
        }
    }
    list->SetContentLength(y - 30.0f);
    list->SetSnapInterval(75.0f);
    if (Qe::EventManager* events = services->GetEventManager())
        list->RegisterInput(events, HandMask());
}
