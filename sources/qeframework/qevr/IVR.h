#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/EyeRenderInfo.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/IControllerListener.h"
#include "qeframework/qevr/ScreenBufferSizes.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>

namespace Qe::VR
{
// Results of IVR::GetDeviceType.
enum VRDeviceType : int32_t
{
    HtcHeadset = 0,
    OculusHeadset = 1, // native or through OpenVR
    WindowsMixedRealityHeadset = 2,
    WindowsMixedRealityReverb = 3, // with the controllers IsWindowsMixedRealityController knows
    OtherOpenVRHeadset = 4,
    NoHeadset = 5,
};

// Results of IVR::GetTrackingSpace.
enum TrackingSpace : int32_t
{
    Standing = 0,
    Seated = 1,
    RawUncalibrated = 2,
};

// One stereo (or mono) output of the scene: a headset runtime, the anaglyph or the plain
// desktop view. Room space is z-up in metres; every back end turns its runtime's y-up
// tracking space into it by +90 degrees about x (RoomSpace.h).
//
// The application drives it in this order:
//   once:        Init (window size), CreateRenderTargets
//   per frame:   Update (frame time), PollEvents (listener), GetDeviceType,
//                GetHeadPosition, GetTrackingSpace;
//                SetScreenBufferSizes (window sizes); for each eye below GetEyeCount:
//                BeginEye, RefreshMultisampling, GetEyeDepthTexture, BindRenderTarget,
//                draw the scene, EndEyeMultisampled (eye, 16) when "MSAA" is on else
//                EndEye; then SubmitFrame (window sizes, possibly all zero).
// The destructor releases the runtime and every GL object the back end made. Used on
// the thread that owns the GL context and the window.
class VE_API IVR
{
public:
    IVR() = default;
    virtual ~IVR() = default;
    IVR(const IVR&) = delete;
    IVR& operator=(const IVR&) = delete;

    virtual bool Init(int32_t windowWidth, int32_t windowHeight) = 0;
    virtual bool IsHeadsetPresent() = 0;
    virtual bool CreateRenderTargets() = 0;
    // Binds the eye's target and fills `info` (eye 0 left, 1 right).
    virtual void BeginEye(int32_t eye, EyeRenderInfo& info) = 0;
    virtual void EndEye(int32_t eye) = 0;
    virtual void EndEyeMultisampled(int32_t eye, int32_t samples);
    // The GL name of the depth texture the eye renders into; 0 when there is none.
    virtual uint32_t GetEyeDepthTexture(int32_t eye) = 0;
    virtual void SetScreenBufferSizes(const ScreenBufferSizes& sizes) = 0;
    virtual void RefreshMultisampling() {}
    // Views per frame.
    virtual int32_t GetEyeCount() = 0;
    virtual glm::vec3 GetHeadPosition() = 0;
    virtual void Update(float frameTime) = 0;
    // Mirrors into the desktop window of the given sizes.
    virtual void SubmitFrame(const ScreenBufferSizes& sizes) = 0;
    // Delivers the controller events since the last call; a null listener gets nothing.
    virtual void PollEvents(IControllerListener* listener) = 0;
    virtual const IControllerList& GetDevices() = 0;
    // A TrackingSpace.
    virtual int32_t GetTrackingSpace() = 0;
    // Whether the eye targets are multisampled.
    virtual bool IsMultisampled() { return false; }
    virtual void SetMirrorBothEyes(bool /*mirrorBothEyes*/) {}
    virtual bool GetMirrorBothEyes() { return false; }
    virtual void BindRenderTarget() {}
    // A VRDeviceType.
    virtual int32_t GetDeviceType() = 0;
    // The model number of the right (true) or left hand's controller; empty when unknown.
    virtual std::string GetControllerModel(bool /*right*/) { return std::string(); }
    // The runtime's model number of a hand's controller; "" where the runtime names none.
    virtual std::string GetControllerModelNumber(bool /*isPrimaryHand*/) { return std::string(); }
    virtual bool IsHeadsetWorn() { return false; }
    virtual bool IsHmdModeFlagSet() { return false; }
    virtual bool WasHmdModeFlagSet() { return false; }
    // Whether the hand controllers have the lower face button.
    virtual bool HasFaceButton() { return true; }
    // Eye distance in metres.
    virtual float GetIPD() { return 0.064f; }
    virtual int32_t GetCurrentEye() { return m_currentEye; }
    virtual void SetCurrentEye(int32_t eye) { m_currentEye = eye; }

protected:
    int32_t m_currentEye = 0;
};
} // namespace Qe::VR
