#include "audio/mp3utils/detail/AudioFileReplace.h"

#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace AudioFileDetail
{
Replacement::Replacement(const std::string& target) : m_target(target)
{
    if (m_target.filename().empty())
    {
        m_status = Ve::Status::Error("No output file named");
        return;
    }
    std::filesystem::path temp = Platform::TempPathBeside(m_target);
    temp += m_target.extension();
    m_temp = temp.string();
}

Replacement::~Replacement()
{
    if (!m_committed && !m_temp.empty())
    {
        std::error_code ignored;
        std::filesystem::remove(m_temp, ignored);
    }
}

Ve::Status Replacement::Commit()
{
    const int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Ve::Status::Error("The written audio file is gone: " + m_temp, errno);
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        return Ve::Status::Error("The audio file could not be flushed to the disk", error);
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return Ve::Status::Error("The audio file could not take the name " + m_target.string() +
                                     ": " + std::strerror(errno),
                                 errno);
    m_committed = true;
    Platform::SyncFolder(m_target.parent_path().empty() ? std::filesystem::path(".")
                                                        : m_target.parent_path());
    return Ve::Status::Ok();
}

TempFile::TempFile(const std::string& extension)
{
    std::string pattern =
        (Qe::FileSystem::GetLocationRoot(Qe::Location::Temp) / ("veaudio-XXXXXX" + extension))
            .string();
    const int fd = ::mkstemps(pattern.data(), int(extension.size()));
    if (fd < 0)
    {
        m_status = Ve::Status::Error("No temporary audio file could be made", errno);
        return;
    }
    ::close(fd);
    m_path = pattern;
}

TempFile::~TempFile()
{
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

Ve::Status TempFile::Write(const char* data, size_t size) const
{
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
    out.close();
    if (!out)
        return Ve::Status::Error("The temporary audio file could not be written");
    return Ve::Status::Ok();
}

Ve::Result<std::string> TempFile::ReadAll() const
{
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return Ve::Result<std::string>::Error("The temporary audio file could not be read");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace AudioFileDetail
