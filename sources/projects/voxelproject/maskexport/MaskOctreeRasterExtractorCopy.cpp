#include "projects/voxelproject/maskexport/MaskOctreeRasterExtractor.h"

#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "platform/ReadWriteFully.h"
#include "platform/SystemError.h"
#include "projects/voxelproject/maskexport/detail/MaskFileCheck.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

struct MaskOctreeRasterExtractor::CopyJob
{
    std::filesystem::path source;
    std::filesystem::path destination;
};

namespace
{
constexpr size_t kChunkBytes = 32768;

// Moves the finished copy to its name unless a file appeared there meanwhile.
Ve::Status MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Ve::Status::Ok();
    if (errno != EINVAL && errno != ENOSYS)
        return Platform::LastSystemError();
    // File systems without that rename: a hard link is refused over an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return Platform::LastSystemError();
    ::unlink(from.c_str());
    return Ve::Status::Ok();
}
} // namespace

void MaskOctreeRasterExtractor::DuplicateVekFile(std::string source, std::string destination)
{
    if (!Qe::FileSystem::IsFile(source, Qe::Location::WorkingDir) ||
        Qe::FileSystem::IsFile(destination, Qe::Location::WorkingDir))
        return;
    if (!TryBeginJob("copy of the mask file"))
        return;
    m_shouldCancel = false;
    CopyJob job{source, destination};
    QueueJob([this, job] { RunCopy(job); });
    PostOpenProgress("Duplicating the Mask File");
}

void MaskOctreeRasterExtractor::RunCopy(const CopyJob& job)
{
    const std::string bytes =
        Qe::FileSystem::OpenFile(job.source, Qe::IFile::FILE_READ, Qe::Location::WorkingDir)
            .ReadAllText();
    if (const std::string damage = MaskExport::MaskFileDamage(bytes); !damage.empty())
    {
        VE_LOG_ERROR("The mask file %s is not copied: %s", job.source.c_str(), damage.c_str());
        PostCloseProgress();
        return;
    }
    // The copy grows under a hidden name beside its place and takes its name only whole.
    const std::filesystem::path folder = job.destination.parent_path();
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    std::string pattern =
        (folder / ("." + job.destination.filename().string() + ".XXXXXX")).string();
#pragma GCC diagnostic pop
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
    {
        VE_LOG_ERROR("Could not write the mask file %s: %s", job.destination.c_str(),
                     Platform::LastSystemError().Reason().c_str());
        PostCloseProgress();
        return;
    }
    const std::filesystem::path temp = pattern;
    Ve::Status status = Ve::Status::Ok();
    bool cancelled = false;
    for (size_t written = 0; written < bytes.size() && status; written += kChunkBytes)
    {
        if (HonourCancel())
        {
            cancelled = true;
            break;
        }
        PostProgress(float(double(written) / double(bytes.size())));
        status = Platform::WriteFully(fd, bytes.data() + written,
                                      std::min(kChunkBytes, bytes.size() - written), written);
    }
    if (status && !cancelled && ::fsync(fd) != 0)
        status = Platform::LastSystemError();
    if (::close(fd) != 0 && status)
        status = Platform::LastSystemError();
    if (status && !cancelled)
        status = MoveIntoPlace(temp, job.destination);
    if (!status || cancelled)
    {
        ::unlink(temp.c_str());
        if (!status)
        {
            VE_LOG_ERROR("Could not write the mask file %s: %s", job.destination.c_str(),
                         status.Reason().c_str());
            PostCloseProgress();
        }
        return;
    }
    Platform::SyncFolder(folder);
    PostCloseProgress();
}
