#pragma once
#include "qeframework/qegl/OpenGL.h"

// Small reads of GL state for the render-target tests.
namespace GLState
{
inline GLint Integer(GLenum name)
{
    GLint value = 0;
    OpenGL::Get().GetIntegerv(name, &value);
    return value;
}

inline GLuint Framebuffer()
{
    return GLuint(Integer(GL_FRAMEBUFFER_BINDING));
}

struct Viewport
{
    GLint x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Viewport&) const = default;
};

inline Viewport CurrentViewport()
{
    Viewport v;
    OpenGL::Get().GetIntegerv(GL_VIEWPORT, &v.x);
    return v;
}

// A level-0 parameter of the texture bound to target on the active unit.
inline GLint TexLevel(GLenum target, GLenum name)
{
    GLint value = 0;
    OpenGL::Get().GetTexLevelParameteriv(target, 0, name, &value);
    return value;
}

inline GLint TexParameter(GLenum target, GLenum name)
{
    GLint value = 0;
    OpenGL::Get().GetTexParameteriv(target, name, &value);
    return value;
}

// What is attached to the framebuffer bound to GL_FRAMEBUFFER.
inline GLint Attachment(GLenum attachment, GLenum name)
{
    GLint value = 0;
    OpenGL::Get().GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, name, &value);
    return value;
}
} // namespace GLState
