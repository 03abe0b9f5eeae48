#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/presentation/PresentationFileWriter.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "logging/Print.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "presentations/PresentationServices.h"
#include "taskmanager/TaskManager.h"

#include <chrono>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

std::string PresentationManager::GetConversionName() const
{
    std::lock_guard<std::mutex> lock(m_conversionNameMutex);
    return m_conversionName;
}

void PresentationManager::SetConversionName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_conversionNameMutex);
    m_conversionName = name;
}

bool PresentationManager::ConvertPresentationToNewFormat(const std::string& name)
{
    if (m_state == Playing || !m_services)
        return false;
    std::string fileName;
    if (!FindLibraryEntry(name, fileName))
    {
        m_presentationIndex = 0;
        m_narrationIndex = 0;
        m_services->ReloadViewerPodium();
        return m_state == Converting;
    }
    const fs::path path = fs::path("presentation") / fileName;
    m_currentPresentation = ReadPresentationFile(path, Qe::Location::ProgramData);
    if (m_currentPresentation.narrations.empty() && m_currentPresentation.learningModules.empty())
    {
        m_services->ShowNotification("Invalid or Corrupt Narration File", 3000);
        return false;
    }
    m_currentPresentationPath = path.wstring();
    if (!CheckBuildNumber())
        return false;
    PresentationFile::PresentationFileHeader& header = m_currentPresentation.header;
    // The stored word, the protection bit included: a protected file counts as converted.
    if (header.formatVersion >= PresentationFileWriter::k_formatVersion)
    {
        VE_LOG_WARNING("Presentation '%s' is already in new format", header.title.c_str());
        return true;
    }
    ComputeNarrationDurations();
    if (header.formatVersion < 3 && m_currentPresentation.presentationOrder.empty())
        m_currentPresentation.presentationOrder.assign(m_currentPresentation.narrations.size(),
                                                       PresentationFile::NarrationItem);
    PresentationLibrary* library = m_services->GetPresentationLibrary();
    if (m_currentPresentation.narrations.empty())
    {
        header.formatVersion = PresentationFileWriter::k_formatVersion;
        if (library)
            library->UpdatePresentationFile(m_currentPresentation);
        Print(LogLevel::Info, "No narrations to convert, so presentation is already converted");
        return true;
    }
    if (NarrationPlayer* player = m_services->GetNarrationPlayer())
        player->ConvertPresentationNarrationToNewFormat(m_currentPresentation.narrations.front());
    m_state = Converting;
    m_presentationIndex = 0;
    m_narrationIndex = 0;
    m_services->ReloadViewerPodium();
    return true;
}

void PresentationManager::StepConversion()
{
    NarrationPlayer* player = m_services ? m_services->GetNarrationPlayer() : nullptr;
    if (player && player->GetState() != NarrationPlayer::Idle)
        return;
    ++m_narrationIndex;
    const auto& narrations = m_currentPresentation.narrations;
    if (m_narrationIndex >= 0 && size_t(m_narrationIndex) < narrations.size())
    {
        if (player)
            player->ConvertPresentationNarrationToNewFormat(narrations[size_t(m_narrationIndex)]);
        return;
    }
    m_currentPresentation.header.formatVersion = PresentationFileWriter::k_formatVersion;
    if (PresentationLibrary* library = m_services ? m_services->GetPresentationLibrary() : nullptr)
        if (!library->UpdatePresentationFile(m_currentPresentation))
            VE_LOG_ERROR("The converted presentation '%s' could not be saved.",
                         m_currentPresentation.header.title.c_str());
    m_state = Idle;
}

void PresentationManager::UpdateCurrentNarration(const PresentationFile::Narration& narration)
{
    auto& narrations = m_currentPresentation.narrations;
    if (m_narrationIndex < 0 || size_t(m_narrationIndex) >= narrations.size() ||
        narrations[size_t(m_narrationIndex)].narrationName != narration.narrationName)
    {
        VE_LOG_ERROR("PresentationIndex out of sync, we shouldn't be here");
        return;
    }
    PresentationFile::Narration& stored = narrations[size_t(m_narrationIndex)];
    stored.narrationDurationSeconds = narration.narrationDurationSeconds;
    stored.narrationRecording = narration.narrationRecording;
    stored.narrationThumbnail = narration.narrationThumbnail;
    stored.narrationAudioTrack = narration.narrationAudioTrack;
    stored.narrationIndex = narration.narrationIndex;
    stored.seekThumbnails = narration.seekThumbnails;
    stored.narrationFormatVersion = narration.narrationFormatVersion;
}

