#include "core/Core.h"

#include "projects/voxelproject/VoxelProject.h"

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

bool Core::ShowPrompt(const std::string& label, const std::string& title,
                      const std::string& option1, const std::string& option2,
                      const std::string& option3, std::function<void()> callable1,
                      std::function<void()> callable2, std::function<void()> callable3)
{
    return m_menuStateMachine && m_menuStateMachine->ShowPrompt(
                                     label, title, option1, option2, option3, std::move(callable1),
                                     std::move(callable2), std::move(callable3));
}

int32_t Core::GetVRSelectorState() const
{
    return m_vrSelector ? m_vrSelector->GetCurrentState() : 0;
}
