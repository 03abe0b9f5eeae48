#pragma once
// What the presentation manager's tests share: a scripted application behind the manager's
// services (a real narration player over the narration tests' scripted services, a real
// presentation library in the sandboxed home, the learning-module runner, the HUD, menus,
// dashboard, capture and uploads written down) and writers of presentation files.
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "narration/NarrationTestRig.h"
#include "presentations/PresentationManager.h"
#include "presentations/PresentationServices.h"
#include "taskmanager/TaskManager.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace PresentationRig
{
namespace fs = std::filesystem;
using NarrationRig::Memory;
using NarrationRig::Picture;
using NarrationRig::Record;
using NarrationRig::Skybox;
constexpr PresentationFile::PresentationItemType N = PresentationFile::NarrationItem;
constexpr PresentationFile::PresentationItemType L = PresentationFile::LearningModuleItem;

class Services final : public PresentationServices
{
public:
    NarrationPlayer* GetNarrationPlayer() const override { return player; }
    PresentationLibrary* GetPresentationLibrary() const override { return library; }
    NarrationLibrary* GetNarrationLibrary() const override { return narrationLibrary; }
    int32_t GetBuildNumber() const override { return buildNumber; }
    bool IsLearningModuleRunning() const override { return moduleRunning; }
    void StopLearningModule() override
    {
        moduleRunning = false;
        ++moduleStops;
    }
    void RunPresentationLearningModule(const LearningModule& module) override
    {
        modulesRun.push_back(module.GetName());
        moduleRunning = true;
    }
    void GoToNextExercise() override { ++nextExercises; }
    void GoToPreviousExercise(bool) override { ++previousExercises; }
    void ShowViewerPodium() override { ++viewerPodiums; }
    void ReloadViewerPodium() override { ++podiumReloads; }
    void ShowNotification(const std::string& text, int durationMs) override
    {
        notifications.emplace_back(text, durationMs);
    }
    void ShowHudText(const std::string& text, int durationMs) override
    {
        hudTexts.emplace_back(text, durationMs);
    }
    void ShowEndPrompt(const std::string& text, const std::string& title) override
    {
        prompts.emplace_back(title, text);
    }
    bool ReportsPresentationStatus() const override { return reports; }
    int GetLastPresentationStatus() const override { return lastStatus; }
    void SetLastPresentationStatus(int status) override
    {
        lastStatus = status;
        statuses.push_back(status);
    }
    void ResetSupplementalSlides() override { ++slideResets; }
    void SetSupplementalDisplayImage(const std::string&) override { ++displayImageClears; }
    void ResetVirtualDisplay() override {}
    void ClearSubtitles() override {}
    bool IsKeyFrameCapturing() const override { return capturing; }
    void EndVideoCapture() override { ++videoEnds; }
    bool StartVideoCapture(const std::string& path, int width, int height) override
    {
        videos.push_back({path, width, height});
        return true;
    }
    bool HasCurrentProject() const override { return hasProject; }
    void CloseProjectsToDefaultMenu() override
    {
        hasProject = false;
        ++projectCloses;
    }
    std::string GetBoundProjectName() const override { return boundProject; }
    std::string GetAttachedProjectName() const override { return attachedProject; }
    bool HasProjectWithHash(const std::string& hash) const override
    {
        return knownHashes.count(hash) > 0;
    }
    void UploadQuizResults(const std::string& path, const std::string& name) override
    {
        uploads.emplace_back(path, name);
    }
    bool TranscribeFile(const std::string& input, const std::string& output) override
    {
        transcribed.push_back(input);
        return transcribe ? transcribe(input, output) : false;
    }

    struct Video
    {
        std::string path;
        int width = 0;
        int height = 0;
    };

    NarrationPlayer* player = nullptr;
    PresentationLibrary* library = nullptr;
    NarrationLibrary* narrationLibrary = nullptr;
    int32_t buildNumber = 0;
    bool moduleRunning = false;
    int moduleStops = 0;
    std::vector<std::string> modulesRun;
    int nextExercises = 0;
    int previousExercises = 0;
    int viewerPodiums = 0;
    int podiumReloads = 0;
    std::vector<std::pair<std::string, int>> notifications;
    std::vector<std::pair<std::string, int>> hudTexts;
    // (title, text)
    std::vector<std::pair<std::string, std::string>> prompts;
    bool reports = false;
    int lastStatus = 0;
    std::vector<int> statuses;
    int slideResets = 0;
    int displayImageClears = 0;
    bool capturing = false;
    int videoEnds = 0;
    std::vector<Video> videos;
    bool hasProject = false;
    int projectCloses = 0;
    std::string boundProject;
    std::string attachedProject;
    std::set<std::string> knownHashes;
    std::vector<std::pair<std::string, std::string>> uploads;
    std::vector<std::string> transcribed;
    std::function<bool(const std::string&, const std::string&)> transcribe;
};

// A narration of records from 0 to last seconds (every second and at last itself), with a
// seek thumbnail of value first + second at each whole second.
inline PresentationFile::Narration TimedNarration(const std::string& name, double last,
                                                  uint8_t first = 0)
{
    PresentationFile::Narration narration;
    narration.narrationName = name;
    narration.narrationFormatVersion = 5;
    std::string stream;
    for (int second = 0; second < last; ++second)
    {
        stream += Record(double(second), Skybox(second));
        narration.seekThumbnails[double(second)] = Picture(4, 2, uint8_t(first + second));
    }
    stream += Record(last, Skybox(int32_t(last)));
    narration.narrationRecording = Memory(stream);
    narration.narrationDurationSeconds = int32_t(last);
    return narration;
}

inline LearningModule Module(const std::string& name, int exercises = 1)
{
    LearningModule module(name);
    for (int i = 0; i < exercises; ++i)
        module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MenuExercise>(
            nullptr, "Do " + std::to_string(i), "Step " + std::to_string(i) + ", carefully", 1,
            std::vector<MenuExercise::MenuEvent>{})));
    return module;
}

