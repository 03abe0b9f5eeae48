#include "narration/NarrationPlayer.h"

#include "audio/audioplayer/AudioPlayer.h"
#include "configsettings/ConfigManager.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "narration/NarrationServices.h"
#include "narration/detail/NarrationPlayerDetail.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace NarrationDetail;

bool NarrationPlayer::CanStartPlayback(const char* what) const
{
    // An unsaved recording would be replaced and its open prompt would save the wrong one.
    if (m_state == Recording || m_state == AwaitingSave)
    {
        VE_LOG_ERROR("NarrationPlayer is in wrong state for %s.", what);
        return false;
    }
    return true;
}

void NarrationPlayer::StartAudio(const std::string& name, const Qe::FileHandle& track)
{
    const std::string path = AudioSidePath(name, ".audio");
    if (WriteToDisk(track, path) && m_audioPlayer->Open(path.c_str()))
    {
        m_audioPlayer->SetTempo(m_timeMultiplier);
        m_audioPlayer->Play();
    }
}

void NarrationPlayer::BeginPlayback(bool presentation)
{
    if (m_services)
    {
        m_services->CloseMenu();
        if (m_services->HasCurrentProject())
            m_services->ReloadDrawings();
        m_services->SetClientNarrationPlaying(true);
    }
    m_elapsedSeconds = 0.0f;
    m_lastPlaybackFault.clear();
    Announce(Playing);
    if (presentation)
        LoadSubtitles();
    if (m_services && m_services->GetClientMode() != 2)
        m_services->ResetWorldState();
    if (m_narrationFile.header.formatVersion > 4 && m_services && m_services->HasCurrentProject())
    {
        auto entry = m_narrationFile.narrationIndex.lower_bound(0.0);
        if (entry != m_narrationFile.narrationIndex.begin())
        {
            --entry;
            m_services->SetLocalUserDrawings(entry->second.drawingNodes);
        }
    }
    m_hasAppliedViewerPosition = false;
    m_lastViewerPosition = glm::vec3(0.0f);
}

bool NarrationPlayer::OpenStoredNarration(const std::string& name)
{
    if (m_state == Playing || m_state == Paused)
        StopPlaying();
    m_narrationFile = ReadNarrationFile(name);
    m_recordingStream = m_narrationFile.narration.recording;
    return m_recordingStream.Valid();
}

bool NarrationPlayer::Play(const std::string& name)
{
    if (m_services && m_services->GetPresentationState() == 1)
    {
        StopPlaying();
        m_services->StopPresentation();
    }
    if (m_services && m_services->IsLearningModuleRunning())
        m_services->StopLearningModule();
    if (!CanStartPlayback("playing"))
        return false;
    if (!OpenStoredNarration(name))
    {
        VE_LOG_ERROR("Recording named '%s' not found. Not playing.", name.c_str());
        return false;
    }
    if (m_narrationFile.audioTrack.Valid() && m_narrationFile.audioTrack.GetSize() > 0)
        StartAudio(name, m_narrationFile.audioTrack);
    else
        VE_LOG_ERROR("Audio recording for narration named '%s' not found. Now playing silently.",
                     name.c_str());
    m_playingNarrationName = name;
    m_playingNarrationDuration = GetTrueRecordingDuration(m_recordingStream);
    m_timeMultiplier = 1.0f;
    BeginPlayback(false);
    if (m_services)
        m_services->ReloadViewerPodium();
    if (m_narrationPlayCallback)
        m_narrationPlayCallback->PerformVoidCallback();
    return true;
}

bool NarrationPlayer::PlayPresentation(const PresentationFile::Narration& narration)
{
    return PlayPresentation(narration.narrationName, ToNarrationFile(narration));
}

