#include "projectfileio/LiveProjectAccess.h"

#include "projectfileio/detail/OpenProjects.h"
#include "projectfileio/detail/ProjectImplStandard.h"

namespace ProjectIO
{
LiveProjectAccess::LiveProjectAccess(const Project& project)
    : m_impl(std::dynamic_pointer_cast<ProjectImplStandard>(
          FindOpenProject(project.GetPathToVegFile()))),
      m_project(project)
{
}

bool LiveProjectAccess::IsWritable() const
{
    return m_impl && !m_impl->IsMaskMode() && !m_impl->IsReadOnly() &&
           m_impl->GetStatus() != PS_CLOSED;
}

ProjectHeader LiveProjectAccess::GetHeader() const
{
    if (!IsWritable())
    {
        return {};
    }
    std::lock_guard lock(m_impl->GetIndexMutex());
    return m_impl->GetHeader();
}

void LiveProjectAccess::OverwriteProjectHeader(const ProjectHeader& header)
{
    if (!IsWritable())
    {
        return;
    }
    std::lock_guard indexLock(m_impl->GetIndexMutex());
    m_impl->GetHeader() = header;
    std::lock_guard fileLock(m_impl->GetContainerFileMutex());
    Qe::FileHandle& file = m_impl->GetContainerFile();
    const size_t position = file.Tell();
    file.Seek(8);
    QeSerialisation::WriteProjectHeader(file, header);
    file.Flush();
    file.Seek(position);
}

bool LiveProjectAccess::RepeatPreviousTimepoint(int t)
{
    if (!IsWritable() || t < 1)
    {
        return false;
    }
    // Blocks of t - 1 still on their way to the disk have no offset yet.
    m_project.Wait();
    ProjectHeader header;
    {
        std::lock_guard lock(m_impl->GetIndexMutex());
        header = m_impl->GetHeader();
        BlockIndex& index = m_impl->GetBlockIndex();
        if (t > header.frameCount || !index.Grow(8, t + 1, header.pyramidHeight))
        {
            return false;
        }
        for (int path = 0; path < index.GetBlocksPerFrame(); ++path)
        {
            index.SetOffset(t, path, index.GetOffset(t - 1, path));
        }
        header.frameCount = std::max(header.frameCount, t + 1);
    }
    OverwriteProjectHeader(header);
    return true;
}
} // namespace ProjectIO
