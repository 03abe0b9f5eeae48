#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "qeframework/qevr/IController.h"

class IExercise;
class NarrationLibrary;
class ObjectScene;
class Toolchain;
namespace Qe
{
class Texture;
}

// A label the user placed in the current project, in the project's own coordinates.
struct ExercisePlacedLabel
{
    glm::vec3 position{0.0f};
    std::string text;
    float scale = 0.0f;
};

// A GUI element's action as an exercise compares it.
struct ExerciseGuiAction
{
    std::string action;
    std::string argument;
    bool checked = false;
    bool pressed = false;
};

// The label texture of an in-VR push button and its size in pixels.
struct ExerciseButtonLabel
{
    std::shared_ptr<Qe::Texture> texture;
    glm::ivec2 size{0};
};

// What the voice prompt shows for one question.
struct ExerciseVoicePrompt
{
    std::string title;
    std::string acceptText;
    std::string cancelText;
    float maxRecordingSeconds = 3.0f;
    std::function<void()> onAccept;
    std::function<void()> onCancel;
    // Applied to every transcription before it reaches the text box; empty for none.
    std::function<std::string(const std::string&)> filter;
};

// The three-button confirmation prompt.
struct ExerciseConfirmation
{
    std::string title;
    std::string text;
    std::string firstText;
    std::string secondText;
    std::string thirdText;
    std::function<void()> first;
    std::function<void()> second;
    std::function<void()> third;
};

// What the exercises, the runner and the recorder call of the application: the heads-up
// display, the menus, the virtual display, the VR back end, the scene, the current project
// with its labels and meshes, the prompts, the libraries, the narration and presentation
// players and the cloud uploads. The application implements it and hands it to `Init`;
// every operation must cope with a missing component (a core without a window).
class ExerciseServices
{
public:
    virtual ~ExerciseServices() = default;

    // Heads-up display.
    virtual void HideHudText() = 0;
    virtual void ShowHudText(const std::string& text, int32_t durationMs,
                             const glm::vec2& relativePosition) = 0;
    virtual void ShowHudNotification(const std::string& text, int32_t durationMs) = 0;
    // The text broken into lines no wider than widthPixels in the font style.
    virtual std::string WordWrap(const std::string& text, int32_t widthPixels,
                                 const std::string& style) = 0;

    // Menus.
    virtual bool IsMenuOpen() = 0;
    virtual void PressMenuButton() = 0;
    virtual void SetMenuOpen(bool open) = 0;
    virtual void SetMenuButtonEnabled(bool enabled) = 0;
    virtual void SetTool(bool primaryHand, const std::string& toolName) = 0;
    virtual void ReloadViewerPodium() = 0;
    // The multiple-choice menu state at the front of the menu stack.
    virtual bool IsMultipleChoiceMenuInFront() = 0;
    virtual void PushMultipleChoiceMenu() = 0;
    // Pops the front state when it is the multiple-choice menu.
    virtual void PopMultipleChoiceMenu() = 0;
    virtual void SetMultipleChoiceQuestion(const std::vector<std::string>& options,
                                           const std::string& question, int32_t sequence,
                                           int32_t totalSequenceCount, const std::string& selected,
                                           std::function<void(const std::string&)> onAnswer) = 0;
    // GUI actions the menus raise: the listener's id for RemoveGuiActionListener.
    virtual int32_t
    AddGuiActionListener(std::function<void(const ExerciseGuiAction&)> listener) = 0;
    virtual void RemoveGuiActionListener(int32_t id) = 0;

    // Virtual display.
    virtual bool IsViewVisible(int32_t view) = 0;
    virtual void SetViewVisible(int32_t view, bool visible) = 0;
    virtual void SetForcePromptFocus(bool force) = 0;

    // VR: whether a headset mode is in use, the selector's state (2 Oculus), a hand's
    // controller model number ("" without one) and the automatic SteamVR binding.
    virtual bool ShouldUseVirtualDisplay() = 0;
    virtual int32_t GetVRState() = 0;
    virtual std::string GetControllerModelNumber(bool primaryHand) = 0;
    virtual bool GetAutoBindSteamVR() = 0;
    virtual glm::vec3 GetTrackedWorldPosition() = 0;
    virtual glm::mat4 GetWorldMatrix() = 0;