bool NarrationPlayer::PlayPresentation(const std::string& narrationName,
                                       const NarrationFile& narration)
{
    if (!CanStartPlayback("playing a presentation"))
        return false;
    if (m_state == Playing || m_state == Paused)
        StopPlaying();
    if (m_services && m_services->IsLearningModuleRunning())
        m_services->StopLearningModule();
    m_narrationFile = narration;
    m_recordingStream = narration.narration.recording;
    if (!m_recordingStream.Valid())
    {
        VE_LOG_ERROR("Recording named '%s' not found. Not playing.", narrationName.c_str());
        return false;
    }
    if (narration.header.formatVersion > 1 && narration.audioTrack.Valid() &&
        narration.audioTrack.GetSize() > 0)
        StartAudio(narrationName, narration.audioTrack);
    else
        VE_LOG_ERROR("Audio recording for narration named '%s' not found. Now playing silently "
                     "or with old audio.",
                     narrationName.c_str());
    m_recordingStream.Seek(0);
    m_playingNarrationName = narrationName;
    m_playingNarrationDuration = GetTrueRecordingDuration(m_recordingStream);
    m_fadeOutSeconds = k_fadeSeconds;
    m_fadeInSeconds = 0.0f;
    BeginPlayback(true);
    return true;
}

bool NarrationPlayer::RestoreState(const std::string& name)
{
    m_isRestoringState = true;
    const bool playing = Play(name);
    if (!playing)
        m_isRestoringState = false;
    return playing;
}

bool NarrationPlayer::PausePlaying()
{
    if (m_state != Playing)
    {
        VE_LOG_ERROR("Must be playing to pause. Not pausing.");
        return false;
    }
    if (m_audioPlayer->IsPlaying())
        m_audioPlayer->Pause();
    Announce(Paused);
    return true;
}

bool NarrationPlayer::ResumePlaying()
{
    if (m_state != Paused)
    {
        VE_LOG_ERROR("Must be paused to resume. Not resuming.");
        return false;
    }
    if (m_audioPlayer->IsOpen() && !m_audioPlayer->IsPlaying())
        m_audioPlayer->Play();
    Announce(Playing);
    return true;
}

bool NarrationPlayer::StopPlaying()
{
    if (m_services)
    {
        m_services->UpdateNarrationMenuState(0);
        m_services->UpdateClientNarrationMenuState(0);
    }
    if (m_state != Playing && m_state != Paused)
    {
        VE_LOG_ERROR("NarrationPlayer is in wrong state to stop playing.");
        return false;
    }
    if (m_isRedubbingAudio)
        FinishRedub();
    if (m_audioPlayer->IsOpen())
    {
        m_audioPlayer->Close();
        DeleteWhenWritten(AudioSidePath(m_playingNarrationName, ".audio"));
    }
    m_playingNarrationName.clear();
    m_fadeOutSeconds = 0.0f;
    m_fadeInSeconds = 0.0f;
    m_narrationFile = NarrationFile();
    m_playingNarrationDuration = 0.0f;
    m_recordingStream = Qe::FileHandle();
    m_hasAppliedViewerPosition = false;
    m_isThirdPerson = false;
    m_isConverting = false;
    Announce(Idle);
    if (!m_services)
        return true;
    m_services->SetClientNarrationPlaying(false);
    m_services->ClearClientAvatarInfo();
    if (!m_isRestoringState)
    {
        if (m_services->GetPresentationState() != 1)
            m_services->ResetSupplementalSlides();
    }
    else if (const StateSync::WorldState* world = m_services->GetWorldState())
    {
        m_services->SetSupplementalDisplayImage("supplemental/" + world->m_supplementalImageName);
        std::string opened;
        std::string attached;
        StateSync::WorldStateFields::GetStringField(world->m_sections,
                                                    StateSync::OpenedProjectSection, opened);
        StateSync::WorldStateFields::GetStringField(world->m_sections,
                                                    StateSync::AttachedProjectSection, attached);
        auto matches = [](const std::string& shared, const std::string& local)
        { return shared == local || ((shared.empty() || shared == "\n") && local.empty()); };
        if (matches(opened, m_services->GetBoundProjectName()) &&
            matches(attached, m_services->GetAttachedProjectName()))
            m_isRestoringState = false;
    }
    m_services->ResetVirtualDisplay();
    if (m_narrationStopCallback)
        m_narrationStopCallback->PerformVoidCallback();
    return true;
}

