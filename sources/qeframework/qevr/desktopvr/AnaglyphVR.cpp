#include "qeframework/qevr/desktopvr/AnaglyphVR.h"

#include "logging/Print.h"
#include "projects/transformation/ITransformation.h"
#include "projects/transformation/ProjectPlacement.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/RoomSpace.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "qeframework/qevr/desktopvr/AnaglyphServices.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace Qe::VR
{
namespace
{
constexpr float kHalfPi = 1.57079632679f;
// Closer than this the viewer is inside the project: the toe-in would approach 90 degrees.
constexpr float kMinimumDistance = 1e-3f;
} // namespace

AnaglyphVR::AnaglyphVR(AnaglyphServices* core) : m_core(core)
{
    Print(LogLevel::Info, "Creating AnaglyphVR");
}

AnaglyphVR::~AnaglyphVR()
{
    Print(LogLevel::Info, "Exiting AnaglyphVR");
}

float AnaglyphVR::ToeInAngle(float ipd, float distance)
{
    if (!std::isfinite(distance) || distance < kMinimumDistance)
    {
        return kDefaultToeIn;
    }
    return std::atan(ipd * 0.5f / distance);
}

glm::mat4 AnaglyphVR::EyeRotation(int32_t eye, float angle, const glm::vec3& forward)
{
    glm::vec3 f = forward;
    const float length = glm::length(f);
    if (!IsFinite(f) || length <= 0.0f)
    {
        f = glm::vec3(0.0f, 1.0f, 0.0f);
    }
    else
    {
        f /= length;
    }
    const float h = std::sqrt(f.x * f.x + f.y * f.y);
    const glm::mat4 pitch(glm::vec4(0.0f, -1.0f, 0.0f, 0.0f), glm::vec4(-f.z, 0.0f, h, 0.0f),
                          glm::vec4(-h, 0.0f, -f.z, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const glm::vec3 up(0.0f, 0.0f, 1.0f);
    const float s = eye == 0 ? -1.0f : 1.0f;
    return glm::rotate(glm::mat4(1.0f), s * angle, up) * glm::rotate(glm::mat4(1.0f), kHalfPi, up) *
           pitch;
}

float AnaglyphVR::CurrentToeIn() const
{
    if (!m_core)
    {
        return kDefaultToeIn;
    }
    ProjectPlacement* project = m_core->GetCurrentProject();
    Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    if (!placement || !world)
    {
        return kDefaultToeIn;
    }
    const glm::vec3 projectPosition(placement->GetCorrectedTransform()[3]);
    return ToeInAngle(m_ipd, glm::distance(world->GetTrackedWorldPosition(), projectPosition));
}

glm::vec3 AnaglyphVR::CameraForward() const
{
    const Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    return camera ? camera->GetForward() : glm::vec3(0.0f, 1.0f, 0.0f);
}

void AnaglyphVR::BeginEye(int32_t eye, EyeRenderInfo& info)
{
    SetCurrentEye(eye);
    int32_t width = 0;
    int32_t height = 0;
    GetFramebufferSize(width, height);
    info.m_width = width;
    info.m_height = height;

    info.m_rotation = EyeRotation(eye, CurrentToeIn(), CameraForward());
    info.m_position = glm::vec3(eye == 0 ? -m_ipd * 0.5f : m_ipd * 0.5f, 0.0f, 0.0f);

    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    info.m_tangents[0] = kTangent * aspect;
    info.m_tangents[1] = kTangent * aspect;
    info.m_tangents[2] = kTangent;
    info.m_tangents[3] = kTangent;

    auto& gl = OpenGL::Get();
    if (eye == 0)
    {
        gl.ColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    }
    else
    {
        gl.ColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (HasFramebuffer())
    {
        GetFramebuffer().Bind();
        gl.Viewport(0, 0, width, height);
    }
}

void AnaglyphVR::SubmitFrame(const ScreenBufferSizes& /*sizes*/)
{
    BlitToWindow(1);
    OpenGL::Get().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
} // namespace Qe::VR
