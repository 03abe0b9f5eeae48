#include "platform/PrivateFile.h"

#include "platform/DurableFile.h"
#include "platform/ReadWriteFully.h"
#include "platform/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace Platform
{
Ve::Status WritePrivateFile(const std::filesystem::path& path, std::string_view bytes)
{
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty())
    {
        std::error_code error;
        const bool made = std::filesystem::create_directories(folder, error);
        if (error)
            return Ve::Status::Error("cannot create the folder " + folder.string() + ": " +
                                     error.message());
        if (made)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
    }
    return ReplaceFileDurably(path, TempPathBeside(path), bytes, 0600);
}

Ve::Result<std::string> ReadPrivateFile(const std::filesystem::path& path, uint64_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return LastSystemError();
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(fd);
        return Ve::Result<std::string>::Error("not a regular file");
    }
    if (static_cast<uint64_t>(status.st_size) > maxBytes)
    {
        ::close(fd);
        return Ve::Result<std::string>::Error("larger than the " + std::to_string(maxBytes) +
                                              " bytes such a file can hold");
    }
    if ((status.st_mode & 077) != 0)
        ::fchmod(fd, status.st_mode & 0700);
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    const Ve::Status read = ReadFully(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    if (!read)
        return read;
    return bytes;
}

std::filesystem::path KeepFileAside(const std::filesystem::path& path)
{
    std::filesystem::path aside = path;
    aside += ".damaged";
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    if (!error)
        return aside;
    std::filesystem::remove(path, error);
    return {};
}
} // namespace Platform
