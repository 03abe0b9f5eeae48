#include "menustates/mainmenu/MainMenuState.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/mainmenu/MainMenuThumbnail.h"
#include "menustates/mainmenu/detail/MainMenuElements.h"
#include "projects/ProjectServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qetexture/TextureManager.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/ScreenSaver.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace
{
// Advanced by every rebuild, exit and deletion of a main menu; main thread only. 32 bits,
// so that no number of rebuilds brings an old list's generation back.
uint32_t g_generation = 0;

constexpr const char* kGreyOpen = "<c#444444ff>";
constexpr const char* kGreyClose = "</c>";

std::string UpperAscii(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

// The setting's pieces between commas; a run of commas is one separator, so an empty
// setting or a comma at either end gives an empty piece (which every entry matches).
std::vector<std::string> SplitKeywords(const std::string& text)
{
    std::vector<std::string> pieces;
    std::string piece;
    bool lastWasComma = false;
    for (char c : text)
    {
        if (c == ',')
        {
            if (!lastWasComma)
                pieces.push_back(piece);
            piece.clear();
            lastWasComma = true;
            continue;
        }
        piece += c;
        lastWasComma = false;
    }
    pieces.push_back(piece);
    return pieces;
}

// The first `count` characters of UTF-8 text, never cutting inside one.
std::string FirstCharacters(const std::string& text, size_t count)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count)
            return text.substr(0, i);
    return text;
}

// The library folder holding a folder ("A\B" lies in "A").
std::string ParentFolder(const std::string& folder)
{
    const size_t separator = folder.find_last_of('\\');
    return separator == std::string::npos ? std::string() : folder.substr(0, separator);
}

std::string LastFolderName(const std::string& folder)
{
    const size_t separator = folder.find_last_of('\\');
    return separator == std::string::npos ? folder : folder.substr(separator + 1);
}

bool IsFolder(MainMenuItemType type)
{
    return type == MainMenuItemType::Folder || type == MainMenuItemType::SyncedFolder;
}

void SetText(GuiElement* parent, const char* name, const std::string& text, int32_t style)
{
    if (auto* label = dynamic_cast<Label*>(parent ? parent->FindChild(name) : nullptr))
        label->SetText(text, style, false);
}

Qe::TexturePtr UploadRgba(const MainMenuThumbnail::Image& image)
{
    auto& gl = OpenGL::Get();
    if (!gl.IsLoaded())
        return nullptr;
    Qe::TexturePtr texture = Qe::Texture::Create();
    texture->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, image.width, image.height, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, image.rgba.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->Unbind();
    return texture;
}

Qe::TexturePtr UploadRgb(const Raster& raster)
{
    auto& gl = OpenGL::Get();
    const glm::ivec3 size = raster.GetSize();
    if (!gl.IsLoaded() || raster.GetBytesPerVoxel() != 3 || size.x <= 0 || size.y <= 0)
        return nullptr;
    Qe::TexturePtr texture = Qe::Texture::Create();
    texture->Bind(0);
    // The raster's rows are padded to 4 bytes, which is GL's unpack alignment.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, size.x, size.y, 0, GL_RGB, GL_UNSIGNED_BYTE,
                  raster.GetData());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    texture->Unbind();
    return texture;
}
// The task that brings an item its picture: a library thumbnail's text, or else the
// presentation file's preview; applied only while the list's generation stands.
TaskManager::Task ThumbnailTask(GuiElement* thumbnail, std::string text, const std::string& path,
                                ProjectServices* core)
{
    const uint32_t generation = g_generation;
    if (!text.empty())
    {
        // Both decodes run on the worker, on the text moved into the task; the main thread
        // only uploads the pixels.
        return TaskManager::Task(
            [thumbnail, generation,
             text = std::move(text)](TaskManager::Task::Completion& completion)
            {
                Ve::Result<std::string> bytes = MainMenuThumbnail::DecodeText(text);
                Ve::Result<MainMenuThumbnail::Image> decoded =
                    bytes ? MainMenuThumbnail::DecodeImage(*bytes)
                          : Ve::Result<MainMenuThumbnail::Image>(bytes.GetStatus());
                completion = [thumbnail, generation, image = std::move(decoded)]
                {
                    if (generation != g_generation)
                        return;
                    if (!image)
                    {
                        Print(LogLevel::Warning, "A project keeps its placeholder picture: %s",
                              image.Reason().c_str());
                        return;
                    }
                    MainMenuElements::SetFirstTexture(thumbnail, UploadRgba(*image));
                };
            });
    }
    return TaskManager::Task(
        [] {},
        [thumbnail, generation, path, core]
        {
            if (generation != g_generation || !core || !core->GetPresentationLibrary())
                return;
            const Raster raster = core->GetPresentationLibrary()->GetThumbnailImage(path);
            if (raster.Valid())
                MainMenuElements::SetFirstTexture(thumbnail, UploadRgb(raster));
        });
}
} // namespace

