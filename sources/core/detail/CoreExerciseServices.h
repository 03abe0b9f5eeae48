#pragma once
#include "foundation/learningmodules/ExerciseServices.h"

#include <map>
#include <memory>

class Core;
class CoreGuiActionListener;

// The application as the learning modules' exercises, runner and recorder see it: Core's
// components, each looked up when asked, so a core without a window answers neutrally.
class CoreExerciseServices final : public ExerciseServices
{
public:
    explicit CoreExerciseServices(Core* core);
    ~CoreExerciseServices() override;
    CoreExerciseServices(const CoreExerciseServices&) = delete;
    CoreExerciseServices& operator=(const CoreExerciseServices&) = delete;

    void HideHudText() override;
    void ShowHudText(const std::string& text, int32_t durationMs,
                     const glm::vec2& relativePosition) override;
    void ShowHudNotification(const std::string& text, int32_t durationMs) override;
    std::string WordWrap(const std::string& text, int32_t widthPixels,
                         const std::string& style) override;

    bool IsMenuOpen() override;
    void PressMenuButton() override;
    void SetMenuOpen(bool open) override;
    void SetMenuButtonEnabled(bool enabled) override;
    void SetTool(bool primaryHand, const std::string& toolName) override;
    void ReloadViewerPodium() override;
    bool IsMultipleChoiceMenuInFront() override;
    void PushMultipleChoiceMenu() override;
    void PopMultipleChoiceMenu() override;
    void SetMultipleChoiceQuestion(const std::vector<std::string>& options,
                                   const std::string& question, int32_t sequence,
                                   int32_t totalSequenceCount, const std::string& selected,
                                   std::function<void(const std::string&)> onAnswer) override;
    int32_t AddGuiActionListener(std::function<void(const ExerciseGuiAction&)> listener) override;
    void RemoveGuiActionListener(int32_t id) override;

    bool IsViewVisible(int32_t view) override;
    void SetViewVisible(int32_t view, bool visible) override;
    void SetForcePromptFocus(bool force) override;

    bool ShouldUseVirtualDisplay() override;
    int32_t GetVRState() override;
    std::string GetControllerModelNumber(bool primaryHand) override;
    bool GetAutoBindSteamVR() override;
    glm::vec3 GetTrackedWorldPosition() override;
    glm::mat4 GetWorldMatrix() override;

    std::string GetHandToolName(const Toolchain* toolchain, bool primaryHand) override;
    int32_t GetHandToolSlot(const Toolchain* toolchain, bool primaryHand) override;
    void SetHandToolSlot(Toolchain* toolchain, bool primaryHand, int32_t slot) override;
    bool IsPrimaryController(const Toolchain* toolchain,
                             const Qe::VR::IControllerPtr& controller) override;

    ObjectScene* GetObjectScene() override;
    ExerciseButtonLabel CreateButtonLabel(const std::string& text) override;
    void DrawSphereInstance(const glm::mat4& model, const glm::vec4& colour) override;
    void DrawBillboard(const glm::vec3& position, float pointSize,
                       const ExerciseButtonLabel& label) override;
    void DrawTargetSpheres(const std::vector<glm::vec3>& positions, float radius) override;

    bool HasCurrentProject() override;
    std::string GetCurrentProjectName() override;
    glm::vec3 ProjectToWorld(const glm::vec3& position) override;
    float GetProjectZoom() override;
    void OpenExerciseProject(const std::string& projectName) override;
    std::vector<std::string> GetAvailableLabels() override;
    std::vector<ExercisePlacedLabel> GetPlacedLabels() override;
    void LoadLabels(const std::vector<std::string>& texts,
                    const std::vector<ExercisePlacedLabel>& placed) override;
    void LoadLabelsFromDB() override;
    bool CurrentProjectHasMeshes() override;
    void ClearMeshSelection() override;
    bool GetSelectedMeshName(std::string& name) override;

    void ShowVoicePrompt(const ExerciseVoicePrompt& prompt) override;
    void ResetVoicePrompt() override;
    std::string GetVoicePromptText() override;
    void SetVoicePromptText(const std::string& text) override;
    std::filesystem::path GetVoiceRecordingPath() override;
    void ShowConfirmation(const ExerciseConfirmation& confirmation) override;

    NarrationLibrary* GetNarrationLibrary() override;
    bool HasExerciseEntry(const std::string& title) override;
    void AddExerciseEntry(const std::string& title,
                          const std::shared_ptr<IExercise>& exercise) override;
    std::vector<std::string> GetExerciseTypeNames() override;

    int32_t GetPresentationState() override;
    void StopPresentation(bool flag) override;
    int32_t GetNarrationState() override;
    void StopNarration() override;

    bool IsLoggedIn() override;
    std::string GetAdminID() override;
    std::string GetUserStorageID() override;
    bool HasJoinedClass() override;
    std::string GetHardwareClassCode() override;
    void UploadFile(const std::filesystem::path& localPath, const std::string& key) override;

    void QueueMainThreadJob(std::function<void()> job) override;

private:
    Core* m_core;
    std::map<int32_t, std::unique_ptr<CoreGuiActionListener>> m_listeners;
    int32_t m_nextListener = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
