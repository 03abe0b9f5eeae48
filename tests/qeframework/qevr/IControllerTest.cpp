// The controller base (pose smoothing, pointer pose), the back-end interface's defaults
// and the model numbers of the Windows Mixed Reality controllers.
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/ControllerModels.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/RoomSpace.h"
#include "support/ConfigSandbox.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using Qe::VR::IController;

class PlainController : public IController
{
public:
    PlainController() : IController("plain", 3) {}
};

glm::mat4 RotationZ(float degrees)
{
    return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 0, 1));
}

void ExpectNear(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-5f)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "column " << c << " row " << r;
}

class ControllerTest : public testing::Test
{
protected:
    void Smoothing(float value) { ConfigManager::SetFloatVariable("controllerSmoothing", value); }
    VeTest::ConfigSandbox m_config;
};

TEST_F(ControllerTest, AControllerNeverPosedIsAtTheOriginWithTheIdentityOrientation)
{
    PlainController c;
    EXPECT_EQ(c.GetPosition(), glm::vec3(0.0f));
    EXPECT_EQ(c.GetOrientation(), glm::mat4(1.0f));
    EXPECT_EQ(c.GetName(), "plain");
    EXPECT_EQ(c.GetDeviceIndex(), 3);
    EXPECT_FALSE(c.GetIsRight());
    EXPECT_EQ(c.GetDeviceClass(), IController::Unspecified);
    EXPECT_TRUE(c.GetAxes().empty());
    EXPECT_TRUE(c.GetButtonStates().empty());
}

TEST_F(ControllerTest, TheFirstPoseIsTakenWholeAndLaterOnesAreSmoothed)
{
    Smoothing(4.0f);
    PlainController c;
    c.SetPosition({4.0f, 0.0f, 8.0f});
    EXPECT_EQ(c.GetPosition(), glm::vec3(4.0f, 0.0f, 8.0f));
    c.SetPosition({8.0f, 4.0f, 8.0f});
    EXPECT_EQ(c.GetPosition(), glm::vec3(5.0f, 1.0f, 8.0f)); // a quarter of the way

    c.SetOrientation(glm::translate(RotationZ(40.0f), glm::vec3(1, 2, 3)));
    ExpectNear(c.GetOrientation(), RotationZ(40.0f)); // whole, without translation
    c.SetOrientation(RotationZ(80.0f));
    ExpectNear(c.GetOrientation(), RotationZ(50.0f)); // a quarter of the turn
}

