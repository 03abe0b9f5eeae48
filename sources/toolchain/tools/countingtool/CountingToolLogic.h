#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <functional>
#include <glm/glm.hpp>

class ConfirmationPrompt;
class CountingPointManager;
class CountingToolScene;
class ToolchainHost;
class VoxelProject;

// The counting tool's logic: a trigger press at the tip places a point in the scene's
// colour, recolours a point of another colour within reach in place (with the thumb on the
// touch pad it adds one beside it instead), or, in the eraser colour, erases the nearest
// point within reach; while proofreading it edits the temporary points and moves the
// nearest point to the tip. The grip holds the eraser; a trigger held 0.5 s in the eraser
// colour erases every point the tip passes. The reach is 2 cm in the room whatever the
// project's scale. Everything goes to the current project's counting point manager; a press
// re-records the world-state key frame under the time cursor while key frames are active.
// The touch-pad press lays out the radial menu: while proofreading the next and previous
// region (past the last one the HUD says so and confetti celebrates), otherwise showing or
// hiding the points and those outside the region of interest. While an automatic count's
// results are drawn the confirmation prompt asks to save or discard them, and while the last
// result is drawn beside them it asks which to keep; neither opens while proofreading.
// Without a current project the buttons do nothing.
class VE_API CountingToolLogic : public ToolchainComponent
{
public:
    // Seconds the trigger is held in the eraser colour before the eraser sweeps.
    static constexpr float kHoldEraseSeconds = 0.5f;
    // The reach in room units.
    static constexpr float kReach = 0.02f;

    explicit CountingToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~CountingToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<CountingToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    float GetEraseHoldTime() const { return m_eraseHoldTime; }
    bool IsSavePromptOpen() const { return m_savePromptOpen; }
    bool IsColorPromptOpen() const { return m_colorPromptOpen; }

    // A trigger press at `tip` (project coordinates) with the colour (7 the eraser), the
    // reach in project units and whether the thumb is on the touch pad.
    static void Place(CountingPointManager& manager, const glm::vec3& tip, float reach, int color,
                      bool padInUse);
    // The sweeping eraser: the nearest temporary or committed point within reach goes; true
    // when one went.
    static bool EraseNear(CountingPointManager& manager, const glm::vec3& tip, float reach);

private:
    VoxelProject* CurrentProject() const;
    CountingToolScene* CountingScene() const;
    void DrawCursor(VoxelProject& project, CountingPointManager& manager);
    void DrawEraserCursor(VoxelProject& project, CountingPointManager& manager);
    // The radial buttons for the manager's state at the press.
    void SetupRadialMenu(VoxelProject& project);
    // A toggle of the radial menu applied to the attached project's counting points and to
    // those of the project the menu was laid out for, while it is open; the menu is laid out
    // again at the next update.
    void ApplyToggle(VoxelProject* project,
                     const std::function<void(CountingPointManager&)>& apply);
    void ToggleShowCount(VoxelProject* project, bool shown);
    void ToggleShowOutsideRoi(VoxelProject* project, bool outside);
    void NextRegion(VoxelProject* project);
    void PreviousRegion(VoxelProject* project);
    // The prompts; hiding leaves the prompt as it is and closes the radial menu.
    void ShowColorPrompt(bool show, VoxelProject* project);
    void ShowSavePrompt(bool show, VoxelProject* project);
    // The flag set to show; the prompt to fill when shown, else null (the radial menu closed
    // when hidden).
    ConfirmationPrompt* OpenPrompt(bool show, bool& open);
    // An answer of the prompt, the first button's (true) or the second's (false).
    using PromptAnswer = std::function<void(VoxelProject&, CountingPointManager&, bool first)>;
    // The prompt's two buttons: each runs the answer on the project's counting points while
    // the project the prompt opened for is still open.
    void SetPromptAnswers(ConfirmationPrompt& prompt, VoxelProject* project, const char* first,
                          const char* second, const PromptAnswer& answer);
    void CloseRadialMenu();
    void UpdatePrompts(VoxelProject& project, CountingPointManager& manager, bool proofreading);
    // The prompts' actions: the project is used only while it is still open.
    static bool IsOpen(ToolchainHost* host, const VoxelProject* project);

    Qe::TexturePtr m_showIcon;
    Qe::TexturePtr m_hideIcon;
    Qe::TexturePtr m_showOutsideRoiIcon;
    Qe::TexturePtr m_hideOutsideRoiIcon;
    Qe::TexturePtr m_nextIcon;
    Qe::TexturePtr m_previousIcon;
    Qe::TexturePtr m_checkMarkCyanIcon;
    Qe::TexturePtr m_checkMarkMagentaIcon;
    // The manager's state the radial menu was laid out for; -1 before the first layout.
    int m_radialState = -1;
    const VoxelProject* m_radialProject = nullptr;
    bool m_savePromptOpen = false;
    bool m_colorPromptOpen = false;
    float m_eraseHoldTime = 0.0f;
};
