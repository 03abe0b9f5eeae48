#include "datalibraries/presentation/PresentationLibrary.h"

#include "capture/saveimage/SaveImage.h"
#include "datalibraries/JsonDocuments.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/presentation/PresentationFileWriter.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "platform/MappedTextFile.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qeutils/Base64.h"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
const char* const kPresentationFolder = "presentation";

// The last element of a path text, either separator counting.
std::string FileNameOf(const std::string& text)
{
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// "presentation/<file name>" when the name is a plain file name.
std::optional<fs::path> LibraryPathOfFileName(const std::string& fileName)
{
    std::optional<fs::path> path = LibraryIndexFile::ConfinedPath(
        std::string(kPresentationFolder) + "/" + fileName, kPresentationFolder);
    if (!path || path->parent_path() != kPresentationFolder)
        return std::nullopt;
    return path;
}

std::optional<fs::path> ConfinedLibraryPath(const fs::path& given)
{
    std::optional<fs::path> path = LibraryPathOfFileName(FileNameOf(given.string()));
    if (!path)
        VE_LOG_ERROR("The presentation path \"%s\" does not name a file of the library",
                     given.c_str());
    return path;
}

fs::path AbsoluteInLibrary(const fs::path& libraryPath)
{
    return Qe::FileSystem::GetAbsolutePath(libraryPath, Qe::Location::ProgramData);
}

// The whole file in memory, or the reason it cannot be read.
Ve::Result<Qe::FileHandle> ReadWholeFile(const fs::path& absolute)
{
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(absolute, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
    if (!file.Valid())
        return Ve::Status::Error("cannot open " + absolute.string());
    const size_t size = file.GetSize();
    void* block = std::malloc(size > 0 ? size : 1);
    if (!block)
        return Ve::Status::Error("no memory for " + absolute.string());
    size_t got = 0;
    file.Seek(0);
    if (size > 0 && (!file.Read(static_cast<char*>(block), size, &got) || got != size))
    {
        std::free(block);
        return Ve::Status::Error("cannot read " + absolute.string());
    }
    Qe::FileHandle memory(std::make_unique<MemoryFileAppenable>(block, size), absolute);
    memory.Seek(0);
    return memory;
}

// A presentation file to read: mapped read-only, so that its blobs are copied once, from
// the page cache into their own files.
class MappedPresentation
{
public:
    Ve::Status Open(const fs::path& absolute)
    {
        if (Ve::Status opened = m_map.Open(absolute.string()); !opened)
            return Ve::Status::Error("cannot open " + absolute.string() + ": " + opened.Reason());
        m_file = Qe::FileHandle(
            std::make_unique<MemoryFileNoCopy>(const_cast<char*>(m_map.Data()), m_map.Size()),
            absolute);
        m_file.Seek(0);
        return Ve::Status::Ok();
    }
    Qe::FileHandle& File() { return m_file; }
    // A copy of the bytes that may be changed (unscrambled).
    Qe::FileHandle Copy() const
    {
        Qe::FileHandle copy(std::make_unique<MemoryFileAppenable>(), m_file.GetPath());
        copy.Write(m_map.Data(), m_map.Size());
        copy.Seek(0);
        return copy;
    }

private:
    Platform::MappedTextFile m_map;
    Qe::FileHandle m_file;
};

// The header of a presentation in memory and where its body starts.
Ve::Result<PresentationFile::PresentationFileHeader> ReadHeader(Qe::FileHandle file,
                                                                size_t& bodyStart)
{
    PresentationFile::PresentationFileHeader header;
    file.Seek(0);
    try
    {
        QeSerialisation::Read(file, header);
    }
    catch (const std::exception& e)
    {
        return Ve::Status::Error(e.what());
    }
    bodyStart = file.Tell();
    file.Seek(0);
    return header;
}

void ScrambleBody(Qe::FileHandle& memory, size_t bodyStart, const std::string& key)
{
    const size_t size = memory.GetSize();
    if (bodyStart < size)
        Qe::Scramble(memory.GetPointer() + bodyStart, size - bodyStart, key.c_str());
}

// Decodes a cached thumbnail (base64 PNG) into a picture whose first row is the image's
// bottom row; an empty raster when it is no picture.
Raster DecodeThumbnail(const std::string& text)
{
    const std::string png = Base64Decode(text);
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                            int(png.size()), &width, &height, &channels, 3);
    if (!pixels)
        return Raster();
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    for (int row = 0; row < height; ++row)
        std::memcpy(picture.GetScanLinePtr(row, 0, true),
                    pixels + size_t(height - 1 - row) * size_t(width) * 3, size_t(width) * 3);
    stbi_image_free(pixels);
    return picture;
}

std::string EncodeThumbnail(const Raster& picture)
{
    if (!picture.Valid() || picture.GetSize().x <= 0 || picture.GetSize().y <= 0)
        return std::string();
    const std::vector<uint8_t> png = Raster2PNG(picture);
    return png.empty() ? std::string() : Base64Encode(png.data(), int(png.size()));
}

Ve::Result<std::vector<PresentationLibrary::PresentationEntry>>
ParsePresentationIndex(const std::string& text)
{
    Ve::Result<Json::Value> parsed = DataLibraries::ParseJsonDocument(text);
    if (!parsed)
        return parsed.GetStatus();
    const Json::Value& root = *parsed;
    if (!root.isObject())
        return Ve::Status::Error("it is no JSON object");
    const Json::Value& presentations = root["Presentations"];
    if (!presentations.isNull() && !presentations.isArray())
        return Ve::Status::Error("its \"Presentations\" are no list");
    std::vector<PresentationLibrary::PresentationEntry> entries;
    for (const Json::Value& element : presentations)
    {
        if (!element.isObject() || !element["FileName"].isString() ||
            !LibraryPathOfFileName(element["FileName"].asString()))
        {
            VE_LOG_WARNING("Presentation library: an entry without a plain file name is skipped");
            continue;
        }
        PresentationLibrary::PresentationEntry entry;
        entry.fileName = element["FileName"].asString();
        if (element["Thumbnail"].isString())
            entry.thumbnailString = element["Thumbnail"].asString();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The text after the last "." of the whole text (the whole text without one).
std::string ImportExtension(const std::string& text)
{
    const size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

// Sets the flag, rewrites the header over the copy (same strings: the body stays where it
// is) and scrambles the body; false when the copy is already protected or no presentation.
Ve::Status ProtectCopy(Qe::FileHandle& memory, const std::string& key, const std::string& name)
{
    size_t bodyStart = 0;
    Ve::Result<PresentationFile::PresentationFileHeader> header = ReadHeader(memory, bodyStart);
    if (!header)
        return Ve::Status::Error("Presentation " + name +
                                 " is no presentation: " + header.Reason());
    if (header->IsEncrypted())
        return Ve::Status::Error("Presentation " + name + " is already encrypted.");
    header->SetEncrypted(true);
    memory.Seek(0);
    QeSerialisation::Write(memory, *header);
    ScrambleBody(memory, bodyStart, key);
    return Ve::Status::Ok();
}

Ve::Status WriteBytesDurably(const fs::path& absolute, const Qe::FileHandle& memory)
{
    const std::string_view bytes(memory.GetPointerConst(), memory.GetSize());
    return Platform::ReplaceFileDurably(absolute, Platform::TempPathBeside(absolute), bytes);
}
} // namespace

PresentationLibrary::PresentationLibrary(VolumeLibrary* volumes) : m_volumes(volumes) {}

void PresentationLibrary::ReloadLibrary()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_entries.clear();
    if (!m_index.Exists())
    {
        // The first start: the folder's files are the library.
        const fs::path folder = AbsoluteInLibrary(kPresentationFolder);
        std::vector<PresentationEntry> found;
        for (const std::string& name : LibraryIndexFile::ListFolder(folder))
        {
            std::error_code error;
            if (!fs::is_regular_file(folder / name, error) || !LibraryPathOfFileName(name))
                continue;
            found.push_back({name, std::string()});
        }
        for (PresentationEntry& entry : found)
            entry.thumbnailString = ThumbnailOf(*LibraryPathOfFileName(entry.fileName));
        m_entries = std::move(found);
        SaveLibrary();
        return;
    }
    Ve::Result<std::vector<PresentationEntry>> loaded = m_index.Load(ParsePresentationIndex);
    if (!loaded)
    {
        VE_LOG_ERROR("Failed to parse presentation library: %s", loaded.Reason().c_str());
        return;
    }
    m_entries = std::move(*loaded);
}

bool PresentationLibrary::SaveLibrary()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Json::Value root(Json::objectValue);
    root["Presentations"] = Json::Value();
    for (const PresentationEntry& entry : m_entries)
    {
        Json::Value element(Json::objectValue);
        element["FileName"] = entry.fileName;
        element["Thumbnail"] = entry.thumbnailString;
        root["Presentations"].append(element);
    }
    root["Version"] = "1.0";
    return DataLibraries::WriteCatalogue(m_index, root, "presentation library");
}

std::vector<PresentationLibrary::PresentationEntry> PresentationLibrary::GetEntries() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_entries;
}

