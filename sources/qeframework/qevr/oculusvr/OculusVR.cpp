#include "qeframework/qevr/oculusvr/OculusVR.h"

#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qevr/RoomSpace.h"
#include "qeframework/qevr/oculusvr/OculusController.h"
#include "qeframework/qevr/oculusvr/VRTextureBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace Qe::VR
{
using namespace Platform;

namespace
{
glm::quat ToQuat(const OculusQuatf& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

glm::vec3 ToVec3(const OculusVector3f& v)
{
    return glm::vec3(v.x, v.y, v.z);
}

OculusPosef ToPose(const glm::quat& q, const glm::vec3& p)
{
    OculusPosef pose;
    pose.orientation = {q.x, q.y, q.z, q.w};
    pose.position = {p.x, p.y, p.z};
    return pose;
}

bool IsFinite(const OculusPosef& pose)
{
    const OculusQuatf& q = pose.orientation;
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           Qe::VR::IsFinite(ToVec3(pose.position));
}

// Each eye's pose: the head pose composed with the eye's offset from the head.
void ComposeEyePoses(const OculusPosef& head, const OculusPosef offsets[2], OculusPosef eyes[2])
{
    const glm::quat headRotation = ToQuat(head.orientation);
    const glm::vec3 headPosition = ToVec3(head.position);
    for (int e = 0; e < 2; ++e)
    {
        const glm::quat rotation = headRotation * ToQuat(offsets[e].orientation);
        const glm::vec3 position = headPosition + headRotation * ToVec3(offsets[e].position);
        eyes[e] = ToPose(rotation, position);
    }
}

// Room-space rotation and position of a runtime pose.
glm::mat4 RoomRotation(const OculusPosef& pose)
{
    return TrackingToRoom() * glm::mat4_cast(ToQuat(pose.orientation));
}

glm::vec3 RoomPosition(const OculusPosef& pose)
{
    return TrackingToRoom(ToVec3(pose.position));
}

const char* HandName(int hand)
{
    return hand == 1 ? "right_controller" : "left_controller";
}
} // namespace

OculusVR::OculusVR() : m_runtime(GetOculusRuntime())
{
    Print(LogLevel::Info, "Creating OculusVR");
}

OculusVR::~OculusVR()
{
    Print(LogLevel::Info, "Exiting OculusVR");
    DestroyMirror();
    if (m_mirrorFramebuffer != 0)
    {
        OpenGL::Get().DeleteFramebuffers(1, &m_mirrorFramebuffer);
        m_mirrorFramebuffer = 0;
    }
    m_eyeBuffers[0].reset();
    m_eyeBuffers[1].reset();
    for (const auto& hand : m_hands)
    {
        if (hand)
        {
            hand->Detach();
        }
    }
    if (m_session)
    {
        m_runtime->ovr_Destroy(m_session);
        m_session = nullptr;
    }
    if (m_initialised)
    {
        m_runtime->ovr_Shutdown();
    }
}

bool OculusVR::Init(int32_t windowWidth, int32_t windowHeight)
{
    if (m_session)
    {
        return true;
    }
    if (OculusFailed(m_runtime->ovr_Initialize()))
    {
        VE_LOG_WARNING("Unable to start the Oculus runtime: %s",
                       m_runtime->ovr_GetLastErrorInfo().errorString.c_str());
        return false;
    }
    m_initialised = true;
    if (OculusFailed(m_runtime->ovr_Create(m_session)) || !m_session)
    {
        VE_LOG_WARNING("Unable to open an Oculus session: %s",
                       m_runtime->ovr_GetLastErrorInfo().errorString.c_str());
        m_session = nullptr;
        m_runtime->ovr_Shutdown();
        m_initialised = false;
        return false;
    }
    m_hmdDesc = m_runtime->ovr_GetHmdDesc(m_session);
    Print(LogLevel::Info, "VR Product name: %s", m_hmdDesc.productName.c_str());
    Print(LogLevel::Info, "VR Manufacturer: %s", m_hmdDesc.manufacturer.c_str());
    m_mirrorWidth = windowWidth;
    m_mirrorHeight = windowHeight;
    m_mirrorBothEyes = true;
    return true;
}

bool OculusVR::IsHeadsetPresent()
{
    return m_runtime->ovr_GetHmdDesc(nullptr).type != int32_t(OculusHmdType::None);
}

bool OculusVR::CreateRenderTargets()
{
    if (!m_session)
    {
        return false;
    }
    auto& gl = OpenGL::Get();
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    bool complete = true;
    for (int32_t e = 0; e < 2; ++e)
    {
        const OculusFovPort& fov = m_hmdDesc.defaultEyeFov[e];
        OculusSizei size = m_runtime->ovr_GetFovTextureSize(m_session, e, fov, 1.0f);
        // The targets are rendered at twice the runtime's size in each direction.
        if (size.w <= 0 || size.h <= 0 || size.w > maxSize / 2 || size.h > maxSize / 2)
        {
            if (m_reported.First("target size"))
            {
                VE_LOG_ERROR("The Oculus runtime asks for eye targets of %d x %d pixels; this GL "
                             "allows up to %d",
                             size.w, size.h, maxSize / 2);
            }
            size = OculusSizei();
        }
        size.w *= 2;
        size.h *= 2;
        m_eyeBuffers[e] = std::make_unique<VRTextureBuffer>(m_runtime, m_session, size);
        complete = complete && m_eyeBuffers[e]->HasImages();
        m_eyeRenderDesc[e] = m_runtime->ovr_GetRenderDesc2(m_session, e, fov);
    }
    if (m_mirrorFramebuffer == 0)
    {
        gl.GenFramebuffers(1, &m_mirrorFramebuffer);
    }
    DestroyMirror();
    CreateMirror();
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    return complete;
}

void OculusVR::CreateMirror()
{
    // A window not shown (or minimised) has nothing to mirror into.
    if (!m_session || m_mirrorFramebuffer == 0 || m_mirrorWidth <= 0 || m_mirrorHeight <= 0)
    {
        return;
    }
    OculusMirrorTextureDesc desc;
    desc.format = OculusTextureFormat::R8G8B8A8_UNORM_SRGB;
    desc.width = m_mirrorWidth;
    desc.height = m_mirrorHeight;
    desc.mirrorOptions =
        m_mirrorBothEyes ? OculusMirrorOptions::Default : OculusMirrorOptions::LeftEyeOnly;
    if (OculusFailed(m_runtime->ovr_CreateMirrorTextureWithOptionsGL(m_session, desc, m_mirror)) ||
        !m_mirror)
    {
        Print(LogLevel::Info, "ERROR: Failed to create mirror texture: %s",
              m_runtime->ovr_GetLastErrorInfo().errorString.c_str());
        m_mirror = nullptr;
        return;
    }
    uint32_t texture = 0;
    m_runtime->ovr_GetMirrorTextureBufferGL(m_session, m_mirror, texture);
    auto& gl = OpenGL::Get();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_mirrorFramebuffer);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void OculusVR::DestroyMirror()
{
    if (!m_mirror)
    {
        return;
    }
    auto& gl = OpenGL::Get();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_mirrorFramebuffer);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    m_runtime->ovr_DestroyMirrorTexture(m_session, m_mirror);
    m_mirror = nullptr;
}

void OculusVR::SetMirrorBothEyes(bool mirrorBothEyes)
{
    if (m_mirror && mirrorBothEyes != m_mirrorBothEyes)
    {
        m_mirrorWidth = -1;
    }
    m_mirrorBothEyes = mirrorBothEyes;
}

void OculusVR::BeginEye(int32_t eye, EyeRenderInfo& info)
{
    const int32_t e = eye == 0 ? 0 : 1;
    VRTextureBuffer* buffer = m_eyeBuffers[e].get();
    if (!buffer || !buffer->HasImages())
    {
        info.m_width = 0;
        info.m_height = 0;
        return;
    }
    buffer->SetAndClearRenderSurface();
    info.m_width = buffer->GetSize().w;
    info.m_height = buffer->GetSize().h;
    info.m_rotation = RoomRotation(m_eyeRenderPose[e]);
    info.m_position = RoomPosition(m_eyeRenderPose[e]);
    const OculusFovPort& fov = m_hmdDesc.defaultEyeFov[e];
    info.m_tangents[0] = fov.leftTan;
    info.m_tangents[1] = fov.rightTan;
    info.m_tangents[2] = fov.upTan;
    info.m_tangents[3] = fov.downTan;
}

void OculusVR::EndEye(int32_t eye)
{
    if (VRTextureBuffer* buffer = m_eyeBuffers[eye == 0 ? 0 : 1].get())
    {
        buffer->Commit();
    }
}

uint32_t OculusVR::GetEyeDepthTexture(int32_t eye)
{
    VRTextureBuffer* buffer = m_eyeBuffers[eye == 0 ? 0 : 1].get();
    return buffer ? buffer->GetDepthTexture() : 0;
}

glm::vec3 OculusVR::GetHeadPosition()
{
    return (RoomPosition(m_eyeRenderPose[0]) + RoomPosition(m_eyeRenderPose[1])) * 0.5f;
}

bool OculusVR::IsHeadsetWorn()
{
    OculusSessionStatus status;
    if (!m_session || OculusFailed(m_runtime->ovr_GetSessionStatus(m_session, status)))
    {
        return false;
    }
    return status.hmdMounted;
}

void OculusVR::Update(float frameTime)
{
    if (!m_session)
    {
        return;
    }
    m_eyeOffsets[0] = m_eyeRenderDesc[0].hmdToEyePose;
    m_eyeOffsets[1] = m_eyeRenderDesc[1].hmdToEyePose;
    const double displayTime = m_runtime->ovr_GetPredictedDisplayTime(m_session, 0);
    m_sensorSampleTime = m_runtime->ovr_GetTimeInSeconds();
    const OculusTrackingState tracking =
        m_runtime->ovr_GetTrackingState(m_session, displayTime, true);
    if (IsFinite(tracking.headPose))
    {
        ComposeEyePoses(tracking.headPose, m_eyeOffsets, m_eyeRenderPose);
    }
    else if (m_reported.First("nan head"))
    {
        VE_LOG_WARNING("The Oculus runtime gave a head pose that is not a number; the last one "
                       "stays");
    }

    UpdateDevices(tracking);
    UpdateHand(0, tracking, frameTime);
    UpdateHand(1, tracking, frameTime);
}

void OculusVR::UpdateDevices(const OculusTrackingState& tracking)
{
    m_devicesChanged = false;
    const bool tracked[2] = {(tracking.handStatusFlags[0] & kOculusStatusOrientationTracked) != 0,
                             (tracking.handStatusFlags[1] & kOculusStatusOrientationTracked) != 0};
    if ((!tracked[0] && !tracked[1] && m_devices.empty()) ||
        (tracked[0] && tracked[1] && m_devices.size() == 2))
    {
        return;
    }
    for (auto it = m_devices.begin(); it != m_devices.end();)
    {
        const int hand = (*it)->GetIsRight() ? 1 : 0;
        if (tracked[hand])
        {
            ++it;
            continue;
        }
        if (m_hands[hand] == *it)
        {
            m_hands[hand]->Detach();
            m_hands[hand].reset();
        }
        it = m_devices.erase(it);
        m_devicesChanged = true;
    }
    for (int hand : {1, 0})
    {
        if (tracked[hand] && !m_hands[hand])
        {
            auto controller =
                std::make_shared<OculusController>(HandName(hand), m_runtime, m_session);
            // Until the listener marks the hands, the right one reads its own fields.
            controller->SetIsRight(hand == 1);
            m_hands[hand] = controller;
            m_devices.push_back(controller);
            m_devicesChanged = true;
        }
    }
    VEASSERT(m_devices.size() < 3,
             "Something went very wrong, more than 2 devices present for Oculus");
}

void OculusVR::UpdateHand(int hand, const OculusTrackingState& tracking, float frameTime)
{
    OculusController* controller = m_hands[hand].get();
    if (!controller)
    {
        return;
    }
    const OculusPosef& pose = tracking.handPoses[hand];
    if (IsFinite(pose))
    {
        controller->SetPosition(RoomPosition(pose));
        controller->SetOrientation(RoomRotation(pose));
    }
    else if (m_reported.First("nan hand"))
    {
        VE_LOG_WARNING("The Oculus runtime gave a hand pose that is not a number; the last one "
                       "stays");
    }
    OculusInputState input;
    const OculusControllerType touch =
        hand == 1 ? OculusControllerType::RTouch : OculusControllerType::LTouch;
    if (OculusFailed(m_runtime->ovr_GetInputState(m_session, touch, input)))
    {
        if (m_reported.First("input"))
        {
            VE_LOG_WARNING("The Oculus runtime gave no controller input: %s",
                           m_runtime->ovr_GetLastErrorInfo().errorString.c_str());
        }
    }
    else
    {
        controller->SetInputState(input);
    }
    m_previousStates[hand] = m_currentStates[hand];
    m_currentStates[hand] = controller->GetButtonStates();
    controller->Update(frameTime);
}

void OculusVR::PollEvents(IControllerListener* listener)
{
    if (!listener)
    {
        return;
    }
    for (int hand = 0; hand < 2; ++hand)
    {
        const std::vector<int32_t>& previous = m_previousStates[hand];
        const std::vector<int32_t>& current = m_currentStates[hand];
        // A hand that is gone keeps its last states until it comes back; they were
        // reported while it was there.
        if (!m_hands[hand] || previous.size() != 6 || current.size() != 6)
        {
            continue;
        }
        const IControllerPtr controller = m_hands[hand];
        const IControllerPtr other = m_hands[1 - hand];
        for (int32_t j = 0; j < 6; ++j)
        {
            const int32_t changed = previous[j] ^ current[j];
            if (changed & IController::kTouched)
            {
                if (current[j] & IController::kTouched)
                {
                    Print(LogLevel::Info, "VREvent: ButtonTouch");
                    listener->OnButtonTouch(controller, other, j);
                }
                else
                {
                    Print(LogLevel::Info, "VREvent: ButtonUntouch");
                    listener->OnButtonUntouch(controller, other, j);
                }
            }
            if (changed & IController::kPressed)
            {
                if (current[j] & IController::kPressed)
                {
                    Print(LogLevel::Info, "VREvent: ButtonPress");
                    listener->OnButtonPress(controller, other, j);
                }
                else
                {
                    Print(LogLevel::Info, "VREvent: ButtonUnpress");
                    listener->OnButtonUnpress(controller, other, j);
                }
            }
        }
    }
    // Also when both hands went: the listener must let go of them.
    if (m_devicesChanged)
    {
        listener->OnControllersChanged(m_devices, m_hands[0], m_hands[1]);
    }
}

void OculusVR::PaceFrames()
{
    const double rate = m_hmdDesc.displayRefreshRate;
    if (!std::isfinite(rate) || rate <= 0.0)
    {
        m_lastSubmit = m_runtime->ovr_GetTimeInSeconds();
        return;
    }
    const double interval = 1.0 / rate;
    // The runtime's clock paces the frames; a clock that stands still cannot hold the
    // frame up longer than one interval of real time.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::min(interval, 1.0));
    double now = m_runtime->ovr_GetTimeInSeconds();
    while (!(now - m_lastSubmit >= interval))
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            if (m_reported.First("clock"))
            {
                VE_LOG_WARNING("The Oculus runtime's clock does not advance; frames are paced by "
                               "the system clock");
            }
            break;
        }
        now = m_runtime->ovr_GetTimeInSeconds();
    }
    m_lastSubmit = now;
}

