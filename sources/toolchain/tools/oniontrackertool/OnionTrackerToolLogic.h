#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>
#include <memory>

class InteractiveObject;
class OnionTrackerToolScene;
class OnionTrackingManager;
class VoxelProject;

// The onion tracker's logic. The trigger places the current series' point of the current frame
// at the tip (or starts a series in the scene's colour) and drags it until the release, with a
// tick every 2.5 cm of room space; with the grip held it erases the highlighted series' point of
// the frame (or, with "eraseEntireOnionSeries", asks to delete the series); in colour-series
// mode it recolours the highlighted series; while selecting it makes the highlighted series
// current. The radial starts a new series, shows or hides all series and selects one.
class VE_API OnionTrackerToolLogic : public ToolchainComponent
{
public:
    static constexpr float kTickDistance = 0.025f;

    explicit OnionTrackerToolLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~OnionTrackerToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<OnionTrackerToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override;

    void SetupRadialMenu();
    bool IsSelectingTrack() const { return m_isSelectingTrack; }
    void SetSelectingTrack(bool selecting) { m_isSelectingTrack = selecting; }
    bool IsColorSeriesMode() const { return m_isColorSeriesMode; }
    void SetColorSeriesMode(bool on) { m_isColorSeriesMode = on; }
    bool IsTriggerHeld() const { return m_isTriggerHeld; }
    bool IsDragging() const { return m_isDragging; }
    const std::shared_ptr<InteractiveObject>& GetHighlightedHandle() const
    {
        return m_highlightedHandle;
    }

private:
    VoxelProject* Project() const;
    OnionTrackingManager* Manager() const;
    OnionTrackerToolScene* Scene() const;
    glm::vec3 TipInProject(VoxelProject& project) const;
    void Pulse(float strength) const;
    void PressTrigger(VoxelProject& project, OnionTrackingManager& manager);

    std::shared_ptr<InteractiveObject> m_highlightedHandle;
    glm::vec3 m_lastHapticPosition{0.0f};
    bool m_isTriggerHeld = false;
    bool m_isDragging = false;
    bool m_isColorSeriesMode = false;
    bool m_isSelectingTrack = false;
    Qe::TexturePtr m_showIcon;
    Qe::TexturePtr m_hideIcon;
    Qe::TexturePtr m_newIcon;
    Qe::TexturePtr m_colorPickerIcon;
    Qe::TexturePtr m_closeIcon;
};
