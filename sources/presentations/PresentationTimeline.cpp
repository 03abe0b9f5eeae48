#include "configsettings/ConfigManager.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "logging/Print.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "presentations/PresentationServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/RecordedStreams.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <memory>

namespace fs = std::filesystem;

float PresentationManager::GetCurrentPlayingPresentationDuration() const
{
    float total = 0.0f;
    for (float duration : m_narrationDurations)
        total += duration;
    return total;
}

float PresentationManager::GetElapsedSeconds() const
{
    if (m_state != Playing || m_currentPresentation.narrations.empty())
        return 0.0f;
    float total = 0.0f;
    for (int i = 0; i < m_narrationIndex && size_t(i) < m_narrationDurations.size(); ++i)
        total += m_narrationDurations[size_t(i)];
    const NarrationPlayer* player = m_services ? m_services->GetNarrationPlayer() : nullptr;
    if (player && (player->GetState() == NarrationPlayer::Playing ||
                   player->GetState() == NarrationPlayer::Paused))
        return float(double(total) + player->GetElapsedSeconds());
    return total;
}

bool PresentationManager::GetIsSeekEnabled() const
{
    return m_state == Playing && !m_currentPresentation.narrations.empty();
}

float PresentationManager::GetPresentationDuration(const std::string& name)
{
    const PresentationFile presentation = ReadPresentationFile(
        fs::path("presentation") / (SafeFileName(name) + ".vep"), Qe::Location::ProgramData);
    float total = 0.0f;
    for (const PresentationFile::Narration& narration : presentation.narrations)
    {
        const float duration =
            NarrationPlayer::GetTrueRecordingDuration(narration.narrationRecording);
        if (duration > 0.0f)
            total += duration;
    }
    return total;
}

Raster PresentationManager::GetSeekThumbnail(float seconds) const
{
    const auto& narrations = m_currentPresentation.narrations;
    if (narrations.empty())
        return Raster();
    // The walk compares with whole seconds, so a thumbnail near a narration's end comes
    // from the next one, as the seek bar shows it.
    float total = 0.0f;
    double before = 0.0;
    size_t i = 0;
    for (; i < m_narrationDurations.size() && i < narrations.size(); ++i)
    {
        total = float(int(total + m_narrationDurations[i]));
        if (seconds < total)
            break;
        before += m_narrationDurations[i];
    }
    if (i >= m_narrationDurations.size() || i >= narrations.size())
        return Raster();
    const double r = double(seconds) - before;
    const auto& thumbnails = narrations[i].seekThumbnails;
    const auto found = thumbnails.lower_bound(r);
    return found == thumbnails.end() ? Raster() : found->second;
}

bool PresentationManager::Seek(double seconds)
{
    if (m_state == Idle)
    {
        VE_LOG_ERROR("Presentation is not in correct state for seeking.");
        return false;
    }
    NarrationPlayer* player = m_services ? m_services->GetNarrationPlayer() : nullptr;
    float total = 0.0f;
    double before = 0.0;
    size_t i = 0;
    for (; i < m_narrationDurations.size(); ++i)
    {
        total += m_narrationDurations[i];
        if (seconds < double(total))
            break;
        before += m_narrationDurations[i];
    }
    const size_t count = m_currentPresentation.narrations.size();
    if (seconds >= 0.0 && seconds >= double(total))
    {
        if (player)
            player->StopPlaying();
        StopPlaying(false);
        return true;
    }
    const int version = m_currentPresentation.header.GetVersion();
    if (version < 4)
    {
        VE_LOG_ERROR("Narration file with version %d does not support seeking.", version);
        return false;
    }
    if (i < count)
    {
        const int position = OrderPositionOfNarration(int(i));
        if (position >= 0 && position != m_presentationIndex)
        {
            if (player)
                player->StopPlaying();
            m_services->StopLearningModule();
            MoveIndexesForward(position);
            StartCurrentPresentationItem();
        }
    }
    else
    {
        if (player)
            player->StopPlaying();
        StopPlaying(false);
    }
    return player ? player->Seek(seconds - before) : false;
}

