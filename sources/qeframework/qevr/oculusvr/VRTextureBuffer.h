#pragma once
#include "common/VeApi.h"
#include "platform/OculusRuntime.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Qe::VR
{
// One eye's render target on the Oculus runtime: a texture swap chain (sRGB RGBA8) the
// runtime owns, and per image of the chain a framebuffer with that image as its colour
// and a depth-stencil texture of our own. A chain the runtime cannot make leaves the
// buffer without images; it then draws nothing. Used on the thread that owns the GL
// context, while the session lives.
class VE_API VRTextureBuffer
{
public:
    // Chains longer than this are not believed.
    static constexpr int32_t kMaxImages = 16;

    VRTextureBuffer(std::shared_ptr<Platform::OculusRuntime> runtime,
                    Platform::OculusSession session, Platform::OculusSizei size);
    ~VRTextureBuffer();
    VRTextureBuffer(const VRTextureBuffer&) = delete;
    VRTextureBuffer& operator=(const VRTextureBuffer&) = delete;

    bool HasImages() const { return !m_framebuffers.empty(); }
    Platform::OculusSizei GetSize() const { return m_size; }
    Platform::OculusTextureSwapChain GetSwapChain() const { return m_swapChain; }
    // The depth-stencil texture of the chain's current image; 0 without images.
    uint32_t GetDepthTexture() const;
    // Binds the current image's framebuffer, covers it with the viewport and clears
    // colour and depth.
    void SetAndClearRenderSurface();
    // Hands the current image to the runtime.
    void Commit();

private:
    int32_t CurrentIndex() const;
    void Release();

    std::shared_ptr<Platform::OculusRuntime> m_runtime;
    Platform::OculusSession m_session = nullptr;
    Platform::OculusTextureSwapChain m_swapChain = nullptr;
    std::vector<uint32_t> m_framebuffers;
    std::vector<uint32_t> m_depthTextures;
    Platform::OculusSizei m_size;
};
} // namespace Qe::VR
