#pragma once
#include "qeframework/qegl/OpenGL.h"

namespace VeTest
{
// While it lives (and is on), the GL names a hardware renderer, so that paths taken only on
// a software renderer step aside; the driver's own name comes back when it ends. One at a
// time, on the GL thread.
class FakeHardwareRenderer
{
public:
    explicit FakeHardwareRenderer(bool on = true)
    {
        if (!on)
            return;
        auto& gl = OpenGL::Get();
        s_driverGetString = gl.GetString;
        gl.GetString = Name;
        m_on = true;
    }
    ~FakeHardwareRenderer()
    {
        if (m_on)
            OpenGL::Get().GetString = s_driverGetString;
    }
    FakeHardwareRenderer(const FakeHardwareRenderer&) = delete;
    FakeHardwareRenderer& operator=(const FakeHardwareRenderer&) = delete;

private:
    static const GLubyte* Name(GLenum name)
    {
        return name == GL_RENDERER ? reinterpret_cast<const GLubyte*>("Fake hardware")
                                   : s_driverGetString(name);
    }

    static inline PFNGLGETSTRINGPROC s_driverGetString = nullptr;
    bool m_on = false;
};
} // namespace VeTest