bool CompareMainMenuItems(const MainMenuItem& a, const MainMenuItem& b, int32_t sortDescending)
{
    const bool aFolder = IsFolder(a.type);
    const bool bFolder = IsFolder(b.type);
    if (bFolder && !aFolder)
        return false;
    if (aFolder && !bFolder)
        return true;
    const std::string ua = UpperAscii(a.name);
    const std::string ub = UpperAscii(b.name);
    return sortDescending == 0 ? ua < ub : ub < ua;
}

namespace MainMenuLayout
{
Grid GridFor(float width)
{
    const float usable = width - 0.2f * width;
    Grid grid;
    grid.columns = std::max(1, int32_t(std::floor(usable * 0.0049875313f)));
    grid.pitch = grid.columns > 1
                     ? (usable - float(grid.columns) * kCell) / float(grid.columns - 1) + kCell
                     : kCell;
    return grid;
}

std::string LetterKey(const std::string& name)
{
    if (name.empty())
        return std::string();
    const char c = name[0];
    if (c >= '0' && c <= '9')
        return "#";
    if (static_cast<unsigned char>(c) < 128)
        return UpperAscii(std::string(1, c));
    return std::string();
}

std::string CurrentLetter(const std::map<std::string, float>& offsets, float t, bool descending)
{
    if (offsets.empty())
        return std::string();
    std::string current;
    float best = 0.0f;
    for (const auto& [key, offset] : offsets)
    {
        if (key == "^" || offset - 1.0f > t)
            continue;
        // Rows further down win; on one row the key listed first (the smaller one
        // ascending, the larger one descending).
        if (current.empty() || offset > best || (descending && offset == best))
        {
            current = key;
            best = offset;
        }
    }
    if (current.empty() && offsets.count("^"))
        return "^";
    return current;
}
} // namespace MainMenuLayout

uint32_t MainMenuState::GetGenerationID()
{
    return g_generation;
}

void MainMenuState::AdvanceGeneration()
{
    ++g_generation;
}

float MainMenuState::PointsPerUnit() const
{
    VirtualDisplay* display = m_machine ? m_machine->GetVirtualDisplay() : nullptr;
    if (!display)
        return 1.0f;
    const ViewSurface surface = display->GetSurface(VirtualDisplay::kMainView);
    const float points = float(surface.height) * surface.pointScaleY / 2.0f;
    return points > 0.0f ? points : 1.0f;
}

std::vector<MainMenuItem>
MainMenuState::CollectItems(std::map<std::string, std::string>& thumbnails)
{
    std::vector<MainMenuItem> items;
    ProjectServices* core = GetCore();
    if (!core)
        return items;
    if (ConfigManager::GetBoolVariable("showPresentationsInMainMenu"))
    {
        if (PresentationLibrary* presentations = core->GetPresentationLibrary())
            for (const PresentationLibrary::PresentationEntry& entry : presentations->GetEntries())
                items.push_back({MainMenuItemType::Presentation,
                                 std::filesystem::path(entry.fileName).stem().string(),
                                 entry.fileName, false});
        return items;
    }
    VolumeLibrary* library = core->GetVolumeLibrary();
    if (!library)
        return items;
    for (const bool synced : {false, true})
        for (const std::string& folder : library->GetFolders(synced))
            if (ParentFolder(folder) == m_currentDirectory)
                items.push_back({synced ? MainMenuItemType::SyncedFolder : MainMenuItemType::Folder,
                                 LastFolderName(folder), folder, false});
    const std::vector<std::string> keywords =
        SplitKeywords(ConfigManager::GetStringVariable("exhibitModeKeywords"));
    const ScreenSaver* saver = core->GetScreenSaver();
    const bool exhibit = saver && saver->GetIsExhibitMode();
    for (VolumeLibrary::LibraryEntry& entry : library->GetLibraryEntries())
    {
        if (exhibit && std::none_of(keywords.begin(), keywords.end(),
                                    [&](const std::string& piece)
                                    { return entry.notes.find(piece) != std::string::npos; }))
            continue;
        if (entry.displayPath != m_currentDirectory)
            continue;
        items.push_back(
            {entry.type == 1 ? MainMenuItemType::SparseProject : MainMenuItemType::DenseProject,
             entry.name, entry.path, entry.isSigned == 1});
        if (!entry.thumbnail.empty())
            thumbnails.emplace(entry.name, std::move(entry.thumbnail));
    }
    return items;
}

