#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplemental/detail/SupplementalLibraryDetail.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"

#include <algorithm>
#include <json/json.h>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using namespace SupplementalLibraryDetail;

namespace
{
constexpr const char* kIndexDocument = "indices.json";
constexpr const char* kArchiveExtension = ".veSlides";

// Every file of an archive's tree: its path inside the archive ('/'-joined, backslashes of
// archives made elsewhere counted as separators) and its entry.
void ListArchive(const Qe::ZipReader::Directory& directory, const std::string& prefix,
                 std::vector<std::pair<std::string, int>>& files, std::vector<std::string>& folders)
{
    for (const auto& [name, index] : directory.m_files)
        files.emplace_back(prefix + name, index);
    for (const auto& [name, sub] : directory.m_subdirectories)
    {
        folders.push_back(prefix + name);
        ListArchive(sub, prefix + name + "/", files, folders);
    }
}

std::string Normalised(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// The order document is small text; a larger one is not read into memory.
constexpr uint64_t kMaxDocumentBytes = uint64_t(16) << 20;
} // namespace

bool SupplementalLibrary::ExportSlideShow(const fs::path& folder, const fs::path& destination)
{
    const std::optional<fs::path> confined = Confine(folder);
    if (!confined)
        return false;
    const fs::path absolute = LibraryIndexFile::Absolute(*confined);
    std::error_code error;
    if (!fs::is_directory(absolute, error))
    {
        // A single file travels as a plain copy.
        const bool copied = LibraryIndexFile::CopyReplacing(absolute, destination);
        if (!copied)
            VE_LOG_ERROR("Cannot export %s", confined->string().c_str());
        return copied;
    }
    PathList folders, files;
    CollectEntries(absolute, folders, files);

    // The order document: the files, then the folders, paths relative to the show written
    // with '/'. It goes straight into the archive; nothing is written into the show.
    Json::Value document(Json::nullValue);
    for (const PathList* list : {&files, &folders})
        for (const fs::path& path : *list)
        {
            Json::Value entry(Json::objectValue);
            entry["index"] = m_catalogue.Indices().try_emplace(path, 0).first->second;
            entry["path"] = path.lexically_relative(*confined).generic_string();
            document.append(entry);
        }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "   ";
    const std::string text = Json::writeString(writer, document) + "\n";

    const fs::path target = destination.string() + kArchiveExtension;
    const fs::path temp = Platform::TempPathBeside(target);
    bool complete = true;
    {
        Qe::FileHandle archive(std::make_unique<Qe::CFile>(temp, Qe::IFile::FILE_WRITE), temp);
        if (!archive.Valid())
        {
            VE_LOG_ERROR("Can not create zip file! (%s)", target.string().c_str());
            return false;
        }
        Qe::ZipWriter zip(archive, "");
        for (const fs::path& path : folders)
            zip.AddDirectory((path.lexically_relative(*confined).generic_string() + "/").c_str());
        for (const fs::path& path : files)
        {
            Qe::FileHandle file =
                Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::ProgramData);
            if (!file.Valid())
            {
                VE_LOG_ERROR("Can not create zip file!: %s cannot be read", path.string().c_str());
                complete = false;
                break;
            }
            zip.AddFile(path.lexically_relative(*confined).generic_string(), file, 0);
        }
        if (complete)
        {
            Qe::FileHandle indices(std::make_unique<MemoryFileAppenable>(), "");
            indices.Write(text.data(), text.size());
            indices.Seek(0);
            zip.AddFile(std::string(kIndexDocument), indices, 0);
        }
    }
    if (complete)
        fs::rename(temp, target, error);
    if (!complete || error)
    {
        fs::remove(temp, error);
        return false;
    }
    Platform::SyncFolder(target.parent_path());
    return true;
}

