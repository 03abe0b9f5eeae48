#pragma once
// The application as the exercises see it, kept in plain fields: the heads-up display's
// last text, the menu's flags, the views, the VR mode, the hands' tools, the scene's
// buttons and what was drawn, the current project with its labels and meshes, the prompts
// and the libraries. Tests set what the application would hold and read what the
// exercises did.
#include "foundation/learningmodules/ExerciseServices.h"
#include "foundation/learningmodules/IExercise.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VeTest
{
// A controller whose button words the test sets (bit 2 pressed, bit 1 touched).
class TestController : public Qe::VR::IController
{
public:
    explicit TestController(bool right) : IController(right ? "right" : "left", right ? 1 : 0)
    {
        SetIsRight(right);
    }
    const std::vector<int32_t>& GetButtonStates() override { return words; }
    void Press(Qe::VR::IController::Button button) { words.at(size_t(button)) |= kPressed; }
    void Release(Qe::VR::IController::Button button) { words.at(size_t(button)) &= ~kPressed; }

    std::vector<int32_t> words = std::vector<int32_t>(7, 0);
};

class FakeExerciseServices : public ExerciseServices
{
public:
    struct HudText
    {
        std::string text;
        int32_t durationMs = 0;
        glm::vec2 position{0.0f};
    };

    void HideHudText() override { hud = HudText{}; }
    void ShowHudText(const std::string& text, int32_t durationMs,
                     const glm::vec2& relativePosition) override
    {
        hud = {text, durationMs, relativePosition};
    }
    void ShowHudNotification(const std::string& text, int32_t durationMs) override
    {
        notifications.push_back({text, durationMs, glm::vec2(0.0f)});
    }
    std::string WordWrap(const std::string& text, int32_t, const std::string&) override
    {
        return text;
    }

    bool IsMenuOpen() override { return menuOpen; }
    void PressMenuButton() override { menuOpen = !menuOpen; }
    void SetMenuOpen(bool open) override { menuOpen = open; }
    void SetMenuButtonEnabled(bool enabled) override { menuButtonEnabled = enabled; }
    void SetTool(bool primaryHand, const std::string& toolName) override
    {
        (primaryHand ? primaryTool : secondaryTool) = toolName;
    }
    void ReloadViewerPodium() override { ++podiumReloads; }
    bool IsMultipleChoiceMenuInFront() override { return multipleChoiceMenus > 0; }
    void PushMultipleChoiceMenu() override { ++multipleChoiceMenus; }
    void PopMultipleChoiceMenu() override
    {
        if (multipleChoiceMenus > 0)
            --multipleChoiceMenus;
    }
    void SetMultipleChoiceQuestion(const std::vector<std::string>& options,
                                   const std::string& question, int32_t sequence,
                                   int32_t totalSequenceCount, const std::string&,
                                   std::function<void(const std::string&)> onAnswer) override
    {
        questionOptions = options;
        this->question = question;
        questionSequence = {sequence, totalSequenceCount};
        answer = std::move(onAnswer);
    }
    int32_t AddGuiActionListener(std::function<void(const ExerciseGuiAction&)> listener) override
    {
        listeners[nextListener] = std::move(listener);
        return nextListener++;
    }
    void RemoveGuiActionListener(int32_t id) override { listeners.erase(id); }
    // Dispatches the action to every listener, as the event manager does.
    void RaiseGuiAction(const ExerciseGuiAction& action)
    {
        const auto copy = listeners;
        for (const auto& [id, listener] : copy)
            listener(action);
    }

    bool IsViewVisible(int32_t view) override { return views[view]; }
    void SetViewVisible(int32_t view, bool visible) override { views[view] = visible; }
    void SetForcePromptFocus(bool force) override { forcePromptFocus = force; }

    bool ShouldUseVirtualDisplay() override { return vrState == 2 || vrState == 3; }
    int32_t GetVRState() override { return vrState; }
    std::string GetControllerModelNumber(bool primaryHand) override
    {
        return primaryHand ? primaryModel : secondaryModel;
    }
    bool GetAutoBindSteamVR() override { return autoBindSteamVR; }
    glm::vec3 GetTrackedWorldPosition() override { return tracked; }
    glm::mat4 GetWorldMatrix() override { return world; }

    std::string GetHandToolName(const Toolchain*, bool primaryHand) override
    {
        return primaryHand ? primaryTool : secondaryTool;
    }
    int32_t GetHandToolSlot(const Toolchain*, bool primaryHand) override
    {
        return primaryHand ? primarySlot : secondarySlot;
    }
    void SetHandToolSlot(Toolchain*, bool primaryHand, int32_t slot) override
    {
        (primaryHand ? primarySlot : secondarySlot) = slot % 3;
    }
    bool IsPrimaryController(const Toolchain*, const Qe::VR::IControllerPtr& controller) override
    {
        return controller && controller->GetIsRight();
    }

    ObjectScene* GetObjectScene() override { return &scene; }
    ExerciseButtonLabel CreateButtonLabel(const std::string& text) override
    {
        buttonLabels.push_back(text);
        return {nullptr, glm::ivec2(int32_t(text.size()) * 10, 20)};
    }
    void DrawSphereInstance(const glm::mat4& model, const glm::vec4& colour) override
    {
        spheres.push_back({model, colour});
    }
    void DrawBillboard(const glm::vec3& position, float pointSize,
                       const ExerciseButtonLabel&) override
    {
        billboards.push_back({position, pointSize});
    }
    void DrawTargetSpheres(const std::vector<glm::vec3>& positions, float radius) override
    {
        targets = positions;
        targetRadius = radius;
    }

    bool HasCurrentProject() override { return !projectName.empty(); }
    std::string GetCurrentProjectName() override { return projectName; }
    glm::vec3 ProjectToWorld(const glm::vec3& position) override
    {
        return projectOffset + projectScale * position;
    }
    float GetProjectZoom() override { return zoom; }
    void OpenExerciseProject(const std::string& name) override { openedProjects.push_back(name); }
    std::vector<std::string> GetAvailableLabels() override { return availableLabels; }
    std::vector<ExercisePlacedLabel> GetPlacedLabels() override { return placedLabels; }
    void LoadLabels(const std::vector<std::string>& texts,
                    const std::vector<ExercisePlacedLabel>& placed) override
    {
        availableLabels = texts;
        placedLabels = placed;
        ++labelLoads;
    }
    void LoadLabelsFromDB() override
    {
        availableLabels = projectLabels;
        placedLabels = projectPlacedLabels;
        ++labelRestores;
    }
    bool CurrentProjectHasMeshes() override { return hasMeshes; }
    void ClearMeshSelection() override { selectedMesh.reset(); }
    bool GetSelectedMeshName(std::string& name) override
    {
        if (!selectedMesh)
            return false;
        name = *selectedMesh;
        return true;
    }

    void ShowVoicePrompt(const ExerciseVoicePrompt& prompt) override
    {
        voicePrompt = prompt;
        views[7] = true;
    }
    void ResetVoicePrompt() override
    {
        voicePrompt = ExerciseVoicePrompt{};
        ++voicePromptResets;
    }
    std::string GetVoicePromptText() override { return voiceText; }
    void SetVoicePromptText(const std::string& text) override { voiceText = text; }
    std::filesystem::path GetVoiceRecordingPath() override { return recordingPath; }
    void ShowConfirmation(const ExerciseConfirmation& confirmation) override
    {
        this->confirmation = confirmation;
        ++confirmations;
    }

    NarrationLibrary* GetNarrationLibrary() override { return narrationLibrary; }
    bool HasExerciseEntry(const std::string& title) override
    {
        return exerciseEntries.count(title) > 0;
    }
    void AddExerciseEntry(const std::string& title,
                          const std::shared_ptr<IExercise>& exercise) override
    {
        exerciseEntries[title] = exercise;
    }
    std::vector<std::string> GetExerciseTypeNames() override
    {
        return {"Menu",           "Multiple Choice", "Controller", "Prompt", "Surface Selection",
                "Tool Selection", "Label Dragging",  "Voice"};
    }

    int32_t GetPresentationState() override { return presentationState; }
    void StopPresentation(bool) override { presentationState = 0; }
    int32_t GetNarrationState() override { return narrationState; }
    void StopNarration() override { narrationState = 0; }

    bool IsLoggedIn() override { return loggedIn; }
    std::string GetAdminID() override { return adminId; }
    std::string GetUserStorageID() override { return userId; }
    bool HasJoinedClass() override { return joinedClass; }
    std::string GetHardwareClassCode() override { return classCode; }
    void UploadFile(const std::filesystem::path& localPath, const std::string& key) override
    {
        uploads.emplace_back(localPath, key);
    }

    void QueueMainThreadJob(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    void RunJobs()
    {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending)
            job();
    }

    // The group's first object as the sphere of a button.
    InteractiveObjectPtr Button(const std::string& group) const
    {
        const auto objects = scene.GetGroup(group);
        return objects.empty() ? nullptr : objects.front();
    }
    // A hand that grabbed the object lets it go.
    static void Release(const InteractiveObjectPtr& object)
    {
        if (object && object->onRelease)
            object->onRelease();
    }

    HudText hud;
    std::vector<HudText> notifications;
    bool menuOpen = false;
    bool menuButtonEnabled = true;
    std::string primaryTool;
    std::string secondaryTool;
    int32_t primarySlot = 0;
    int32_t secondarySlot = 0;
    int32_t podiumReloads = 0;
    int32_t multipleChoiceMenus = 0;
    std::vector<std::string> questionOptions;
    std::string question;
    std::pair<int32_t, int32_t> questionSequence{0, 0};
    std::function<void(const std::string&)> answer;
    std::map<int32_t, std::function<void(const ExerciseGuiAction&)>> listeners;
    int32_t nextListener = 1;
    std::map<int32_t, bool> views;
    bool forcePromptFocus = true;
    int32_t vrState = 3;
    std::string primaryModel;
    std::string secondaryModel;
    bool autoBindSteamVR = false;
    glm::vec3 tracked{0.0f};
    glm::mat4 world{1.0f};
    ObjectScene scene;
    std::vector<std::string> buttonLabels;
    std::vector<std::pair<glm::mat4, glm::vec4>> spheres;
    std::vector<std::pair<glm::vec3, float>> billboards;
    std::vector<glm::vec3> targets;
    float targetRadius = 0.0f;
    std::string projectName;
    glm::vec3 projectOffset{0.0f};
    float projectScale = 1.0f;
    float zoom = 1.0f;
    std::vector<std::string> openedProjects;
    std::vector<std::string> availableLabels;
    std::vector<ExercisePlacedLabel> placedLabels;
    std::vector<std::string> projectLabels;
    std::vector<ExercisePlacedLabel> projectPlacedLabels;
    int32_t labelLoads = 0;
    int32_t labelRestores = 0;
    bool hasMeshes = false;
    std::optional<std::string> selectedMesh;
    ExerciseVoicePrompt voicePrompt;
    int32_t voicePromptResets = 0;
    std::string voiceText = "Press mic to start";
    std::filesystem::path recordingPath = "whisperInput/voicePrompt.wav";
    ExerciseConfirmation confirmation;
    int32_t confirmations = 0;
    NarrationLibrary* narrationLibrary = nullptr;
    std::map<std::string, std::shared_ptr<IExercise>> exerciseEntries;
    int32_t presentationState = 0;
    int32_t narrationState = 0;
    bool loggedIn = false;
    std::string adminId;
    std::string userId = "user";
    bool joinedClass = false;
    std::string classCode;
    std::vector<std::pair<std::filesystem::path, std::string>> uploads;
    std::vector<std::function<void()>> jobs;
};
} // namespace VeTest
