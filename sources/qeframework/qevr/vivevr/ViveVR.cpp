#include "qeframework/qevr/vivevr/ViveVR.h"

#include "logging/Print.h"
#include "platform/OpenVRRuntime.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qevr/ControllerModels.h"
#include "qeframework/qevr/RoomSpace.h"
#include "qeframework/qevr/vivevr/ViveController.h"
#include "qeframework/qevr/vivevr/detail/OpenVRContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Qe::VR
{
using namespace Platform;

namespace
{
// Samples of the eye targets, unless the driver offers fewer.
constexpr GLint kEyeSamples = 4;
// A string property longer than this is not believed.
constexpr uint32_t kMaxPropertyBytes = 64 * 1024;

glm::mat4 ToMat4(const OpenVRMatrix34& m)
{
    return glm::mat4(glm::vec4(m.m[0][0], m.m[1][0], m.m[2][0], 0.0f),
                     glm::vec4(m.m[0][1], m.m[1][1], m.m[2][1], 0.0f),
                     glm::vec4(m.m[0][2], m.m[1][2], m.m[2][2], 0.0f),
                     glm::vec4(m.m[0][3], m.m[1][3], m.m[2][3], 1.0f));
}

OpenVREye EyeOf(int32_t eye)
{
    return eye == 0 ? OpenVREye::Left : OpenVREye::Right;
}

void DeleteTexture(uint32_t& name)
{
    if (name != 0)
    {
        OpenGL::Get().DeleteTextures(1, &name);
        name = 0;
    }
}

void DeleteFramebuffer(uint32_t& name)
{
    if (name != 0)
    {
        OpenGL::Get().DeleteFramebuffers(1, &name);
        name = 0;
    }
}

void Detach(const IControllerPtr& device)
{
    if (auto* controller = dynamic_cast<ViveController*>(device.get()))
    {
        controller->Detach();
    }
}
} // namespace

ViveVR::ViveVR()
    : m_context(std::make_unique<Detail::OpenVRContext>(GetOpenVRRuntime())),
      m_poses(std::make_unique<OpenVRDevicePose[]>(kMaxDevices))
{
    Print(LogLevel::Info, "Creating ViveVR");
}

ViveVR::~ViveVR()
{
    Print(LogLevel::Info, "Exiting ViveVR");
    // Controllers the tools still hold keep their last values and stop asking the
    // runtime, which goes now.
    for (const IControllerPtr& device : m_slots)
    {
        Detach(device);
    }
    Detach(m_left);
    Detach(m_right);
    DeleteTargets();
    m_poses.reset();
    m_context->Shutdown();
}

OpenVRSystem* ViveVR::System()
{
    return m_context->System();
}

bool ViveVR::Init(int32_t windowWidth, int32_t windowHeight)
{
    std::string ignored;
    return Init(windowWidth, windowHeight, ignored);
}

bool ViveVR::Init(int32_t /*windowWidth*/, int32_t /*windowHeight*/, std::string& errorText)
{
    m_context->Shutdown();
    const OpenVRInitError error = m_context->Initialise();
    if (error != kOpenVRInitNone)
    {
        const std::string description =
            m_context->Runtime().VR_GetVRInitErrorAsEnglishDescription(error);
        VE_LOG_WARNING("Unable to init VR runtime: %s", description.c_str());
        errorText = description;
        return false;
    }
    if (!m_context->Compositor())
    {
        VE_LOG_WARNING("Compositor initialization failed. See log file for details\n");
        return false;
    }
    m_rescanPending = true;
    m_deviceType = GetDeviceType();
    OpenVRSystem* system = System();
    const glm::mat4 left = ToMat4(system->GetEyeToHeadTransform(OpenVREye::Left));
    const glm::mat4 right = ToMat4(system->GetEyeToHeadTransform(OpenVREye::Right));
    const float ipd = right[3].x - left[3].x;
    m_ipd = std::isfinite(ipd) ? ipd : m_ipd;
    return true;
}

bool ViveVR::IsHeadsetPresent()
{
    return System() != nullptr && m_context->Compositor() != nullptr;
}

bool ViveVR::CreateEyeTargets(EyeTargets& eye, int32_t samples)
{
    auto& gl = OpenGL::Get();
    const GLsizei width = GLsizei(m_renderWidth);
    const GLsizei height = GLsizei(m_renderHeight);

    gl.GenFramebuffers(1, &eye.renderFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, eye.renderFramebuffer);
    gl.GenTextures(1, &eye.depthTexture);
    gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, eye.depthTexture);
    gl.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_DEPTH24_STENCIL8, width, height,
                             GL_TRUE);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE,
                            eye.depthTexture, 0);
    gl.GenTextures(1, &eye.colorTexture);
    gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, eye.colorTexture);
    gl.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_SRGB8_ALPHA8, width, height,
                             GL_TRUE);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE,
                            eye.colorTexture, 0);
    gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);

    gl.GenFramebuffers(1, &eye.resolveFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, eye.resolveFramebuffer);
    gl.GenTextures(1, &eye.resolveTexture);
    gl.BindTexture(GL_TEXTURE_2D, eye.resolveTexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eye.resolveTexture,
                            0);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    VEASSERT(status == GL_FRAMEBUFFER_COMPLETE, "The eye's resolve target is incomplete: 0x%x",
             status);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void ViveVR::DeleteTargets()
{
    for (EyeTargets& eye : m_eyes)
    {
        DeleteFramebuffer(eye.renderFramebuffer);
        DeleteFramebuffer(eye.resolveFramebuffer);
        DeleteTexture(eye.depthTexture);
        DeleteTexture(eye.colorTexture);
        DeleteTexture(eye.resolveTexture);
    }
}

