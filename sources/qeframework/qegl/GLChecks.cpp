#include "qeframework/qegl/GLChecks.h"

#include "logging/Print.h"
#include "platform/LargeMemory.h"
#include "qeframework/qegl/OpenGL.h"

#include <mutex>
#include <set>

namespace
{
// Read once; the driver's list does not change while the process runs.
const std::set<std::string>& Extensions()
{
    static std::set<std::string> extensions;
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       auto& gl = OpenGL::Get();
                       GLint count = 0;
                       gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
                       Print(LogLevel::Info, "Available OpenGL extensions:");
                       for (GLint i = 0; i < count; ++i)
                       {
                           const auto* name =
                               reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, i));
                           if (!name)
                           {
                               continue;
                           }
                           extensions.insert(name);
                           Print(LogLevel::Info, "\t- %s", name);
                       }
                   });
    return extensions;
}
} // namespace

bool CheckExtension(const std::string& name)
{
    return Extensions().count(name) != 0;
}

bool HasGeometryShaders()
{
    return CheckExtension("GL_ARB_geometry_shader4");
}

bool HasSPIRV()
{
    return CheckExtension("GL_ARB_gl_spirv") && CheckExtension("GL_ARB_spirv_extensions");
}

bool HasShader4()
{
    return CheckExtension("GL_EXT_gpu_shader4");
}

bool HasBufferStorage()
{
    auto& gl = OpenGL::Get();
    if (!gl.GetIntegerv || !gl.BufferStorage || !gl.MapBufferRange || !gl.UnmapBuffer)
        return false;
    GLint major = 0;
    GLint minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 4) || CheckExtension("GL_ARB_buffer_storage");
}

const char* GLErrorName(unsigned code)
{
    switch (code)
    {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_CONTEXT_LOST:
        return "GL_CONTEXT_LOST";
    default:
        return "Unknown error";
    }
}

bool CheckGLErrors(bool print)
{
    // GL keeps at most one flag per kind of error, so a handful of reads drain the queue.
    // The bound keeps a lost or missing context, whose queue may never empty, from
    // holding the caller forever.
    constexpr int kMaxErrors = 32;
    auto& gl = OpenGL::Get();
    bool any = false;
    for (int i = 0; i < kMaxErrors; ++i)
    {
        const GLenum error = gl.GetError();
        if (error == GL_NO_ERROR)
        {
            break;
        }
        any = true;
        if (print)
        {
            Print(LogLevel::GL, "%s", GLErrorName(error));
        }
    }
    return any;
}

Ve::Status RequireGLVersion(int major, int minor)
{
    auto& gl = OpenGL::Get();
    if (!gl.GetIntegerv || !gl.GetString)
    {
        VE_LOG_ERROR("OpenGL %d.%d is required; no OpenGL context is loaded", major, minor);
        return Ve::Status::Error("no OpenGL context is loaded");
    }
    GLint haveMajor = 0;
    GLint haveMinor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &haveMajor);
    gl.GetIntegerv(GL_MINOR_VERSION, &haveMinor);
    if (haveMajor > major || (haveMajor == major && haveMinor >= minor))
        return Ve::Status::Ok();
    const auto* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    const std::string reason = "OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                               " is required; the context offers " + std::to_string(haveMajor) +
                               "." + std::to_string(haveMinor) + " (" +
                               (renderer ? renderer : "unknown renderer") + ")";
    VE_LOG_ERROR("%s", reason.c_str());
    return Ve::Status::Error(reason);
}

bool IsSoftwareRenderer()
{
    auto& gl = OpenGL::Get();
    const auto* name =
        gl.GetString ? reinterpret_cast<const char*>(gl.GetString(GL_RENDERER)) : nullptr;
    if (!name)
        return false;
    const std::string renderer = name;
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "SWR", "Software Rasterizer"})
        if (renderer.find(software) != std::string::npos)
            return true;
    return false;
}

bool RetainHeapForSoftwareRenderer()
{
    if (!IsSoftwareRenderer())
        return false;
    const bool retained = Platform::RetainFreedHeap();
    if (!retained)
        Print(LogLevel::Info, "The heap keeps its own thresholds under the software renderer");
    return retained;
}
