#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"

#include "audio/MP4Decoder.h"
#include "capture/saveimage/SaveImage.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileServices.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qeutils/Base64.h"
#include "statesync/WorldState.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

struct SupplementalFileGuard
{
    std::mutex mutex;
    bool alive = true;
};

namespace
{
const char* const kImageWorkFile = "_supplementalImage.png";
const char* const kCardWorkFile = "_vexThumbnail.png";
const char* const kVideoWorkFile = "_supplementalVideo.mp4";
// A presentation's card, for the card reader, which reads files.
const char* const kPresentationCardWorkFile = "_supplementalCard.vex";
constexpr int kConnected = 2;
constexpr int kRecording = 3;

std::string FileNameOf(const fs::path& path)
{
    return path.filename().string();
}

fs::path WithoutTrailingSeparator(fs::path path)
{
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path())
        path = path.parent_path();
    return path;
}

// The path below the ProgramData root (an empty path is the root itself); none when it
// leaves the root.
std::optional<fs::path> ResolveInRoot(const fs::path& path)
{
    const fs::path root = WithoutTrailingSeparator(
        Qe::FileSystem::GetAbsolutePath(fs::path(), Qe::Location::ProgramData));
    const fs::path absolute =
        WithoutTrailingSeparator(Qe::FileSystem::GetAbsolutePath(path, Qe::Location::ProgramData));
    const fs::path inside = absolute.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..")
        return std::nullopt;
    return absolute;
}

// The whole content of a shared file; empty for a handle without a file.
std::string BytesOf(const Qe::FileHandle& file)
{
    return file.Valid() ? file.ReadAllText() : std::string();
}

// Writes a work file directly below the ProgramData root, open to every user; its
// absolute path.
fs::path WriteWorkFile(const std::string& name, const std::string& bytes)
{
    Qe::FileHandle out =
        Qe::FileSystem::OpenFile(fs::path(name), Qe::IFile::FILE_WRITE, Qe::Location::ProgramData);
    if (!out.Valid() || !out.Write(bytes.data(), bytes.size()))
        Print(LogLevel::Warning, "The work file %s could not be written", name.c_str());
    out.Close();
    const fs::path absolute = Qe::FileSystem::GetAbsolutePath(name, Qe::Location::ProgramData);
    Qe::FileSystem::GrantAllUsersFilePermission(absolute);
    return absolute;
}

// The picture of a PNG file with its first row at the bottom, as the TV takes it; empty
// when the file holds no picture.
Raster ReadPicture(const fs::path& file)
{
    PNGReader reader;
    reader.OpenFiles({file.string()});
    const glm::ivec3 size = reader.GetSize();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        return Raster();
    const Raster picture = reader.ReadBlock(glm::ivec3(0), size, 0);
    return picture.Valid() ? picture.MirrorY() : Raster();
}

// Shared bytes count only for the name they were shared under: a picture shared before
// never stands in for another file.
Qe::FileHandle SharedDataFor(const StateSync::WorldState* world, const std::string& name)
{
    if (!world || FileNameOf(fs::path(world->m_supplementalImageName)) != name)
        return Qe::FileHandle();
    return world->m_supplementalImage;
}

// The first file of the library's list of that format whose file name is name, below the
// ProgramData root; none when the library has none.
std::optional<fs::path> LibraryFileNamed(SupplementalLibrary* library,
                                         SupplementalLibrary::SupplementalFileFormat format,
                                         const std::string& name)
{
    if (!library)
        return std::nullopt;
    const SupplementalLibrary::SupplementalFileMap files = library->GetFiles();
    const auto list = files.find(format);
    if (list != files.end())
        for (const fs::path& path : list->second)
            if (FileNameOf(path) == name)
                return ResolveInRoot(path);
    return std::nullopt;
}

// The bytes of the first file of the presentation whose name, read as a path, is name.
std::optional<Qe::FileHandle>
PresentationFileNamed(const std::vector<PresentationSupplementaryFile>& files, const fs::path& name)
{
    for (const PresentationSupplementaryFile& file : files)
        if (fs::path(file.name) == name)
            return file.file;
    return std::nullopt;
}

// The session client and the world state belong to the frame's thread: a sharing task hands
// its picture over there, unless the manager is gone by then.
void ShareOnFrameThread(SupplementalFileGuard& guard, SupplementalFileServices* services,
                        const std::string& name, const Qe::FileHandle& file)
{
    std::lock_guard<std::mutex> lock(guard.mutex);
    if (guard.alive)
        services->UpdateSupplementalImage(name, file);
}

