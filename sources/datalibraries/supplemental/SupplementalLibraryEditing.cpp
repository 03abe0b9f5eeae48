#include "capture/saveimage/SaveImage.h"
#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplemental/detail/SupplementalLibraryDetail.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;
using namespace SupplementalLibraryDetail;

namespace
{
// The room screen shows slides at most this many pixels on a side.
constexpr int kLargestSide = 1080;

// The picture of a PNG file, upright for the writer (which writes the last row first) and
// no larger than the room screen; the default raster when it cannot be decoded.
Raster ReadScaledPicture(const fs::path& file)
{
    PNGReader reader;
    reader.OpenFiles({file.string()});
    const glm::ivec3 size = reader.GetSize();
    if (size.x <= 0 || size.y <= 0)
        return Raster();
    Raster picture = reader.ReadBlock(glm::ivec3(0), size, 0).MirrorY();
    const int largest = std::max(size.x, size.y);
    if (largest > kLargestSide)
    {
        // In integers, so that 4032 x 3024 becomes exactly 1080 x 810.
        const glm::ivec3 scaled(int(int64_t(size.x) * kLargestSide / largest),
                                int(int64_t(size.y) * kLargestSide / largest), size.z);
        picture = picture.Resize(scaled, true);
    }
    return picture;
}

bool Contains(const PathList& list, const fs::path& path)
{
    return std::find(list.begin(), list.end(), path) != list.end();
}
} // namespace

int32_t SupplementalLibrary::EntriesOf(const fs::path& libraryFolder) const
{
    return m_catalogue.EntriesOf(libraryFolder);
}

std::vector<fs::path> SupplementalLibrary::SiblingsOf(const fs::path& path) const
{
    return m_catalogue.SiblingsOf(path);
}

void SupplementalLibrary::Refresh()
{
    SaveLibrary();
    SetActiveFilesList(m_activeDirectory);
}

bool SupplementalLibrary::AddFile(const fs::path& file, const std::string& prefix)
{
    const std::optional<fs::path> confined =
        Confine(std::string(kTopFolder) + "/" + prefix + file.filename().string());
    if (!confined || GetFileFormat(*confined) == Folder)
        return false;
    const fs::path target = LibraryIndexFile::Absolute(*confined);
    // Its place is the last of its own folder.
    const bool existed = fs::exists(target);
    const int32_t count = EntriesOf(confined->parent_path()) - (existed ? 1 : 0);
    if (GetFileFormat(file) == Image)
    {
        const Raster picture = ReadScaledPicture(file);
        if (picture.GetSize().x == 0)
        {
            VE_LOG_ERROR("The picture %s cannot be read", file.string().c_str());
            return false;
        }
        const std::vector<uint8_t> png = Raster2PNG(picture);
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (png.empty() ||
            !Platform::ReplaceFileDurably(
                target, Platform::TempPathBeside(target),
                std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
        {
            VE_LOG_ERROR("Cannot store the picture %s", confined->string().c_str());
            return false;
        }
        Qe::FileSystem::GrantAllUsersFilePermission(target);
    }
    else if (!LibraryIndexFile::CopyReplacing(file, target))
    {
        VE_LOG_ERROR("Cannot copy %s into the supplemental library", file.string().c_str());
        return false;
    }
    if (!Contains(m_files[GetFileFormat(*confined)], *confined))
        File(*confined);
    if (!existed || !m_catalogue.Indices().count(*confined))
        m_catalogue.Indices()[*confined] = count;
    Refresh();
    m_isActiveDirectoryDirty = true;
    return true;
}

void SupplementalLibrary::AddPath(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    if (!confined || *confined == fs::path(kTopFolder))
        return;
    const PathList& list =
        GetFileFormat(*confined) == Folder ? m_folders : m_files[GetFileFormat(*confined)];
    if (!Contains(list, *confined))
        File(*confined);
    // The file is one of its folder's entries already: the last place.
    m_catalogue.Indices()[*confined] = std::max(0, EntriesOf(confined->parent_path()) - 1);
    Refresh();
    m_isActiveDirectoryDirty = true;
}

bool SupplementalLibrary::AddFolder(const fs::path& folder)
{
    const fs::path library = LibraryIndexFile::ToLibraryPath(folder);
    const std::optional<fs::path> confined = Confine(library.empty() ? folder : library);
    if (library.empty() || !confined || *confined == fs::path(kTopFolder) ||
        GetFileFormat(*confined) != Folder)
        return false;
    const fs::path absolute = LibraryIndexFile::Absolute(*confined);
    std::error_code error;
    const bool existed = fs::is_directory(absolute, error);
    const int32_t count = EntriesOf(confined->parent_path()) - (existed ? 1 : 0);
    fs::create_directories(absolute, error);
    if (error)
    {
        VE_LOG_ERROR("Cannot create the folder %s: %s", confined->string().c_str(),
                     error.message().c_str());
        return false;
    }
    m_catalogue.Indices()[*confined] = count;
    if (!Contains(m_folders, *confined))
        m_folders.push_back(*confined);
    SaveLibrary();
    return true;
}

void SupplementalLibrary::UpdateIndex(int32_t newIndex, int32_t oldIndex, const fs::path& path)
{
    if (m_catalogue.UpdateGivenIndex(newIndex, oldIndex, path))
        Refresh();
}

void SupplementalLibrary::MoveFilePath(const fs::path& from, const fs::path& to, int32_t newIndex)
{
    if (m_catalogue.MoveGivenPath(from, to, newIndex))
        Refresh();
}

bool SupplementalLibrary::RenameFile(const fs::path& from, const fs::path& to)
{
    const std::optional<fs::path> source = Confine(from);
    const std::optional<fs::path> target = Confine(to);
    if (!source || !target || *source == fs::path(kTopFolder) || *target == fs::path(kTopFolder))
        return false;
    std::error_code error;
    const bool isFolder = fs::is_directory(LibraryIndexFile::Absolute(*source), error);
    if (isFolder != (GetFileFormat(*target) == Folder))
    {
        VE_LOG_WARNING("Cannot rename %s to %s: a folder's name has no extension, a file's has",
                       source->string().c_str(), target->string().c_str());
        return false;
    }
    const std::optional<FolderCatalogue::Moves> moves = m_catalogue.Rename(*source, *target);
    if (!moves)
        return false;
    for (const auto& [old, moved] : moves->folders)
        if (Contains(m_folders, old) || old == *source)
        {
            LibraryIndexFile::ErasePath(m_folders, old);
            m_folders.push_back(moved);
        }
    for (const auto& [old, moved] : moves->files)
    {
        // The new name keeps the list of the old one's format.
        PathList& list = m_files[GetFileFormat(old)];
        LibraryIndexFile::ErasePath(list, old);
        list.push_back(moved);
    }
    Refresh();
    return true;
}

void SupplementalLibrary::RemoveFile(const fs::path& path)
{
    const std::optional<fs::path> confined = Confine(path);
    if (!confined || *confined == fs::path(kTopFolder))
        return;
    const FolderCatalogue::Entries below = m_catalogue.Remove(*confined);
    if (GetFileFormat(*confined) == Folder)
        LibraryIndexFile::ErasePath(m_folders, *confined);
    else
        LibraryIndexFile::ErasePath(m_files[GetFileFormat(*confined)], *confined);
    LibraryIndexFile::ErasePath(m_activeFiles, *confined);
    for (const fs::path& folder : below.folders)
        LibraryIndexFile::ErasePath(m_folders, folder);
    for (const fs::path& file : below.files)
        LibraryIndexFile::ErasePath(m_files[GetFileFormat(file)], file);
    Refresh();
}
