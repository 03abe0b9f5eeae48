#pragma once
// A scripted OpenVR runtime for the tests: one object serves as loader, system and
// compositor. Tests set what the runtime reports (devices, poses, buttons, events,
// failures) and read back what the engine did (submitted eye images, haptic pulses,
// initialisations).
#include "platform/OpenVRRuntime.h"
#include "qeframework/qevr/shared/StereoScene.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VeTest
{
using namespace Platform;

// A runtime matrix from a glm one (rotation and translation).
inline OpenVRMatrix34 ToOpenVR(const glm::mat4& m)
{
    OpenVRMatrix34 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m[c][r];
    return out;
}

inline glm::mat4 FromOpenVR(const OpenVRMatrix34& m)
{
    glm::mat4 out(1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[c][r] = m.m[r][c];
    return out;
}

struct SimulatedDevice
{
    OpenVRDeviceClass deviceClass = OpenVRDeviceClass::Invalid;
    bool connected = false;
    glm::mat4 pose{1.0f}; // tracking space
    std::string modelNumber;
    std::string renderModel;
    std::string manufacturer;
    uint64_t supportedButtons = 0;
    int32_t vendorMode = 0;
    bool hasState = false;
    OpenVRControllerState state;
};

struct SubmittedEye
{
    OpenVREye eye = OpenVREye::Left;
    OpenVRTextureType type = OpenVRTextureType::OpenGL;
    OpenVRColorSpace colorSpace = OpenVRColorSpace::Auto;
    bool hadBounds = false;
    TextureContents image;
};

struct HapticPulse
{
    uint32_t device;
    uint32_t axis;
    uint16_t microseconds;
    bool operator==(const HapticPulse&) const = default;
};

class SimulatedOpenVR final : public OpenVRRuntime, public OpenVRSystem, public OpenVRCompositor
{
public:
    // Script.
    OpenVRInitError initError = kOpenVRInitNone;
    bool systemVersionValid = true;
    bool offersCompositor = true;
    uint32_t renderWidth = 40;
    uint32_t renderHeight = 32;
    glm::mat4 eyeToHead[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    // left, right, top, bottom as the runtime publishes them (bottom is the upper edge).
    float projection[2][4] = {{-1.0f, 1.0f, -1.0f, 1.0f}, {-1.0f, 1.0f, -1.0f, 1.0f}};
    SimulatedDevice devices[kOpenVRMaxDevices];
    uint32_t leftHand = kOpenVRInvalidDevice;
    uint32_t rightHand = kOpenVRInvalidDevice;
    std::deque<OpenVREvent> events;
    bool endlessEvents = false;
    OpenVRTrackingUniverse trackingSpace = OpenVRTrackingUniverse::Standing;
    OpenVRCompositorError waitError = 0;
    OpenVRCompositorError submitError = 0;
    bool nanPoses = false;
    // Asked for their length, string properties report this many bytes less than they
    // then write.
    uint32_t stringLengthLie = 0;

    // What happened.
    int initCount = 0;
    int shutdownCount = 0;
    uint32_t token = 0;
    int waitCount = 0;
    std::vector<SubmittedEye> submitted;
    std::vector<HapticPulse> pulses;

    // Loader.
    uint32_t VR_InitInternal2(OpenVRInitError& error, OpenVRApplicationType type,
                              const char* startupInfo) override
    {
        applicationType = type;
        startupInfoGiven = startupInfo != nullptr;
        error = initError;
        if (error != kOpenVRInitNone)
            return 0;
        ++initCount;
        return ++token;
    }
    bool VR_IsInterfaceVersionValid(const char* version) override
    {
        return std::string(version) == kOpenVRSystemVersion ? systemVersionValid : true;
    }
    OpenVRSystem* GetSystemInterface(const char* version, OpenVRInitError& error) override
    {
        if (std::string(version) != kOpenVRSystemVersion || initCount == shutdownCount)
        {
            error = kOpenVRInitInterfaceNotFound;
            return nullptr;
        }
        return this;
    }
    OpenVRCompositor* GetCompositorInterface(const char* version, OpenVRInitError& error) override
    {
        if (std::string(version) != kOpenVRCompositorVersion || !offersCompositor ||
            initCount == shutdownCount)
        {
            error = kOpenVRInitInterfaceNotFound;
            return nullptr;
        }
        return this;
    }
    uint32_t VR_GetInitToken() override { return token; }
    void VR_ShutdownInternal() override { ++shutdownCount; }
    std::string VR_GetVRInitErrorAsEnglishDescription(OpenVRInitError error) override
    {
        return "simulated failure " + std::to_string(error);
    }

    // System.
    void GetRecommendedRenderTargetSize(uint32_t& width, uint32_t& height) override
    {
        width = renderWidth;
        height = renderHeight;
    }
    void GetProjectionRaw(OpenVREye eye, float& left, float& right, float& top,
                          float& bottom) override
    {
        const float* p = projection[int(eye)];
        left = p[0];
        right = p[1];
        top = p[2];
        bottom = p[3];
    }
    OpenVRMatrix34 GetEyeToHeadTransform(OpenVREye eye) override
    {
        return ToOpenVR(eyeToHead[int(eye)]);
    }
    uint32_t GetTrackedDeviceIndexForControllerRole(OpenVRControllerRole role) override
    {
        return role == OpenVRControllerRole::LeftHand    ? leftHand
               : role == OpenVRControllerRole::RightHand ? rightHand
                                                         : kOpenVRInvalidDevice;
    }
    OpenVRDeviceClass GetTrackedDeviceClass(uint32_t device) override
    {
        return device < kOpenVRMaxDevices ? devices[device].deviceClass
                                          : OpenVRDeviceClass::Invalid;
    }
    int32_t GetInt32TrackedDeviceProperty(uint32_t device, OpenVRProperty property,
                                          OpenVRPropertyError* error) override
    {
        if (error)
            *error = 0;
        if (device < kOpenVRMaxDevices && property == OpenVRProperty::HeadsetVendorMode)
            return devices[device].vendorMode;
        return 0;
    }
    uint64_t GetUint64TrackedDeviceProperty(uint32_t device, OpenVRProperty property,
                                            OpenVRPropertyError* error) override
    {
        if (error)
            *error = 0;
        if (device < kOpenVRMaxDevices && property == OpenVRProperty::SupportedButtons)
            return devices[device].supportedButtons;
        return 0;
    }
    uint32_t GetStringTrackedDeviceProperty(uint32_t device, OpenVRProperty property, char* buffer,
                                            uint32_t capacity, OpenVRPropertyError* error) override
    {
        if (error)
            *error = 0;
        if (device >= kOpenVRMaxDevices)
            return 0;
        const SimulatedDevice& d = devices[device];
        const std::string& value = property == OpenVRProperty::ModelNumber        ? d.modelNumber
                                   : property == OpenVRProperty::RenderModelName  ? d.renderModel
                                   : property == OpenVRProperty::ManufacturerName ? d.manufacturer
                                                                                  : empty;
        if (value.empty())
            return 0;
        const uint32_t needed = uint32_t(value.size()) + 1;
        if (!buffer)
            return needed - std::min(needed - 1, stringLengthLie);
        if (capacity >= needed)
        {
            std::memcpy(buffer, value.c_str(), needed);
            return needed;
        }
        std::memset(buffer, 'x', capacity); // as much as fits, without a terminating zero
        return needed;
    }
    bool PollNextEvent(OpenVREvent& event) override
    {
        if (endlessEvents)
        {
            event = OpenVREvent{kOpenVREventDeviceUpdated, 0, 0};
            ++eventsPolled;
            return true;
        }
        if (events.empty())
            return false;
        event = events.front();
        events.pop_front();
        ++eventsPolled;
        return true;
    }
    bool GetControllerState(uint32_t device, OpenVRControllerState& state) override
    {
        if (device >= kOpenVRMaxDevices || !devices[device].hasState)
            return false;
        state = devices[device].state;
        return true;
    }
    void TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) override
    {
        pulses.push_back({device, axis, microseconds});
    }

    // Compositor.
    OpenVRTrackingUniverse GetTrackingSpace() override { return trackingSpace; }
    OpenVRCompositorError WaitGetPoses(OpenVRDevicePose* renderPoses, uint32_t renderPoseCount,
                                       OpenVRDevicePose* gamePoses, uint32_t gamePoseCount) override
    {
        ++waitCount;
        gamePosesAsked = gamePoses != nullptr || gamePoseCount != 0;
        if (waitError != 0)
            return waitError;
        for (uint32_t i = 0; i < renderPoseCount && i < kOpenVRMaxDevices; ++i)
        {
            glm::mat4 pose = devices[i].pose;
            if (nanPoses)
                pose[3].x = std::numeric_limits<float>::quiet_NaN();
            renderPoses[i].deviceToAbsoluteTracking = ToOpenVR(pose);
            renderPoses[i].deviceIsConnected = devices[i].connected;
            renderPoses[i].poseIsValid = devices[i].connected;
        }
        return 0;
    }
    OpenVRCompositorError Submit(OpenVREye eye, const OpenVRTexture& texture,
                                 const OpenVRTextureBounds* bounds) override
    {
        SubmittedEye s;
        s.eye = eye;
        s.type = texture.type;
        s.colorSpace = texture.colorSpace;
        s.hadBounds = bounds != nullptr;
        s.image = ReadTexture(unsigned(texture.handle));
        submitted.push_back(std::move(s));
        return submitError;
    }

    // Helpers for scripts.
    void Connect(uint32_t index, OpenVRDeviceClass deviceClass, const std::string& renderModel,
                 const std::string& modelNumber = "")
    {
        SimulatedDevice& d = devices[index];
        d.deviceClass = deviceClass;
        d.connected = true;
        d.renderModel = renderModel;
        d.modelNumber = modelNumber;
        d.hasState = deviceClass == OpenVRDeviceClass::Controller ||
                     deviceClass == OpenVRDeviceClass::Headset;
    }
    void Disconnect(uint32_t index)
    {
        devices[index].connected = false;
        devices[index].hasState = false;
    }
    void Send(uint32_t type, uint32_t device, uint32_t button = 0)
    {
        events.push_back(OpenVREvent{type, device, button});
    }

    OpenVRApplicationType applicationType = OpenVRApplicationType::Scene;
    bool startupInfoGiven = false;
    bool gamePosesAsked = false;
    int eventsPolled = 0;

private:
    const std::string empty;
};
} // namespace VeTest
