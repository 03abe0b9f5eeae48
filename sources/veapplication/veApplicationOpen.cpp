// Opening projects by path, the project list, the help menu and the default camera.
#include "veapplication/veApplication.h"

#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "logging/Print.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/help/HelpMenuState.h"
#include "projectfileio/Project.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/CardManager.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace
{
// Why the path cannot be opened as a project, or empty when it can.
std::string WhyNotAProject(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path file(path);
    if (path.empty())
        return "no path was given";
    if (!std::filesystem::exists(file, error))
        return "it does not exist";
    if (std::filesystem::is_directory(file, error))
        return "it is a folder";
    if (!ProjectIO::IsAProjectFile(file))
        return "it is not a project file";
    // The name alone does not make a project: its container must open (the project
    // code would otherwise fail frames later, after the library took the entry).
    ProjectIO::Project project = ProjectIO::OpenProject(file);
    const bool opens = project.GetStatus() != ProjectIO::PS_CLOSED;
    project.Close();
    if (!opens)
        return "it is not a project file";
    return std::string();
}

// Whether two paths name one file (the same text, or one file reached two ways).
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

// The library entry of a project file: the stored one under its stem when it is of this
// file, else (and always for the placeholder stem, whose path changes) a new local entry,
// saved. A stored entry of another file of the same name (one moved, deleted or in
// another folder) would open that file instead of the one asked for.
VolumeLibrary::LibraryEntry EntryFor(VolumeLibrary* library, const std::string& path,
                                     const char* placeholderStem)
{
    const std::string stem = std::filesystem::path(path).stem().string();
    if (library->HasEntry(stem) && stem != placeholderStem &&
        SameFile(library->GetEntry(stem).path, path))
        return library->GetEntry(stem);
    VolumeLibrary::LibraryEntry entry;
    entry.type = 2;
    entry.path = path;
    entry.name = stem;
    entry.mandatory = false;
    entry.local = true;
    library->PutEntry(entry, "", true);
    return entry;
}
} // namespace

bool veApplication::OpenProjectByPath(const std::string& path, const std::string& secondPath,
                                      bool placeholder)
{
    if (!m_core)
    {
        VE_LOG_ERROR("Cannot open %s: the engine is not initialised", path.c_str());
        return false;
    }
    if (!m_hasGlfw || !m_core->GetMenuStateMachine())
    {
        // Projects are viewed: without a window there is nothing to open them into.
        VE_LOG_ERROR("Cannot open %s: the engine runs without a window", path.c_str());
        return false;
    }
    const bool hasSecond = !secondPath.empty();
    for (const std::string* candidate : {&path, &secondPath})
    {
        if (candidate == &secondPath && !hasSecond)
            break;
        const std::string reason = WhyNotAProject(*candidate);
        if (!reason.empty())
        {
            VE_LOG_ERROR("Cannot open \"%s\" as a project: %s", candidate->c_str(), reason.c_str());
            return false;
        }
    }

    VolumeLibrary* library = m_core->GetVolumeLibrary();
    const VolumeLibrary::LibraryEntry main = EntryFor(library, path, "empty");
    CardManager* cards = m_core->GetCardManager();
    auto [restoring, card] = cards->GetIsRestoringSharedCard();
    card.m_projectName = main.name;
    card.m_projectName_2 = hasSecond ? EntryFor(library, secondPath, "empty2").name : "\n";
    card.m_has_2 = hasSecond;
    // An opening: the viewer seats the user, whatever a pending card holds.
    cards->RestoreState(card, restoring, placeholder, CardUserPlace::Seat);
    return true;
}

void veApplication::OpenProjectList()
{
    if (!m_core || !m_core->GetMenuStateMachine())
        return;
    if (m_core->GetProject())
        m_core->CloseProjects();
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    menus->Reset();
    menus->PushState<DefaultMenuState>();
}

void veApplication::OpenHelpMenu()
{
    if (!m_core || !m_core->GetMenuStateMachine())
        return;
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    display->SetViewVisible(VirtualDisplay::kMainView, true);
    const uint8_t base = m_core->GetCurrentProject() ? IState::ProjectViewer : IState::Default;
    while (menus->GetStateCount() > 1 && !menus->IsGivenState(base))
        menus->PopState();
    menus->PushState<HelpMenuState>();
    menus->SetIsMenuOpen(true);
}

void veApplication::ResetCameraTransformation()
{
    if (!m_core || !m_core->GetVRSelector() || m_core->GetVRSelector()->ShouldUseVirtualDisplay())
        return;
    m_core->GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    m_core->GetVRWorldTransform()->SetRotation(std::atan2(1.0f, 0.0f));
    m_core->GetVRWorldTransform()->SetTranslation(kDefaultSeatPosition);
}

void veApplication::SetCameraTransformation(const glm::vec3& translation,
                                            const glm::vec3& direction)
{
    if (!m_core)
        return;
    m_core->GetCamera()->SetDirection(direction);
    // A purely vertical direction keeps the world's heading.
    if (direction.x != 0.0f || direction.y != 0.0f)
        m_core->GetVRWorldTransform()->SetRotation(std::atan2(direction.y, direction.x));
    m_core->GetVRWorldTransform()->SetTranslation(translation);
}

void veApplication::SetCameraTransformation(const glm::vec3& translation,
                                            const glm::quat& orientation)
{
    SetCameraTransformation(translation, orientation * glm::vec3(0.0f, 0.0f, -1.0f));
}