// A name for a sharing task's work file that no other task uses at the same time.
std::string TaskWorkFileName()
{
    static std::atomic<uint64_t> s_next{0};
    return "_vexThumbnail.share" + std::to_string(s_next.fetch_add(1)) + ".png";
}
} // namespace

SupplementalFileManager::SupplementalFileManager(SupplementalFileServices* services)
    : m_services(services), m_guard(std::make_shared<SupplementalFileGuard>())
{
    if (SupplementalLibrary* library = m_services ? m_services->GetSupplementalLibrary() : nullptr)
        m_slideIndex = int32_t(library->GetActiveFilesList().size());
}

SupplementalFileManager::~SupplementalFileManager()
{
    // A sharing task still running finishes first; those that start later do nothing.
    std::lock_guard<std::mutex> lock(m_guard->mutex);
    m_guard->alive = false;
}

bool SupplementalFileManager::IsConnected() const
{
    return m_services->GetMultiplayerState() == kConnected;
}

void SupplementalFileManager::CloseVideo()
{
    if (MP4Decoder* decoder = m_services->GetMP4Decoder())
        decoder->Close();
}

void SupplementalFileManager::SetDisplayImage(const fs::path& path)
{
    if (!m_services)
        return;
    CloseVideo();
    m_services->RequireSupplementalFile(FileNameOf(path));
    const std::optional<fs::path> absolute = ResolveInRoot(path);
    if (!absolute)
    {
        Print(LogLevel::Warning, "The supplemental file %s lies outside the data folder",
              path.string().c_str());
        return;
    }
    std::error_code error;
    if (fs::status(*absolute, error).type() == fs::file_type::not_found)
        return;
    switch (SupplementalLibrary::GetFileFormat(path))
    {
    case SupplementalLibrary::Image:
        ShowImageFile(path);
        break;
    case SupplementalLibrary::Card:
        if (IsConnected())
        {
            ShareCard(*absolute, FileNameOf(path));
            return;
        }
        m_displayImageName = FileNameOf(path);
        ShowCard(path);
        break;
    case SupplementalLibrary::Video:
        // Videos are not shared with a session.
        if (IsConnected())
            return;
        m_displayImageName = FileNameOf(path);
        if (path.empty())
            ClearDisplay();
        else
            ShowVideo(path);
        break;
    default:
        ClearDisplay();
        break;
    }
}

void SupplementalFileManager::ShowImageFile(const fs::path& path)
{
    if (IsConnected())
    {
        // The session shows it: the world state names it, and Update shows it here too.
        ShareImage(*ResolveInRoot(path), FileNameOf(path));
        return;
    }
    m_displayImageName = FileNameOf(path);
    if (path.empty())
        ClearDisplay();
    else
        ShowImage(m_displayImageName);
}

void SupplementalFileManager::ShareImage(const fs::path& absolute, const std::string& name)
{
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [guard = m_guard, services = m_services, absolute,
         name](TaskManager::Task::Completion& done)
        {
            // The session client sends the bytes of a picture held in memory: read here,
            // off the frame's thread, as the cards' pictures are.
            const Qe::FileHandle disk =
                Qe::FileSystem::OpenFile(absolute, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
            Qe::FileHandle file;
            if (disk.Valid())
            {
                const std::string bytes = disk.ReadAllText();
                file = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), {});
                file.Write(bytes.data(), bytes.size());
                file.Seek(0);
            }
            else
                Print(LogLevel::Warning, "The picture %s could not be read to share", name.c_str());
            done = [guard, services, name, file]
            { ShareOnFrameThread(*guard, services, name, file); };
        }));
}

void SupplementalFileManager::ShareCard(const fs::path& absolute, const std::string& name)
{
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [guard = m_guard, services = m_services, absolute,
         name](TaskManager::Task::Completion& done)
        {
            CardRecord card;
            {
                std::lock_guard<std::mutex> lock(guard->mutex);
                if (!guard->alive)
                    return;
                card = services->GetSupplementalCard(absolute);
            }
            // A work file of this task's own: two cards shared close together do not
            // write over each other's picture.
            const fs::path file =
                WriteWorkFile(TaskWorkFileName(), Base64Decode(card.m_imageDataFull));
            const Raster picture = ReadPicture(file);
            std::error_code error;
            fs::remove(file, error);
            Qe::FileHandle shared;
            if (picture.Valid())
            {
                // Bottom row first, as the encoder takes pictures.
                const std::vector<uint8_t> png =
                    Raster2PNG(picture.Resize(glm::ivec3(640, 360, 1), true));
                shared = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), {});
                shared.Write(reinterpret_cast<const char*>(png.data()), png.size());
                shared.Seek(0);
            }
            else
                Print(LogLevel::Warning, "The card %s holds no picture to share", name.c_str());
            done = [guard, services, name, shared]
            { ShareOnFrameThread(*guard, services, name, shared); };
        }));
}

