#include "support/gl/HeadlessGLContext.h"

#include "qeframework/qegl/OpenGL.h"
#include "support/gl/LeakSuppressions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace VeTest
{
namespace
{
// The EGL display is shared by every context of the process and stays initialised until
// the process ends: terminating it unloads the driver, and the leak checker could then
// no longer tell the driver's own allocations from the test's.
std::mutex g_mutex;

std::string EglError(const char* what)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what, eglGetError());
    return text;
}

bool HasExtension(const char* list, const char* name)
{
    if (!list)
    {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
    {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == ' ' || p[length] == '\0';
        if (starts && ends)
        {
            return true;
        }
    }
    return false;
}
} // namespace

HeadlessGLContext::HeadlessGLContext(Profile profile)
{
    Detail::UseDriverLeakSuppressions();
    Detail::UseGLTableCheck();
    std::lock_guard<std::mutex> lock(g_mutex);
    Create(profile);
}

void HeadlessGLContext::Create(Profile profile)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        m_error = "EGL_MESA_platform_surfaceless is not offered";
        return;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
    {
        m_error = "eglGetPlatformDisplayEXT is missing";
        return;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        m_error = EglError("eglInitialize");
        return;
    }
    m_display = display;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context"))
    {
        m_error = "EGL_KHR_surfaceless_context is not offered";
        return;
    }
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        m_error = EglError("eglBindAPI");
        return;
    }

    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!HasExtension(extensions, "EGL_KHR_no_config_context"))
    {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &found) || found == 0)
        {
            m_error = EglError("eglChooseConfig");
            return;
        }
    }

    const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION,
                           3,
                           EGL_CONTEXT_MINOR_VERSION,
                           3,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK,
                           EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                           EGL_NONE};
    const EGLint compatibility[] = {EGL_CONTEXT_MAJOR_VERSION,
                                    4,
                                    EGL_CONTEXT_MINOR_VERSION,
                                    5,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                    EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    if (profile == Profile::Compatibility45)
    {
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, compatibility);
        if (context == EGL_NO_CONTEXT)
        {
            m_error = EglError("eglCreateContext (OpenGL 4.5 compatibility)");
            return;
        }
    }
    else
    {
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, core);
        m_core = context != EGL_NO_CONTEXT;
        if (!m_core)
        {
            context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
        }
    }
    if (context == EGL_NO_CONTEXT)
    {
        m_error = EglError("eglCreateContext");
        return;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        m_error = EglError("eglMakeCurrent");
        eglDestroyContext(display, context);
        return;
    }

    auto& gl = OpenGL::Get();
    if (!gl.Load())
    {
        m_error = "the OpenGL table lacks entry points of OpenGL 3.3";
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        return;
    }
    gl.GetIntegerv(GL_MAJOR_VERSION, &m_major);
    gl.GetIntegerv(GL_MINOR_VERSION, &m_minor);
    m_context = context;
}

HeadlessGLContext::~HeadlessGLContext()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_context)
    {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }
}
} // namespace VeTest
