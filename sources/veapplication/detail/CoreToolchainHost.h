#pragma once
#include "toolchain/ToolchainHost.h"

class Core;

// The tool chain's services over Core and the components it holds (the menus, the panels,
// the VR selector, the session and its world state), so that the tools include none of them.
class CoreToolchainHost final : public ToolchainHost
{
public:
    explicit CoreToolchainHost(Core* core) : m_core(core) {}

    Qe::VRWorldTransform& GetVRWorldTransform() override;
    bool WorldToCurrentProject(const glm::vec3& world, glm::vec3& project) const override;
    Qe::IMaterialFactory* GetMaterialFactory() const override;
    ObjectScene* GetObjectScene() const override;
    GeometryRenderer* GetGeometryRenderer() const override;
    UserGeometrySync* GetUserGeometrySync() const override;
    Qe::VR::IVR* GetVR() const override;
    bool ShouldUseVirtualDisplay() const override;
    void SetTool(int hand, const std::string& name) override;
    bool IsMenuOpen() const override;
    void OnMenuButton() override;
    bool IsTabletOpen() const override;
    PanelHit GetTabletIntersection(const Qe::VR::IControllerPtr& controller) override;
    void TabletCursorMove(const PanelHit& hit) override;
    void TabletCursorDown(const PanelHit& hit) override;
    void TabletCursorUp(const PanelHit& hit) override;
    PanelHit GetDisplayIntersection(const Qe::VR::IControllerPtr& controller,
                                    bool menuOpen) override;
    void DisplayCursorMove(const PanelHit& hit) override;
    void DisplayCursorDown(const PanelHit& hit) override;
    void DisplayCursorUp(const PanelHit& hit) override;
    void HideCursor(int32_t cursor) override;
    void ReleaseCursor(int32_t cursor) override;
    int32_t GetPrevIntersection(int32_t cursor) const override;
    bool IsViewVisible(int32_t view) const override;
    void SetDisplayControllers(const Qe::VR::IControllerPtr& primary,
                               const Qe::VR::IControllerPtr& secondary) override;
    void SendScrollEvent(float offset, int32_t touchpadState, int32_t cursor,
                         int32_t view) override;
    glm::vec4 GetColorVariable(const std::string& name) const override;
    Qe::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                   const glm::vec4& backgroundColor, int32_t fontStyle,
                                   const glm::ivec2& size) override;
    bool IsGrabToMoveEnabled() const override;
    void SetWristMenuActive(bool active) override;
    void SetWristTransform(const glm::mat4& transform) override;
    bool IsCapturingKeyFrames() const override;
    bool IsCapturingPreview() const override;
    void StopIntroSequence() override;
    int32_t GetNarrationState() const override;
    int32_t GetClientState() const override;
    bool IsActiveState() const override;
    int32_t GetUserId() const override;
    uint32_t GetClientSlots() const override;
    void UpdateToolNames(const std::string& secondary, const std::string& primary) override;
    void UpdateHardwareType(int32_t type) override;
    void UpdateCutplaneAngleOffset(float offset) override;
    void UpdateHandleTransforms(const glm::mat4& secondary, const glm::mat4& primary) override;
    bool IsMirrorModeEnabled() const override;
    glm::mat4 GetHandleTransform(int32_t slot, int32_t hand) const override;
    glm::mat4 GetHeadTransform(int32_t slot) const override;
    std::string GetToolName(int32_t slot, int32_t hand) const override;
    int32_t GetHardwareType(int32_t slot) const override;
    float GetCutplaneAngleOffset(int32_t slot) const override;
    glm::mat4 MirrorSeatTransform(const glm::mat4& pose, int32_t slot,
                                  int32_t ownSlot) const override;
    bool LearningModuleButton(bool press, const Qe::VR::IControllerPtr& controller,
                              const Qe::VR::IControllerPtr& other, int32_t button) override;
    bool LearningRecorderButton(bool press, const Qe::VR::IControllerPtr& controller,
                                const Qe::VR::IControllerPtr& other, int32_t button) override;
    void SetHandPose(bool primary, const glm::vec3& position, const glm::mat4& rotation) override;
    void BeginImageArcSwipe(bool primary, const glm::vec3& position) override;
    bool IsTutorialRunning() const override;
    bool IsTutorialButtonHighlighted(const std::string& name) const override;
    void OnTutorialEvent(const std::string& name) override;

    // The radial views, exhibit mode, selector and voice road (CoreToolchainGuidance.cpp).
    void SetViewVisible(int32_t view, bool visible) override;
    void SetRadialTransform(const glm::mat4& transform, bool primary) override;
    glm::mat4 GetRadialTransform(bool primary) const override;
    void SetSelectedRadial(int32_t slot, bool primary) override;
    void SetActiveRadialSections(uint32_t mask, bool primary) override;
    void ResetRadialAnimation(bool primary) override;
    void SetRadialMenuRoot(GuiElement* root, bool primary) override;
    void UpdateRadialMenuOpen(bool primary, bool open) override;
    void UpdateRadialSelection(bool primary, uint8_t slot) override;
    bool IsExhibitMode() const override;
    int32_t GetVRSelectorState() const override;
    bool GetTorchMode() const override;
    bool IsVoicePromptShown() const override;
    void ShowHudMessage(const std::string& text, int32_t durationMs) override;
    bool IsVoiceDetected() const override;
    void QueueCommandTone() override;
    void StartVoiceRecording(const std::string& file) override;
    void StopVoiceRecording() override;
    std::string TranscribeVoiceCommand() override;
    void ProcessVoiceCommand(const std::string& text) override;
    ToolModuleServices* GetToolServices() const override;

private:
    Core* m_core;
};
