#pragma once
#include "qeframework/qevr/IVR.h"

namespace Qe::VR
{
// A back end without headset or output that answers only what kind it is: the hardware
// type and whether its controllers have a face button, both settable. For what draws or
// decides by headset type (controller models, button labels) without a runtime.
class TypeOnlyVR : public IVR
{
public:
    int32_t type = OculusHeadset;
    bool faceButton = true;
    IControllerList devices;
    // The model numbers of the primary and the secondary hand's controllers.
    std::string primaryModelNumber;
    std::string secondaryModelNumber;

    bool Init(int32_t, int32_t) override { return true; }
    bool IsHeadsetPresent() override { return true; }
    bool CreateRenderTargets() override { return true; }
    void BeginEye(int32_t, EyeRenderInfo&) override {}
    void EndEye(int32_t) override {}
    uint32_t GetEyeDepthTexture(int32_t) override { return 0; }
    void SetScreenBufferSizes(const ScreenBufferSizes&) override {}
    int32_t GetEyeCount() override { return 1; }
    glm::vec3 GetHeadPosition() override { return glm::vec3(0.0f); }
    void Update(float) override {}
    void SubmitFrame(const ScreenBufferSizes&) override {}
    void PollEvents(IControllerListener*) override {}
    const IControllerList& GetDevices() override { return devices; }
    int32_t GetTrackingSpace() override { return 0; }
    int32_t GetDeviceType() override { return type; }
    bool HasFaceButton() override { return faceButton; }
    std::string GetControllerModelNumber(bool isPrimaryHand) override
    {
        return isPrimaryHand ? primaryModelNumber : secondaryModelNumber;
    }
};
} // namespace Qe::VR
