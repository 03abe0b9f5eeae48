#include "qeframework/qetexture/Texture.h"

#include "qeframework/qegl/OpenGL.h"

namespace Qe
{
TexturePtr Texture::Create()
{
    TexturePtr texture(new Texture());
    GLuint id = 0;
    // Without a loaded GL (a host or a test without a window) there is nothing to make a name
    // with: the texture keeps name 0, which binds and deletes nothing.
    auto& gl = OpenGL::Get();
    if (gl.GenTextures)
        gl.GenTextures(1, &id);
    texture->m_id = id;
    return texture;
}

Texture::~Texture()
{
    // Not guarded by IsTexture: a name never bound (a file that could not be read) is
    // no texture to it, yet GL keeps an object per generated name until it is deleted.
    // A name the current context does not know is ignored, and without a context the
    // call does nothing.
    auto& gl = OpenGL::Get();
    if (m_id != ~0u && gl.DeleteTextures)
    {
        gl.DeleteTextures(1, &m_id);
        m_id = ~0u;
    }
}

unsigned Texture::Target() const
{
    return m_isCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

void Texture::BindTo(unsigned target, int unit)
{
    auto& gl = OpenGL::Get();
    m_unit = unit;
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(target, m_id);
}

void Texture::UnbindFrom(unsigned target)
{
    auto& gl = OpenGL::Get();
    gl.ActiveTexture(GL_TEXTURE0 + m_unit);
    gl.BindTexture(target, 0);
}

void Texture::Bind(int unit)
{
    BindTo(Target(), unit);
}

void Texture::Unbind()
{
    UnbindFrom(Target());
}

void Texture::BindMultisample(int unit)
{
    BindTo(GL_TEXTURE_2D_MULTISAMPLE, unit);
}

void Texture::UnbindMultisample()
{
    UnbindFrom(GL_TEXTURE_2D_MULTISAMPLE);
}

void Texture::Bind3D(int unit)
{
    BindTo(GL_TEXTURE_3D, unit);
}

void Texture::Unbind3D()
{
    UnbindFrom(GL_TEXTURE_3D);
}
} // namespace Qe
