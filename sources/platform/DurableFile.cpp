#include "platform/DurableFile.h"

#include "platform/ReadWriteFully.h"
#include "platform/SystemError.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <system_error>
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
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    temp.replace_filename("." + target.filename().string() + "." + std::to_string(::getpid()) +
                          "-" + std::to_string(counter.fetch_add(1)) + ".part");
#pragma GCC diagnostic pop
    return temp;
}

long TemporaryWriter(const std::string& fileName)
{
    // "." + name + "." + pid + "-" + counter + ".part"
    const std::string suffix = ".part";
    if (fileName.size() < 1 + 1 + 1 + 1 + 1 + 1 + suffix.size() || fileName.front() != '.' ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
    {
        return 0;
    }
    const std::string stem = fileName.substr(0, fileName.size() - suffix.size());
    const size_t dash = stem.rfind('-');
    const size_t dot = stem.rfind('.', dash == std::string::npos ? 0 : dash);
    if (dash == std::string::npos || dot == std::string::npos || dot < 2 || dash + 1 >= stem.size())
    {
        return 0;
    }
    const std::string pid = stem.substr(dot + 1, dash - dot - 1);
    const std::string counter = stem.substr(dash + 1);
    const auto digits = [](const std::string& text)
    {
        if (text.empty() || text.size() > 18)
        {
            return false;
        }
        for (const char c : text)
        {
            if (!std::isdigit(static_cast<unsigned char>(c)))
            {
                return false;
            }
        }
        return true;
    };
    if (!digits(pid) || !digits(counter))
    {
        return 0;
    }
    const long writer = std::stol(pid);
    return writer > 0 ? writer : 0;
}

std::string TemporaryTarget(const std::string& fileName)
{
    if (TemporaryWriter(fileName) == 0)
    {
        return std::string();
    }
    const std::string stem = fileName.substr(1, fileName.size() - 1 - std::string(".part").size());
    return stem.substr(0, stem.rfind('.'));
}

bool IsEndedWriter(long writer)
{
    return writer != 0 && writer != long(::getpid()) && ::kill(pid_t(writer), 0) != 0 &&
           errno == ESRCH;
}

bool IsTemporaryName(const std::string& fileName)
{
    return TemporaryWriter(fileName) != 0;
}

size_t RemoveTemporariesOfEndedWriters(const std::filesystem::path& folder)
{
    size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
    {
        return 0;
    }
    const long self = long(::getpid());
    for (const std::filesystem::directory_entry& entry : entries)
    {
        const long writer = TemporaryWriter(entry.path().filename().string());
        if (writer == self || !IsEndedWriter(writer) || !entry.is_regular_file(error))
        {
            continue;
        }
        if (std::filesystem::remove(entry.path(), error))
        {
            ++removed;
        }
    }
    return removed;
}
} // namespace Platform
