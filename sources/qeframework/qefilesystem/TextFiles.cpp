#include "qeframework/qefilesystem/TextFiles.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

namespace Qe
{
bool ReadWholeTextFile(const std::filesystem::path& path, const char* kind, std::string& text)
{
    const FileHandle file = FileSystem::OpenFile(path, IFile::FILE_READ, Location::WorkingDir);
    if (!file.Valid())
    {
        VE_LOG_ERROR("The %s file %s could not be opened", kind, path.string().c_str());
        return false;
    }
    text = file.ReadAllText();
    return true;
}

bool WriteWholeTextFile(const std::filesystem::path& path, const char* kind,
                        const std::string& text)
{
    FileHandle file = FileSystem::OpenFile(path, IFile::FILE_WRITE, Location::WorkingDir);
    if (!file.Valid() || !file.Write(text.data(), text.size()))
    {
        VE_LOG_ERROR("The %s file %s could not be written", kind, path.string().c_str());
        return false;
    }
    return true;
}
} // namespace Qe
