#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

class KeyFrameToolServices;

// The key-frame tool's hand: the controller is a camera. Releasing the trigger records a
// world-state key frame at the time line's current time whose camera is the controller's pose
// (while the trigger is held a camera marker shows that pose). The radial menu switches key
// frames on and off, adds a key frame that repeats the previous one's camera and, while the
// touch rests on an arrow, scrubs the time at 100 ms per 0.05 s. All key-frame data lives in
// the key-frame manager; in move mode a time change carries the key frame under the cursor.
class VE_API KeyFrameToolLogic : public ToolchainComponent
{
public:
    static constexpr int kWorldStateTrack = 1;
    static constexpr float kStepSeconds = 0.05f;
    static constexpr int kStepMilliseconds = 100;

    explicit KeyFrameToolLogic(Tool* tool);
    ~KeyFrameToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<KeyFrameToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    bool GetMoveKeyFrame() const { return m_moveKeyFrame; }
    void SetMoveKeyFrame(bool move) { m_moveKeyFrame = move; }
    // The radial actions.
    void ToggleKeyFrames();
    void CopyPreviousKeyFrame();
    // The arrow buttons' touch entering (forward or backward) and leaving or choosing.
    void StartStepping(bool forward);
    void StopStepping();

    bool IsTriggerHeld() const { return m_isTriggerHeld; }
    float GetStepTimer() const { return m_stepTimer; }
    // The controller's pose in the world: its position and rotation, without the pointing
    // tilt, carried by the VR world transform.
    glm::mat4 ControllerWorldPose(const Qe::VR::IController& controller) const;

private:
    KeyFrameToolServices* Services() const;
    // No key frame is added while a movie is exported or without a project.
    bool CanAddKeyFrames() const;
    void PrepareKeyFrame() const;
    void AddKeyFrameAtController(const Qe::VR::IController& controller);
    void ShowKeyFramesButton(bool active);
    void RefreshMenu() const;

    bool m_moveKeyFrame = false;
    bool m_stepForward = false;
    bool m_stepBackward = false;
    bool m_keyFramesShown = false;
    bool m_isTriggerHeld = false;
    float m_stepTimer = 0.0f;
    Qe::TexturePtr m_showIcon;
    Qe::TexturePtr m_hideIcon;
    Qe::TexturePtr m_nextIcon;
    Qe::TexturePtr m_previousIcon;
    Qe::TexturePtr m_captureIcon;
};
