#include "narration/NarrationPlayer.h"

#include "audio/audioplayer/AudioPlayer.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "narration/NarrationServices.h"
#include "narration/detail/NarrationPlayerDetail.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <thread>

namespace
{
const std::vector<float> k_playbackSpeeds = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
} // namespace

NarrationPlayer::NarrationPlayer(NarrationServices* services)
    : m_services(services), m_audioPlayer(std::make_unique<AudioPlayer>(
                                services ? services->GetAudioPlayerServices() : nullptr))
{
}

NarrationPlayer::~NarrationPlayer()
{
    if (m_state == Playing && m_audioPlayer->IsOpen())
    {
        m_audioPlayer->Close();
        DeleteWhenWritten(AudioSidePath(m_playingNarrationName, ".audio"));
    }
}

void NarrationPlayer::Update(float dt)
{
    if (m_state == Playing && m_isConverting)
    {
        StepConversion();
        return;
    }
    if (m_hideInterfacesFrames > 0)
        --m_hideInterfacesFrames;
    UpdateCountdown(dt);

    StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    const int mode = m_services ? m_services->GetClientMode() : 0;
    if (mode != m_lastMultiplayerMode)
    {
        m_areMenusDirty = {true, true};
        m_lastMultiplayerMode = mode;
    }
    if (mode == 2 && world)
    {
        const int shared = world->Get<uint8_t>(StateSync::WorldStateBlock::NarrationState);
        if (shared != m_state && shared >= Idle && shared <= AwaitingSave)
        {
            m_state = State(shared);
            m_areMenusDirty = {true, true};
            if (m_state == Idle)
                m_services->UpdateNarrationMenuState(0);
        }
    }

    if ((m_state == Playing || m_state == Paused) && m_recordingStream.Valid())
        if (!UpdatePlayback(dt))
            return;
    if (m_state == Recording)
        UpdateRecording(dt);

    if (world && world->GetFieldData() && world->Get<bool>(StateSync::WorldStateBlock::SpinData))
    {
        const glm::mat4 m =
            world->Get<glm::mat4>(StateSync::WorldStateBlock::ProjectTransformation);
        glm::mat4 rotationOnly = m;
        rotationOnly[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        const glm::mat4 turned =
            glm::translate(glm::mat4(1.0f), glm::vec3(m[3])) *
            glm::rotate(glm::mat4(1.0f), -0.5f * dt, glm::vec3(0.0f, 0.0f, 1.0f)) * rotationOnly;
        world->Set(StateSync::WorldStateBlock::ProjectTransformation, turned);
        m_services->UpdateProjectTransform(turned);
    }
    if ((m_state == Playing || m_state == Paused) && world && m_services)
        m_services->UpdateNarrationMenuState(
            world->Get<uint16_t>(StateSync::WorldStateBlock::NarrationMenuState));
    if (m_narrationPlayingCallback)
        m_narrationPlayingCallback->PerformVoidCallback();
}

NarrationFile NarrationPlayer::ReadNarrationFile(const std::string& name) const
{
    NarrationFile file;
    file.narration.recording = Qe::FileHandle();
    NarrationLibrary* library = m_services ? m_services->GetNarrationLibrary() : nullptr;
    const std::string fileName = name + ".ven";
    if (!library || !library->HasFile(fileName))
    {
        VE_LOG_ERROR("Narration Library does not contain file '%s'", fileName.c_str());
        return file;
    }
    const std::filesystem::path path = library->GetPathFromFilename(fileName);
    Qe::FileHandle stream =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::ProgramData);
    if (!stream.Valid())
    {
        VE_LOG_ERROR("Failed to open selected ven file");
        return file;
    }
    try
    {
        QeSerialisation::Read(stream, file);
    }
    catch (const std::exception& error)
    {
        VE_LOG_ERROR("Corrupted scene file. %s", error.what());
        NarrationFile empty;
        empty.narration.recording = Qe::FileHandle();
        return empty;
    }
    if (file.narration.recording.Valid())
        file.narration.recording.Seek(0);
    return file;
}