void MainMenuState::RebuildList()
{
    if (!m_root)
        return;
    ScrollWindow* list = m_list;
    if (list)
        list->DeleteChildren();
    m_letterOffsets.clear();
    m_listed.clear();
    std::map<std::string, std::string> thumbnails;
    std::vector<MainMenuItem> items = CollectItems(thumbnails);
    SetShown("BackButton", !m_currentDirectory.empty());
    const int32_t descending = m_sortDescending;
    std::sort(items.begin(), items.end(),
              [descending](const MainMenuItem& a, const MainMenuItem& b)
              { return CompareMainMenuItems(a, b, descending); });

    const bool grid = ConfigManager::GetBoolVariable("useProjectGridView");
    VirtualDisplay* display = m_machine->GetVirtualDisplay();
    const ViewSurface surface =
        display ? display->GetSurface(VirtualDisplay::kMainView) : ViewSurface();
    const MainMenuLayout::Grid layout =
        grid ? MainMenuLayout::GridFor(float(surface.width) * surface.pointScaleX)
             : MainMenuLayout::Grid{1, MainMenuLayout::kRowPitch};
    float x = 0.0f;
    float y = grid ? MainMenuLayout::kGridTop : 0.0f;

    Qe::Shader* shader = nullptr;
    if (GuiElement* thumbnail =
            m_buttonTemplate ? m_buttonTemplate->FindChild("thumbnail") : nullptr)
        if (const MaterialPtr& material = thumbnail->GetRenderProxy().GetMaterial())
            shader = material->GetShader();
    TextEngine& text = TextEngine::Instance();
    const int32_t listFont = text.GetFontStyle("MediumLarge");
    const int32_t mediumFont = text.GetFontStyle("Medium");
    const int32_t headingFont = text.GetFontStyle("Heading2");

    AdvanceGeneration();
    std::printf("menuItemGenerationID: %u : %u\n", g_generation, g_generation);
    const std::string hidden =
        Qe::FileSystem::GetAbsolutePath("DizodEziru.veg", Qe::Location::ProgramData).string();

    if (!list || !m_buttonTemplate)
        Print(LogLevel::Warning, "The main menu lacks %s",
              list ? "\"MainMenuButtonTemplate.xml\"" : "\"ScrollList\"");
    ProjectServices* core = GetCore();
    VolumeLibrary* library = core ? core->GetVolumeLibrary() : nullptr;
    const bool presentations = ConfigManager::GetBoolVariable("showPresentationsInMainMenu");
    TextureManager& textures = TextureManager::Instance();
    GuiElement* firstIcon = m_root->FindChild("FirstProjectIcon");
    GuiElement* secondIcon = m_root->FindChild("SecondProjectIcon");
    const glm::vec4 accent = GUILoader::Instance().GetColorVariable("Accent");
    // Queued once the list stands, so that the decoding does not compete with building it.
    std::vector<TaskManager::Task> pending;
    int32_t number = 0;
    for (const MainMenuItem& item : items)
    {
        if (!list || !m_buttonTemplate)
            break;
        if (item.path == hidden)
            continue;
        const bool project = item.type == MainMenuItemType::DenseProject ||
                             item.type == MainMenuItemType::SparseProject;
        if (project && !Qe::FileSystem::IsFile(item.path, Qe::Location::WorkingDir))
            continue;
        ++number;
        GuiElement* copy = m_buttonTemplate->CloneTree();
        GuiElement* thumbnail = copy->FindChild("thumbnail");
        if (thumbnail && shader)
        {
            const MaterialTemplatePtr materialTemplate =
                MaterialRegistry::Instance().CreateTemplate("AutoGenerated Material", shader);
            thumbnail->GetRenderProxy().SetMaterial(
                materialTemplate->CreateInstance("AutoGenerated Material"));
        }
        if (!IsFolder(item.type))
        {
            const std::string key = MainMenuLayout::LetterKey(item.name);
            if (!key.empty())
                m_letterOffsets.emplace(key, y);
        }
        auto* button = dynamic_cast<GuiWidget*>(copy->FindChild("Button"));
        const char* iconName = "defaultProjectThumbnail.pvr";
        switch (item.type)
        {
        case MainMenuItemType::Presentation:
            iconName = "veGuy.pvr";
            if (button)
                button->SetAction("presentation_action");
            break;
        case MainMenuItemType::Folder:
        case MainMenuItemType::SyncedFolder:
            iconName = item.type == MainMenuItemType::Folder ? "folderClosed.pvr"
                                                             : "folderClosedSynced.pvr";
            if (button)
                button->SetAction("folder_action");
            break;
        default:
            break;
        }
        const Qe::TexturePtr icon = textures.GetTexture(iconName, false);
        if (m_firstProject.empty())
            MainMenuElements::SetFirstTexture(firstIcon, icon);
        if (m_secondProject.empty())
            MainMenuElements::SetFirstTexture(secondIcon, icon);
        if (thumbnail && library)
        {
            // The library entry of the item's name: the projects' were read with the list.
            const auto stored = thumbnails.find(item.name);
            std::string text;
            if (stored != thumbnails.end())
                text = std::move(stored->second);
            else if (presentations)
                text = library->GetEntry(item.name).thumbnail;
            if (!text.empty())
                pending.push_back(ThumbnailTask(thumbnail, std::move(text), std::string(), core));
            else if (presentations)
                pending.push_back(ThumbnailTask(thumbnail, std::string(), item.path, core));
        }
        if (thumbnail)
            if (const MaterialPtr& material = thumbnail->GetRenderProxy().GetMaterial())
                material->m_textures.insert(material->m_textures.begin(), icon);
        if (GuiElement* lock = copy->FindChild("lock"))
            lock->SetVisible(item.locked);
        copy->ClearLayoutRules();
        copy->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
        copy->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, y);
        copy->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 0.0f);
        GuiElement* numberLabel = button ? button->FindChild("Number") : nullptr;
        if (button)
            button->SetName(item.name);
        if (numberLabel)
            numberLabel->SetVisible(false);
        GuiElement* container = button ? button->FindChild("thumbnailContainer") : nullptr;
        if (!grid)
        {
            SetText(copy, "ButtonLabel", item.name, listFont);
            y += MainMenuLayout::kRowPitch;
        }
        else
        {
            if (thumbnail)
            {
                thumbnail->SetLayoutRule(LayoutRule::Width, LayoutRule::Pt, 171.0f);
                thumbnail->SetLayoutRule(LayoutRule::Height, LayoutRule::Pt, 171.0f);
                thumbnail->SetLayoutRule(LayoutRule::Left, LayoutRule::Pt, 2.0f);
            }
            if (container)
            {
                container->ClearLayoutRules();
                container->AddLayoutRule(LayoutRule::Width, LayoutRule::Pt, 175.0f);
                container->AddLayoutRule(LayoutRule::Height, LayoutRule::Pt, 175.0f);
                container->AddLayoutRule(LayoutRule::Left, LayoutRule::Pt, 5.0f);
                container->AddLayoutRule(LayoutRule::Bottom, LayoutRule::Pt, 5.0f);
            }
            if (button)
            {
                button->ClearLayoutRules();
                button->AddLayoutRule(LayoutRule::Width, LayoutRule::Pt, 180.0f);
                button->AddLayoutRule(LayoutRule::Height, LayoutRule::Pt, 180.0f);
                button->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, 0.0f);
                button->AddLayoutRule(LayoutRule::Left, LayoutRule::Pt, x);
            }
            if (auto* label = dynamic_cast<Label*>(copy->FindChild("ButtonLabel")))
            {
                label->SetLayoutRule(LayoutRule::Left, LayoutRule::Pt, 0.0f);
                label->SetLayoutRule(LayoutRule::Bottom, LayoutRule::Pt, -35.0f);
                label->SetAlignment(10); // LEFT | BOTTOM
                label->SetText(FirstCharacters(item.name, 12), mediumFont, false);
            }
            if (GuiElement* lock = copy->FindChild("lock"))
                lock->SetLayoutRule(LayoutRule::Left, LayoutRule::Pt, 2.0f);
            if (numberLabel)
            {
                numberLabel->ClearLayoutRules();
                numberLabel->AddLayoutRule(LayoutRule::Width, LayoutRule::Pt, 50.0f);
                numberLabel->AddLayoutRule(LayoutRule::Height, LayoutRule::Pt, 15.0f);
                numberLabel->AddLayoutRule(LayoutRule::Left, LayoutRule::Rel, 5.0f);
                numberLabel->AddLayoutRule(LayoutRule::Top, LayoutRule::Rel, 2.0f);
            }
            x += layout.pitch;
            if (number % layout.columns == 0)
            {
                x = 0.0f;
                y += layout.pitch;
            }
        }
        const bool first = item.name == m_firstProject;
        if (m_twoProjectMode && (first || item.name == m_secondProject))
        {
            if (container)
                container->GetRenderProxy().SetColor(accent);
            if (auto* label = dynamic_cast<Label*>(numberLabel))
            {
                label->SetVisible(true);
                if (grid)
                    label->SetText(first ? "1" : "2", headingFont, false);
                else
                    label->SetText(first ? "1" : "2", false);
            }
        }
        if (button)
            button->SetArgument(item.name);
        list->AddChild(copy);
        m_listed.push_back(item);
    }

    for (TaskManager::Task& task : pending)
        TaskManager::GetInstance().AddTask(std::move(task));
    if (list)
    {
        if (grid)
        {
            const float visible =
                std::trunc((0.8f * float(surface.height) - 25.0f) * surface.pointScaleY);
            list->SetContentLength(std::max(0.0f, y + layout.pitch - 0.5f * visible));
            list->SetSnapInterval(std::numeric_limits<float>::min());
        }
        else
        {
            list->SetContentLength(y);
            list->SetSnapInterval(MainMenuLayout::kRowPitch);
        }
    }
    if (Qe::EventManager* events = GetEventManager())
    {
        m_root->UnregisterInput();
        m_root->RegisterInput(events, 1);
    }
    BuildAlphabet();
    m_letterOffsets.emplace("^", 0.0f);
    m_currentLetter.clear();
}

