#include "platform/GLProcAddress.h"

#include <dlfcn.h>

namespace Platform
{
namespace
{
using EGLGetProcAddressFn = GLProc (*)(const char*);
using EGLGetCurrentContextFn = void* (*)();
using GLXGetProcAddressFn = GLProc (*)(const unsigned char*);

// The GL libraries are opened once and never closed: drivers do not survive being
// unloaded while the process still runs.
struct GLLibraries
{
    void* egl = nullptr;
    void* gl = nullptr;
    EGLGetProcAddressFn eglGetProcAddress = nullptr;
    EGLGetCurrentContextFn eglGetCurrentContext = nullptr;
    GLXGetProcAddressFn glXGetProcAddress = nullptr;

    GLLibraries()
    {
        egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (egl)
        {
            eglGetProcAddress =
                reinterpret_cast<EGLGetProcAddressFn>(dlsym(egl, "eglGetProcAddress"));
            eglGetCurrentContext =
                reinterpret_cast<EGLGetCurrentContextFn>(dlsym(egl, "eglGetCurrentContext"));
        }
        // libGL carries GLX and the GL exports; libOpenGL has the exports alone.
        gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (gl)
        {
            glXGetProcAddress =
                reinterpret_cast<GLXGetProcAddressFn>(dlsym(gl, "glXGetProcAddressARB"));
        }
        else
        {
            gl = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        }
    }
};

const GLLibraries& Libraries()
{
    static const GLLibraries libraries;
    return libraries;
}
} // namespace

GLProc GetGLProcAddress(const char* name)
{
    const GLLibraries& libs = Libraries();
    if (libs.eglGetProcAddress && libs.eglGetCurrentContext && libs.eglGetCurrentContext())
    {
        if (GLProc proc = libs.eglGetProcAddress(name))
        {
            return proc;
        }
    }
    if (libs.glXGetProcAddress)
    {
        if (GLProc proc = libs.glXGetProcAddress(reinterpret_cast<const unsigned char*>(name)))
        {
            return proc;
        }
    }
    if (libs.gl)
    {
        return reinterpret_cast<GLProc>(dlsym(libs.gl, name));
    }
    return nullptr;
}
} // namespace Platform