bool PresentationLibrary::HasFile(const std::string& fileName) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const PresentationEntry& e) { return e.fileName == fileName; });
}

std::string PresentationLibrary::GetEncryptionKey() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_encryptionKey;
}

void PresentationLibrary::SetEncryptionKey(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_encryptionKey = key;
}

PresentationFile::SupplementaryFileFormat PresentationLibrary::GetFileFormat(const fs::path& path)
{
    const std::string name = FileNameOf(path.string());
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return PresentationFile::Unknown;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (extension == ".PNG")
        return PresentationFile::PNG;
    if (extension == ".JPG")
        return PresentationFile::JPEG;
    if (extension == ".PDF")
        return PresentationFile::PDF;
    if (extension == ".VEX")
        return PresentationFile::VEX;
    if (extension == ".MP4")
        return PresentationFile::MP4;
    return PresentationFile::Unknown;
}

fs::path PresentationLibrary::CreatePresentationFile(
    const std::string& title, const std::string& author, const std::string& description,
    uint32_t minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
    const std::vector<PresentationFile::SupplementaryFile>& files,
    const std::vector<PresentationFile::PresentationItemType>& presentationOrder,
    const std::vector<PresentationFile::Narration>& narrations,
    const std::vector<LearningModule>& learningModules)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Ve::Result<fs::path> path = PresentationWriters::PathOfTitle(title);
    Ve::Status written = path.GetStatus();
    if (path)
        written = PresentationFileWriter::WriteFile(title, author, description, minBuildNumber,
                                                    projects, files, presentationOrder, narrations,
                                                    learningModules);
    if (!written)
    {
        VE_LOG_ERROR("The presentation %s is not created: %s", title.c_str(),
                     written.Reason().c_str());
        return fs::path();
    }
    m_entries.push_back({path->filename().string(), std::string()});
    SaveLibrary();
    return *path;
}