void MainMenuState::BuildAlphabet()
{
    GuiElement* content = m_alphabet;
    if (!content || !m_alphabetTemplate)
        return;
    content->UnregisterInput();
    content->DeleteChildren();
    const int32_t font = TextEngine::Instance().GetFontStyle("Medium");
    auto add = [&](const std::string& key, float left, float top)
    {
        GuiElement* copy = m_alphabetTemplate->CloneTree();
        SetText(copy, "ButtonLabel", kGreyOpen + key + kGreyClose, font);
        if (auto* button = dynamic_cast<GuiWidget*>(copy->FindChild("Button")))
            button->SetArgument(key);
        copy->SetLayoutRule(LayoutRule::Left, LayoutRule::Rel, left);
        copy->SetLayoutRule(LayoutRule::Top, LayoutRule::Rel, top);
        copy->SetName(key);
        content->AddChild(copy);
    };
    add("^", 2.0f, 1.4081633f);
    add("#", 6.0f, 1.4081633f);
    for (int i = 0; i < 26; ++i)
    {
        const float rows = 35.0f * float(1 + i / 2);
        add(std::string(1, char('A' + i)), i % 2 == 0 ? 2.0f : 6.0f,
            rows * 0.20408164f + 0.40816328f + 1.0f);
    }
    if (Qe::EventManager* events = GetEventManager())
        content->RegisterInput(events, 1);
}

