#include "core/Core.h"

#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "vrroom/RoomManager.h"

// What the tablet reads and asks of the current project and the room TV.

int Core::GetTabletChannelCount() const
{
    VoxelProject* project = GetCurrentProject();
    return project ? project->GetChannelCount() : -1;
}

glm::ivec2 Core::GetTabletColocChannels() const
{
    VoxelProject* project = GetCurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    return roi ? roi->GetColocChannels() : glm::ivec2(0, 1);
}

void Core::SetTabletColocChannel(int index, int channel)
{
    VoxelProject* project = GetCurrentProject();
    if (!project)
        return;
    if (ROIManager* roi = project->GetROIManager())
        roi->SetColocChannels(index, channel);
    project->CalculateColoc();
    VoxelProject* previous = GetPreviousProject();
    if (previous && previous != project)
        if (ROIManager* roi = previous->GetROIManager())
            roi->SetColocChannels(index, channel);
}

void Core::CalculateTabletColoc()
{
    if (VoxelProject* project = GetCurrentProject())
        project->CalculateColoc();
}

void Core::ResetRoomDisplayForTablet()
{
    if (m_room &&
        (!m_supplementalFileManager || m_supplementalFileManager->GetDisplayImageName().empty()))
        m_room->SetDisplayState(0);
}

void Core::ShowOnRoomDisplay(const Raster& picture)
{
    if (!m_room)
        return;
    m_room->ClearFrameBuffer();
    m_room->DisplayRaster(picture, false);
}