    // The hands' tools of a tool chain (null: none).
    virtual std::string GetHandToolName(const Toolchain* toolchain, bool primaryHand) = 0;
    virtual int32_t GetHandToolSlot(const Toolchain* toolchain, bool primaryHand) = 0;
    virtual void SetHandToolSlot(Toolchain* toolchain, bool primaryHand, int32_t slot) = 0;
    virtual bool IsPrimaryController(const Toolchain* toolchain,
                                     const Qe::VR::IControllerPtr& controller) = 0;

    // Scene: the interactive objects, labels of buttons and what is drawn this frame.
    virtual ObjectScene* GetObjectScene() = 0;
    // White text at 72 DPI in the style "Medium" on a transparent background.
    virtual ExerciseButtonLabel CreateButtonLabel(const std::string& text) = 0;
    virtual void DrawSphereInstance(const glm::mat4& model, const glm::vec4& colour) = 0;
    virtual void DrawBillboard(const glm::vec3& position, float pointSize,
                               const ExerciseButtonLabel& label) = 0;
    // Grey spheres (100, 100, 100, 100) of the radius at the world positions.
    virtual void DrawTargetSpheres(const std::vector<glm::vec3>& positions, float radius) = 0;

    // The current project.
    virtual bool HasCurrentProject() = 0;
    virtual std::string GetCurrentProjectName() = 0;
    virtual glm::vec3 ProjectToWorld(const glm::vec3& position) = 0;
    // The project's scale over the scale at which it fits a unit size.
    virtual float GetProjectZoom() = 0;
    // Reopens the named project (with the shared card's view while one is restored).
    virtual void OpenExerciseProject(const std::string& projectName) = 0;
    virtual std::vector<std::string> GetAvailableLabels() = 0;
    virtual std::vector<ExercisePlacedLabel> GetPlacedLabels() = 0;
    virtual void LoadLabels(const std::vector<std::string>& texts,
                            const std::vector<ExercisePlacedLabel>& placed) = 0;
    virtual void LoadLabelsFromDB() = 0;
    virtual bool CurrentProjectHasMeshes() = 0;
    virtual void ClearMeshSelection() = 0;
    // Whether a mesh is selected, and its name.
    virtual bool GetSelectedMeshName(std::string& name) = 0;

    // Prompts.
    virtual void ShowVoicePrompt(const ExerciseVoicePrompt& prompt) = 0;
    virtual void ResetVoicePrompt() = 0;
    virtual std::string GetVoicePromptText() = 0;
    virtual void SetVoicePromptText(const std::string& text) = 0;
    // The voice prompt's last recording below ProgramData.
    virtual std::filesystem::path GetVoiceRecordingPath() = 0;
    virtual void ShowConfirmation(const ExerciseConfirmation& confirmation) = 0;

    // Libraries.
    virtual NarrationLibrary* GetNarrationLibrary() = 0;
    virtual bool HasExerciseEntry(const std::string& title) = 0;
    virtual void AddExerciseEntry(const std::string& title,
                                  const std::shared_ptr<IExercise>& exercise) = 0;
    virtual std::vector<std::string> GetExerciseTypeNames() = 0;

    // Narration and presentation players: 0 idle.
    virtual int32_t GetPresentationState() = 0;
    virtual void StopPresentation(bool flag) = 0;
    virtual int32_t GetNarrationState() = 0;
    virtual void StopNarration() = 0;

    // Cloud storage and the class the machine joined.
    virtual bool IsLoggedIn() = 0;
    virtual std::string GetAdminID() = 0;
    virtual std::string GetUserStorageID() = 0;
    virtual bool HasJoinedClass() = 0;
    virtual std::string GetHardwareClassCode() = 0;
    virtual void UploadFile(const std::filesystem::path& localPath, const std::string& key) = 0;

    // Runs the job on the main thread at a later frame.
    virtual void QueueMainThreadJob(std::function<void()> job) = 0;
};
