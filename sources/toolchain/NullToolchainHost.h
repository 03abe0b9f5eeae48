#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/ToolchainHost.h"

// A host that answers as an application without menus, panels, session or headset would:
// a world transform of its own, nothing open, no participants. Hosts and fuzzing build tools
// over it; the application gives the tool chain its own.
class VE_API NullToolchainHost : public ToolchainHost
{
public:
    Qe::VRWorldTransform& GetVRWorldTransform() override { return m_world; }
    bool WorldToCurrentProject(const glm::vec3& /*world*/, glm::vec3& /*project*/) const override
    {
        return false;
    }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return nullptr; }
    ObjectScene* GetObjectScene() const override { return nullptr; }
    GeometryRenderer* GetGeometryRenderer() const override { return nullptr; }
    UserGeometrySync* GetUserGeometrySync() const override { return nullptr; }
    Qe::VR::IVR* GetVR() const override { return nullptr; }
    bool ShouldUseVirtualDisplay() const override { return false; }
    void SetTool(int /*hand*/, const std::string& /*name*/) override {}
    bool IsMenuOpen() const override { return false; }
    void OnMenuButton() override {}
    bool IsTabletOpen() const override { return false; }
    PanelHit GetTabletIntersection(const Qe::VR::IControllerPtr& /*controller*/) override
    {
        return PanelHit();
    }
    void TabletCursorMove(const PanelHit& /*hit*/) override {}
    void TabletCursorDown(const PanelHit& /*hit*/) override {}
    void TabletCursorUp(const PanelHit& /*hit*/) override {}
    PanelHit GetDisplayIntersection(const Qe::VR::IControllerPtr& /*controller*/,
                                    bool /*menuOpen*/) override
    {
        return PanelHit();
    }
    void DisplayCursorMove(const PanelHit& /*hit*/) override {}
    void DisplayCursorDown(const PanelHit& /*hit*/) override {}
    void DisplayCursorUp(const PanelHit& /*hit*/) override {}
    void HideCursor(int32_t /*cursor*/) override {}
    void ReleaseCursor(int32_t /*cursor*/) override {}
    int32_t GetPrevIntersection(int32_t /*cursor*/) const override { return -1; }
    bool IsViewVisible(int32_t /*view*/) const override { return false; }
    void SetDisplayControllers(const Qe::VR::IControllerPtr& /*primary*/,
                               const Qe::VR::IControllerPtr& /*secondary*/) override
    {
    }
    void SendScrollEvent(float /*offset*/, int32_t /*touchpadState*/, int32_t /*cursor*/,
                         int32_t /*view*/) override
    {
    }
    glm::vec4 GetColorVariable(const std::string& /*name*/) const override
    {
        return glm::vec4(0.0f);
    }
    Qe::TexturePtr GetLabelTexture(const std::string& /*text*/, const glm::vec4& /*textColor*/,
                                   const glm::vec4& /*backgroundColor*/, int32_t /*fontStyle*/,
                                   const glm::ivec2& /*size*/) override
    {
        return nullptr;
    }
    bool IsGrabToMoveEnabled() const override { return false; }
    void SetWristMenuActive(bool /*active*/) override {}
    void SetWristTransform(const glm::mat4& /*transform*/) override {}
    bool IsCapturingKeyFrames() const override { return false; }
    bool IsCapturingPreview() const override { return false; }
    void StopIntroSequence() override {}
    int32_t GetNarrationState() const override { return 0; }
    int32_t GetClientState() const override { return 0; }
    bool IsActiveState() const override { return false; }
    int32_t GetUserId() const override { return -1; }
    uint32_t GetClientSlots() const override { return 0; }
    void UpdateToolNames(const std::string& /*secondary*/, const std::string& /*primary*/) override
    {
    }
    void UpdateHardwareType(int32_t /*type*/) override {}
    void UpdateCutplaneAngleOffset(float /*offset*/) override {}
    void UpdateHandleTransforms(const glm::mat4& /*secondary*/,
                                const glm::mat4& /*primary*/) override
    {
    }
    bool IsMirrorModeEnabled() const override { return false; }
    glm::mat4 GetHandleTransform(int32_t /*slot*/, int32_t /*hand*/) const override
    {
        return glm::mat4(1.0f);
    }
    glm::mat4 GetHeadTransform(int32_t /*slot*/) const override { return glm::mat4(1.0f); }
    std::string GetToolName(int32_t /*slot*/, int32_t /*hand*/) const override
    {
        return std::string();
    }
    int32_t GetHardwareType(int32_t /*slot*/) const override { return GetHardwareTypeDefault(); }
    float GetCutplaneAngleOffset(int32_t /*slot*/) const override { return 0.0f; }
    glm::mat4 MirrorSeatTransform(const glm::mat4& pose, int32_t /*slot*/,
                                  int32_t /*ownSlot*/) const override
    {
        return pose;
    }
    bool LearningModuleButton(bool /*press*/, const Qe::VR::IControllerPtr& /*controller*/,
                              const Qe::VR::IControllerPtr& /*other*/, int32_t /*button*/) override
    {
        return false;
    }
    bool LearningRecorderButton(bool /*press*/, const Qe::VR::IControllerPtr& /*controller*/,
                                const Qe::VR::IControllerPtr& /*other*/,
                                int32_t /*button*/) override
    {
        return false;
    }
    void SetHandPose(bool /*primary*/, const glm::vec3& /*position*/,
                     const glm::mat4& /*rotation*/) override
    {
    }
    void BeginImageArcSwipe(bool /*primary*/, const glm::vec3& /*position*/) override {}
    bool IsTutorialRunning() const override { return false; }
    bool IsTutorialButtonHighlighted(const std::string& /*name*/) const override { return false; }
    void OnTutorialEvent(const std::string& /*name*/) override {}

private:
    static int32_t GetHardwareTypeDefault() { return 5; }
    Qe::VRWorldTransform m_world;
};
