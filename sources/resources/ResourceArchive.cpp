#include "resources/ResourceArchive.h"

#include "platform/ModulePath.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "resources/ArchivePasswordDefault.h"

#include <algorithm>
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

ZipReaderPtr OpenResourceArchive()
{
    std::vector<std::filesystem::path> candidates = {"../data.qe", "data.qe"};
    // The build puts data.qe beside the folder of libVeltrin; a program linked
    // statically has its executable in that place.
    for (const std::filesystem::path& binary :
         {Platform::GetModulePath(reinterpret_cast<const void*>(&OpenResourceArchive)),
          Platform::GetExecutablePath()})
    {
        if (binary.empty())
            continue;
        const std::filesystem::path candidate = binary.parent_path().parent_path() / "data.qe";
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    }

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
