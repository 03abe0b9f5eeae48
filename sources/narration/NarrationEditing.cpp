#include "narration/NarrationPlayer.h"

#include "audio/audioplayer/AudioPlayer.h"
#include "audio/mp3utils/MP3Utils.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "logging/Print.h"
#include "narration/NarrationServices.h"
#include "narration/detail/NarrationPlayerDetail.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace NarrationDetail;

void NarrationPlayer::ExportAudioTrack(const std::string& name, const std::string& folder)
{
    const NarrationFile file = ReadNarrationFile(name);
    if (!file.narration.recording.Valid())
    {
        VE_LOG_ERROR("Invalid narration file");
        return;
    }
    if (file.header.formatVersion <= 3)
    {
        VE_LOG_ERROR("Exporting audio is not supported for old scenes");
        return;
    }
    if (!file.audioTrack.Valid() || file.audioTrack.GetSize() == 0)
        return;
    char magic[4] = {};
    file.audioTrack.Seek(0);
    file.audioTrack.Read(magic, 4);
    const bool riff = file.audioTrack.GetSize() >= 4 && std::memcmp(magic, "RIFF", 4) == 0;
    const std::filesystem::path target =
        std::filesystem::path(folder) / (SafeFileName(name) + (riff ? ".wav" : ".mp3"));
    if (!WriteToDisk(file.audioTrack, target))
        VE_LOG_ERROR("Could not write the audio track to '%s'", target.string().c_str());
}

bool NarrationPlayer::ReplaceAudioTrack(const std::string& name, const std::string& path)
{
    NarrationFile file = ReadNarrationFile(name);
    if (!file.narration.recording.Valid())
    {
        VE_LOG_ERROR("Invalid narration file");
        return false;
    }
    if (file.header.formatVersion <= 3)
    {
        VE_LOG_ERROR("Replacing audio is not supported for old scenes");
        return false;
    }
    Qe::FileHandle audio = LoadIntoMemory(path);
    if (!audio.Valid())
    {
        VE_LOG_ERROR("The audio file '%s' could not be read; the narration is unchanged.",
                     path.c_str());
        return false;
    }
    file.audioTrack = audio;
    NarrationLibrary* library = m_services->GetNarrationLibrary();
    return library && library->UpdateNarrationFile(file, name);
}

std::wstring NarrationPlayer::OverlayAudioTrackOnOpenNarration(const std::wstring& path,
                                                               float narrationWeight,
                                                               float fileWeight)
{
    if (m_playingNarrationName.empty())
    {
        VE_LOG_ERROR("No narration plays: nothing to overlay.");
        return std::wstring();
    }
    const std::filesystem::path output =
        Qe::FileSystem::GetAbsolutePath("overlayed.wav", Qe::Location::UserMusic);
    if (!MP3Utils::CombineAudioFiles(AudioSidePath(m_playingNarrationName, ".audio"),
                                     std::filesystem::path(path).string(), output.string(),
                                     narrationWeight, fileWeight))
    {
        VE_LOG_ERROR("The audio files could not be mixed.");
        return std::wstring();
    }
    TemporarilyReplacePlayingAudio(output.wstring());
    return output.wstring();
}

bool NarrationPlayer::TemporarilyReplacePlayingAudio(const std::wstring& path)
{
    if (m_state != Playing && m_state != Paused)
    {
        VE_LOG_ERROR("No narration plays: its audio cannot be replaced.");
        return false;
    }
    m_audioPlayer->Close();
    if (!m_audioPlayer->Open(std::filesystem::path(path).string().c_str()))
        return false;
    m_audioPlayer->SetTempo(m_timeMultiplier);
    m_audioPlayer->Seek(m_elapsedSeconds);
    if (m_state == Playing)
        m_audioPlayer->Play();
    return true;
}

bool NarrationPlayer::RestoreOriginalPlayingAudio()
{
    return TemporarilyReplacePlayingAudio(
        std::filesystem::path(AudioSidePath(m_playingNarrationName, ".audio")).wstring());
}

void NarrationPlayer::ResetAudioSource()
{
    m_audioPlayer->ResetSource();
}