bool PresentationLibrary::UpdatePresentationFile(const PresentationFile& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Ve::Result<fs::path> path = PresentationWriters::PathOfTitle(file.header.title);
    Ve::Status written = path.GetStatus();
    if (path && !file.header.IsEncrypted())
        written = PresentationWriters::WritePresentationFileTo(file, AbsoluteInLibrary(*path));
    else if (path && m_encryptionKey.empty())
        written = Ve::Status::Error("it is protected and there is no key to protect it again");
    else if (path)
    {
        // A protected presentation is scrambled again, so its flag tells the truth.
        try
        {
            const std::string bytes = PresentationWriters::EncodePresentationFile(file);
            Qe::FileHandle memory(std::make_unique<MemoryFileAppenable>(), "");
            memory.Write(bytes.data(), bytes.size());
            size_t bodyStart = 0;
            if (ReadHeader(memory, bodyStart))
                ScrambleBody(memory, bodyStart, m_encryptionKey);
            written = WriteBytesDurably(AbsoluteInLibrary(*path), memory);
        }
        catch (const std::exception& e)
        {
            written = Ve::Status::Error(e.what());
        }
    }
    if (!written)
    {
        VE_LOG_ERROR("The presentation %s is not updated: %s", file.header.title.c_str(),
                     written.Reason().c_str());
        return false;
    }
    Qe::FileSystem::GrantAllUsersFilePermission(AbsoluteInLibrary(*path));
    const std::string fileName = path->filename().string();
    auto old = std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const PresentationEntry& e) { return e.fileName == fileName; });
    if (old != m_entries.end())
        m_entries.erase(old);
    AppendEntry({fileName, ThumbnailOf(*path)});
    return true;
}

