#include "qeframework/qevr/desktopvr/NullVR.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"

#include <algorithm>

namespace Qe::VR
{
NullVR::NullVR()
{
    Print(LogLevel::Info, "Creating NullVR");
}

NullVR::~NullVR()
{
    Print(LogLevel::Info, "Exiting NullVR");
}

void NullVR::BeginEye(int32_t /*eye*/, EyeRenderInfo& info)
{
    int32_t width = 0;
    int32_t height = 0;
    GetFramebufferSize(width, height);
    info.m_width = width;
    info.m_height = height;
    info.m_rotation = glm::mat4(1.0f);
    info.m_position = glm::vec3(0.0f);
    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    info.m_tangents[0] = kTangent * aspect;
    info.m_tangents[1] = kTangent * aspect;
    info.m_tangents[2] = kTangent;
    info.m_tangents[3] = kTangent;
    if (HasFramebuffer())
    {
        GetFramebuffer().Bind();
        OpenGL::Get().Viewport(0, 0, width, height);
    }
}

void NullVR::EndEye(int32_t /*eye*/)
{
    BlitToWindow(1);
}

void NullVR::EndEyeMultisampled(int32_t /*eye*/, int32_t samples)
{
    // Scaling both rectangles alike keeps the copy one to one; what lies beyond the
    // target is clipped away.
    BlitToWindow(std::clamp(samples, 1, 16));
}
} // namespace Qe::VR
