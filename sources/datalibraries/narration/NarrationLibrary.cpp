#include "datalibraries/narration/NarrationLibrary.h"

#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "datalibraries/narration/detail/NarrationLibraryDetail.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using namespace NarrationLibraryDetail;

namespace NarrationLibraryDetail
{
bool IsNarrationFileName(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return extension == ".VEN" || extension == ".VEA";
}

bool IsCatalogued(const fs::path& absoluteFolder, const std::string& name)
{
    std::error_code error;
    return fs::is_directory(absoluteFolder / name, error) || IsNarrationFileName(name);
}

std::optional<fs::path> Confine(const fs::path& path)
{
    return LibraryIndexFile::Confine(path, kTopFolder);
}

bool ReadNarration(const fs::path& libraryPath, NarrationFile& file)
{
    Qe::FileHandle handle =
        Qe::FileSystem::OpenFile(libraryPath, Qe::IFile::FILE_READ, Qe::Location::ProgramData);
    if (!handle.Valid())
        return false;
    try
    {
        QeSerialisation::Read(handle, file);
        return true;
    }
    catch (const std::exception& e)
    {
        VE_LOG_WARNING("Cannot read the narration %s: %s", libraryPath.string().c_str(), e.what());
        return false;
    }
}
} // namespace NarrationLibraryDetail

NarrationLibrary::NarrationLibrary() : m_catalogue(kTopFolder, kLibraryFile, IsCatalogued) {}

int NarrationLibrary::ReloadLibrary()
{
    // A missing library file is made from a scan of the folder; the lists come from the load.
    m_catalogue.CreateIfMissing([](const fs::path&, bool) {});
    const Ve::Status loaded = m_catalogue.Load();
    m_folders.clear();
    m_files.clear();
    if (!loaded)
    {
        // The file stays as it is and the library opens empty; it is set aside before the
        // first change is saved.
        Print(LogLevel::Warning, "Failed to parse narration library: %s", loaded.Reason().c_str());
        PrintFunc("File:%s\nline:%d\n", "sources/datalibraries/narrationlibrary", 94);
        return 0;
    }
    // The map is rebuilt from the file, so entries removed from it stay removed.
    for (const auto& [path, index] : m_catalogue.Indices())
        (IsNarrationFileName(path) ? m_files : m_folders).push_back(path);
    return 0;
}

bool NarrationLibrary::SaveLibrary()
{
    return m_catalogue.Save();
}

std::vector<std::string> NarrationLibrary::GetFileNames() const
{
    std::vector<std::string> names;
    names.reserve(m_files.size());
    for (const fs::path& file : m_files)
        names.push_back(file.stem().string());
    return names;
}

int32_t NarrationLibrary::GetIndexByPath(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    if (!confined)
        return 0;
    return m_catalogue.Indices().try_emplace(*confined, 0).first->second;
}

fs::path NarrationLibrary::GetPathFromFilename(const std::string& name) const
{
    for (const fs::path& file : m_files)
        if (file.filename() == fs::path(name))
            return file;
    return {};
}

bool NarrationLibrary::HasFile(const std::string& name) const
{
    return !GetPathFromFilename(name).empty();
}

bool NarrationLibrary::HasCollision(const std::string& name) const
{
    return std::any_of(m_files.begin(), m_files.end(),
                       [&](const fs::path& file) { return file.filename().string() == name; });
}

bool NarrationLibrary::DoOldFormatNarrationsExist() const
{
    return std::any_of(m_files.begin(), m_files.end(),
                       [](const fs::path& file) {
                           return GetNarrationFormatVersion(file) < NarrationFile::k_currentVersion;
                       });
}

int NarrationLibrary::GetNarrationFormatVersion(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    if (!confined)
        return 0;
    Qe::FileHandle handle =
        Qe::FileSystem::OpenFile(*confined, Qe::IFile::FILE_READ, Qe::Location::ProgramData);
    if (!handle.Valid() || handle.GetSize() < sizeof(NarrationFile::NarrationFileHeader))
        return 0;
    NarrationFile::NarrationFileHeader header;
    try
    {
        QeSerialisation::Read(handle, header);
    }
    catch (const std::exception&)
    {
        return 0;
    }
    return header.formatVersion;
}

Raster NarrationLibrary::GetThumbnailImage(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    NarrationFile file;
    if (!confined || !ReadNarration(*confined, file))
        return Raster();
    if (!file.preview.Valid() || file.preview.GetSize() == 0)
        return Raster();
    Raster image;
    try
    {
        file.preview.Seek(0);
        QeSerialisation::ReadRaster(file.preview, image);
    }
    catch (const std::exception& e)
    {
        VE_LOG_WARNING("The preview of %s cannot be read: %s", confined->string().c_str(),
                       e.what());
        return Raster();
    }
    return image;
}

bool NarrationLibrary::SetThumbnailImage(const fs::path& path, const Raster& image)
{
    const std::optional<fs::path> confined = Confine(path);
    NarrationFile file;
    if (!confined || !ReadNarration(*confined, file))
        return false;
    Qe::FileHandle preview(std::make_unique<MemoryFileAppenable>(), "");
    try
    {
        QeSerialisation::WriteRaster(preview, image);
    }
    catch (const std::exception& e)
    {
        VE_LOG_WARNING("The new preview of %s cannot be stored: %s", confined->string().c_str(),
                       e.what());
        return false;
    }
    file.preview = preview;
    // Written beside and renamed over it: a failure leaves the narration as it was.
    if (Ve::Status written = NarrationWriters::WriteNarrationFile(file, *confined); !written)
    {
        VE_LOG_ERROR("%s", written.Reason().c_str());
        return false;
    }
    return true;
}

void NarrationLibrary::NarrationDeletedFromVR()
{
    if (m_vrDeleteCallback)
        m_vrDeleteCallback->PerformVoidCallback();
}
