#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/OnceFlags.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform
{
class OpenVRRuntime;
class OpenVRSystem;
struct OpenVRDevicePose;
struct OpenVREvent;
} // namespace Platform

namespace Qe::VR
{
namespace Detail
{
class OpenVRContext;
}

// The OpenVR back end (HTC, Windows Mixed Reality, Oculus and other headsets through
// the OpenVR runtime, reached through platform/OpenVRRuntime.h). Each eye renders into a
// 4x multisampled target that is resolved at the end of the eye; both resolved images
// go to the compositor and are mirrored into the window at submit. The runtime's
// tracked devices are kept in step as a device list, their poses fed every frame, and
// runtime button events become listener calls with the engine's button numbers.
class VE_API ViveVR : public IVR
{
public:
    static constexpr uint32_t kMaxDevices = 64;
    // Releases closer together than this on the buttons that bounce are dropped.
    static constexpr float kDebounceSeconds = 0.2f;
    // Events handled per PollEvents at most: a runtime that never runs dry cannot hold
    // up the frame.
    static constexpr int kMaxEventsPerPoll = 1024;

    ViveVR();
    ~ViveVR() override;

    bool Init(int32_t windowWidth, int32_t windowHeight) override;
    // The same, also giving the runtime's description of an initialisation error.
    bool Init(int32_t windowWidth, int32_t windowHeight, std::string& errorText);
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
    int32_t GetTrackingSpace() override;
    bool IsMultisampled() override { return true; }
    void SetMirrorBothEyes(bool mirrorBothEyes) override { m_mirrorBothEyes = mirrorBothEyes; }
    bool GetMirrorBothEyes() override { return m_mirrorBothEyes; }
    int32_t GetDeviceType() override;
    std::string GetControllerModel(bool right) override;
    // The primary hand is the right one.
    std::string GetControllerModelNumber(bool isPrimaryHand) override
    {
        return GetControllerModel(isPrimaryHand);
    }
    bool IsHeadsetWorn() override;
    bool IsHmdModeFlagSet() override { return m_hmdFlag; }
    bool WasHmdModeFlagSet() override { return m_previousHmdFlag; }
    bool HasFaceButton() override;
    float GetIPD() override { return m_ipd; }
    // The model number of any tracked device; empty when unknown.
    std::string GetDeviceModel(uint32_t device);

    // The runtime device indices of the two hands; -1 when none.
    int32_t GetLeftIndex() const { return m_leftIndex; }
    int32_t GetRightIndex() const { return m_rightIndex; }

private:
    // The GL names of one eye's targets.
    struct EyeTargets
    {
        uint32_t depthTexture = 0; // multisampled depth-stencil
        uint32_t colorTexture = 0; // multisampled sRGB colour
        uint32_t renderFramebuffer = 0;
        uint32_t resolveTexture = 0; // RGBA8
        uint32_t resolveFramebuffer = 0;
    };

    Platform::OpenVRSystem* System();
    bool HasTargets() const { return m_eyes[0].renderFramebuffer != 0; }
    bool CreateEyeTargets(EyeTargets& eye, int32_t samples);
    void DeleteTargets();
    std::string StringProperty(uint32_t device, int32_t property);
    bool HasWindowsMRModel(uint32_t device);
    void Rescan(IControllerListener* listener);
    void AssignHands();
    void HandleEvent(const Platform::OpenVREvent& event, IControllerListener* listener);
    int32_t MapButton(const Platform::OpenVREvent& event, const IControllerPtr& device);
    // The pose of device `index` in room space, if the runtime gave a finite one.
    bool RoomPose(uint32_t index, glm::mat4& pose);

    std::unique_ptr<Detail::OpenVRContext> m_context;
    int32_t m_deviceType = HtcHeadset;
    float m_ipd = 0.063f;
    bool m_mirrorBothEyes = true;
    float m_debounceTimer = kDebounceSeconds;
    EyeTargets m_eyes[2];
    uint32_t m_renderWidth = 0;
    uint32_t m_renderHeight = 0;
    std::unique_ptr<Platform::OpenVRDevicePose[]> m_poses;
    std::array<IControllerPtr, kMaxDevices> m_slots;
    IControllerList m_devices;
    bool m_rescanPending = false;
    bool m_hmdFlag = false;
    bool m_previousHmdFlag = false;
    bool m_stickEngaged = false;
    IControllerPtr m_left;
    IControllerPtr m_right;
    int32_t m_leftIndex = -1;
    int32_t m_rightIndex = -1;
    OnceFlags m_reported;
};
} // namespace Qe::VR