void NarrationPlayer::StopOnFault(const std::string& reason)
{
    VE_LOG_ERROR("Narration playback stopped: %s", reason.c_str());
    const std::string kept = reason;
    StopPlaying();
    m_lastPlaybackFault = kept;
}

bool NarrationPlayer::UpdatePlayback(float dt)
{
    if (m_recordingStream.GetSize() == 0 ||
        float(m_recordingStream.Tell()) / float(m_recordingStream.GetSize()) >= 1.0f)
    {
        if (m_services && m_services->IsKeyFrameCapturing() &&
            m_services->GetPresentationState() == 0)
        {
            m_services->EndVideoCapture();
            m_services->SetSupplementalDisplayImage("");
        }
        StopPlaying();
        return true;
    }
    float t = dt;
    if (m_state == Playing)
    {
        if ((m_services && m_services->AreMeshesPending() && m_elapsedSeconds > 0.5f) ||
            dt > k_maxFrameSeconds)
            t = 0.0f;
        const bool capturing = m_services && m_services->IsKeyFrameCapturing();
        if (!capturing && m_fadeOutSeconds > 0.0f)
        {
            m_fadeOutSeconds = std::max(m_fadeOutSeconds - t, 0.0f);
            if (m_services)
                m_services->SetFadeLevel(std::min(k_fadeSeconds - m_fadeOutSeconds, 1.0f));
            if (m_fadeOutSeconds == 0.0f)
            {
                if (m_services && m_services->WillNarrationChangeProjects())
                    m_services->CloseProjects();
                m_fadeInSeconds = k_fadeSeconds;
            }
            return false;
        }
        if (!capturing && m_fadeInSeconds > 0.0f)
        {
            m_fadeInSeconds = std::max(m_fadeInSeconds - t, 0.0f);
            if (m_services)
                m_services->SetFadeLevel(std::min(m_fadeInSeconds, 1.0f));
        }
        m_elapsedSeconds += t * m_timeMultiplier;
    }
    UpdateSubtitles();
    ApplyRecordedMessages();
    if (m_state != Playing && m_state != Paused)
        return true;
    m_audioPlayer->Update(m_state == Playing ? t : dt);
    if (m_fastForwardPressed)
    {
        SetSpeed(m_playbackSpeedIndex, 1.0f);
        m_fastForwardPressed = false;
    }
    const StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    if (!m_hasAppliedViewerPosition && world && world->GetFieldData() &&
        world->Get<glm::vec3>(StateSync::WorldStateBlock::NarrationViewerPosition) !=
            m_lastViewerPosition)
        PlaceViewer();
    return true;
}

void NarrationPlayer::ApplyRecordedMessages()
{
    double time = 0.0;
    while (BytesLeft(m_recordingStream) > 0)
    {
        const size_t start = m_recordingStream.Tell();
        if (!ReadTimeStamp(m_recordingStream, time))
            return StopOnFault("the record stream ends inside a time stamp");
        if (time > double(m_elapsedSeconds))
        {
            m_recordingStream.Seek(start);
            return;
        }
        int32_t size = 0;
        if (!ReadRecordSize(m_recordingStream, size))
            return StopOnFault("a record's size is negative or runs past the stream");
        m_messageBuffer.resize(size_t(size));
        m_recordingStream.Read(m_messageBuffer.data(), m_messageBuffer.size());
        Qe::FileHandle record(
            std::make_unique<MemoryFileNoCopy>(m_messageBuffer.data(), m_messageBuffer.size()), "");
        if (m_isRedubbingAudio)
        {
            RedubAudioBuffer(record, m_redubStream, time, size);
            record.Seek(0);
        }
        if (m_services && m_services->GetClientMode() == 2)
            RelayRecord(record, size);
        else if (!ApplyRecord(record))
            return;
    }
}

