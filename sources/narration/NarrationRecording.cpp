#include "narration/NarrationPlayer.h"

#include "datalibraries/narration/NarrationLibrary.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "logging/Print.h"
#include "narration/NarrationServices.h"
#include "narration/detail/NarrationPlayerDetail.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldState.h"

#include <cmath>
#include <filesystem>

void NarrationPlayer::RecordWithCountdown(const std::string& name)
{
    if (m_countdownSeconds != 0.0f)
        return;
    // A recording inside a session would drop the session: the client is re-initialised.
    if (m_services && m_services->GetClientMode() == 2)
    {
        VE_LOG_ERROR("Cannot record a narration while connected to a session.");
        return;
    }
    m_countdownSeconds = 3.0f;
    m_currentRecordingName = name;
}

void NarrationPlayer::UpdateCountdown(float dt)
{
    if (m_countdownSeconds <= 0.0f)
        return;
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    if (m_countdownSeconds >= 1.0f &&
        std::floor(m_countdownSeconds) != std::floor(m_countdownSeconds - dt) && m_services)
        m_services->ShowHudText(" " + std::to_string(int(m_countdownSeconds)) + " ", 1000, 0.0005f,
                                glm::vec2(0.0f));
#pragma GCC diagnostic pop
    m_countdownSeconds = std::max(m_countdownSeconds - dt, 0.0f);
    if (m_countdownSeconds == 0.0f)
        Record();
}

NarrationFile::NarrationIndexEntry NarrationPlayer::SnapshotEntry(size_t offset) const
{
    NarrationFile::NarrationIndexEntry entry;
    if (const StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr)
        world->Clone(entry.state);
    entry.fileOffset = offset;
    if (m_services && m_services->HasCurrentProject())
        entry.drawingNodes = m_services->GetLocalUserDrawings();
    return entry;
}

bool NarrationPlayer::Record()
{
    if (m_state != Idle)
    {
        VE_LOG_ERROR("NarrationPlayer is in wrong state for recording.");
        return false;
    }
    if (!m_services)
        return false;
    m_recordingStream = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(),
                                       NarrationDetail::SafeFileName(m_currentRecordingName));
    m_requiredSupplementalFiles.clear();
    const std::filesystem::path music =
        Qe::FileSystem::GetAbsolutePath(".", Qe::Location::UserMusic).lexically_normal();
    std::error_code error;
    std::filesystem::create_directories(music, error);
    m_services->StartMicrophoneRecording(
        (music / NarrationDetail::SafeFileName(m_currentRecordingName)).string());
    m_elapsedSeconds = 0.0f;
    m_secondsSinceThumbnail = 0.0f;
    m_secondsSinceIndexEntry = 0.0f;
    m_indexEntries.clear();
    m_seekThumbnails.clear();
    // The client starts afresh (its world state reset) before the first snapshot is taken.
    m_services->StartClientRecording(m_recordingStream);
    m_indexEntries[-1.0] = SnapshotEntry(0);
    m_state = Recording;
    const std::string image = m_services->GetSupplementalImagePath();
    if (!image.empty())
        m_requiredSupplementalFiles.insert(image);
    m_services->PublishInitialWorldState();
    m_services->SetThumbnailCapture(true);
    m_services->RequestCapture(NarrationDetail::k_thumbnailWidth,
                               NarrationDetail::k_thumbnailHeight,
                               [this](const Raster& picture) { OnPreviewCaptured(picture); });
    m_hideInterfacesFrames = 2;
    return true;
}

void NarrationPlayer::OnPreviewCaptured(const Raster& picture)
{
    if (m_services)
        m_services->SetThumbnailCapture(false);
    m_previewFile = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
    Raster mirrored = picture.MirrorY();
    QeSerialisation::Write(m_previewFile, mirrored);
    m_previewFile.Seek(0);
}

void NarrationPlayer::OnSeekThumbnailCaptured(const Raster& picture)
{
    m_seekThumbnails[double(m_elapsedSeconds)] = picture;
    if (m_services)
        m_services->SetSeekThumbnailCapture(false);
}

