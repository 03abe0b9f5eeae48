#include "narration/NarrationPlayer.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "logging/Print.h"
#include "narration/NarrationServices.h"
#include "narration/detail/NarrationPlayerDetail.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace NarrationDetail;

bool NarrationPlayer::RecordVideo()
{
    if (!m_services || (m_state != Playing && m_state != Paused))
    {
        VE_LOG_ERROR("A narration must play to be recorded as a video.");
        return false;
    }
    const std::filesystem::path base = Qe::FileSystem::GetAbsolutePath(
        SafeFileName(m_playingNarrationName), Qe::Location::UserVideos);
    std::filesystem::path file = base.string() + ".mp4";
    std::error_code error;
    for (int counter = 2; std::filesystem::exists(file, error); ++counter)
        file = base.string() + std::to_string(counter) + ".mp4";
    std::filesystem::create_directories(file.parent_path(), error);
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const int r = ConfigManager::GetIntVariable("videoCaptureResolution");
    int width = 16 * r / 9;
    if (mode == "Stereo 360")
        width = r;
    else if (mode == "Stereo 180")
        width = r / 2;
    else if (mode == "Mono 360")
        width = 2 * r;
    std::string withoutExtension = file.string();
    withoutExtension.resize(withoutExtension.size() - 4);
    return m_services->StartVideoCapture(withoutExtension, width, r);
}

bool NarrationPlayer::BeginConversion(int formatVersion, const Qe::FileHandle& audioTrack)
{
    m_convertedStream = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(),
                                       SafeFileName(m_playingNarrationName));
    m_indexEntries.clear();
    m_seekThumbnails.clear();
    const std::string mp3 = AudioSidePath(m_playingNarrationName, ".mp3");
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(mp3).parent_path(), error);
    if (formatVersion > 1)
        WriteToDisk(audioTrack, mp3);
    else if (!m_conversionAudioRecorder.StartRecording(AudioSidePath(m_playingNarrationName, ""),
                                                       0))
        VE_LOG_ERROR("The embedded audio of '%s' cannot be extracted.",
                     m_playingNarrationName.c_str());
    if (m_services && m_services->GetClientMode() != 2)
        m_services->ResetWorldState();
    m_hasAppliedViewerPosition = false;
    m_lastViewerPosition = glm::vec3(0.0f);
    m_state = Playing;
    m_elapsedSeconds = 0.1f;
    m_isConverting = true;
    m_conversionSteps = 0;
    return true;
}

bool NarrationPlayer::ConvertNarrationToNewFormat(const std::string& name)
{
    if (m_services && m_services->GetPresentationState() == 1)
    {
        VE_LOG_ERROR("Unable to play scene because a narration is playing.");
        return false;
    }
    if (!CanStartPlayback("playing"))
        return false;
    if (!OpenStoredNarration(name))
    {
        VE_LOG_ERROR("Corrupted scene file.");
        return false;
    }
    if (m_narrationFile.header.formatVersion >= 5)
    {
        VE_LOG_WARNING("Scene '%s' is already in new format.", name.c_str());
        m_recordingStream = Qe::FileHandle();
        return false;
    }
    m_playingNarrationName = name;
    m_playingNarrationDuration = GetTrueRecordingDuration(m_recordingStream);
    m_recordingStream.Seek(0);
    return BeginConversion(m_narrationFile.header.formatVersion, m_narrationFile.audioTrack);
}

bool NarrationPlayer::ConvertPresentationNarrationToNewFormat(const std::string& narrationName,
                                                              const NarrationFile& narration)
{
    if (!CanStartPlayback("playing"))
        return false;
    if (m_state == Playing || m_state == Paused)
        StopPlaying();
    m_previewFile = narration.preview;
    m_recordingStream = narration.narration.recording;
    if (!m_recordingStream.Valid())
    {
        VE_LOG_ERROR("Corrupted scene file.");
        return false;
    }
    m_narrationFile = narration;
    m_recordingStream.Seek(0);
    m_playingNarrationName = narrationName;
    m_recordedDurationSeconds = narration.narration.narrationDurationSeconds;
    m_playingNarrationDuration = GetTrueRecordingDuration(m_recordingStream);
    return BeginConversion(narration.header.formatVersion, narration.audioTrack);
}