float NarrationPlayer::GetTrueRecordingDuration(const Qe::FileHandle& recording)
{
    if (!recording.Valid())
    {
        VE_LOG_ERROR("Invalid narration file");
        return -1.0f;
    }
    const size_t position = recording.Tell();
    recording.Seek(0);
    double last = 0.0;
    double time = 0.0;
    int32_t size = 0;
    while (NarrationDetail::ReadTimeStamp(recording, time) &&
           NarrationDetail::ReadRecordSize(recording, size))
    {
        last = time;
        recording.Seek(recording.Tell() + size_t(size));
    }
    recording.Seek(position);
    return static_cast<float>(last);
}

float NarrationPlayer::GetTrueRecordingDuration(const std::string& name) const
{
    if (name == m_playingNarrationName && !name.empty())
        return m_playingNarrationDuration;
    return GetTrueRecordingDuration(ReadNarrationFile(name).narration.recording);
}

int NarrationPlayer::GetRecordingDurationInt(const std::string& name) const
{
    return ReadNarrationFile(name).narration.narrationDurationSeconds;
}

std::vector<std::string>
NarrationPlayer::GetRecordingRequiredProjects(const std::string& name) const
{
    return ReadNarrationFile(name).projectNames;
}

std::vector<std::string>
NarrationPlayer::GetRecordingRequiredSupplementalFiles(const std::string& name) const
{
    return ReadNarrationFile(name).supplementaryFilePaths;
}

std::vector<std::string> NarrationPlayer::GetRecordingNames() const
{
    std::vector<std::string> names;
    if (NarrationLibrary* library = m_services ? m_services->GetNarrationLibrary() : nullptr)
        for (const std::filesystem::path& path : library->GetFiles())
            names.push_back(path.stem().string());
    return names;
}

size_t NarrationPlayer::GetSerializedSize(const std::string& text)
{
    return text.size() + 4;
}

size_t NarrationPlayer::GetSerializedSize(const std::vector<std::string>& texts)
{
    size_t size = 4;
    for (const std::string& text : texts)
        size += GetSerializedSize(text);
    return size;
}

std::string NarrationPlayer::GetCurrentRecordingName() const
{
    return m_recordingStream.GetPath().string();
}

void NarrationPlayer::SetNameHighlightedInToolMenus(const std::string& name)
{
    if (&name != &m_nameHighlightedInToolMenus)
        m_nameHighlightedInToolMenus = name;
}

void NarrationPlayer::PerformVolumeCallback()
{
    if (m_volumeCallback)
        m_volumeCallback->PerformVoidCallback();
}

void NarrationPlayer::PerformPlaybackSpeedCallback()
{
    if (m_playbackSpeedCallback)
        m_playbackSpeedCallback->PerformVoidCallback();
}

int NarrationPlayer::GetNarrationFormatVersion() const
{
    return m_state == Playing || m_state == Paused ? m_narrationFile.header.formatVersion : -1;
}

float NarrationPlayer::GetPlaybackPercentage() const
{
    if (!m_recordingStream.Valid() || m_recordingStream.GetSize() == 0)
        return 0.0f;
    return static_cast<float>(m_recordingStream.Tell()) /
           static_cast<float>(m_recordingStream.GetSize());
}

Raster NarrationPlayer::GetSeekThumbnail(double seconds) const
{
    const auto found = m_narrationFile.seekThumbnails.lower_bound(seconds);
    return found == m_narrationFile.seekThumbnails.end() ? Raster() : found->second;
}

std::vector<float> NarrationPlayer::GetPlaybackSpeeds()
{
    return k_playbackSpeeds;
}

std::string NarrationPlayer::GetTimeStampFilename()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[100] = {};
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d_%H-%M-%S", &local);
    return buffer;
}

std::string NarrationPlayer::AudioSidePath(const std::string& name, const char* extension) const
{
    return Qe::FileSystem::GetAbsolutePath(NarrationDetail::SafeFileName(name) + extension,
                                           Qe::Location::UserMusic)
        .string();
}

void NarrationPlayer::DeleteWhenWritten(const std::filesystem::path& path)
{
    // Waits only while the file is there and another writer still holds it.
    for (int attempt = 0; attempt < 301; ++attempt)
    {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            return;
        if (!Qe::FileSystem::IsBeingWritten(path))
        {
            std::filesystem::remove(path, error);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void NarrationPlayer::Announce(State state)
{
    m_state = state;
    if (m_services)
        m_services->AnnounceNarrationState(uint8_t(state));
}