void NarrationPlayer::UpdateRecording(float dt)
{
    m_elapsedSeconds += dt;
    m_secondsSinceThumbnail += dt;
    m_secondsSinceIndexEntry += dt;
    if (m_secondsSinceThumbnail >= 1.0f && m_services)
    {
        m_services->RequestCapture(
            NarrationDetail::k_thumbnailWidth, NarrationDetail::k_thumbnailHeight,
            [this](const Raster& picture) { OnSeekThumbnailCaptured(picture); });
        m_services->SetSeekThumbnailCapture(true);
        m_secondsSinceThumbnail = 0.0f;
    }
    if (m_secondsSinceIndexEntry >= 3.0f)
    {
        m_indexEntries[double(m_elapsedSeconds)] = SnapshotEntry(m_recordingStream.GetSize());
        m_secondsSinceIndexEntry = 0.0f;
    }
}

bool NarrationPlayer::StopRecording()
{
    if (m_state != Recording)
    {
        VE_LOG_ERROR("NarrationPlayer is in wrong state to stop recording.");
        return false;
    }
    m_recordedDurationSeconds = int(m_services->GetClientTime());
    m_requiredProjects = m_services->StopClientRecording();
    m_services->StopMicrophoneRecording();
    m_services->ReloadAnnotations();
    m_state = AwaitingSave;
    m_services->ShowSavePrompt(
        "The narration will be saved to the narration list and can be\ndeleted at any time.",
        "Save narration?", [this] { CancelRecording(true); },
        [this]
        {
            SaveRecording();
            m_hidePrompt = {true, true};
        });
    return true;
}

void NarrationPlayer::CancelRecording(bool fromPrompt)
{
    m_recordingStream = Qe::FileHandle();
    m_previewFile = Qe::FileHandle();
    m_seekThumbnails.clear();
    m_indexEntries.clear();
    Announce(Idle);
    if (fromPrompt)
    {
        m_hidePrompt = {true, true};
        m_nameHighlightedInToolMenus.clear();
    }
}

void NarrationPlayer::DiscardRecording()
{
    CancelRecording(false);
}

void NarrationPlayer::SaveRecording()
{
    if (m_state != AwaitingSave)
    {
        VE_LOG_ERROR("NarrationPlayer has no recording to save.");
        return;
    }
    NarrationLibrary* library = m_services->GetNarrationLibrary();
    std::string name = m_recordingStream.GetPath().string();
    const std::string wavPath = AudioSidePath(name, ".wav");
    Qe::FileHandle audio = NarrationDetail::LoadIntoMemory(wavPath);
    if (!audio.Valid())
    {
        Print(LogLevel::Warning,
              "The narration's microphone recording '%s' is missing; the "
              "narration is saved without audio.",
              wavPath.c_str());
        audio = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
    }
    m_recordingStream.Seek(0);
    std::vector<std::string> supplemental(m_requiredSupplementalFiles.begin(),
                                          m_requiredSupplementalFiles.end());
    std::filesystem::path saved;
    if (library)
        saved = library->CreateNarrationFile(m_services->GetBuildNumber(), name, m_recordingStream,
                                             m_recordedDurationSeconds, m_requiredProjects,
                                             supplemental, m_previewFile, audio, m_indexEntries,
                                             m_seekThumbnails);
    if (saved.empty())
        VE_LOG_ERROR("The narration '%s' could not be saved.", name.c_str());
    else
    {
        m_nameHighlightedInToolMenus = name;
        UploadSavedNarration(saved.string());
        DeleteWhenWritten(wavPath);
    }
    m_recordingStream = Qe::FileHandle();
    m_previewFile = Qe::FileHandle();
    m_seekThumbnails.clear();
    m_indexEntries.clear();
    m_areMenusDirty = {true, true};
    Announce(Idle);
}

void NarrationPlayer::UploadSavedNarration(const std::string& path)
{
    if (m_services)
        m_services->UploadNarration(path);
}

void NarrationPlayer::RequireSupplementalFile(const std::string& path)
{
    if (!path.empty())
        m_requiredSupplementalFiles.insert(path);
}

bool NarrationPlayer::InterfacesShouldHide() const
{
    return m_state == Recording && m_hideInterfacesFrames > 0;
}