NarrationFile NarrationPlayer::ToNarrationFile(const PresentationFile::Narration& narration)
{
    NarrationFile file;
    file.header.formatVersion = narration.narrationFormatVersion;
    file.narration.narrationDurationSeconds = narration.narrationDurationSeconds;
    file.narration.recording = narration.narrationRecording;
    file.preview = narration.narrationThumbnail;
    file.audioTrack = narration.narrationAudioTrack;
    file.narrationIndex = narration.narrationIndex;
    file.seekThumbnails = narration.seekThumbnails;
    return file;
}

bool NarrationPlayer::ConvertPresentationNarrationToNewFormat(
    const PresentationFile::Narration& narration)
{
    return ConvertPresentationNarrationToNewFormat(narration.narrationName,
                                                   ToNarrationFile(narration));
}

void NarrationPlayer::StepConversion()
{
    if (m_services && (m_services->AreMeshesPending() || m_services->IsProjectPending()))
        return;
    ++m_conversionSteps;
    StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    StateSync::WorldState scratch;
    if (!world)
    {
        scratch.Reset();
        world = &scratch;
    }
    double time = 0.0;
    std::vector<char> kept;
    while (BytesLeft(m_recordingStream) > 0)
    {
        const size_t start = m_recordingStream.Tell();
        int32_t size = 0;
        if (!ReadTimeStamp(m_recordingStream, time) || !ReadRecordSize(m_recordingStream, size))
        {
            VE_LOG_ERROR("The records of '%s' are damaged; the conversion ends at %.1f s.",
                         m_playingNarrationName.c_str(), double(m_elapsedSeconds));
            m_recordingStream.Seek(m_recordingStream.GetSize());
            break;
        }
        if (time > double(m_elapsedSeconds))
        {
            m_recordingStream.Seek(start);
            break;
        }
        m_messageBuffer.resize(size_t(size));
        m_recordingStream.Read(m_messageBuffer.data(), m_messageBuffer.size());
        Qe::FileHandle record(
            std::make_unique<MemoryFileNoCopy>(m_messageBuffer.data(), m_messageBuffer.size()), "");
        // Every message but the narrator's own voice is applied and kept; the voice goes to
        // the audio track.
        kept.clear();
        while (BytesLeft(record) > 0)
        {
            const size_t messageStart = record.Tell();
            int32_t code = 0;
            int32_t slot = -1;
            if (BytesLeft(record) < 8 || !record.ReadInt(code))
                break;
            if (code == k_audioMessage && record.ReadInt(slot) && slot == 0)
            {
                double audioTime = 0.0;
                int32_t count = 0;
                if (!record.ReadDouble(audioTime) || !record.ReadInt(count) || count < 0 ||
                    size_t(count) > BytesLeft(record))
                    break;
                std::vector<char> samples(static_cast<size_t>(count));
                record.Read(samples.data(), samples.size());
                if (m_conversionAudioRecorder.GetState() == 1)
                    m_conversionAudioRecorder.WriteSamples(
                        reinterpret_cast<const int16_t*>(samples.data()),
                        std::min(count, k_audioBytes));
                continue;
            }
            record.Seek(messageStart);
            const Ve::Status status = StateProcessorRegister::ProcessState(world, record, false);
            if (!StateProcessorRegister::CanContinue(status))
            {
                VE_LOG_ERROR("A record of '%s' cannot be read: %s", m_playingNarrationName.c_str(),
                             status.Reason().c_str());
                break;
            }
            world->m_changed = true;
            kept.insert(kept.end(), record.GetPointerConst() + messageStart,
                        record.GetPointerConst() + record.Tell());
            if (code == k_drawingPointsMessage && m_services)
                m_services->UpdateDrawingsFromWorldState();
        }
        world->m_changed = true;
        if (!kept.empty())
        {
            m_convertedStream.WriteDouble(time);
            m_convertedStream.WriteInt(int32_t(kept.size()));
            m_convertedStream.Write(kept.data(), kept.size());
        }
    }
    if (BytesLeft(m_recordingStream) == 0)
    {
        FinishNarrationConversion();
        return;
    }
    if (m_services && world->GetFieldData())
    {
        const glm::vec3 viewer =
            world->Get<glm::vec3>(StateSync::WorldStateBlock::NarrationViewerPosition);
        const glm::mat4 head = world->Get<glm::mat4>(StateSync::WorldStateBlock::HeadTransform);
        if (!(m_hasAppliedViewerPosition && viewer == m_lastViewerPosition))
        {
            m_isThirdPerson = glm::length(glm::vec3(head[3]) - viewer) > k_thirdPersonDistance;
            m_lastViewerPosition = viewer;
            m_hasAppliedViewerPosition = true;
        }
        glm::vec3 direction =
            m_isThirdPerson
                ? world->Get<glm::vec3>(StateSync::WorldStateBlock::NarrationViewerLookDirection)
                : -glm::vec3(head[2]);
        if (direction == glm::vec3(0.0f))
            direction = m_services->GetCameraForward();
        m_services->PlaceViewer(m_isThirdPerson ? viewer : glm::vec3(head[3]), direction, false);
    }
    if (m_conversionSteps % 3 == 0)
    {
        NarrationFile::NarrationIndexEntry entry;
        world->Clone(entry.state);
        entry.fileOffset = m_convertedStream.GetSize();
        if (m_services && m_services->HasCurrentProject())
            entry.drawingNodes = m_services->GetLocalUserDrawings();
        m_indexEntries[double(m_elapsedSeconds)] = std::move(entry);
    }
    if (m_services)
    {
        const double key = m_elapsedSeconds;
        m_services->RequestCapture(k_thumbnailWidth, k_thumbnailHeight,
                                   [this, key](const Raster& picture)
                                   {
                                       m_seekThumbnails[key] = picture;
                                       m_services->SetSeekThumbnailCapture(false);
                                   });
        m_services->SetSeekThumbnailCapture(true);
    }
    m_elapsedSeconds += 1.0f;
}

