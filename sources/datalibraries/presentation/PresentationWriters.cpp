#include "datalibraries/presentation/PresentationWriters.h"

#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace PresentationWriters
{
std::string SafeFileName(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe.replace(at, 2, "__");
    return safe.empty() ? std::string("_") : safe;
}

Ve::Result<std::filesystem::path> PathOfTitle(const std::string& title)
{
    if (title.empty())
        return Ve::Status::Error("a presentation needs a title");
    // The title is the user's text: what would leave the folder becomes '_'.
    const std::string text = "presentation/" + SafeFileName(title) + ".vep";
    std::optional<std::filesystem::path> path =
        LibraryIndexFile::ConfinedPath(text, "presentation");
    if (!path || path->parent_path() != "presentation")
        return Ve::Status::Error("the title \"" + title + "\" makes no file name");
    return *path;
}

namespace
{
// The encoding in an in-memory file (large blocks grow by remapping, not copying).
Qe::FileHandle EncodeIntoMemory(const PresentationFile& file)
{
    Qe::FileHandle memory(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(memory, file);
    return memory;
}
} // namespace

std::string EncodePresentationFile(const PresentationFile& file)
{
    const Qe::FileHandle memory = EncodeIntoMemory(file);
    return std::string(memory.GetPointerConst(), memory.GetSize());
}

Ve::Status WritePresentationFileTo(const PresentationFile& file,
                                   const std::filesystem::path& absolutePath)
{
    Qe::FileHandle memory;
    try
    {
        memory = EncodeIntoMemory(file);
    }
    catch (const std::exception& e)
    {
        return Ve::Status::Error(std::string("the presentation cannot be encoded: ") + e.what());
    }
    std::error_code error;
    std::filesystem::create_directories(absolutePath.parent_path(), error);
    const std::string_view bytes(memory.GetPointerConst(), memory.GetSize());
    if (Ve::Status written = Platform::ReplaceFileDurably(
            absolutePath, Platform::TempPathBeside(absolutePath), bytes);
        !written)
        return Ve::Status::Error("cannot write " + absolutePath.string() + ": " + written.Reason());
    Qe::FileSystem::GrantAllUsersFilePermission(absolutePath);
    return Ve::Status::Ok();
}

Ve::Status WritePresentationFileByTitle(const PresentationFile& file)
{
    Ve::Result<std::filesystem::path> path = PathOfTitle(file.header.title);
    if (!path)
        return path.GetStatus();
    return WritePresentationFileTo(
        file, Qe::FileSystem::GetAbsolutePath(*path, Qe::Location::ProgramData));
}

Ve::Status WriteNewPresentationFile(
    const std::string& title, const std::string& author, const std::string& description,
    uint32_t minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
    const std::vector<PresentationFile::SupplementaryFile>& files,
    const std::vector<PresentationFile::PresentationItemType>& presentationOrder,
    const std::vector<PresentationFile::Narration>& narrations,
    const std::vector<LearningModule>& learningModules)
{
    PresentationFile file;
    file.header.formatVersion = PresentationFile::k_currentVersion;
    file.header.minBuildNumber = minBuildNumber;
    file.header.title = title;
    file.header.author = author;
    file.header.description = description;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[64] = {};
    std::strftime(date, sizeof(date), "%Y-%m-%dT%TZ", &utc);
    file.header.creationDateString = date;
    file.projects = projects;
    file.files = files;
    file.presentationOrder = presentationOrder;
    file.narrations = narrations;
    file.learningModules = learningModules;
    return WritePresentationFileByTitle(file);
}
} // namespace PresentationWriters