bool ViveVR::CreateRenderTargets()
{
    OpenVRSystem* system = System();
    if (!system)
    {
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    system->GetRecommendedRenderTargetSize(width, height);
    DeleteTargets();

    auto& gl = OpenGL::Get();
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width == 0 || height == 0 || width > uint32_t(maxSize) || height > uint32_t(maxSize))
    {
        if (m_reported.First("target size"))
        {
            VE_LOG_ERROR("OpenVR asks for eye targets of %u x %u pixels; this GL allows 1 to %d",
                         width, height, maxSize);
        }
        m_renderWidth = 0;
        m_renderHeight = 0;
        return false;
    }
    m_renderWidth = width;
    m_renderHeight = height;

    GLint colourSamples = 0;
    GLint depthSamples = 0;
    gl.GetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colourSamples);
    gl.GetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depthSamples);
    const GLint samples = std::max(1, std::min({kEyeSamples, colourSamples, depthSamples}));
    const bool left = CreateEyeTargets(m_eyes[0], samples);
    const bool right = CreateEyeTargets(m_eyes[1], samples);
    return left && right;
}

bool ViveVR::RoomPose(uint32_t index, glm::mat4& pose)
{
    pose = TrackingToRoom() * ToMat4(m_poses[index].deviceToAbsoluteTracking);
    return IsFinite(pose);
}

void ViveVR::BeginEye(int32_t eye, EyeRenderInfo& info)
{
    const int32_t e = eye == 0 ? 0 : 1;
    OpenVRSystem* system = System();
    if (!HasTargets() || !system)
    {
        info.m_width = 0;
        info.m_height = 0;
        return;
    }
    auto& gl = OpenGL::Get();
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    gl.Enable(GL_MULTISAMPLE);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_eyes[e].renderFramebuffer);
    gl.Viewport(0, 0, GLsizei(m_renderWidth), GLsizei(m_renderHeight));
    info.m_width = int32_t(m_renderWidth);
    info.m_height = int32_t(m_renderHeight);

    glm::mat4 eyeToHead(1.0f);
    if (m_deviceType == WindowsMixedRealityHeadset || m_deviceType == WindowsMixedRealityReverb)
    {
        eyeToHead[3].x = e == 0 ? -m_ipd * 0.5f : m_ipd * 0.5f;
    }
    else
    {
        eyeToHead = ToMat4(system->GetEyeToHeadTransform(EyeOf(e)));
    }
    glm::mat4 head(1.0f);
    RoomPose(0, head);
    const glm::mat4 m = head * eyeToHead;
    info.m_rotation = glm::mat4(glm::mat3(m));
    info.m_position = glm::vec3(m[3]);

    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    system->GetProjectionRaw(EyeOf(e), left, right, top, bottom);
    info.m_tangents[0] = std::fabs(left);
    info.m_tangents[1] = std::fabs(right);
    info.m_tangents[2] = std::fabs(bottom);
    info.m_tangents[3] = std::fabs(top);
}