void SupplementalFileManager::ShowPicture(const fs::path& pictureFile)
{
    const Raster picture = ReadPicture(pictureFile);
    if (!picture.Valid())
        return;
    if (RoomManager* room = m_services->GetRoom())
        room->DisplayRaster(Letterbox(picture), true);
}

Raster SupplementalFileManager::Letterbox(const Raster& picture)
{
    const glm::ivec3 size = picture.GetSize();
    const int w = size.x;
    const int h = size.y;
    if (w <= 0 || h <= 0)
        return Raster();
    glm::ivec3 canvasSize(w, h, size.z);
    if (float(w) / float(h) >= 1.5f)
        canvasSize.y = int(float(w) * 0.6666667f);
    else
        canvasSize.x = int(float(h) * 1.5f);
    Raster canvas = Raster::ConstructEmpty(picture.GetDataType(), canvasSize);
    canvas.Place(picture,
                 glm::ivec3((canvasSize.x - w) / 2, int(float(canvasSize.y - h) * 0.5f), 0));
    return canvas;
}

void SupplementalFileManager::ShowImage(const std::string& name)
{
    Qe::FileHandle data = SharedDataFor(m_services->GetWorldState(), name);
    fs::path pictureFile;
    const int presentation = m_services->GetPresentationState();
    if (presentation == 1 || presentation == 2)
    {
        if (auto file = PresentationFileNamed(m_services->GetCurrentPresentationFiles(), name))
            data = *file;
    }
    else if (auto file = LibraryFileNamed(m_services->GetSupplementalLibrary(),
                                          SupplementalLibrary::Image, name))
        pictureFile = *file;
    ShowPictureOrData(pictureFile, data);
    if (m_services->GetMultiplayerState() == kRecording)
        m_services->UpdateSupplementalImage(name, Qe::FileHandle());
}

void SupplementalFileManager::ShowCard(const fs::path& path)
{
    const std::string name = FileNameOf(path);
    Qe::FileHandle data = SharedDataFor(m_services->GetWorldState(), name);
    std::optional<fs::path> card;
    if (m_services->GetPresentationState() == 1)
    {
        if (auto file = PresentationFileNamed(m_services->GetCurrentPresentationFiles(), path))
        {
            data = *file;
            // The card reader reads files: the presentation's bytes become one.
            card = WriteWorkFile(kPresentationCardWorkFile, BytesOf(data));
        }
    }
    else
        card =
            LibraryFileNamed(m_services->GetSupplementalLibrary(), SupplementalLibrary::Card, name);
    fs::path pictureFile;
    if (card)
        pictureFile = WriteWorkFile(
            kCardWorkFile, Base64Decode(m_services->GetSupplementalCard(*card).m_imageDataFull));
    ShowPictureOrData(pictureFile, data);
    if (m_services->GetMultiplayerState() == kRecording)
        m_services->UpdateSupplementalImage(path.string(), Qe::FileHandle());
}

void SupplementalFileManager::ShowPictureOrData(fs::path pictureFile, const Qe::FileHandle& data)
{
    if (pictureFile.empty())
    {
        if (!data.Valid() || data.GetSize() == 0)
            return;
        pictureFile = WriteWorkFile(kImageWorkFile, BytesOf(data));
    }
    ShowPicture(pictureFile);
}

