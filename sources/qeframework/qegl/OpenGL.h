#pragma once
#include "common/VeApi.h"

#include <GL/glcorearb.h>

// The process-wide table of OpenGL entry points. Every GL call of the engine goes
// through it: the engine links no GL library, the table is filled at start-up from the
// system's GL library once a context is current.
//
//   auto& gl = OpenGL::Get();
//   gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
//
// Members carry the GL names without their "gl" prefix; an entry point the driver does
// not offer stays null.
class VE_API OpenGL
{
public:
    using Proc = void (*)();
    using ProcLoader = Proc (*)(const char* name);

    // The table every part of the engine uses.
    static OpenGL& Get();

    // Fills the table from the system's GL library for the context current on this
    // thread. Returns whether every entry point up to OpenGL 3.3 was found; the later
    // ones are optional.
    bool Load();
    // The same with the given lookup (the name as "glGenTextures"), for hosts that bring
    // their own window toolkit.
    bool Load(ProcLoader loader);

    // Whether the last Load found every entry point up to OpenGL 3.3.
    bool IsLoaded() const { return m_loaded; }

#define VE_GL_FUNCTION(version, type, name) type name = nullptr;
#include "qeframework/qegl/OpenGLFunctions.inl"
#undef VE_GL_FUNCTION

private:
    bool m_loaded = false;
};
