#include "platform/OculusRuntime.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
constexpr const char* kNotAvailable = "the Oculus runtime is not available on this system";

// No Oculus runtime exists for this platform: no session starts, and the reason says why.
class UnavailableOculusRuntime final : public OculusRuntime
{
public:
    OculusResult ovr_Initialize() override { return kOculusErrorNotAvailable; }
    void ovr_Shutdown() override {}
    OculusResult ovr_Create(OculusSession& session) override
    {
        session = nullptr;
        return kOculusErrorNotAvailable;
    }
    void ovr_Destroy(OculusSession /*session*/) override {}
    OculusHmdDesc ovr_GetHmdDesc(OculusSession /*session*/) override { return {}; }
    OculusSizei ovr_GetFovTextureSize(OculusSession, int32_t, const OculusFovPort&, float) override
    {
        return {};
    }
    OculusEyeRenderDesc ovr_GetRenderDesc2(OculusSession, int32_t eye,
                                           const OculusFovPort& fov) override
    {
        OculusEyeRenderDesc desc;
        desc.eye = eye;
        desc.fov = fov;
        return desc;
    }
    OculusResult ovr_CreateTextureSwapChainGL(OculusSession, const OculusTextureSwapChainDesc&,
                                              OculusTextureSwapChain& chain) override
    {
        chain = nullptr;
        return kOculusErrorNotAvailable;
    }
    OculusResult ovr_GetTextureSwapChainLength(OculusSession, OculusTextureSwapChain,
                                               int32_t& length) override
    {
        length = 0;
        return kOculusErrorNotAvailable;
    }
    OculusResult ovr_GetTextureSwapChainBufferGL(OculusSession, OculusTextureSwapChain, int32_t,
                                                 uint32_t& texture) override
    {
        texture = 0;
        return kOculusErrorNotAvailable;
    }
    OculusResult ovr_GetTextureSwapChainCurrentIndex(OculusSession, OculusTextureSwapChain,
                                                     int32_t& index) override
    {
        index = 0;
        return kOculusErrorNotAvailable;
    }
    OculusResult ovr_CommitTextureSwapChain(OculusSession, OculusTextureSwapChain) override
    {
        return kOculusErrorNotAvailable;
    }
    void ovr_DestroyTextureSwapChain(OculusSession, OculusTextureSwapChain) override {}
    OculusResult ovr_CreateMirrorTextureWithOptionsGL(OculusSession, const OculusMirrorTextureDesc&,
                                                      OculusMirrorTexture& mirror) override
    {
        mirror = nullptr;
        return kOculusErrorNotAvailable;
    }
    OculusResult ovr_GetMirrorTextureBufferGL(OculusSession, OculusMirrorTexture,
                                              uint32_t& texture) override
    {
        texture = 0;
        return kOculusErrorNotAvailable;
    }
    void ovr_DestroyMirrorTexture(OculusSession, OculusMirrorTexture) override {}
    OculusErrorInfo ovr_GetLastErrorInfo() override
    {
        return {kOculusErrorNotAvailable, kNotAvailable};
    }
    double ovr_GetPredictedDisplayTime(OculusSession, int64_t) override { return 0.0; }
    double ovr_GetTimeInSeconds() override { return 0.0; }
    OculusTrackingState ovr_GetTrackingState(OculusSession, double, bool) override { return {}; }
    OculusResult ovr_GetInputState(OculusSession, OculusControllerType,
                                   OculusInputState& state) override
    {
        state = {};
        return kOculusErrorNotAvailable;
    }
    OculusResult ovr_GetSessionStatus(OculusSession, OculusSessionStatus& status) override
    {
        status = {};
        return kOculusErrorNotAvailable;
    }
    OculusResult ovr_SetControllerVibration(OculusSession, OculusControllerType, float,
                                            float) override
    {
        return kOculusErrorNotAvailable;
    }
    OculusResult ovr_SubmitFrame2(OculusSession, int64_t, const OculusViewScaleDesc*,
                                  const OculusLayerEyeFov* const*, uint32_t) override
    {
        return kOculusErrorNotAvailable;
    }
};

InstallableSeam<OculusRuntime>& OculusRuntimeSeam()
{
    static InstallableSeam<OculusRuntime> seam(std::make_shared<UnavailableOculusRuntime>());
    return seam;
}
} // namespace

std::shared_ptr<OculusRuntime> GetOculusRuntime()
{
    return OculusRuntimeSeam().Get();
}

std::shared_ptr<OculusRuntime> SetOculusRuntime(std::shared_ptr<OculusRuntime> runtime)
{
    return OculusRuntimeSeam().Install(std::move(runtime));
}
} // namespace Platform