void OculusVR::SubmitFrame(const ScreenBufferSizes& sizes)
{
    if (!m_session || !m_eyeBuffers[0] || !m_eyeBuffers[1])
    {
        return;
    }
    if (m_mirrorWidth != sizes.m_windowWidth || m_mirrorHeight != sizes.m_windowHeight)
    {
        DestroyMirror();
        m_mirrorWidth = sizes.m_windowWidth;
        m_mirrorHeight = sizes.m_windowHeight;
        CreateMirror();
    }

    OculusLayerEyeFov layer;
    layer.type = OculusLayerType::EyeFov;
    layer.flags = kOculusLayerFlagHighQuality | kOculusLayerFlagTextureOriginAtBottomLeft;
    OculusViewScaleDesc viewScale;
    for (int e = 0; e < 2; ++e)
    {
        const VRTextureBuffer& buffer = *m_eyeBuffers[e];
        layer.colorTexture[e] = buffer.GetSwapChain();
        layer.viewport[e] = {0, 0, buffer.GetSize().w, buffer.GetSize().h};
        layer.fov[e] = m_hmdDesc.defaultEyeFov[e];
        layer.renderPose[e] = m_eyeRenderPose[e];
        viewScale.hmdToEyePose[e] = m_eyeOffsets[e];
    }
    layer.sensorSampleTime = m_sensorSampleTime;
    viewScale.hmdSpaceToWorldScaleInMeters = kHeadSpaceScale;

    // Eyes without images have nothing to show.
    if (m_eyeBuffers[0]->HasImages() && m_eyeBuffers[1]->HasImages())
    {
        PaceFrames();
        const OculusLayerEyeFov* layers[] = {&layer};
        if (OculusFailed(m_runtime->ovr_SubmitFrame2(m_session, 0, &viewScale, layers, 1)) &&
            m_reported.First("submit"))
        {
            VE_LOG_WARNING("The Oculus runtime refused the frame: %s",
                           m_runtime->ovr_GetLastErrorInfo().errorString.c_str());
        }
    }

    if (!m_mirror)
    {
        return;
    }
    // The runtime keeps the mirror top row first: read it upside down.
    auto& gl = OpenGL::Get();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_mirrorFramebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.BlitFramebuffer(0, m_mirrorHeight, m_mirrorWidth, 0, 0, 0, sizes.m_windowWidth,
                       sizes.m_windowHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}
} // namespace Qe::VR