void MainMenuState::UpdateAlphabetHighlight()
{
    if (!m_root)
        return;
    const float t = m_list ? m_list->GetScrollPosition() * PointsPerUnit() : 0.0f;
    const std::string current =
        MainMenuLayout::CurrentLetter(m_letterOffsets, t, m_sortDescending != 0);
    // The labels change only with the lit letter; a rebuild clears it, so new buttons are
    // drawn once too.
    if (current == m_currentLetter && !current.empty())
        return;
    GuiElement* content = m_alphabet;
    if (!content)
        return;
    const int32_t font = TextEngine::Instance().GetFontStyle("Medium");
    for (const auto& entry : m_letterOffsets)
        if (GuiElement* key = content->FindChild(entry.first))
            SetText(key, "ButtonLabel", kGreyOpen + entry.first + kGreyClose, font);
    if (GuiElement* key = current.empty() ? nullptr : content->FindChild(current))
        SetText(key, "ButtonLabel", current, font);
    m_currentLetter = current;
}

void MainMenuState::ScrollToLetter(const std::string& letter)
{
    ScrollWindow* list = m_list;
    if (!list || letter.empty())
        return;
    const float units = 1.0f / PointsPerUnit();
    const auto found = m_letterOffsets.find(letter);
    if (found != m_letterOffsets.end())
    {
        list->SetScrollPosition(units * found->second);
        return;
    }
    if (letter == "^" || letter == "#")
    {
        list->SetScrollPosition(0.0f);
        return;
    }
    // A letter no name starts with: the next key after it ("^" at the top sorts after
    // every capital letter); nothing when no key follows.
    const signed char wanted = static_cast<signed char>(letter[0]);
    for (const auto& [key, offset] : m_letterOffsets)
        if (static_cast<signed char>(key[0]) > wanted)
        {
            list->SetScrollPosition(units * offset);
            return;
        }
}
