#include "datalibraries/narration/NarrationWriters.h"

#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <memory>
#include <stdexcept>
#include <system_error>

namespace NarrationWriters
{
std::string EncodeNarrationFile(const NarrationFile& file)
{
    Qe::FileHandle memory(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(memory, file);
    return std::string(memory.GetPointerConst(), memory.GetSize());
}

Ve::Status WriteNarrationFile(const NarrationFile& file, const std::filesystem::path& libraryPath)
{
    std::string bytes;
    try
    {
        bytes = EncodeNarrationFile(file);
    }
    catch (const std::exception& e)
    {
        return Ve::Status::Error(std::string("the narration cannot be encoded: ") + e.what());
    }
    const std::filesystem::path target =
        Qe::FileSystem::GetAbsolutePath(libraryPath, Qe::Location::ProgramData);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (Ve::Status written =
            Platform::ReplaceFileDurably(target, Platform::TempPathBeside(target), bytes);
        !written)
        return Ve::Status::Error("cannot write " + target.string() + ": " + written.Reason());
    Qe::FileSystem::GrantAllUsersFilePermission(target);
    return Ve::Status::Ok();
}

Ve::Status
WriteNewNarrationFile(uint32_t buildNumber, const std::string& narrationName,
                      const Qe::FileHandle& recording, int32_t durationSeconds,
                      const std::vector<std::string>& projectNames,
                      const std::vector<std::string>& supplementaryFilePaths,
                      const Qe::FileHandle& preview, const Qe::FileHandle& audio,
                      const std::map<double, NarrationFile::NarrationIndexEntry>& seekIndex,
                      const std::map<double, Raster>& seekThumbnails)
{
    NarrationFile file;
    file.header.formatVersion = NarrationFile::k_currentVersion;
    file.header.minBuildNumber = buildNumber;
    file.projectNames = projectNames;
    file.supplementaryFilePaths = supplementaryFilePaths;
    file.narration.narrationDurationSeconds = durationSeconds;
    if (recording.Valid())
        file.narration.recording = recording;
    if (preview.Valid())
        file.preview = preview;
    if (audio.Valid() && audio.GetSize() > 0)
    {
        // The audio may be a file on disk: its whole content, read from its start.
        std::string bytes(audio.GetSize(), '\0');
        audio.Seek(0);
        size_t got = 0;
        audio.Read(bytes.data(), bytes.size(), &got);
        file.audioTrack.Write(bytes.data(), got);
    }
    file.narrationIndex = seekIndex;
    file.seekThumbnails = seekThumbnails;
    std::filesystem::path path = std::filesystem::path("narration") / (narrationName + ".ven");
    return WriteNarrationFile(file, path);
}
} // namespace NarrationWriters
