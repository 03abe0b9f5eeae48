#include "core/Core.h"

#include "core/detail/CellFinding.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "logging/Print.h"
#include "projects/voxelproject/VoxelProject.h"
#include "virtualdisplay/ScreenSaver.h"

// Which project is current: the attached one while it is marked so, else the main one
// when it is a volume project. The components below Core ask it through their services.

VoxelProject* Core::GetCurrentProject() const
{
    if (m_attachedProject && m_attachedProject->GetIsCurrent())
        return m_attachedProject;
    return m_project ? m_project->ToVoxelProject() : nullptr;
}

VoxelProject* Core::GetPreviousProject() const
{
    if (m_attachedProject && !m_attachedProject->GetIsCurrent())
        return m_attachedProject;
    return m_project ? m_project->ToVoxelProject() : nullptr;
}

bool Core::HasBoundProject() const
{
    VoxelProject* current = GetCurrentProject();
    return current && !current->GetIsAttached() && m_attachedProject &&
           m_attachedProject->GetIsBound();
}

bool Core::GetIsScreenSaverOn() const
{
    return m_screenSaver && m_screenSaver->GetIsScreenSaverOn();
}

int32_t Core::GetVRSelectorState() const
{
    return m_vrSelector ? m_vrSelector->GetCurrentState() : 0;
}

bool Core::TrySetVRBackEnd(int32_t state)
{
    return m_vrSelector && m_vrSelector->TrySetState(state);
}

bool Core::RunCellFinding(VoxelProject& project, int32_t channel)
{
    const Ve::Result<int> cells = FindCellsIntoMask(project, channel);
    if (!cells)
    {
        VE_LOG_WARNING("Cell finding failed: %s", cells.Reason().c_str());
        return false;
    }
    Print(LogLevel::Info, "Cell finding labelled %d cells", *cells);
    if (OctreeDriver* octree = project.GetOctree())
        octree->ReadMaskOctreeFile();
    return true;
}