bool NarrationPlayer::ApplyRecord(const Qe::FileHandle& record)
{
    StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    if (!world)
        return true;
    while (BytesLeft(record) > 0)
    {
        const size_t start = record.Tell();
        int32_t code = 0;
        if (BytesLeft(record) < 4 || !record.ReadInt(code))
        {
            StopOnFault("a record ends inside a message code");
            return false;
        }
        record.Seek(start);
        const Ve::Status status = StateProcessorRegister::ProcessState(world, record, false);
        if (!StateProcessorRegister::CanContinue(status))
        {
            StopOnFault(StateProcessorRegister::GetProcessor(code)
                            ? status.Reason()
                            : "unknown state message " + std::to_string(code));
            return false;
        }
        world->m_changed = true;
        if (code == k_drawingPointsMessage && m_services)
            m_services->UpdateDrawingsFromWorldState();
    }
    world->m_changed = true;
    return true;
}

void NarrationPlayer::RelayRecord(const Qe::FileHandle& record, int32_t size)
{
    if (size <= 0)
        return;
    const char* bytes = static_cast<const char*>(record.GetPointerConst());
    if (k_packetPrefix + size_t(size) <= k_packetLimit)
    {
        PushRelayPacket(bytes, size_t(size));
        return;
    }
    // The session merges a fragment group into one message: a record larger than a
    // datagram goes message by message, each too large for a datagram as a group of its
    // own and the others packed into datagrams, so every message reaches the room.
    if (!m_relayScratch)
    {
        m_relayScratch = std::make_unique<StateSync::WorldState>();
        m_relayScratch->Reset();
    }
    size_t packetStart = 0;
    size_t position = 0;
    while (position < size_t(size))
    {
        record.Seek(position);
        const Ve::Status status =
            StateProcessorRegister::ProcessState(m_relayScratch.get(), record, false);
        const size_t next = record.Tell();
        if (!StateProcessorRegister::CanContinue(status) || next <= position || next > size_t(size))
        {
            Print(LogLevel::Warning,
                  "A narration record holds a message the session cannot read; the rest of "
                  "the record is not relayed.");
            break;
        }
        if (k_packetPrefix + (next - position) > k_packetLimit)
        {
            PushRelayPacket(bytes + packetStart, position - packetStart);
            std::vector<char> copy(bytes + position, bytes + next);
            Qe::FileHandle message(std::make_unique<MemoryFileNoCopy>(copy.data(), copy.size()),
                                   "");
            m_services->WritePendingPacketFragments(message);
            packetStart = next;
        }
        else if (k_packetPrefix + (next - packetStart) > k_packetLimit)
        {
            PushRelayPacket(bytes + packetStart, position - packetStart);
            packetStart = position;
        }
        position = next;
    }
    PushRelayPacket(bytes + packetStart, position - packetStart);
}

void NarrationPlayer::PushRelayPacket(const char* messages, size_t length)
{
    if (length == 0)
        return;
    // Exactly the messages after the header: padding would reach the session as messages.
    std::vector<char> packet(k_packetPrefix + length, 0);
    std::memcpy(packet.data(), "ve01", 4);
    // The packet header: every field 0 but the type byte (after the sequence and the two
    // acknowledgement words), update packets being 104.
    packet[16] = char(104);
    std::memcpy(packet.data() + k_packetPrefix, messages, length);
    m_services->PushUpdatePacket(packet);
}