PresentationFile PresentationLibrary::GetPresentationFile(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    PresentationFile presentation;
    if (!HasFile(name + ".vep"))
        return presentation;
    std::optional<fs::path> path = LibraryPathOfFileName(name + ".vep");
    MappedPresentation mapped;
    size_t bodyStart = 0;
    Ve::Result<PresentationFile::PresentationFileHeader> header =
        Ve::Status::Error("no plain file name");
    if (path)
    {
        const Ve::Status opened = mapped.Open(AbsoluteInLibrary(*path));
        header = opened ? ReadHeader(mapped.File(), bodyStart)
                        : Ve::Result<PresentationFile::PresentationFileHeader>(opened);
    }
    if (!header)
    {
        VE_LOG_ERROR("Failed to open selected vep file");
        return presentation;
    }
    Qe::FileHandle file = mapped.File();
    if (header->IsEncrypted())
    {
        if (m_encryptionKey.empty())
        {
            VE_LOG_ERROR("Cannot open encrypted presentation %s without key.", name.c_str());
            return presentation;
        }
        file = mapped.Copy();
        ScrambleBody(file, bodyStart, m_encryptionKey);
    }
    try
    {
        QeSerialisation::Read(file, presentation);
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("Failed to open the presentation \"%s.vep\" because its file is corrupt: %s",
                     name.c_str(), e.what());
    }
    return presentation;
}

Qe::FileHandle PresentationLibrary::GetPresentationFileHandle(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::optional<fs::path> path = LibraryPathOfFileName(name + ".vep");
    if (!HasFile(name + ".vep") || !path)
        return Qe::FileHandle();
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(*path, Qe::IFile::FILE_READ, Qe::Location::ProgramData);
    return file.Valid() ? file : Qe::FileHandle();
}

void PresentationLibrary::RemoveFile(const fs::path& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::optional<fs::path> confined = ConfinedLibraryPath(path);
    if (!confined)
        return;
    const std::string fileName = confined->filename().string();
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const PresentationEntry& e) { return e.fileName == fileName; });
    if (found != m_entries.end())
        m_entries.erase(found);
    std::error_code error;
    fs::remove(AbsoluteInLibrary(*confined), error);
    SaveLibrary();
}

bool PresentationLibrary::ExportPresentation(const fs::path& from, const fs::path& to)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::optional<fs::path> source = ConfinedLibraryPath(from);
    if (!source)
        return false;
    const fs::path target = Qe::FileSystem::GetAbsolutePath(to, Qe::Location::WorkingDir);
    if (!LibraryIndexFile::CopyReplacing(AbsoluteInLibrary(*source), target))
    {
        VE_LOG_ERROR("The presentation %s is not exported to %s", source->c_str(), target.c_str());
        return false;
    }
    return true;
}

Raster PresentationLibrary::GetThumbnailImage(const fs::path& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::optional<fs::path> confined = ConfinedLibraryPath(path);
    if (!confined)
        return Raster();
    const std::string fileName = confined->filename().string();
    for (const PresentationEntry& entry : m_entries)
        if (!entry.thumbnailString.empty() && entry.fileName == fileName)
            return DecodeThumbnail(entry.thumbnailString);
    return ThumbnailFromFile(*confined);
}

Raster PresentationLibrary::ThumbnailFromFile(const fs::path& libraryPath)
{
    MappedPresentation mapped;
    if (!mapped.Open(AbsoluteInLibrary(libraryPath)))
        return Raster();
    Qe::FileHandle file = mapped.File();
    const std::string fileName = libraryPath.filename().string();
    size_t bodyStart = 0;
    Ve::Result<PresentationFile::PresentationFileHeader> header = ReadHeader(file, bodyStart);
    if (header && header->IsEncrypted())
    {
        if (m_encryptionKey.empty())
        {
            VE_LOG_ERROR("Cannot open encrypted presentation %s without key.",
                         libraryPath.stem().c_str());
            return Raster();
        }
        file = mapped.Copy();
        ScrambleBody(file, bodyStart, m_encryptionKey);
    }
    PresentationFile::ThumbnailGrabber grabber;
    Raster thumbnail;
    try
    {
        QeSerialisation::Read(file, grabber);
        if (grabber.thumbnail.Valid() && grabber.thumbnail.GetSize() > 0)
        {
            grabber.thumbnail.Seek(0);
            QeSerialisation::ReadRaster(grabber.thumbnail, thumbnail);
        }
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR(
            "Ignoring the thumbnail for presentation \"%s\" because its file is corrupt: %s",
            fileName.c_str(), e.what());
        return Raster();
    }
    return thumbnail;
}

std::string PresentationLibrary::ThumbnailOf(const fs::path& libraryPath)
{
    return EncodeThumbnail(GetThumbnailImage(libraryPath));
}

