#include "core/Core.h"

#include "projects/voxelproject/VoxelProject.h"

// Which project is current is read by renderers and readers that otherwise need nothing
// of Core's assembly, so it lives with the service locator itself.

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
