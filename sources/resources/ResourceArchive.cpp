#include "resources/ResourceArchive.h"

#include "platform/ModulePath.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "resources/ArchivePasswordDefault.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace Qe
{
std::string GetResourceArchivePassword()
{
    const char* overridden = std::getenv("VELTRIN_ARCHIVE_PASSWORD");
    if (overridden && *overridden)
        return overridden;
    return GetDefaultResourceArchivePassword();
}

std::string GetDefaultResourceArchivePassword()
{
    return VE_ARCHIVE_PASSWORD_DEFAULT;
}

namespace
{
std::vector<std::filesystem::path> ArchiveCandidates()
{
    std::vector<std::filesystem::path> candidates = {"../data.qe", "data.qe"};
    // Two levels above the host executable: the parent of its folder. A Python
    // host's executable is the interpreter, so those hosts rely on the working folder.
    const std::filesystem::path executable = Platform::GetExecutablePath();
    if (!executable.empty())
        candidates.push_back(executable.parent_path().parent_path() / "data.qe");
    return candidates;
}
} // namespace

std::filesystem::path FindResourceArchive()
{
    for (const std::filesystem::path& candidate : ArchiveCandidates())
        if (FileSystem::OpenFile(candidate, IFile::FILE_READ, Location::WorkingDir).Valid())
            return candidate;
    return {};
}

ZipReaderPtr OpenResourceArchive()
{
    const std::vector<std::filesystem::path> candidates = ArchiveCandidates();
    FileHandle zipfile;
    for (const std::filesystem::path& candidate : candidates)
    {
        zipfile = FileSystem::OpenFile(candidate, IFile::FILE_READ, Location::WorkingDir);
        if (zipfile.Valid())
            break;
    }
    VEASSERT(zipfile.Valid(), "Missing data.qe. Did you run 'buildDataWithArchive.py'?");

    auto reader = std::make_shared<ZipReader>(zipfile, GetResourceArchivePassword().c_str());
    FileSystem::AddArchive(reader);
    return reader;
}
} // namespace Qe
