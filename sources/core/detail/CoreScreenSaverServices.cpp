#include "core/detail/CoreScreenSaverServices.h"

#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "keyframes/KeyFrameManager.h"
#include "projectfileio/ProjectIO.h"
#include "projects/BaseProject.h"
#include "studio/CardManager.h"
#include "studio/CardRecord.h"
#include "studio/DroneCamera.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <filesystem>

std::shared_ptr<Qe::VR::IVR> CoreScreenSaverServices::GetVR() const
{
    const VRSelector* selector = m_core->GetVRSelector();
    return selector ? selector->GetVR() : nullptr;
}

bool CoreScreenSaverServices::ShouldUseVirtualDisplay() const
{
    const VRSelector* selector = m_core->GetVRSelector();
    return selector && selector->ShouldUseVirtualDisplay();
}

VirtualDisplay* CoreScreenSaverServices::GetVirtualDisplay() const
{
    return m_core->GetVirtualDisplay();
}

void CoreScreenSaverServices::ResetCameraTransformation()
{
    if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager())
        keyFrames->ResetCameraTransformation();
}

void CoreScreenSaverServices::SetPlayIntroSequence(bool play)
{
    if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager())
        keyFrames->SetPlayIntroSequence(play);
}

void CoreScreenSaverServices::SetDroneEnabled(bool enabled)
{
    if (DroneCamera* drone = m_core->GetDroneCamera())
        drone->SetDroneEnabled(enabled);
}

bool CoreScreenSaverServices::HasProject() const
{
    return m_core->GetProject() != nullptr;
}

std::string CoreScreenSaverServices::GetProjectName() const
{
    const BaseProject* project = m_core->GetProject();
    return project ? project->GetProjectName() : std::string();
}

void CoreScreenSaverServices::ResetProjectPositionInRoom()
{
    if (BaseProject* project = m_core->GetProject())
        project->ResetPositionInRoom();
}

void CoreScreenSaverServices::SetProjectFoveated(bool on)
{
    if (VoxelProject* project = m_core->GetCurrentProject())
        project->SetFoveated(on);
}

std::vector<ScreenSaverServices::ExhibitEntry> CoreScreenSaverServices::GetLibraryEntries() const
{
    std::vector<ExhibitEntry> entries;
    if (const VolumeLibrary* library = m_core->GetVolumeLibrary())
        for (const VolumeLibrary::LibraryEntry& e : library->GetLibraryEntries())
            entries.push_back({e.name, e.notes, e.path});
    return entries;
}

bool CoreScreenSaverServices::IsAProjectFile(const std::string& path) const
{
    return ProjectIO::IsAProjectFile(std::filesystem::u8path(path));
}

void CoreScreenSaverServices::OpenExhibitProject(const std::string& name)
{
    CardManager* cards = m_core->GetCardManager();
    if (!cards)
        return;
    CardRecord card;
    card.m_projectName = name;
    cards->RestoreState(card, false, false, CardUserPlace::Seat);
}
