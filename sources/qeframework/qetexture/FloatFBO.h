#pragma once
#include "qeframework/qetexture/FBO.h"

#include <cstdint>

namespace Qe
{
// A render target with one 32-bit float red channel, in a GL texture of its own
// (linear filtering). Of the FBO it uses the framebuffer name, the size and the binds.
class FloatFBO : public FBO
{
public:
    FloatFBO() = default;
    ~FloatFBO();

    // Makes framebuffer and texture anew. Returns 0 when complete, 1 otherwise (logged;
    // the framebuffer stays bound).
    int Init(int width, int height);
    // Init at a new size, keeping the caller's framebuffer binding and viewport; nothing
    // at all happens when the size is unchanged.
    void Resize(int width, int height);
    // Activates GL_TEXTURE0 + unit and binds the float texture to GL_TEXTURE_2D.
    void BindTexture(int unit);

    uint32_t GetTexture() const { return m_texture; }

private:
    uint32_t m_texture = 0;
};
} // namespace Qe
