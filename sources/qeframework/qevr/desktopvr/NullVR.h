#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/desktopvr/DesktopVRBase.h"

namespace Qe::VR
{
// The plain desktop view: one eye, a symmetric perspective of about 80 degrees
// vertically, rendered into the off-screen target and copied into the window at the end
// of the eye.
class VE_API NullVR : public DesktopVRBase
{
public:
    // The vertical half-angle tangent (a half-angle of about 40 degrees).
    static constexpr float kTangent = 0.83849674f;

    NullVR();
    ~NullVR() override;

    void BeginEye(int32_t eye, EyeRenderInfo& info) override;
    void EndEye(int32_t eye) override;
    // The same copy with the far corner of both rectangles scaled by `samples`.
    void EndEyeMultisampled(int32_t eye, int32_t samples) override;
    int32_t GetEyeCount() override { return 1; }
    void SubmitFrame(const ScreenBufferSizes& /*sizes*/) override {}
};
} // namespace Qe::VR
