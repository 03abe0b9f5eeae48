#include "presentations/PresentationManager.h"

#include "datalibraries/presentation/PresentationLibrary.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <chrono>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

PresentationManager::PresentationManager(PresentationServices* services) : m_services(services) {}

PresentationManager::~PresentationManager()
{
    // The convert-all task leaves its waits at shut-down; it must be gone before the members
    // it reads.
    m_alive.reset();
    m_shuttingDown = true;
    while (m_convertAllRunning->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void PresentationManager::Invoke(CSharpCallback* callback) const
{
    if (callback)
        callback->PerformVoidCallback();
}

void PresentationManager::UpdatePresentationOverview()
{
    Invoke(m_updatePresentationOverviewCallback);
}

bool PresentationManager::IsOrdered() const
{
    return m_currentPresentation.header.GetVersion() >= 3;
}

int PresentationManager::GetPresentationIndex() const
{
    return IsOrdered() ? m_presentationIndex : m_narrationIndex;
}

size_t PresentationManager::GetCurrentPresentationNumberOfItems() const
{
    return IsOrdered() ? m_currentPresentation.presentationOrder.size()
                       : m_currentPresentation.narrations.size();
}

PresentationFile PresentationManager::ReadPresentationFile(const fs::path& path,
                                                           Qe::Location::Type root)
{
    PresentationLibrary* library = m_services ? m_services->GetPresentationLibrary() : nullptr;
    return ReadPresentationFrom(path, root, library ? library->GetEncryptionKey() : std::string());
}

PresentationFile PresentationManager::ReadPresentationFrom(const fs::path& path,
                                                           Qe::Location::Type root,
                                                           const std::string& key)
{
    PresentationFile presentation;
    Qe::FileHandle handle = Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, root);
    if (!handle.Valid())
    {
        VE_LOG_ERROR("Failed to open selected vep file");
        return presentation;
    }
    const std::string name = path.stem().string();
    try
    {
        PresentationFile::PresentationFileHeader header;
        QeSerialisation::Read(handle, header);
        const size_t headerEnd = handle.Tell();
        handle.Seek(0);
        if (header.IsEncrypted())
        {
            if (key.empty())
            {
                VE_LOG_ERROR("Cannot open encrypted presentation %s without key.", name.c_str());
                return presentation;
            }
            const size_t size = handle.GetSize();
            auto memory = std::make_unique<MemoryFileAppenable>(size);
            if (size > 0)
                handle.Read(memory->GetPointer(), size);
            Qe::FileHandle unscrambled(std::move(memory), fs::path());
            if (size > headerEnd)
                Qe::Scramble(unscrambled.GetPointer() + headerEnd, size - headerEnd, key.c_str());
            unscrambled.Seek(0);
            handle = unscrambled;
        }
        QeSerialisation::Read(handle, presentation);
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("%s", ("Failed to open narration \"" + name +
                            "\" because its file is corrupt: " + e.what())
                               .c_str());
    }
    return presentation;
}

void PresentationManager::ComputeNarrationDurations()
{
    m_narrationDurations.clear();
    for (const PresentationFile::Narration& narration : m_currentPresentation.narrations)
    {
        // A recording that cannot be read takes no time on the timeline.
        const float duration =
            NarrationPlayer::GetTrueRecordingDuration(narration.narrationRecording);
        m_narrationDurations.push_back(duration > 0.0f ? duration : 0.0f);
    }
}

bool PresentationManager::CheckBuildNumber()
{
    const int32_t build = m_services ? m_services->GetBuildNumber() : 0;
    if (build != 0 && uint32_t(build) < m_currentPresentation.header.minBuildNumber)
    {
        m_services->ShowNotification("Update Required", 3000);
        return false;
    }
    return true;
}

bool PresentationManager::FindLibraryEntry(const std::string& name, std::string& fileName) const
{
    PresentationLibrary* library = m_services ? m_services->GetPresentationLibrary() : nullptr;
    if (!library)
        return false;
    for (const PresentationLibrary::PresentationEntry& entry : library->GetEntries())
    {
        if (fs::path(entry.fileName).stem() == fs::path(name))
        {
            fileName = entry.fileName;
            return true;
        }
    }
    return false;
}

bool PresentationManager::PlayPresentation(const std::string& name, int startIndex)
{
    if (m_state == Playing)
        StopPlaying(false);
    if (m_services)
        m_services->ShowViewerPodium();
    std::string fileName;
    if (FindLibraryEntry(name, fileName))
    {
        const fs::path path = fs::path("presentation") / fileName;
        m_currentPresentation = ReadPresentationFile(path, Qe::Location::ProgramData);
        if (m_currentPresentation.narrations.empty() &&
            m_currentPresentation.learningModules.empty())
        {
            m_services->ShowNotification("Invalid or Corrupt Narration File", 3000);
            return false;
        }
        m_currentPresentationPath = path.wstring();
        if (!CheckBuildNumber())
            return false;
        ComputeNarrationDurations();
        if (IsOrdered())
            MoveIndexesForward(startIndex);
        else
            m_narrationIndex =
                startIndex >= 0 && size_t(startIndex) < m_currentPresentation.narrations.size()
                    ? startIndex
                    : 0;
        StartCurrentPresentationItem();
    }
    else
        VE_LOG_WARNING("No presentation named \"%s\" is in the presentation library", name.c_str());
    Invoke(m_playPresentationCallback);
    if (m_services)
        m_services->ReloadViewerPodium();
    return m_state == Playing;
}

// One road with the library's: the order of a file of format 3 or later is honoured, and
// the indices start afresh.
bool PresentationManager::PlayPresentation(const fs::path& path)
{
    m_pendingPlay = false;
    if (m_state == Playing)
        StopPlaying(false);
    bool result = false;
    // A host's absolute path names the file itself, whether or not the resources have a
    // search folder on disk to resolve it against.
    const Qe::Location::Type location =
        path.is_absolute() ? Qe::Location::WorkingDir : Qe::Location::Resources;
    if (Qe::FileSystem::IsFile(path, location))
    {
        m_currentPresentation = ReadPresentationFile(path, location);
        m_currentPresentationPath = path.wstring();
        if (!CheckBuildNumber())
            return false;
        ComputeNarrationDurations();
        m_narrationIndex = 0;
        MoveIndexesForward(0);
        if (!m_currentPresentation.narrations.empty() ||
            !m_currentPresentation.learningModules.empty())
            StartCurrentPresentationItem();
        else
            VE_LOG_WARNING("The presentation %s cannot be played: it holds no narration and no "
                           "learning module (it is empty or damaged)",
                           path.string().c_str());
        result = m_state == Playing;
    }
    else
        VE_LOG_WARNING("The presentation %s cannot be played: there is no such file",
                       path.string().c_str());
    Invoke(m_playPresentationCallback);
    if (m_services)
        m_services->ReloadViewerPodium();
    return result;
}

PresentationFile::PresentationItemType PresentationManager::CurrentItemType() const
{
    if (!IsOrdered())
        return PresentationFile::NarrationItem;
    if (m_presentationIndex < 0 ||
        size_t(m_presentationIndex) >= m_currentPresentation.presentationOrder.size())
        return PresentationFile::PresentationItemType(-1);
    return m_currentPresentation.presentationOrder[size_t(m_presentationIndex)];
}

void PresentationManager::StartCurrentPresentationItem()
{
    NarrationPlayer* player = m_services ? m_services->GetNarrationPlayer() : nullptr;
    const auto& narrations = m_currentPresentation.narrations;
    const auto& modules = m_currentPresentation.learningModules;
    switch (CurrentItemType())
    {
    case PresentationFile::NarrationItem:
        if (m_narrationIndex >= 0 && size_t(m_narrationIndex) < narrations.size() && player)
            m_state =
                player->PlayPresentation(narrations[size_t(m_narrationIndex)]) ? Playing : Idle;
        else
        {
            VE_LOG_ERROR("The presentation has no narration %d to play.", m_narrationIndex);
            m_state = Idle;
        }
        break;
    case PresentationFile::LearningModuleItem:
        if (m_learningModuleIndex >= 0 && size_t(m_learningModuleIndex) < modules.size())
        {
            m_state = Playing;
            m_services->RunPresentationLearningModule(modules[size_t(m_learningModuleIndex)]);
        }
        else
        {
            VE_LOG_ERROR("The presentation has no learning module %d to run.",
                         m_learningModuleIndex);
            m_state = Idle;
        }
        break;
    default:
        VE_LOG_ERROR("The presentation's order names no item at %d.", m_presentationIndex);
        m_state = Idle;
        break;
    }
    Invoke(m_updateHighlightedNarrationCallback);
}

void PresentationManager::MoveIndexesForward(int position)
{
    const auto& order = m_currentPresentation.presentationOrder;
    m_narrationIndex = 0;
    m_learningModuleIndex = 0;
    if (position < 0 || size_t(position) >= order.size())
        position = 0;
    m_presentationIndex = position;
    for (int i = 0; i < position; ++i)
    {
        if (order[size_t(i)] == PresentationFile::NarrationItem)
            ++m_narrationIndex;
        else if (order[size_t(i)] == PresentationFile::LearningModuleItem)
            ++m_learningModuleIndex;
    }
}

void PresentationManager::PlayNextPresentationItem()
{
    if (!m_services)
        return;
    if (NarrationPlayer* player = m_services->GetNarrationPlayer())
        player->StopPlaying();
    if (!IsOrdered())
    {
        const int count = int(m_currentPresentation.narrations.size());
        if (m_narrationIndex >= 0 && m_narrationIndex + 1 < count)
        {
            ++m_narrationIndex;
            StartCurrentPresentationItem();
        }
        return;
    }
    if (CurrentItemType() == PresentationFile::LearningModuleItem)
    {
        m_services->GoToNextExercise();
        if (m_services->IsLearningModuleRunning())
            return;
    }
    const int count = int(m_currentPresentation.presentationOrder.size());
    if (m_presentationIndex >= 0 && m_presentationIndex + 1 < count)
    {
        MoveIndexesForward(m_presentationIndex + 1);
        StartCurrentPresentationItem();
    }
}

void PresentationManager::PlayPreviousPresentationItem()
{
    if (!m_services)
        return;
    if (NarrationPlayer* player = m_services->GetNarrationPlayer())
        player->StopPlaying();
    if (!IsOrdered())
    {
        if (m_currentPresentation.narrations.empty())
            return;
        if (m_narrationIndex > 0)
            --m_narrationIndex;
        StartCurrentPresentationItem();
        return;
    }
    if (CurrentItemType() == PresentationFile::LearningModuleItem)
    {
        m_services->GoToPreviousExercise(true);
        if (m_services->IsLearningModuleRunning())
            return;
    }
    if (m_currentPresentation.presentationOrder.empty())
        return;
    MoveIndexesForward(m_presentationIndex > 0 ? m_presentationIndex - 1 : 0);
    StartCurrentPresentationItem();
}

void PresentationManager::SetPresentationIndex(int index)
{
    if (!m_services)
        return;
    if (NarrationPlayer* player = m_services->GetNarrationPlayer())
        player->StopPlaying();
    m_services->StopLearningModule();
    if (IsOrdered())
        MoveIndexesForward(index);
    else if (index >= 0 && size_t(index) < m_currentPresentation.narrations.size())
        m_narrationIndex = index;
    StartCurrentPresentationItem();
}

int PresentationManager::OrderPositionOfNarration(int narration) const
{
    int count = -1;
    const auto& order = m_currentPresentation.presentationOrder;
    for (size_t position = 0; position < order.size(); ++position)
    {
        if (order[position] != PresentationFile::NarrationItem)
            continue;
        if (++count == narration)
            return int(position);
    }
    return -1;
}

void PresentationManager::SetNarrationIndex(int index)
{
    if (!m_services)
        return;
    NarrationPlayer* player = m_services->GetNarrationPlayer();
    if (index < 0 || size_t(index) >= m_currentPresentation.narrations.size())
    {
        if (player)
            player->StopPlaying();
        StopPlaying(false);
        return;
    }
    const int position = OrderPositionOfNarration(index);
    if (position < 0 || position == m_presentationIndex)
        return;
    if (player)
        player->StopPlaying();
    m_services->StopLearningModule();
    if (IsOrdered())
        MoveIndexesForward(position);
    else if (size_t(position) < m_currentPresentation.narrations.size())
        m_narrationIndex = position;
    StartCurrentPresentationItem();
}

void PresentationManager::ReportStatus(int status, bool onlyWhenChanged)
{
    if (!m_services || !m_services->ReportsPresentationStatus())
        return;
    const int last = m_services->GetLastPresentationStatus();
    if (onlyWhenChanged && last == status)
        return;
    m_services->SetLastPresentationStatus(status);
}

void PresentationManager::Update(double /*dt*/)
{
    if (m_state == Converting)
    {
        StepConversion();
        return;
    }
    if (m_state != Playing || !m_services)
        return;
    NarrationPlayer* player = m_services->GetNarrationPlayer();
    const int narrationState = player ? player->GetState() : 0;
    if (narrationState != 0 || m_services->IsLearningModuleRunning())
    {
        ReportStatus(narrationState == NarrationPlayer::Paused ? 2 : 1, true);
        return;
    }
    const PresentationFile::PresentationItemType ended = CurrentItemType();
    if (ended == PresentationFile::NarrationItem)
        ++m_narrationIndex;
    else if (ended == PresentationFile::LearningModuleItem)
        ++m_learningModuleIndex;
    ++m_presentationIndex;
    const auto& order = m_currentPresentation.presentationOrder;
    if (m_services->IsKeyFrameCapturing() && IsOrdered())
    {
        while (m_presentationIndex >= 0 && size_t(m_presentationIndex) < order.size() &&
               order[size_t(m_presentationIndex)] == PresentationFile::LearningModuleItem)
        {
            ++m_learningModuleIndex;
            ++m_presentationIndex;
        }
    }
    const bool ended_ = IsOrdered()
                            ? size_t(m_presentationIndex) >= order.size()
                            : size_t(m_narrationIndex) >= m_currentPresentation.narrations.size();
    if (!ended_)
    {
        StartCurrentPresentationItem();
        return;
    }
    EndPresentation();
}

void PresentationManager::EndPresentation()
{
    const auto [earned, possible] = WriteQuizResults();
    const std::string message = possible >= 1 ? "You scored " + std::to_string(earned) + " / " +
                                                    std::to_string(possible) + "."
                                              : std::string("You have completed the narration.");
    m_services->ShowEndPrompt(message, "End of Narration");
    m_currentPresentation = PresentationFile();
    m_narrationDurations.clear();
    m_state = Idle;
    if (m_services->IsKeyFrameCapturing())
    {
        m_services->EndVideoCapture();
        m_services->SetSupplementalDisplayImage(std::string());
    }
    Invoke(m_stopPresentationCallback);
    Invoke(m_updateHighlightedNarrationCallback);
    if (m_services->ReportsPresentationStatus() && m_services->GetLastPresentationStatus() != 0)
        m_services->SetLastPresentationStatus(0);
}

void PresentationManager::StopPlaying(bool pendingPlay)
{
    if (m_state != Playing)
        return;
    m_pendingPlay = pendingPlay;
    m_state = Idle;
    m_presentationIndex = 0;
    m_narrationIndex = 0;
    m_learningModuleIndex = 0;
    if (m_services)
    {
        m_services->ResetSupplementalSlides();
        m_services->StopLearningModule();
        m_services->ResetVirtualDisplay();
        m_services->ClearSubtitles();
    }
    Invoke(m_stopPresentationCallback);
    ReportStatus(3, false);
}
