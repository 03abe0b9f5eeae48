#include "platform/DurableFile.h"

#include "platform/ReadWriteFully.h"
#include "platform/SystemError.h"

#include <atomic>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Platform
{
// Some file systems refuse to sync a folder; the new content is already safe in the
// file then.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

Ve::Status ReplaceFileDurably(const std::filesystem::path& target,
                              const std::filesystem::path& temp, std::string_view bytes,
                              unsigned mode)
{
    return ReplaceFileDurably(
        target, temp,
        [bytes](const PieceWriter& write) { return write(bytes.data(), bytes.size()); }, mode);
}

Ve::Status ReplaceFileDurably(const std::filesystem::path& target,
                              const std::filesystem::path& temp,
                              const std::function<Ve::Status(const PieceWriter&)>& produce,
                              unsigned mode)
{
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
    {
        return LastSystemError();
    }
    uint64_t offset = 0;
    Ve::Status status = produce(
        [fd, &offset](const void* bytes, size_t length)
        {
            Ve::Status written = WriteFully(fd, bytes, length, offset);
            offset += length;
            return written;
        });
    if (status && ::fsync(fd) != 0)
    {
        status = LastSystemError();
    }
    if (::close(fd) != 0 && status)
    {
        status = LastSystemError();
    }
    if (status && ::rename(temp.c_str(), target.c_str()) != 0)
    {
        status = LastSystemError();
    }
    if (!status)
    {
        ::unlink(temp.c_str());
        return status;
    }
    SyncFolder(target.parent_path());
    return status;
}
std::filesystem::path TempPathBeside(const std::filesystem::path& target)
{
    static std::atomic<uint64_t> counter{0};
    std::filesystem::path temp = target;
    temp.replace_filename("." + target.filename().string() + "." + std::to_string(::getpid()) +
                          "-" + std::to_string(counter.fetch_add(1)) + ".part");
    return temp;
}
} // namespace Platform
