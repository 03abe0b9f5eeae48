#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"

#include <cstdint>

namespace Qe
{
// An off-screen render target: an 8-bit colour texture and, when asked, a depth texture.
// Init makes the single-sampled form, InitWithDepthRenderbuffer the multisampled one
// (16 samples, or as many as the driver offers when that is fewer). Resizing re-specifies
// the same framebuffer and textures. Used on the thread that owns the GL context.
class VE_API FBO
{
public:
    FBO() = default;
    ~FBO();
    FBO(const FBO&) = delete;
    FBO& operator=(const FBO&) = delete;

    // Returns 0 when the framebuffer is complete, -1 otherwise (logged; the
    // framebuffer stays bound and keeps its names for another try).
    int Init(int width, int height, bool withDepth, bool linear, bool withAlpha, bool sRGB);
    int InitWithDepthRenderbuffer(int width, int height, bool withDepth, bool linear,
                                  bool withAlpha, bool sRGB);

    // Re-specify at a new size with the stored flags, keeping the caller's framebuffer
    // binding and viewport. Nothing at all happens when the size is unchanged.
    void Resize(int width, int height);
    // The multisampled form; always with a depth texture.
    void ResizeWithDepthRenderbuffer(int width, int height);
    // Makes the target anew (new framebuffer, new textures) at the stored size and flags,
    // multisampled or not, keeping the caller's binding and viewport.
    void Rebuild(bool multisampled);

    // The colour format and depth format of the next initialisation.
    void SetSRGB(bool sRGB) { m_sRGB = sRGB; }
    void SetDepthStencil(bool depthStencil) { m_depthStencil = depthStencil; }

    // Attaches the texture as colour attachment 0; leaves framebuffer 0 bound.
    void SetColorTexture(const TexturePtr& texture);
    void BindColorTexture(int unit);

    void Bind();
    void BindForRead();
    void BindForDraw();
    void Unbind();

    void GetSize(int& width, int& height) const;
    const TexturePtr& GetColorTexture() const { return m_colorTexture; }
    const TexturePtr& GetDepthTexture() const { return m_depthTexture; }
    // All bits set until the framebuffer is created.
    uint32_t GetFramebuffer() const { return m_framebuffer; }

protected:
    static constexpr uint32_t kNoName = ~0u;

    // The framebuffer binding and viewport a resize leaves as it found them.
    struct SavedBinding
    {
        int framebuffer = 0;
        int viewport[4] = {0, 0, 0, 0};
    };
    static SavedBinding FinishAndSave();
    static void Restore(const SavedBinding& saved);

    uint32_t m_framebuffer = kNoName;
    TexturePtr m_colorTexture;
    TexturePtr m_depthTexture;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_withDepth = false;
    bool m_linear = false;
    bool m_withAlpha = false;
    bool m_sRGB = false;
    bool m_depthStencil = false;

private:
    void Store(int width, int height, bool withDepth, bool linear, bool withAlpha, bool sRGB);
    void CreateMissing();
    unsigned ColorInternalFormat() const;
    void DropDepthTexture();
    void DropDepthRenderbuffer();

    // The multisampled form without a depth texture keeps its depth and stencil here.
    uint32_t m_depthRenderbuffer = 0;
};
} // namespace Qe