std::pair<float, std::vector<uint16_t>> NarrationPlayer::GetFrameMagnitudesOfPlayingScene() const
{
    if (m_playingNarrationName.empty())
        return {0.0f, {}};
    return MP3Utils::GetAudioMagnitudes(AudioSidePath(m_playingNarrationName, ".audio"));
}

void NarrationPlayer::SetIsRedubbingAudio(bool on)
{
    if (on)
        m_redubStream = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(),
                                       SafeFileName(m_currentRecordingName));
    m_isRedubbingAudio = on;
}

void NarrationPlayer::UpdateAudioBuffer(const int16_t* samples, int bytes, double time)
{
    if (!samples || bytes <= 0)
        return;
    // A block longer than one message's samples is cut to it.
    const size_t copied = std::min<size_t>(size_t(bytes), m_audioBuffer.size());
    std::memcpy(m_audioBuffer.data(), samples, copied);
    std::memset(m_audioBuffer.data() + copied, 0, m_audioBuffer.size() - copied);
    if (time != m_lastAudioBufferTime)
    {
        m_lastAudioBufferTime = time;
        m_hasNewAudioBuffer = true;
    }
}

void NarrationPlayer::RedubAudioBuffer(const Qe::FileHandle& record, Qe::FileHandle& redub,
                                       double time, int32_t /*size*/)
{
    // The record without its audio messages, with the size of what is kept.
    std::vector<char> kept;
    StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    StateSync::WorldState scratch;
    scratch.Reset();
    while (BytesLeft(record) > 0)
    {
        const size_t start = record.Tell();
        int32_t code = 0;
        if (BytesLeft(record) < 4 || !record.ReadInt(code))
            break;
        record.Seek(start);
        const Ve::Status status =
            StateProcessorRegister::ProcessState(world ? world : &scratch, record, false);
        if (!StateProcessorRegister::CanContinue(status))
            break;
        if (code == k_audioMessage)
            continue;
        const size_t end = record.Tell();
        kept.insert(kept.end(), record.GetPointerConst() + start, record.GetPointerConst() + end);
    }
    record.Seek(0);
    if (!kept.empty() && redub.Valid())
    {
        redub.WriteDouble(time);
        redub.WriteInt(int32_t(kept.size()));
        redub.Write(kept.data(), kept.size());
    }
    if (m_hasNewAudioBuffer && redub.Valid())
    {
        redub.WriteDouble(time);
        redub.WriteInt(2728);
        redub.WriteInt(k_audioMessage);
        redub.WriteInt(0);
        redub.WriteDouble(time);
        redub.WriteInt(k_audioBytes);
        redub.Write(m_audioBuffer.data(), m_audioBuffer.size());
        m_hasNewAudioBuffer = false;
    }
}

void NarrationPlayer::FinishRedub()
{
    m_redubStream.Seek(0);
    m_recordingStream = m_redubStream;
    m_narrationFile.narration.recording = m_redubStream;
    if (NarrationLibrary* library = m_services ? m_services->GetNarrationLibrary() : nullptr)
        if (!library->UpdateNarrationFile(m_narrationFile, m_playingNarrationName))
            VE_LOG_ERROR("The redubbed narration '%s' could not be saved.",
                         m_playingNarrationName.c_str());
    m_isRedubbingAudio = false;
}

