#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/IVR.h"

namespace Qe::VR
{
// What the two desktop back ends (NullVR, AnaglyphVR) share: one off-screen target of
// the window's framebuffer size (sRGB colour, depth with stencil, multisampled while the
// setting "MSAA" is on), no tracked devices, and two desktop controllers announced to
// the listener once. Sizes of zero (a window not shown yet, or minimised) leave the
// target as it was.
class VE_API DesktopVRBase : public IVR
{
public:
    DesktopVRBase();
    ~DesktopVRBase() override;

    bool Init(int32_t windowWidth, int32_t windowHeight) override;
    bool IsHeadsetPresent() override { return true; }
    bool CreateRenderTargets() override;
    uint32_t GetEyeDepthTexture(int32_t eye) override;
    void SetScreenBufferSizes(const ScreenBufferSizes& sizes) override;
    void RefreshMultisampling() override;
    glm::vec3 GetHeadPosition() override { return glm::vec3(0.0f); }
    void Update(float /*frameTime*/) override {}
    void PollEvents(IControllerListener* listener) override;
    const IControllerList& GetDevices() override { return m_devices; }
    int32_t GetTrackingSpace() override { return Seated; }
    bool IsMultisampled() override;
    void BindRenderTarget() override;
    int32_t GetDeviceType() override { return NoHeadset; }

    // The off-screen target; it exists once a usable size was given.
    Qe::FBO& GetFramebuffer() { return m_framebuffer; }
    bool HasFramebuffer() const;

protected:
    // The target's size in pixels (0 x 0 before it exists).
    void GetFramebufferSize(int32_t& width, int32_t& height) const;
    // Copies the target (colour, nearest) into the window's framebuffer at the same
    // place, the far corner scaled by `scale`, and unbinds both framebuffers.
    void BlitToWindow(int32_t scale);

    ScreenBufferSizes m_sizes;

private:
    bool Create(int32_t width, int32_t height);

    Qe::FBO m_framebuffer;
    IControllerList m_devices;
    bool m_controllersCreated = false;
    bool m_multisampled = false;
};
} // namespace Qe::VR