TEST_F(ControllerTest, ASmoothingOfOneOrLessStoresEveryPoseUnchanged)
{
    for (float smoothing : {1.0f, 0.5f, 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        Smoothing(smoothing);
        PlainController c;
        c.SetPosition({1.0f, 1.0f, 1.0f});
        c.SetPosition({3.0f, 5.0f, 7.0f});
        EXPECT_EQ(c.GetPosition(), glm::vec3(3.0f, 5.0f, 7.0f)) << smoothing;
        c.SetOrientation(RotationZ(10.0f));
        c.SetOrientation(RotationZ(70.0f));
        ExpectNear(c.GetOrientation(), RotationZ(70.0f));
    }
}

TEST_F(ControllerTest, PosesThatAreNotNumbersLeaveThePoseAsItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PlainController c;
    c.SetPosition({1.0f, 2.0f, 3.0f});
    c.SetOrientation(RotationZ(30.0f));
    c.SetPosition({nan, 0.0f, 0.0f});
    glm::mat4 broken = RotationZ(60.0f);
    broken[1][1] = std::numeric_limits<float>::infinity();
    c.SetOrientation(broken);
    EXPECT_EQ(c.GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
    ExpectNear(c.GetOrientation(), RotationZ(30.0f));
}

TEST_F(ControllerTest, ThePointerIsTiltedThirtyDegreesAndTheTipSitsAheadOfIt)
{
    PlainController c;
    c.SetPosition({1.0f, 2.0f, 3.0f});
    c.SetOrientation(RotationZ(90.0f));
    const glm::mat4 pointer = c.GetPointerMatrix();
    // The pointing axis (-z) leans 30 degrees from the controller's -z.
    const glm::vec3 axis = -glm::vec3(pointer[2]);
    const glm::vec3 untilted = -glm::vec3(RotationZ(90.0f)[2]);
    EXPECT_NEAR(glm::degrees(std::acos(glm::dot(axis, untilted))), 30.0f, 1e-3f);
    EXPECT_EQ(pointer[3], glm::vec4(0.0f)); // a rotation, nothing more

    // The tip: the tilted offset (0, -0.038, 0.070) turned by the orientation, plus the position.
    const glm::vec3 tilted(0.0f, -0.03804136f * 0.8660254f + 0.07037652f * 0.5f,
                           0.03804136f * 0.5f + 0.07037652f * 0.8660254f);
    const glm::vec3 expected = glm::mat3(RotationZ(90.0f)) * tilted + glm::vec3(1, 2, 3);
    const glm::vec3 tip = c.GetTipPosition();
    EXPECT_NEAR(tip.x, expected.x, 1e-6f);
    EXPECT_NEAR(tip.y, expected.y, 1e-6f);
    EXPECT_NEAR(tip.z, expected.z, 1e-6f);
}

// The least back end: what it does not override is the interface's default.
class MinimalVR : public Qe::VR::IVR
{
public:
    std::vector<int32_t> ended;
    bool Init(int32_t, int32_t) override { return true; }
    bool IsHeadsetPresent() override { return false; }
    bool CreateRenderTargets() override { return true; }
    void BeginEye(int32_t, Qe::VR::EyeRenderInfo&) override {}
    void EndEye(int32_t eye) override { ended.push_back(eye); }
    uint32_t GetEyeDepthTexture(int32_t) override { return 0; }
    void SetScreenBufferSizes(const Qe::ScreenBufferSizes&) override {}
    int32_t GetEyeCount() override { return 1; }
    glm::vec3 GetHeadPosition() override { return {}; }
    void Update(float) override {}
    void SubmitFrame(const Qe::ScreenBufferSizes&) override {}
    void PollEvents(Qe::VR::IControllerListener*) override {}
    const Qe::VR::IControllerList& GetDevices() override { return m_devices; }
    int32_t GetTrackingSpace() override { return Qe::VR::Seated; }
    int32_t GetDeviceType() override { return Qe::VR::NoHeadset; }

private:
    Qe::VR::IControllerList m_devices;
};

TEST(IVRDefaults, WhatABackEndDoesNotOverride)
{
    MinimalVR vr;
    vr.EndEyeMultisampled(0, 16);
    EXPECT_EQ(vr.ended, std::vector<int32_t>{0});
    EXPECT_FLOAT_EQ(vr.GetIPD(), 0.064f);
    EXPECT_FALSE(vr.IsMultisampled());
    EXPECT_FALSE(vr.GetMirrorBothEyes());
    vr.SetMirrorBothEyes(true);
    EXPECT_FALSE(vr.GetMirrorBothEyes());
    EXPECT_EQ(vr.GetControllerModel(true), "");
    EXPECT_EQ(vr.GetControllerModelNumber(true), "");
    EXPECT_FALSE(vr.IsHeadsetWorn());
    EXPECT_FALSE(vr.IsHmdModeFlagSet());
    EXPECT_FALSE(vr.WasHmdModeFlagSet());
    EXPECT_TRUE(vr.HasFaceButton());
    EXPECT_EQ(vr.GetCurrentEye(), 0);
    vr.SetCurrentEye(1);
    EXPECT_EQ(vr.GetCurrentEye(), 1);
}

TEST(RoomSpace, TrackingSpaceTurnsNinetyDegreesAboutX)
{
    EXPECT_EQ(Qe::VR::TrackingToRoom(glm::vec3(1.0f, 2.0f, 3.0f)), glm::vec3(1.0f, -3.0f, 2.0f));
    // Looking ahead in the runtime (-z) is looking along +y in the room; up stays up.
    EXPECT_EQ(glm::vec3(Qe::VR::TrackingToRoom() * glm::vec4(0, 0, -1, 0)), glm::vec3(0, 1, 0));
    EXPECT_EQ(glm::vec3(Qe::VR::TrackingToRoom() * glm::vec4(0, 1, 0, 0)), glm::vec3(0, 0, 1));
}

TEST(ControllerModels, OnlyTheTwoWindowsMixedRealityModelsCompareWhole)
{
    EXPECT_TRUE(Qe::VR::IsWindowsMixedRealityController("WindowsMR: 0x045E/0x066A/0/1"));
    EXPECT_TRUE(Qe::VR::IsWindowsMixedRealityController("WindowsMR: 0x045E/0x066A/0/2"));
    for (const char* other :
         {"WindowsMR: 0x045E/0x066A/0/3", "WindowsMR: 0x045E/0x066A/0/1 ",
          "WindowsMR: 0x045E/0x066A/0/", "windowsmr: 0x045e/0x066a/0/1", "Vive. Controller MV", ""})
    {
        EXPECT_FALSE(Qe::VR::IsWindowsMixedRealityController(other)) << other;
    }
}
} // namespace