bool NarrationPlayer::TrimNarration(const std::string& name, float start, float end)
{
    if (m_state != Idle || (m_services && m_services->GetClientMode() == 2))
    {
        VE_LOG_ERROR("Narration can only be trimmed when Idle");
        return false;
    }
    m_narrationFile = ReadNarrationFile(name);
    const NarrationFile& old = m_narrationFile;
    if (!old.narration.recording.Valid())
    {
        VE_LOG_ERROR("Narration could not be trimmed because it doesn't exist.");
        return false;
    }
    if (old.header.formatVersion <= 3)
    {
        VE_LOG_ERROR("Narration must be in new format to trim");
        return false;
    }
    const float duration = GetTrueRecordingDuration(old.narration.recording);
    m_playingNarrationDuration = duration;
    const float s = std::clamp(start, 0.0f, duration);
    const float e = std::clamp(end, 0.0f, duration);
    if (!(s < e))
    {
        VE_LOG_ERROR("Narration must have positive duration. Not trimming.");
        return false;
    }
    NarrationFile trimmed;
    trimmed.header = old.header;
    trimmed.preview = old.preview;
    trimmed.projectNames = old.projectNames;
    trimmed.supplementaryFilePaths = old.supplementaryFilePaths;
    trimmed.audioTrack = old.audioTrack;
    if (old.audioTrack.Valid() && old.audioTrack.GetSize() > 0)
    {
        const std::string audioPath = AudioSidePath(name, ".audio");
        const std::string wavPath = AudioSidePath(name, ".wav");
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(audioPath).parent_path(), error);
        Qe::FileHandle cut;
        if (WriteToDisk(old.audioTrack, audioPath) &&
            MP3Utils::TrimAudioFile(audioPath, s, e, wavPath))
            cut = LoadIntoMemory(wavPath);
        if (cut.Valid())
            trimmed.audioTrack = cut;
        else
            VE_LOG_ERROR("Failed to trim audio file. Including untrimmed audio file.");
        DeleteWhenWritten(audioPath);
        DeleteWhenWritten(wavPath);
    }
    m_convertedStream = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
    m_recordingStream = old.narration.recording;
    m_recordingStream.Seek(0);
    double time = 0.0;
    int32_t size = 0;
    std::vector<char> body;
    while (ReadTimeStamp(m_recordingStream, time) && time <= double(e))
    {
        if (!ReadRecordSize(m_recordingStream, size))
        {
            VE_LOG_ERROR("Narration could not be trimmed because its records are damaged.");
            m_recordingStream = Qe::FileHandle();
            return false;
        }
        body.resize(size_t(size));
        m_recordingStream.Read(body.data(), body.size());
        m_convertedStream.WriteDouble(std::max(time - double(s), 0.0));
        m_convertedStream.WriteInt(size);
        m_convertedStream.Write(body.data(), body.size());
    }
    m_recordingStream = Qe::FileHandle();
    m_convertedStream.Seek(0);
    trimmed.narration.recording = m_convertedStream;
    trimmed.narration.narrationDurationSeconds = int32_t(std::floor(e) - s);
    for (const auto& [key, picture] : old.seekThumbnails)
        if (s <= key + 1.0 && key - 1.0 <= e)
            trimmed.seekThumbnails.emplace(std::clamp(key - double(s), 0.0, double(duration)),
                                           picture);
    for (const auto& [key, entry] : old.narrationIndex)
        if (s <= key && key <= e)
            trimmed.narrationIndex.emplace(std::clamp(key - double(s), 0.0, double(duration)),
                                           entry);
    NarrationLibrary* library = m_services ? m_services->GetNarrationLibrary() : nullptr;
    const bool saved = library && library->UpdateNarrationFile(trimmed, name);
    m_narrationFile = NarrationFile();
    m_playingNarrationDuration = 0.0f;
    return saved;
}

bool NarrationPlayer::TrimRemaining()
{
    if (m_state != Paused)
    {
        VE_LOG_ERROR("Must be paused to trim narration. Not trimming.");
        return false;
    }
    const size_t kept = m_recordingStream.Tell();
    std::vector<char> bytes(kept);
    m_recordingStream.Seek(0);
    m_recordingStream.Read(bytes.data(), bytes.size());
    m_recordingStream =
        Qe::FileHandle(std::make_unique<MemoryFileAppenable>(kept), m_playingNarrationName);
    m_recordingStream.Write(bytes.data(), bytes.size());
    m_recordingStream.Seek(kept);
    m_narrationFile.narration.recording = m_recordingStream;
    m_narrationFile.narration.narrationDurationSeconds = int32_t(m_elapsedSeconds);
    NarrationLibrary* library = m_services ? m_services->GetNarrationLibrary() : nullptr;
    if (library)
        library->UpdateNarrationFile(m_narrationFile, m_playingNarrationName);
    StopPlaying();
    m_areMenusDirty = {true, true};
    return true;
}
