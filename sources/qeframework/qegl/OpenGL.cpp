#include "qeframework/qegl/OpenGL.h"

#include "platform/GLProcAddress.h"

namespace
{
// Entry points up to this version are what the engine needs to run at all.
constexpr int kRequiredVersion = 33;
} // namespace

OpenGL& OpenGL::Get()
{
    static OpenGL table;
    return table;
}

bool OpenGL::Load()
{
    return Load(&Platform::GetGLProcAddress);
}

bool OpenGL::Load(ProcLoader loader)
{
    bool complete = true;
#define VE_GL_FUNCTION(version, type, name)                                                        \
    name = reinterpret_cast<type>(loader("gl" #name));                                             \
    if (!name && version <= kRequiredVersion)                                                      \
    {                                                                                              \
        complete = false;                                                                          \
    }
#include "qeframework/qegl/OpenGLFunctions.inl"
#undef VE_GL_FUNCTION
    m_loaded = complete;
    return complete;
}