void PresentationLibrary::SetThumbnailImage(const fs::path& path, const Raster& raster)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::optional<fs::path> confined = ConfinedLibraryPath(path);
    if (!confined)
        return;
    const std::string fileName = confined->filename().string();
    Ve::Result<Qe::FileHandle> memory = ReadWholeFile(AbsoluteInLibrary(*confined));
    if (!memory)
        return;
    size_t bodyStart = 0;
    Ve::Result<PresentationFile::PresentationFileHeader> header = ReadHeader(*memory, bodyStart);
    if (header && header->IsEncrypted())
    {
        VE_LOG_ERROR("Cannot change thumbnail of encrypted project.");
        return;
    }
    PresentationFile presentation;
    try
    {
        QeSerialisation::Read(*memory, presentation);
        Qe::FileHandle preview(std::make_unique<MemoryFileAppenable>(), "");
        QeSerialisation::WriteRaster(preview, raster);
        presentation.preview = preview;
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("Unable to set the thumbnail for presentation \"%s\" because the "
                     "presentation file is corrupt: %s",
                     fileName.c_str(), e.what());
        return;
    }
    if (Ve::Status written = PresentationWriters::WritePresentationFileTo(
            presentation, AbsoluteInLibrary(*confined));
        !written)
    {
        VE_LOG_ERROR("The thumbnail of %s is not stored: %s", fileName.c_str(),
                     written.Reason().c_str());
        return;
    }
    // The cached picture is what the lists show: it follows the file at once.
    bool cached = false;
    for (PresentationEntry& entry : m_entries)
        if (entry.fileName == fileName)
        {
            entry.thumbnailString = EncodeThumbnail(raster);
            cached = true;
        }
    if (cached)
        SaveLibrary();
}

void PresentationLibrary::AppendEntry(const PresentationEntry& entry)
{
    if (!HasFile(entry.fileName))
        m_entries.push_back(entry);
    SaveLibrary();
}

bool PresentationLibrary::ImportFile(const fs::path& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return ImportFileLocked(path);
}

bool PresentationLibrary::ImportFileLocked(const fs::path& path)
{
    std::optional<fs::path> target = ConfinedLibraryPath(path);
    if (!target)
        return false;
    const fs::path source = Qe::FileSystem::GetAbsolutePath(path, Qe::Location::WorkingDir);
    if (!LibraryIndexFile::CopyReplacing(source, AbsoluteInLibrary(*target)))
    {
        VE_LOG_ERROR("The presentation %s is not imported", source.c_str());
        return false;
    }
    Qe::FileSystem::GrantAllUsersFilePermission(AbsoluteInLibrary(*target));
    // A listed file keeps its cached thumbnail.
    AppendEntry({target->filename().string(), ThumbnailOf(*target)});
    return true;
}

bool PresentationLibrary::ImportVEPIfNotImported(const fs::path& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (HasFile(FileNameOf(path.string())))
        return false;
    ImportFileLocked(path);
    return true;
}

std::string PresentationLibrary::ImportPresentation(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string extension = ImportExtension(path);
    if (extension == "vep")
    {
        if (HasFile(FileNameOf(path)))
            return "Presentation already exists.";
        return ImportFileLocked(path) ? "Presentation was successfully added."
                                      : "Presentation could not be added.";
    }
    if (extension != "vez" && extension != "zip")
        return "File type is not a presentation";
    Qe::ZipReader archive(
        Qe::FileSystem::OpenFile(fs::path(path), Qe::IFile::FILE_READ, Qe::Location::WorkingDir));
    if (!archive.IsValid())
        return "File type is not a presentation";
    if (const Ve::Status fits = archive.CheckUnpackedSize(
            LibraryIndexFile::k_importMaxUnpackedBytes, LibraryIndexFile::k_importMaxRatio,
            LibraryIndexFile::k_importRatioFloorBytes);
        !fits)
        return "The archive is not imported: " + fits.Reason() + ".";
    const fs::path absolute = Qe::FileSystem::GetAbsolutePath(path, Qe::Location::WorkingDir);
    const fs::path folder = absolute.parent_path() / absolute.stem();
    // The folder beside the archive may hold the user's own files: the import adds what is
    // missing and never replaces a file, and takes only what is the archive's.
    const Qe::ZipReader::UnzipReport unpacked =
        archive.UnzipTo(folder, Qe::ZipReader::Existing::Keep);
    std::set<std::string> fromArchive(unpacked.written.begin(), unpacked.written.end());
    fromArchive.insert(unpacked.unchanged.begin(), unpacked.unchanged.end());
    std::unique_ptr<VolumeLibrary> ownVolumes;
    VolumeLibrary* volumes = m_volumes;
    bool alreadyListed = false, presentations = false;
    for (const std::vector<std::string>* names :
         {&unpacked.written, &unpacked.unchanged, &unpacked.kept, &unpacked.failed})
        for (const std::string& name : *names)
            presentations = presentations ||
                            (name.find('/') == std::string::npos && ImportExtension(name) == "vep");
    int added = 0, projects = 0;
    for (const std::string& name : LibraryIndexFile::ListFolder(folder))
    {
        std::error_code error;
        const fs::path file = folder / name;
        const std::string kind = ImportExtension(name);
        if (!fromArchive.count(name) || !fs::is_regular_file(file, error))
            continue;
        if (kind == "vep")
        {
            if (HasFile(name))
                alreadyListed = true;
            else if (ImportFileLocked(file))
                ++added;
        }
        else if (kind == "veg")
        {
            if (!volumes)
            {
                ownVolumes = std::make_unique<VolumeLibrary>();
                ownVolumes->ReloadLibrary();
                volumes = ownVolumes.get();
            }
            projects += volumes->ImportProject(file) ? 1 : 0;
        }
    }
    std::string message;
    if (alreadyListed)
        message = "Presentation already exists.";
    else if (added > 0)
        message = "Presentation successfully added.";
    else if (!presentations)
        message = "The archive holds no presentation.";
    else
        message = "No presentation was added.";
    if (projects > 0)
        message += " Projects added: " + std::to_string(projects) + ".";
    if (!unpacked.kept.empty())
    {
        message += " Files already beside the archive were left as they were, not imported:";
        for (size_t i = 0; i < unpacked.kept.size(); ++i)
            message += (i ? ", " : " ") + unpacked.kept[i];
        message += ".";
    }
    return message;
}