void NarrationPlayer::FinishNarrationConversion()
{
    if (m_conversionAudioRecorder.GetState() == 1)
        m_conversionAudioRecorder.StopRecording();
    const std::string mp3 = AudioSidePath(m_playingNarrationName, ".mp3");
    NarrationFile converted;
    converted.preview = m_narrationFile.preview;
    converted.projectNames = m_narrationFile.projectNames;
    converted.supplementaryFilePaths = m_narrationFile.supplementaryFilePaths;
    converted.header.minBuildNumber = m_narrationFile.header.minBuildNumber;
    converted.header.formatVersion = NarrationFile::k_currentVersion;
    converted.narration.narrationDurationSeconds =
        m_narrationFile.narration.narrationDurationSeconds;
    converted.audioTrack = LoadIntoMemory(mp3);
    if (!converted.audioTrack.Valid())
        converted.audioTrack = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
    m_convertedStream.Seek(0);
    converted.narration.recording = m_convertedStream;
    converted.narrationIndex = m_indexEntries;
    converted.seekThumbnails = m_seekThumbnails;
    if (m_services && m_services->GetPresentationState() == 2)
        FinishPresentationNarrationConversion(converted.audioTrack);
    else if (NarrationLibrary* library = m_services ? m_services->GetNarrationLibrary() : nullptr)
        if (!library->UpdateNarrationFile(converted, m_playingNarrationName))
            VE_LOG_ERROR("The converted narration '%s' could not be saved.",
                         m_playingNarrationName.c_str());
    DeleteWhenWritten(mp3);
    m_state = Idle;
    m_isConverting = false;
    m_conversionSteps = 0;
    m_recordingStream = Qe::FileHandle();
}

void NarrationPlayer::FinishPresentationNarrationConversion(const Qe::FileHandle& audioTrack)
{
    PresentationFile::Narration converted;
    converted.narrationName = m_playingNarrationName;
    converted.narrationDurationSeconds = m_recordedDurationSeconds;
    converted.narrationAudioTrack = audioTrack;
    converted.narrationIndex = m_indexEntries;
    converted.narrationFormatVersion = NarrationFile::k_currentVersion;
    converted.seekThumbnails = m_seekThumbnails;
    m_convertedStream.Seek(0);
    converted.narrationRecording = m_convertedStream;
    converted.narrationThumbnail = m_previewFile;
    m_services->UpdateCurrentPresentationNarration(converted);
}