inline PresentationFile Presentation(const std::string& title, uint16_t version,
                                     std::vector<PresentationFile::Narration> narrations,
                                     std::vector<LearningModule> modules = {},
                                     std::vector<PresentationFile::PresentationItemType> order = {})
{
    PresentationFile file;
    file.header.formatVersion = version;
    file.header.title = title;
    file.narrations = std::move(narrations);
    file.learningModules = std::move(modules);
    file.presentationOrder = std::move(order);
    return file;
}

// The sandboxed home and settings, the narration player over its scripted services, the
// presentation library and the manager.
class Fixture
{
public:
    Fixture()
    {
        services.player = narration.player.get();
        services.narrationLibrary = &narration.services->library;
        library.ReloadLibrary();
        services.library = &library;
        manager = std::make_unique<PresentationManager>(&services);
    }
    ~Fixture() { manager.reset(); }

    fs::path ProgramData() const { return narration.ProgramData(); }

    // Writes the presentation into the library's folder and lists it.
    void Store(const PresentationFile& file, const std::string& key = {})
    {
        PresentationFile stored = file;
        const fs::path path = ProgramData() / "presentation" / (file.header.title + ".vep");
        ASSERT_TRUE(PresentationWriters::WritePresentationFileTo(stored, path).IsOk());
        const fs::path index = ProgramData() / "presentationLibrary.json";
        std::error_code error;
        fs::remove(index, error);
        library.ReloadLibrary();
        if (!key.empty())
        {
            library.SetEncryptionKey(key);
            ASSERT_TRUE(library.EncryptPresentationFile(file.header.title));
        }
    }

    // Frames of the player and the manager until the manager is idle or count frames ran.
    int RunUntilIdle(int count = 2000, float dt = 0.1f)
    {
        int frames = 0;
        while (manager->GetState() != PresentationManager::Idle && frames++ < count)
            Frame(dt);
        return frames;
    }
    // Frames until the current narration has ended (the manager then moves on).
    void FinishNarration(int count = 2000, float dt = 0.1f)
    {
        for (int frames = 0; narration.player->GetState() != 0 && frames < count; ++frames)
            narration.player->Update(dt);
    }
    // One frame of the application: the player (its captures answered and its converted
    // narrations handed to the manager, as Core does), the manager and the main-thread jobs.
    void Frame(float dt = 0.1f)
    {
        narration.services->presentationState = manager->GetState();
        narration.player->Update(dt);
        narration.services->DeliverCaptures();
        for (const PresentationFile::Narration& converted :
             narration.services->presentationNarrations)
            manager->UpdateCurrentNarration(converted);
        narration.services->presentationNarrations.clear();
        manager->Update(dt);
        TaskManager::GetInstance().RunMainThreadTasks();
    }

    NarrationRig::Fixture narration;
    PresentationLibrary library;
    Services services;
    std::unique_ptr<PresentationManager> manager;
};
} // namespace PresentationRig
