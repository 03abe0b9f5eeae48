#pragma once
// Header-only: the headless OpenGL context of the benchmarks that draw.
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace
{
// A surfaceless EGL context of OpenGL 4.5 in the compatibility profile, current on this thread,
// with the heap set up for its renderer as the engine's start-up sets it.
bool MakeContext()
{
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay)
        return false;
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) ||
        !eglBindAPI(EGL_OPENGL_API))
        return false;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) || !OpenGL::Get().Load())
        return false;
    RetainHeapForSoftwareRenderer();
    return true;
}
} // namespace
