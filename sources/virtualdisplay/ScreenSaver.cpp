#include "virtualdisplay/ScreenSaver.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qevr/IVR.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/ScreenSaverServices.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cmath>

namespace
{
std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
} // namespace

ScreenSaver::ScreenSaver(ScreenSaverServices* services) : m_services(services) {}

void ScreenSaver::SetIsExhibitMode(bool on)
{
    m_exhibitMode = on;
    if (!on)
        return;
    if (m_toolchain)
        m_toolchain->ResetHandTools();
    if (VirtualDisplay* display = m_services ? m_services->GetVirtualDisplay() : nullptr)
        for (int32_t view : {VirtualDisplay::kRightToolbar, VirtualDisplay::kRightToolMenu,
                             VirtualDisplay::kLeftToolbar, VirtualDisplay::kLeftToolMenu})
            display->SetViewVisible(view, false);
}

std::vector<std::string> ScreenSaver::SplitKeywords(const std::string& text)
{
    // A run of commas separates once; a comma at either end leaves an empty keyword there.
    std::vector<std::string> keywords;
    size_t start = 0;
    while (keywords.size() < kMaxKeywords)
    {
        const size_t end = text.find(',', start);
        if (end == std::string::npos)
        {
            keywords.push_back(Trimmed(text.substr(start)));
            break;
        }
        keywords.push_back(Trimmed(text.substr(start, end - start)));
        start = end;
        while (start < text.size() && text[start] == ',')
            ++start;
    }
    return keywords;
}

glm::vec3 ScreenSaver::HeadPosition() const
{
    const std::shared_ptr<Qe::VR::IVR> vr = m_services ? m_services->GetVR() : nullptr;
    const glm::vec3 head = vr ? vr->GetHeadPosition() : glm::vec3(0.0f);
    // A tracking glitch is no movement.
    return std::isfinite(head.x) && std::isfinite(head.y) && std::isfinite(head.z)
               ? head
               : m_lastHeadPosition;
}

float ScreenSaver::GetHeadMovement() const
{
    return glm::length(HeadPosition() - m_lastHeadPosition);
}

void ScreenSaver::Update(float dt)
{
    if (!m_services)
        return;
    const std::shared_ptr<Qe::VR::IVR> vr = m_services->GetVR();
    const bool mounted = vr && vr->IsHeadsetWorn();
    if (mounted && !m_wasMounted)
        m_services->ResetCameraTransformation();
    m_wasMounted = mounted;

    if (m_screenSaverOn)
    {
        if (GetHeadMovement() > kWakeMovement)
        {
            StoreHeadPosition();
            m_services->SetPlayIntroSequence(false);
            m_rotationTime = 0.0f;
            m_idleTime = 0.0f;
            m_screenSaverOn = false;
            m_requested.clear();
            if (m_services->HasProject())
                m_services->SetProjectFoveated(true);
            return;
        }
        m_rotationTime += dt;
        const bool open = m_services->HasProject();
        if (!m_requested.empty() && open && m_services->GetProjectName() == m_requested)
            m_requested.clear();
        // While a requested project opens, no other is asked for (the 38 s still count).
        const bool waiting = !m_requested.empty() && m_rotationTime < kProjectSeconds;
        if (m_rotationTime >= kProjectSeconds || (!open && !waiting))
        {
            m_rotationTime = 0.0f;
            m_requested.clear();
            ShowNextExhibitProject();
        }
        return;
    }

    if (!m_services->ShouldUseVirtualDisplay())
        return;
    if (GetHeadMovement() > kIdleMovement)
    {
        StoreHeadPosition();
        m_idleTime = 0.0f;
        return;
    }
    m_idleTime += dt;
    if (m_idleTime < kIdleSeconds)
        return;
    StoreHeadPosition();
    m_services->SetDroneEnabled(false);
    const bool open = m_services->HasProject();
    if (open)
        m_services->ResetProjectPositionInRoom();
    m_services->SetPlayIntroSequence(true);
    m_rotationTime = 0.0f;
    m_screenSaverOn = true;
    if (open)
        m_services->SetProjectFoveated(false);
}

void ScreenSaver::ShowNextExhibitProject()
{
    const std::vector<ScreenSaverServices::ExhibitEntry> entries = m_services->GetLibraryEntries();
    const bool open = m_services->HasProject();
    const std::string current = open ? m_services->GetProjectName() : std::string();

    const std::vector<std::string> keywords =
        SplitKeywords(ConfigManager::GetStringVariable("exhibitModeKeywords"));
    std::vector<bool> candidate(entries.size(), false);
    bool any = false;
    for (const std::string& keyword : keywords)
        for (size_t i = 0; i < entries.size(); ++i)
            if (!candidate[i] && entries[i].notes.find(keyword) != std::string::npos)
                candidate[i] = any = true;
    if (!any && !open)
        return;

    // The walk starts after the open project; one that is not in the library (or none)
    // starts it at the first entry. Each entry is visited at most once, so a library
    // without a usable candidate ends the walk without a change.
    size_t start = 0;
    if (open)
    {
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&](const auto& e) { return e.name == current; });
        if (at == entries.end())
            return;
        start = size_t(at - entries.begin()) + 1;
    }
    for (size_t k = 0; k < entries.size(); ++k)
    {
        const size_t i = (start + k) % entries.size();
        const ScreenSaverServices::ExhibitEntry& entry = entries[i];
        if (open && entry.name == current)
            return;
        if (!candidate[i] || !m_services->IsAProjectFile(entry.path))
            continue;
        m_requested = entry.name;
        m_services->OpenExhibitProject(entry.name);
        if (open)
            m_services->ResetProjectPositionInRoom();
        m_services->SetPlayIntroSequence(true);
        return;
    }
}