void NarrationPlayer::PlaceViewer()
{
    const StateSync::WorldState* world = m_services->GetWorldState();
    const bool connected = m_services->GetClientMode() == 2;
    glm::vec3 position = world->Get<glm::vec3>(StateSync::WorldStateBlock::NarrationViewerPosition);
    glm::vec3 direction =
        world->Get<glm::vec3>(StateSync::WorldStateBlock::NarrationViewerLookDirection);
    const glm::mat4 head = world->Get<glm::mat4>(StateSync::WorldStateBlock::HeadTransform);
    const glm::vec3 headPosition(head[3]);
    if (direction == glm::vec3(0.0f) && connected)
        direction = m_services->GetCameraForward();
    if (m_isRestoringState)
    {
        position = headPosition;
        direction = -glm::vec3(head[2]);
    }
    m_services->PlaceViewer(position, direction, connected);
    m_services->ResetVirtualDisplay();
    const glm::vec3 viewer =
        world->Get<glm::vec3>(StateSync::WorldStateBlock::NarrationViewerPosition);
    m_hasAppliedViewerPosition = true;
    m_lastViewerPosition = viewer;
    const float distance = glm::length(headPosition - viewer);
    m_isThirdPerson = distance > k_thirdPersonDistance;
    if (m_isRestoringState)
    {
        m_services->SetDrone(viewer, distance > k_thirdPersonDistance, m_isThirdPerson);
        StateSync::StringList left;
        StateSync::StringList right;
        StateSync::WorldStateFields::GetStringListField(world->m_sections,
                                                        StateSync::FirstToolNamesSection, left);
        StateSync::WorldStateFields::GetStringListField(world->m_sections,
                                                        StateSync::SecondToolNamesSection, right);
        if (!right.empty() && !right.front().empty())
            m_services->SetTool(1, right.front());
        if (!left.empty() && !left.front().empty())
            m_services->SetTool(0, left.front());
        StopPlaying();
    }
    Update(0.0f);
}

bool NarrationPlayer::Seek(double seconds)
{
    if (m_state != Playing && m_state != Paused)
    {
        VE_LOG_ERROR("Narration is not in correct state for seeking.");
        return false;
    }
    seconds = std::max(seconds, 0.0);
    if (seconds >= double(m_playingNarrationDuration))
    {
        StopPlaying();
        Print(LogLevel::Info, "Seeking to end of narration. Stopping narration.");
        return true;
    }
    const int version = m_narrationFile.header.formatVersion;
    if (version <= 2)
    {
        VE_LOG_ERROR("Narration file with version %d does not support seeking.", version);
        return false;
    }
    auto entry = m_narrationFile.narrationIndex.upper_bound(seconds);
    StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    const bool drawings = m_services && m_services->HasCurrentProject() && version > 4;
    if (entry == m_narrationFile.narrationIndex.begin())
    {
        if (drawings)
        {
            m_services->SetLocalUserDrawings({});
            m_services->UploadMaskVolume();
        }
        m_recordingStream.Seek(0);
    }
    else
    {
        --entry;
        if (world)
        {
            entry->second.state.Clone(*world);
            world->m_changed = true;
        }
        if (drawings)
        {
            m_services->SetLocalUserDrawings(entry->second.drawingNodes);
            m_services->UploadMaskVolume();
        }
        m_recordingStream.Seek(std::min(entry->second.fileOffset, m_recordingStream.GetSize()));
    }
    m_elapsedSeconds = float(seconds);
    ApplyRecordedMessages();
    m_audioPlayer->Seek(seconds);
    if (m_hasSubtitles && ConfigManager::GetBoolVariable("enableSubtitles"))
    {
        m_subtitleEndSeconds = 0.0f;
        m_subtitleIndex = 0;
        m_subtitlesExhausted = false;
        AdvanceSubtitles(m_services ? m_services->GetPresentationElapsedSeconds() : 0.0);
    }
    return true;
}

void NarrationPlayer::SetVolume(float volume)
{
    m_audioPlayer->SetGain(volume);
}