std::pair<int, int> PresentationManager::VideoFrameSize(int resolution, const std::string& mode)
{
    if (mode == "Stereo 360")
        return {resolution, resolution};
    if (mode == "Mono 360")
        return {2 * resolution, resolution};
    if (mode == "Stereo 180")
        return {resolution / 2, resolution};
    return {16 * resolution / 9, resolution};
}

void PresentationManager::RecordVideo(const std::string& name)
{
    if (!m_services)
        return;
    const std::string base = SafeFileName(name.empty() ? m_currentPresentation.header.title : name);
    const std::string path =
        Qe::FileSystem::GetAbsolutePath(fs::path(base), Qe::Location::UserVideos).string();
    std::string chosen = path;
    for (int suffix = 2; Qe::FileSystem::IsFile(chosen + ".mp4", Qe::Location::WorkingDir);
         ++suffix)
        chosen = path + std::to_string(suffix);
    const auto [width, height] =
        VideoFrameSize(ConfigManager::GetIntVariable("videoCaptureResolution"),
                       ConfigManager::GetStringVariable("videoCaptureMode"));
    if (!m_services->StartVideoCapture(chosen, width, height))
        VE_LOG_ERROR("The movie \"%s.mp4\" could not be started.", chosen.c_str());
}

std::vector<std::string> PresentationManager::CheckProjects(const std::string& fileName)
{
    std::vector<std::string> missing;
    PresentationLibrary* library = m_services ? m_services->GetPresentationLibrary() : nullptr;
    if (!library)
        return missing;
    for (const PresentationLibrary::PresentationEntry& entry : library->GetEntries())
    {
        if (fs::path(entry.fileName) != fs::path(fileName))
            continue;
        // The library's files live below ProgramData, where it wrote them.
        const PresentationFile presentation = ReadPresentationFile(
            fs::path("presentation") / entry.fileName, Qe::Location::ProgramData);
        for (const PresentationFile::NarrationProject& project : presentation.projects)
            if (!m_services->HasProjectWithHash(project.hash))
                missing.push_back(project.name);
        break;
    }
    if (!missing.empty())
        m_services->ShowNotification("You are missing projects \nshown in this presentation", 3000);
    return missing;
}

namespace
{
// The records of a recording up to and including the first at 0.1 s or later, as a stream of
// their own; a record whose size runs past the stream ends the copy before it.
Qe::FileHandle OpeningRecords(const Qe::FileHandle& recording)
{
    auto copy = std::make_unique<MemoryFileAppenable>();
    Qe::FileHandle out(std::move(copy), fs::path());
    if (!recording.Valid())
        return out;
    const size_t size = recording.GetSize();
    const size_t start = recording.Tell();
    recording.Seek(0);
    std::vector<char> bytes;
    for (;;)
    {
        double time = 0.0;
        int32_t count = 0;
        if (!recording.ReadDouble(time) || !recording.ReadInt(count) || count < 0 ||
            size_t(count) > size - recording.Tell())
            break;
        bytes.resize(size_t(count));
        if (count > 0 && !recording.Read(bytes.data(), bytes.size()))
            break;
        out.WriteDouble(time);
        out.WriteInt(count);
        if (count > 0)
            out.Write(bytes.data(), bytes.size());
        if (time >= double(0.1f))
            break;
    }
    recording.Seek(start);
    out.Seek(0);
    return out;
}
} // namespace

bool PresentationManager::WillNarrationChangeProjects() const
{
    const auto& narrations = m_currentPresentation.narrations;
    if (!m_services || m_narrationIndex < 0 || size_t(m_narrationIndex) >= narrations.size())
        return false;
    StateSync::WorldState scratch;
    scratch.Reset();
    const Qe::FileHandle& recording = narrations[size_t(m_narrationIndex)].narrationRecording;
    const Ve::Status applied = StateSync::ApplyRecordedStream(OpeningRecords(recording), scratch);
    if (!applied)
        VE_LOG_WARNING("The narration's opening records are damaged: %s", applied.Reason().c_str());
    std::string bound, attached;
    StateSync::WorldStateFields::GetStringField(scratch.m_sections, StateSync::OpenedProjectSection,
                                                bound);
    StateSync::WorldStateFields::GetStringField(scratch.m_sections,
                                                StateSync::AttachedProjectSection, attached);
    return bound != m_services->GetBoundProjectName() ||
           attached != m_services->GetAttachedProjectName();
}
