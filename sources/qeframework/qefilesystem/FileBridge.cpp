#include "qeframework/qefilesystem/FileBridge.h"

#include "qeframework/qefilesystem/FileSystem.h"

#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>

namespace
{
struct OpenStream
{
    std::string path;
    unsigned number = 0;
};

// The streams handed out, keyed by their address; guarded by StreamsMutex.
std::mutex& StreamsMutex()
{
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

std::map<const void*, OpenStream>& Streams()
{
    static auto* streams = new std::map<const void*, OpenStream>();
    return *streams;
}

unsigned g_openCount = 0;

Qe::IFile::MODE ModeOf(const char* mode)
{
    const std::string m = mode ? mode : "";
    if (m == "w")
        return Qe::IFile::FILE_WRITE;
    if (m == "w+")
        return Qe::IFile::FILE_WRITE_UPDATE;
    if (m == "a")
        return Qe::IFile::FILE_APPEND;
    if (m == "a+")
        return Qe::IFile::FILE_APPEND_UPDATE;
    if (m == "r+")
        return Qe::IFile::FILE_READ_UPDATE;
    return Qe::IFile::FILE_READ;
}

Qe::FileHandle& HandleOf(FILE* stream)
{
    return *reinterpret_cast<Qe::FileHandle*>(stream);
}
} // namespace

FILE* FileBridgeOpen(const char* path, const char* mode)
{
    std::lock_guard<std::mutex> lock(StreamsMutex());
    Qe::FileHandle opened;
    try
    {
        opened = Qe::FileSystem::OpenFileAuto(std::filesystem::path(path), ModeOf(mode));
    }
    catch (const std::exception&)
    {
        // The caller is C code: a folder that cannot be made is a failed open.
        return nullptr;
    }
    if (!opened.Valid())
    {
        return nullptr;
    }
    auto* handle = new Qe::FileHandle(std::move(opened));
    Streams()[handle] = OpenStream{path, ++g_openCount};
    return reinterpret_cast<FILE*>(handle);
}

int FileBridgeClose(FILE* stream)
{
    std::lock_guard<std::mutex> lock(StreamsMutex());
    auto& streams = Streams();
    const auto found = streams.find(stream);
    if (found == streams.end())
    {
        return std::fclose(stream);
    }
    delete &HandleOf(stream);
    streams.erase(found);
    return 0;
}

size_t FileBridgeRead(void* buffer, size_t size, size_t count, FILE* stream)
{
    size_t read = 0;
    HandleOf(stream).Read(static_cast<char*>(buffer), size * count, &read);
    return read;
}

int FileBridgeSeek(FILE* stream, long offset, int origin)
{
    Qe::FileHandle& handle = HandleOf(stream);
    switch (origin)
    {
    case SEEK_SET:
        handle.Seek(static_cast<size_t>(offset));
        return 0;
    case SEEK_CUR:
        handle.Seek(handle.Tell() + static_cast<size_t>(offset));
        return 0;
    case SEEK_END:
        handle.Seek(handle.GetSize() + static_cast<size_t>(offset));
        return 0;
    default:
        return 1;
    }
}

long FileBridgeTell(FILE* stream)
{
    return static_cast<long>(HandleOf(stream).Tell());
}