void SupplementalFileManager::ShowVideo(const fs::path& path)
{
    const std::string name = FileNameOf(path);
    Qe::FileHandle data = SharedDataFor(m_services->GetWorldState(), name);
    // Only the library's file or the bytes shared for it are opened, never a path a peer
    // or a recording names.
    fs::path videoFile;
    if (m_services->GetPresentationState() == 1)
    {
        if (auto file = PresentationFileNamed(m_services->GetCurrentPresentationFiles(), name))
            data = *file;
    }
    else if (auto file = LibraryFileNamed(m_services->GetSupplementalLibrary(),
                                          SupplementalLibrary::Video, name))
        videoFile = *file;
    if (data.Valid() && data.GetSize() > 0)
        videoFile = WriteWorkFile(kVideoWorkFile, BytesOf(data));
    if (videoFile.empty())
    {
        Print(LogLevel::Warning, "The video %s is not in the supplemental library", name.c_str());
        return;
    }
    if (MP4Decoder* decoder = m_services->GetMP4Decoder())
    {
        decoder->Open(videoFile.string().c_str());
        decoder->Play();
    }
    if (m_services->GetMultiplayerState() == kRecording)
        m_services->UpdateSupplementalImage(name, Qe::FileHandle());
}

void SupplementalFileManager::ClearDisplay()
{
    m_displayImageName.clear();
    CloseVideo();
    if (RoomManager* room = m_services->GetRoom())
        room->SetDisplayState(0);
    const int session = m_services->GetMultiplayerState();
    if (session == kConnected || session == kRecording)
        m_services->UpdateSupplementalImage(std::string(), Qe::FileHandle());
}

void SupplementalFileManager::SetSlideIndex(int32_t index, bool forward)
{
    if (!m_services)
        return;
    SupplementalLibrary* library = m_services->GetSupplementalLibrary();
    const PathList slides = library ? library->GetActiveFilesList() : PathList();
    const int32_t count = int32_t(slides.size());
    if (IsConnected())
    {
        const int32_t step = forward ? 1 : -1;
        bool skipped = false;
        while (index != count && index >= 0 && index < count &&
               SupplementalLibrary::GetFileFormat(slides[size_t(index)]) ==
                   SupplementalLibrary::Video)
        {
            index += step;
            skipped = true;
        }
        if (skipped && m_warnOnSkippedVideo)
            m_services->ShowPrompt(
                "Video slides are currently not supported in multiplayer.", "Skipped video slide",
                "Do Not Warn", "2", "Ok", [this] { m_warnOnSkippedVideo = false; }, nullptr, [] {});
    }
    if (index > count)
        index = 0;
    if (index < 0)
    {
        m_slideIndex = count;
        SetDisplayImage(fs::path());
        return;
    }
    m_slideIndex = index;
    SetDisplayImage(index == count ? fs::path() : slides[size_t(index)]);
}

void SupplementalFileManager::LaunchVEX(const fs::path& path)
{
    if (!m_services)
        return;
    const std::optional<fs::path> absolute = ResolveInRoot(path);
    if (!absolute)
    {
        Print(LogLevel::Warning, "The card %s lies outside the data folder", path.string().c_str());
        return;
    }
    const CardRecord card = m_services->GetSupplementalCard(*absolute);
    if (card.m_has_2)
        m_services->RestoreCardState(card, card.m_projectName_2);
    else
        m_services->RestoreCardState(card, true, false);
}

void SupplementalFileManager::Update()
{
    if (!m_services)
        return;
    const int narration = m_services->GetNarrationState();
    const StateSync::WorldState* world = m_services->GetWorldState();
    if ((narration == 2 || narration == 3 || IsConnected()) && world)
    {
        const std::string name = world->m_supplementalImageName;
        if (name != m_lastSharedName)
        {
            m_lastSharedName = name;
            if (name != m_displayImageName)
            {
                if (name.empty())
                    ClearDisplay();
                else
                {
                    m_displayImageName = FileNameOf(fs::path(name));
                    switch (SupplementalLibrary::GetFileFormat(fs::path(name)))
                    {
                    case SupplementalLibrary::Image:
                        CloseVideo();
                        ShowImage(m_displayImageName);
                        break;
                    case SupplementalLibrary::Card:
                        CloseVideo();
                        ShowCard(fs::path(m_displayImageName));
                        break;
                    case SupplementalLibrary::Video:
                        ShowVideo(fs::path(m_displayImageName));
                        break;
                    default:
                        CloseVideo();
                        break;
                    }
                }
            }
        }
    }
    else
    {
        // The first name seen once playback or a session starts counts as new.
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on
        // a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        m_lastSharedName = "\n";
#pragma GCC diagnostic pop
    }
    SupplementalLibrary* library = m_services->GetSupplementalLibrary();
    if (library && library->GetIsActiveDirectoryDirty())
    {
        m_slideIndex = int32_t(library->GetActiveFilesList().size());
        m_services->SetPodiumPreviewNeedsRefresh();
        library->SetIsActiveDirectoryDirty(false);
    }
}
