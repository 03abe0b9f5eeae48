#include "toolchain/tools/swctool/SnapPatch.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/Texture.h"

const std::vector<uint8_t>& ReadPatch(Qe::FBO& slice, Qe::FBO& target, int channel,
                                      std::vector<uint8_t>& buffer)
{
    auto& gl = OpenGL::Get();
    const int side = SnapEstimate::kSide;
    GLint draw = 0;
    GLint read = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    slice.BindForRead();
    target.BindForDraw();
    gl.BlitFramebuffer(0, 0, side, side, 0, 0, side, side, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));

    const Qe::TexturePtr& texture = target.GetColorTexture();
    if (!texture)
        return buffer;
    texture->Bind(0);
    GLint width = 0;
    GLint height = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    const size_t stride = size_t((width + 3) / 4 * 4);
    const size_t bytes = stride * size_t(height > 0 ? height : 0);
    if (buffer.size() < bytes)
        buffer.resize(bytes);
    GLenum format = GL_RED;
    if (channel == 2)
        format = GL_GREEN;
    else if (channel == 3)
        format = GL_BLUE;
    else if (channel == 4)
        format = GL_ALPHA;
    GLint pack = 4;
    gl.GetIntegerv(GL_PACK_ALIGNMENT, &pack);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    if (bytes > 0)
        gl.GetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, buffer.data());
    gl.PixelStorei(GL_PACK_ALIGNMENT, pack);
    return buffer;
}
