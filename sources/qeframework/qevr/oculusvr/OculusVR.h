#pragma once
#include "common/VeApi.h"
#include "platform/OculusRuntime.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/OnceFlags.h"

#include <memory>
#include <vector>

namespace Qe::VR
{
class OculusController;
class VRTextureBuffer;

// The Oculus back end (through platform/OculusRuntime.h). Each eye renders into the
// current image of its own swap chain; the frame goes to the runtime as one eye-FOV
// layer and the runtime's mirror texture is copied into the window. The Touch
// controllers appear and go as the hands gain and lose tracking, and their buttons are
// compared frame to frame to produce listener events.
class VE_API OculusVR : public IVR
{
public:
    // Head-space metres per world unit handed to the runtime.
    static constexpr float kHeadSpaceScale = 500.0f;

    OculusVR();
    ~OculusVR() override;

    bool Init(int32_t windowWidth, int32_t windowHeight) override;
    bool IsHeadsetPresent() override;
    bool CreateRenderTargets() override;
    void BeginEye(int32_t eye, EyeRenderInfo& info) override;
    void EndEye(int32_t eye) override;
    uint32_t GetEyeDepthTexture(int32_t eye) override;
    void SetScreenBufferSizes(const ScreenBufferSizes& /*sizes*/) override {}
    int32_t GetEyeCount() override { return 2; }
    glm::vec3 GetHeadPosition() override;
    void Update(float frameTime) override;
    void SubmitFrame(const ScreenBufferSizes& sizes) override;
    void PollEvents(IControllerListener* listener) override;
    const IControllerList& GetDevices() override { return m_devices; }
    int32_t GetTrackingSpace() override { return Seated; }
    void SetMirrorBothEyes(bool mirrorBothEyes) override;
    bool GetMirrorBothEyes() override { return m_mirrorBothEyes; }
    int32_t GetDeviceType() override { return OculusHeadset; }
    bool IsHeadsetWorn() override;

    // The mirror texture's size (width -1 until the next submit re-creates it).
    int32_t GetMirrorWidth() const { return m_mirrorWidth; }
    int32_t GetMirrorHeight() const { return m_mirrorHeight; }

private:
    void CreateMirror();
    void DestroyMirror();
    void UpdateDevices(const Platform::OculusTrackingState& tracking);
    void UpdateHand(int hand, const Platform::OculusTrackingState& tracking, float frameTime);
    void PaceFrames();

    std::shared_ptr<Platform::OculusRuntime> m_runtime;
    std::unique_ptr<VRTextureBuffer> m_eyeBuffers[2];
    Platform::OculusMirrorTexture m_mirror = nullptr;
    uint32_t m_mirrorFramebuffer = 0;
    Platform::OculusEyeRenderDesc m_eyeRenderDesc[2];
    Platform::OculusPosef m_eyeOffsets[2];
    Platform::OculusPosef m_eyeRenderPose[2];
    Platform::OculusSession m_session = nullptr;
    bool m_initialised = false;
    Platform::OculusHmdDesc m_hmdDesc;
    int32_t m_mirrorWidth = 0;
    int32_t m_mirrorHeight = 0;
    bool m_mirrorBothEyes = true;
    IControllerList m_devices;
    bool m_devicesChanged = false;
    // Index 0 the left hand, 1 the right.
    std::shared_ptr<OculusController> m_hands[2];
    double m_sensorSampleTime = 0.0;
    double m_lastSubmit = 2.2250738585072014e-308;
    std::vector<int32_t> m_currentStates[2];
    std::vector<int32_t> m_previousStates[2];
    OnceFlags m_reported;
};
} // namespace Qe::VR