void ViveVR::EndEye(int32_t eye)
{
    if (!HasTargets())
    {
        return;
    }
    const EyeTargets& targets = m_eyes[eye == 0 ? 0 : 1];
    auto& gl = OpenGL::Get();
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    gl.Disable(GL_MULTISAMPLE);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, targets.renderFramebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, targets.resolveFramebuffer);
    const GLint width = GLint(m_renderWidth);
    const GLint height = GLint(m_renderHeight);
    gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Enable(GL_MULTISAMPLE);
}

uint32_t ViveVR::GetEyeDepthTexture(int32_t eye)
{
    return m_eyes[eye == 0 ? 0 : 1].depthTexture;
}

glm::vec3 ViveVR::GetHeadPosition()
{
    glm::mat4 head(1.0f);
    RoomPose(0, head);
    return glm::vec3(head[3]);
}

void ViveVR::Update(float frameTime)
{
    OpenVRSystem* system = System();
    m_previousHmdFlag = m_hmdFlag;
    OpenVRPropertyError error = 0;
    m_hmdFlag = system && system->GetInt32TrackedDeviceProperty(
                              0, OpenVRProperty::HeadsetVendorMode, &error) == 3;
    if (m_debounceTimer < kDebounceSeconds && std::isfinite(frameTime) && frameTime > 0.0f)
    {
        m_debounceTimer += frameTime;
    }

    OpenVRCompositor* compositor = m_context->Compositor();
    if (!compositor)
    {
        return;
    }
    std::vector<OpenVRDevicePose> poses(kMaxDevices);
    const OpenVRCompositorError waitError =
        compositor->WaitGetPoses(poses.data(), kMaxDevices, nullptr, 0);
    if (waitError != 0)
    {
        if (m_reported.First("wait poses"))
        {
            VE_LOG_WARNING("OpenVR gave no poses (error %d); the last ones stay", waitError);
        }
    }
    else
    {
        for (uint32_t i = 0; i < kMaxDevices; ++i)
        {
            if (!IsFinite(TrackingToRoom() * ToMat4(poses[i].deviceToAbsoluteTracking)))
            {
                if (m_reported.First("nan pose"))
                {
                    VE_LOG_WARNING("OpenVR gave a pose that is not a number for device %u; "
                                   "the last one stays",
                                   i);
                }
                poses[i].deviceToAbsoluteTracking = m_poses[i].deviceToAbsoluteTracking;
            }
            m_poses[i] = poses[i];
        }
    }
    for (uint32_t i = 0; i < kMaxDevices; ++i)
    {
        const IControllerPtr& device = m_slots[i];
        if (!device)
        {
            continue;
        }
        glm::mat4 pose(1.0f);
        RoomPose(i, pose);
        device->SetPosition(glm::vec3(pose[3]));
        device->SetOrientation(glm::mat4(glm::mat3(pose)));
        device->Update(frameTime);
    }
}

