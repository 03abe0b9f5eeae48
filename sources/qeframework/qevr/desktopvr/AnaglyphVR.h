#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/desktopvr/DesktopVRBase.h"

class AnaglyphServices;

namespace Qe::VR
{
// Red/cyan stereo on the desktop: both eyes render into the one off-screen target, the
// left through a red-only colour mask and the right through a green-and-blue mask, toed
// in towards the open project; the frame is copied into the window at submit.
class VE_API AnaglyphVR : public DesktopVRBase
{
public:
    // The vertical half-angle tangent (a half-angle of about 30 degrees).
    static constexpr float kTangent = 0.57699645f;
    // The toe-in of each eye without an open project (about one degree).
    static constexpr float kDefaultToeIn = 0.01745328f;

    // `core` gives the open project, the camera and the VR world transform; it may be
    // null (then no project is open and the camera looks along +y).
    explicit AnaglyphVR(AnaglyphServices* core);
    ~AnaglyphVR() override;

    void BeginEye(int32_t eye, EyeRenderInfo& info) override;
    // Both eyes accumulate in the one target: nothing to do per eye.
    void EndEye(int32_t /*eye*/) override {}
    void EndEyeMultisampled(int32_t /*eye*/, int32_t /*samples*/) override {}
    int32_t GetEyeCount() override { return 2; }
    // Copies the target into the window and lets every colour channel be written again.
    void SubmitFrame(const ScreenBufferSizes& sizes) override;
    float GetIPD() override { return m_ipd; }

    // The toe-in angle of each eye for a viewer `distance` metres from the project.
    static float ToeInAngle(float ipd, float distance);
    // The eye's orientation: Rz(s x angle) x Rz(90 degrees) x P, s = -1 for eye 0 and +1
    // otherwise, P turning the eye to look along `forward` (its pitch; the heading is
    // the world transform's).
    static glm::mat4 EyeRotation(int32_t eye, float angle, const glm::vec3& forward);

private:
    float CurrentToeIn() const;
    glm::vec3 CameraForward() const;

    AnaglyphServices* m_core = nullptr;
    float m_ipd = 0.032f;
};
} // namespace Qe::VR