PathList SupplementalLibrary::ImportSlideShow(const fs::path& archivePath)
{
    Qe::FileHandle archive(std::make_unique<Qe::CFile>(archivePath, Qe::IFile::FILE_READ),
                           archivePath);
    if (!archive.Valid())
    {
        VE_LOG_WARNING("Cannot open the slide show %s", archivePath.string().c_str());
        return {};
    }
    Qe::ZipReader zip(archive, "");
    const Qe::ZipReader::Directory* root = zip.IsValid() ? zip.GetDirectory("") : nullptr;
    if (!root)
    {
        VE_LOG_WARNING("%s is not a slide show", archivePath.string().c_str());
        return {};
    }
    if (const Ve::Status fits = zip.CheckUnpackedSize(LibraryIndexFile::k_importMaxUnpackedBytes,
                                                      LibraryIndexFile::k_importMaxRatio,
                                                      LibraryIndexFile::k_importRatioFloorBytes);
        !fits)
    {
        VE_LOG_WARNING("The slide show %s is not imported: %s", archivePath.string().c_str(),
                       fits.Reason().c_str());
        return {};
    }
    // The show's folder is named after the archive; a name with a dot would read back as a
    // file, so dots become '_'.
    std::string stem = LibraryIndexFile::SafeName(archivePath.stem().string());
    for (char& c : stem)
        if (c == '.')
            c = '_';
    const fs::path show = fs::path(kTopFolder) / stem;
    const std::string showText = show.generic_string() + "/";

    std::vector<std::pair<std::string, int>> entries;
    std::vector<std::string> folderNames;
    ListArchive(*root, "", entries, folderNames);
    std::error_code error;
    const bool showExisted = fs::is_directory(LibraryIndexFile::Absolute(show), error);
    fs::create_directories(LibraryIndexFile::Absolute(show), error);
    for (const std::string& name : folderNames)
        if (const std::optional<fs::path> inside = Confine(showText + Normalised(name)))
            fs::create_directories(LibraryIndexFile::Absolute(*inside), error);
    std::string document;
    bool hasDocument = false;
    for (const auto& [name, index] : entries)
    {
        const std::string relative = Normalised(name);
        if (relative == kIndexDocument)
        {
            document.clear();
            hasDocument =
                zip.GetUnpackedSize(index) <= kMaxDocumentBytes &&
                zip.ReadEntry(index,
                              [&document](const void* bytes, size_t length)
                              {
                                  document.append(static_cast<const char*>(bytes), length);
                                  return Ve::Status::Ok();
                              });
            continue;
        }
        const std::optional<fs::path> inside = Confine(showText + relative);
        if (!inside)
            continue;
        // Each entry goes to its file a piece at a time, whatever its size.
        const fs::path target = LibraryIndexFile::Absolute(*inside);
        fs::create_directories(target.parent_path(), error);
        const Ve::Status written =
            Platform::ReplaceFileDurably(target, Platform::TempPathBeside(target),
                                         [&zip, index = index](const Platform::PieceWriter& write)
                                         { return zip.ReadEntry(index, write); });
        if (!written)
            VE_LOG_ERROR("Cannot write %s: %s", inside->string().c_str(), written.Reason().c_str());
    }

    PathList result{show};
    auto registerEntry = [&](const fs::path& path, int32_t index)
    {
        m_catalogue.Indices()[path] = index;
        const PathList& list =
            GetFileFormat(path) == Folder ? m_folders : m_files[GetFileFormat(path)];
        if (std::find(list.begin(), list.end(), path) == list.end())
            File(path);
        result.push_back(path);
    };
    Ve::Result<LibraryIndexFile::Entries> order =
        hasDocument ? LibraryIndexFile::ParseEntries(document, kIndexDocument)
                    : Ve::Result<LibraryIndexFile::Entries>(
                          Ve::Status::Error("the archive holds no indices.json"));
    if (order)
    {
        for (const auto& [path, index] : *order)
            if (const std::optional<fs::path> inside = Confine(showText + Normalised(path)))
                if (fs::exists(LibraryIndexFile::Absolute(*inside), error))
                    registerEntry(*inside, index);
    }
    else
    {
        // Without the order the show keeps its files in the order of its folder.
        VE_LOG_WARNING("Slide show %s: %s; its entries are listed in folder order",
                       archivePath.string().c_str(), order.Reason().c_str());
        PathList folders, files;
        CollectEntries(LibraryIndexFile::Absolute(show), folders, files);
        for (const PathList* list : {&files, &folders})
            for (const fs::path& path : *list)
            {
                const std::vector<fs::path> siblings = SiblingsOf(path);
                registerEntry(path, int32_t(std::count_if(siblings.begin(), siblings.end(),
                                                          [&](const fs::path& s) {
                                                              return s.filename() < path.filename();
                                                          })));
            }
    }
    if (std::find(m_folders.begin(), m_folders.end(), show) == m_folders.end())
        m_folders.push_back(show);
    if (!showExisted || !m_catalogue.Indices().count(show))
        m_catalogue.Indices()[show] = std::max(0, EntriesOf(kTopFolder) - 1);
    SaveLibrary();
    return result;
}