void ViveVR::SubmitFrame(const ScreenBufferSizes& sizes)
{
    if (!HasTargets())
    {
        return;
    }
    if (OpenVRCompositor* compositor = m_context->Compositor())
    {
        for (int32_t e = 0; e < 2; ++e)
        {
            OpenVRTexture texture;
            texture.handle = m_eyes[e].resolveTexture;
            texture.type = OpenVRTextureType::OpenGL;
            texture.colorSpace = OpenVRColorSpace::Linear;
            const OpenVRCompositorError error = compositor->Submit(EyeOf(e), texture, nullptr);
            if (error != 0 && m_reported.First("submit"))
            {
                VE_LOG_WARNING("The OpenVR compositor refused an eye image (error %d)", error);
            }
        }
    }

    auto& gl = OpenGL::Get();
    gl.Disable(GL_MULTISAMPLE);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[0].resolveFramebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const GLint width = GLint(m_renderWidth);
    const GLint height = GLint(m_renderHeight);
    const GLint windowWidth = sizes.m_framebufferWidth;
    const GLint windowHeight = sizes.m_framebufferHeight;
    if (m_mirrorBothEyes)
    {
        gl.BlitFramebuffer(0, 0, width, height, 0, 0, windowWidth / 2, windowHeight,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[1].resolveFramebuffer);
        gl.BlitFramebuffer(0, 0, width, height, windowWidth / 2, 0, windowWidth, windowHeight,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    else
    {
        // The middle of the eye fills the window.
        gl.BlitFramebuffer(0, 0, width, height, 0, GLint(-0.5 * windowHeight), windowWidth,
                           GLint(1.5 * windowHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Enable(GL_MULTISAMPLE);
}

std::string ViveVR::StringProperty(uint32_t device, int32_t property)
{
    OpenVRSystem* system = System();
    if (!system || device >= kMaxDevices)
    {
        return std::string();
    }
    const auto which = OpenVRProperty(property);
    OpenVRPropertyError error = 0;
    const uint32_t length =
        system->GetStringTrackedDeviceProperty(device, which, nullptr, 0, &error);
    if (length == 0 || length > kMaxPropertyBytes)
    {
        return std::string();
    }
    std::vector<char> buffer(length, '\0');
    const uint32_t written =
        system->GetStringTrackedDeviceProperty(device, which, buffer.data(), length, &error);
    if (written == 0 || written > length)
    {
        return std::string();
    }
    // The runtime's zero ends the text; one missing ends it at the buffer's end.
    return std::string(buffer.data(), strnlen(buffer.data(), length));
}

std::string ViveVR::GetDeviceModel(uint32_t device)
{
    return StringProperty(device, int32_t(OpenVRProperty::ModelNumber));
}

bool ViveVR::HasWindowsMRModel(uint32_t device)
{
    return IsWindowsMixedRealityController(GetDeviceModel(device));
}

int32_t ViveVR::GetDeviceType()
{
    if (!System())
    {
        return m_deviceType;
    }
    const std::string manufacturer = StringProperty(0, int32_t(OpenVRProperty::ManufacturerName));
    if (manufacturer == "HTC")
    {
        return HtcHeadset;
    }
    if (manufacturer == "Oculus")
    {
        return OculusHeadset;
    }
    if (manufacturer == "WindowsMR")
    {
        const int32_t hand = m_rightIndex != -1 ? m_rightIndex : m_leftIndex;
        const bool reverb = hand != -1 && HasWindowsMRModel(uint32_t(hand));
        return reverb ? WindowsMixedRealityReverb : WindowsMixedRealityHeadset;
    }
    return OtherOpenVRHeadset;
}

std::string ViveVR::GetControllerModel(bool right)
{
    const int32_t hand = right ? m_rightIndex : m_leftIndex;
    return hand == -1 ? std::string() : GetDeviceModel(uint32_t(hand));
}

bool ViveVR::IsHeadsetWorn()
{
    OpenVRSystem* system = System();
    OpenVRControllerState state;
    if (!system || !system->GetControllerState(0, state))
    {
        return false;
    }
    return (state.buttonPressed >> 31) & 1u;
}

bool ViveVR::HasFaceButton()
{
    OpenVRSystem* system = System();
    const int32_t hand = m_leftIndex != -1 ? m_leftIndex : m_rightIndex;
    if (!system || hand == -1)
    {
        return false;
    }
    OpenVRPropertyError error = 0;
    const uint64_t buttons = system->GetUint64TrackedDeviceProperty(
        uint32_t(hand), OpenVRProperty::SupportedButtons, &error);
    return (buttons >> 7) & 1u;
}

int32_t ViveVR::GetTrackingSpace()
{
    OpenVRCompositor* compositor = System() ? m_context->Compositor() : nullptr;
    if (!compositor)
    {
        return Seated;
    }
    switch (compositor->GetTrackingSpace())
    {
    case OpenVRTrackingUniverse::Standing:
        return Standing;
    case OpenVRTrackingUniverse::RawAndUncalibrated:
        return RawUncalibrated;
    default:
        return Seated;
    }
}

void ViveVR::Rescan(IControllerListener* listener)
{
    OpenVRSystem* system = System();
    if (!system)
    {
        return;
    }
    for (uint32_t i = 0; i < kMaxDevices; ++i)
    {
        IControllerPtr& slot = m_slots[i];
        const bool connected = m_poses[i].deviceIsConnected;
        if (!connected && slot)
        {
            m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), slot), m_devices.end());
            const std::string name = slot->GetName();
            slot.reset();
            Print(LogLevel::Info, "Removed OpenVR device: %s", name.c_str());
        }
        else if (connected && !slot)
        {
            const std::string name = StringProperty(i, int32_t(OpenVRProperty::RenderModelName));
            switch (system->GetTrackedDeviceClass(i))
            {
            case OpenVRDeviceClass::Headset:
                slot = std::make_shared<ViveTrackedDevice>(name, int32_t(i), IController::Headset);
                break;
            case OpenVRDeviceClass::Controller:
                if (HasWindowsMRModel(i))
                {
                    slot = std::make_shared<WindowsMRController>(name, int32_t(i), system);
                }
                else
                {
                    slot = std::make_shared<ViveController>(name, int32_t(i), system);
                }
                break;
            case OpenVRDeviceClass::TrackingReference:
                slot = std::make_shared<ViveTrackedDevice>(name, int32_t(i),
                                                           IController::TrackingReference);
                break;
            default:
                break;
            }
            if (slot)
            {
                m_devices.push_back(slot);
                Print(LogLevel::Info, "Added OpenVR device: %s", name.c_str());
            }
        }
    }
    AssignHands();
    if (listener)
    {
        listener->OnControllersChanged(m_devices, m_left, m_right);
    }
}

void ViveVR::AssignHands()
{
    OpenVRSystem* system = System();
    auto handIndex = [&](OpenVRControllerRole role) -> int32_t
    {
        const uint32_t index = system->GetTrackedDeviceIndexForControllerRole(role);
        if (index == kOpenVRInvalidDevice)
        {
            return -1;
        }
        if (index >= kMaxDevices)
        {
            if (m_reported.First("hand index"))
            {
                VE_LOG_WARNING("OpenVR names device %u as a hand; only %u devices are tracked",
                               index, kMaxDevices);
            }
            return -1;
        }
        return int32_t(index);
    };
    const int32_t left = handIndex(OpenVRControllerRole::LeftHand);
    const int32_t right = handIndex(OpenVRControllerRole::RightHand);
    if (left != -1 && left == m_rightIndex)
    {
        // The runtime swapped the roles: each hand keeps the device it had.
        m_leftIndex = right;
    }
    else if (right == -1)
    {
        m_leftIndex = left;
        m_rightIndex = -1;
    }
    else if (right == m_leftIndex)
    {
        m_rightIndex = left;
    }
    else
    {
        m_leftIndex = left;
        m_rightIndex = right;
    }
    if (m_leftIndex != -1)
    {
        m_left = m_slots[m_leftIndex];
    }
    if (m_rightIndex != -1)
    {
        m_right = m_slots[m_rightIndex];
    }
    // A hand whose device was removed is no hand any more.
    auto present = [&](const IControllerPtr& device)
    { return std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end(); };
    if (m_left && !present(m_left))
    {
        m_left.reset();
    }
    if (m_right && !present(m_right))
    {
        m_right.reset();
    }
}

int32_t ViveVR::MapButton(const OpenVREvent& event, const IControllerPtr& device)
{
    const uint32_t button = event.button;
    if (!HasWindowsMRModel(event.trackedDeviceIndex))
    {
        switch (button)
        {
        case 1:
            return IController::Menu;
        case 2:
            return IController::Grip;
        case 7:
            return IController::FaceButton;
        case 32:
            return IController::Touchpad;
        case 33:
            return IController::Trigger;
        default:
            return IController::Other;
        }
    }
    switch (button)
    {
    case 2:
        return IController::Grip;
    case 7:
        return IController::Menu;
    case 33:
        return IController::Trigger;
    case 34:
        return IController::Touchpad;
    case 32:
        break;
    default:
        return IController::Other;
    }
    // The stick's click counts as the lower face button only while the stick is pushed
    // off centre, and for the release that follows such a press.
    bool offCentre = false;
    if (device)
    {
        const std::vector<IController::Axis>& axes = device->GetAxes();
        offCentre = !axes.empty() && axes[0].first != 0.0f && axes[0].second != 0.0f;
    }
    if (offCentre)
    {
        m_stickEngaged = true;
        return IController::FaceButton;
    }
    if (m_stickEngaged && event.eventType == kOpenVREventButtonUnpress)
    {
        m_stickEngaged = false;
        return IController::FaceButton;
    }
    return IController::Other;
}

void ViveVR::HandleEvent(const OpenVREvent& event, IControllerListener* listener)
{
    const uint32_t index = event.trackedDeviceIndex;
    IControllerPtr device;
    if (index < kMaxDevices)
    {
        device = m_slots[index];
    }
    else if (index != kOpenVRInvalidDevice && m_reported.First("event index"))
    {
        VE_LOG_WARNING("OpenVR sent an event of device %u; only %u devices are tracked", index,
                       kMaxDevices);
    }
    const bool fromRight = device && device == m_right;
    const IControllerPtr controller = fromRight ? m_right : m_left;
    const IControllerPtr other = fromRight ? m_left : m_right;

    switch (event.eventType)
    {
    case kOpenVREventDeviceActivated:
        Print(LogLevel::Info, "VREvent: Tracked device activated");
        Rescan(listener);
        return;
    case kOpenVREventDeviceDeactivated:
        Print(LogLevel::Info, "VREvent: Tracked device deactivated");
        Rescan(listener);
        return;
    case kOpenVREventDeviceRoleChanged:
        Print(LogLevel::Info, "VREvent: Tracked device RoleChanged");
        Rescan(listener);
        return;
    case kOpenVREventDeviceUpdated:
        Print(LogLevel::Info, "VREvent: TrackedDeviceUpdated");
        return;
    case kOpenVREventButtonPress:
    case kOpenVREventButtonUnpress:
    case kOpenVREventButtonTouch:
    case kOpenVREventButtonUntouch:
        break;
    default:
        return;
    }

    const int32_t button = MapButton(event, device);
    if (event.eventType == kOpenVREventButtonUnpress)
    {
        // These buttons bounce: a second release soon after the first is dropped.
        const bool bouncy =
            (button == IController::Grip && m_deviceType == OculusHeadset) ||
            (button == IController::Touchpad && index < kMaxDevices && HasWindowsMRModel(index));
        if (bouncy)
        {
            if (m_debounceTimer < kDebounceSeconds)
            {
                return;
            }
            m_debounceTimer = 0.0f;
        }
    }
    switch (event.eventType)
    {
    case kOpenVREventButtonPress:
        Print(LogLevel::Info, "VREvent: ButtonPress");
        if (listener)
            listener->OnButtonPress(controller, other, button);
        break;
    case kOpenVREventButtonUnpress:
        Print(LogLevel::Info, "VREvent: ButtonUnpress");
        if (listener)
            listener->OnButtonUnpress(controller, other, button);
        break;
    case kOpenVREventButtonTouch:
        Print(LogLevel::Info, "VREvent: ButtonTouch");
        if (listener)
            listener->OnButtonTouch(controller, other, button);
        break;
    default:
        Print(LogLevel::Info, "VREvent: ButtonUntouch");
        if (listener)
            listener->OnButtonUntouch(controller, other, button);
        break;
    }
}

void ViveVR::PollEvents(IControllerListener* listener)
{
    OpenVRSystem* system = System();
    if (!system)
    {
        return;
    }
    OpenVREvent event;
    int handled = 0;
    while (handled < kMaxEventsPerPoll && system->PollNextEvent(event))
    {
        ++handled;
        if (m_rescanPending)
        {
            m_rescanPending = false;
            Rescan(listener);
        }
        HandleEvent(event, listener);
    }
    if (handled == kMaxEventsPerPoll && m_reported.First("event flood"))
    {
        VE_LOG_WARNING("OpenVR keeps sending events; the rest wait for the next frame");
    }
}
} // namespace Qe::VR