bool PresentationLibrary::EncryptPresentationFile(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::optional<fs::path> path = LibraryPathOfFileName(name + ".vep");
    if (!HasFile(name + ".vep") || !path)
    {
        VE_LOG_ERROR("Could not find VEP with name %s in library.", name.c_str());
        return false;
    }
    Ve::Result<Qe::FileHandle> memory = ReadWholeFile(AbsoluteInLibrary(*path));
    if (!memory)
    {
        VE_LOG_ERROR("Failed to open selected VEP with name %s.", name.c_str());
        return false;
    }
    if (m_encryptionKey.empty())
    {
        VE_LOG_ERROR("Cannot encrypt presentation; no encryption key available.");
        return false;
    }
    if (Ve::Status protectedCopy = ProtectCopy(*memory, m_encryptionKey, name); !protectedCopy)
    {
        VE_LOG_ERROR("%s", protectedCopy.Reason().c_str());
        return false;
    }
    if (Ve::Status written = WriteBytesDurably(AbsoluteInLibrary(*path), *memory); !written)
    {
        VE_LOG_ERROR("Failed to open selected VEP with name %s.", name.c_str());
        return false;
    }
    Print(LogLevel::Info, "Encrypted the presentation %s.", name.c_str());
    return true;
}

bool PresentationLibrary::EncryptPresentationFileByPath(const fs::path& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const fs::path absolute = Qe::FileSystem::GetAbsolutePath(path, Qe::Location::WorkingDir);
    Ve::Result<Qe::FileHandle> memory = ReadWholeFile(absolute);
    if (!memory || m_encryptionKey.empty() ||
        !ProtectCopy(*memory, m_encryptionKey, absolute.stem().string()))
        return false;
    return bool(WriteBytesDurably(absolute, *memory));
}

bool PresentationLibrary::DoOldFormatPresentationsExist()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const PresentationEntry& entry : m_entries)
    {
        std::optional<fs::path> path = LibraryPathOfFileName(entry.fileName);
        if (!path)
            continue;
        Qe::FileHandle file =
            Qe::FileSystem::OpenFile(*path, Qe::IFile::FILE_READ, Qe::Location::ProgramData);
        if (!file.Valid() || file.GetSize() < PresentationFile::k_smallestHeaderBytes)
            continue;
        size_t bodyStart = 0;
        Ve::Result<PresentationFile::PresentationFileHeader> header = ReadHeader(file, bodyStart);
        if (!header)
        {
            VE_LOG_WARNING("The presentation %s has no readable header: %s", entry.fileName.c_str(),
                           header.Reason().c_str());
            continue;
        }
        // Protected files of an old format are old too.
        if (header->GetVersion() < PresentationFile::k_currentVersion)
            return true;
    }
    return false;
}