bool PresentationManager::RunOnMainThread(const std::function<bool()>& job)
{
    // 0 pending, 1 true, 2 false or not run.
    auto outcome = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<bool> alive = m_alive;
    TaskManager::GetInstance().AddMainThreadTask(
        [outcome, alive, job]
        {
            // The manager may be gone by the frame that runs the job.
            if (!alive.lock())
                *outcome = 2;
            else
                *outcome = job() ? 1 : 2;
        });
    while (outcome->load() == 0)
    {
        if (m_shuttingDown)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return outcome->load() == 1;
}

bool PresentationManager::WaitOnMainThread(const std::function<bool()>& ready)
{
    while (!m_shuttingDown)
    {
        if (RunOnMainThread(ready))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void PresentationManager::ConvertAllPresentationsToNewFormat()
{
    if (!m_services)
        return;
    NarrationPlayer* player = m_services->GetNarrationPlayer();
    if (m_state != Idle || (player && player->GetState() != NarrationPlayer::Idle))
    {
        if (player)
            player->StopPlaying();
        StopPlaying(false);
    }
    std::shared_ptr<std::atomic<bool>> running = m_convertAllRunning;
    if (running->exchange(true))
    {
        VE_LOG_WARNING("The conversion of every presentation is already under way.");
        return;
    }
    std::vector<std::string> presentations;
    if (PresentationLibrary* library = m_services->GetPresentationLibrary())
        for (const PresentationLibrary::PresentationEntry& entry : library->GetEntries())
            presentations.push_back(entry.fileName);
    std::vector<std::string> narrations;
    if (NarrationLibrary* library = m_services->GetNarrationLibrary())
        narrations = library->GetFileNames();
    // Cleared when the work ends, or when the pool drops the task without running it.
    std::shared_ptr<void> guard(nullptr, [running](void*) { *running = false; });
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, presentations, narrations, guard, running]
        {
            RunConvertAll(presentations, narrations);
            *running = false;
        }));
}

// Only sequences: every start, every look at the player and every project closing runs on
// the main thread, where the components live.
void PresentationManager::RunConvertAll(const std::vector<std::string>& presentations,
                                        const std::vector<std::string>& narrations)
{
    const int total = int(presentations.size() + narrations.size());
    m_conversionItem = 0;
    m_conversionItemCount = total;
    auto idle = [this]
    {
        const NarrationPlayer* player = m_services->GetNarrationPlayer();
        return m_state == Idle && (!player || player->GetState() == NarrationPlayer::Idle);
    };
    auto closeProjects = [this]
    {
        if (m_services->HasCurrentProject())
            m_services->CloseProjectsToDefaultMenu();
        return true;
    };
    auto cancelled = [this]
    {
        if (!m_cancelConversion.exchange(false))
            return false;
        return true;
    };
    bool stopped = false;
    for (size_t c = 0; c < presentations.size() && !stopped; ++c)
    {
        if (!WaitOnMainThread(idle) || cancelled())
        {
            stopped = true;
            break;
        }
        m_conversionItem = int(c) + 1;
        SetConversionName(presentations[c]);
        RunOnMainThread(closeProjects);
        m_conversionPercentage = float(c) * 100.0f / float(total);
        const std::string name = fs::path(presentations[c]).stem().string();
        RunOnMainThread([this, name] { return ConvertPresentationToNewFormat(name); });
    }
    if (!stopped && !WaitOnMainThread(idle))
        stopped = true;
    for (size_t k = 0; k < narrations.size() && !stopped; ++k)
    {
        if (!WaitOnMainThread(idle) || cancelled())
        {
            stopped = true;
            break;
        }
        m_conversionItem = int(presentations.size() + k) + 1;
        SetConversionName(narrations[k] + ".ven");
        RunOnMainThread(closeProjects);
        m_conversionPercentage = float(presentations.size() + k) * 100.0f / float(total);
        const std::string name = narrations[k];
        RunOnMainThread(
            [this, name]
            {
                NarrationPlayer* player = m_services->GetNarrationPlayer();
                return player && player->ConvertNarrationToNewFormat(name);
            });
    }
    if (!stopped)
        WaitOnMainThread(idle);
    m_conversionPercentage = 100.0f;
}
