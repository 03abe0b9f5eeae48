// The desktop back ends: the plain view (NullVR) and the red/cyan anaglyph, their render
// info, their off-screen target and its copy into the window, and their controllers.
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qevr/desktopvr/AnaglyphVR.h"
#include "qeframework/qevr/desktopvr/DesktopController.h"
#include "qeframework/qevr/desktopvr/NullVR.h"
#include "qeframework/qevr/shared/FrameProtocol.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/gl/GLWindow.h"
#include "support/gl/HeadlessGLContext.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
using Qe::VR::AnaglyphVR;
using Qe::VR::EyeRenderInfo;
using Qe::VR::IController;
using Qe::VR::NullVR;
using VeTest::RGBA8;

const RGBA8 kBlack{0, 0, 0, 255};
const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kGreen{0, 255, 0, 255};
const RGBA8 kBlue{0, 0, 255, 255};
const RGBA8 kWhite{255, 255, 255, 255};
const RGBA8 kCyan{0, 255, 255, 255};

class DesktopVRTest : public testing::Test
{
protected:
    void SetUp() override { ConfigManager::SetBoolVariable("MSAA", false); }

    VeTest::ConfigSandbox m_config;
};

TEST_F(DesktopVRTest, TheNullViewIsOneEyeWithoutAHeadsetAndSaysWhenItComesAndGoes)
{
    VeTest::LogCapture log;
    {
        NullVR vr;
        EXPECT_TRUE(log.Contains("I: Creating NullVR"));
        EXPECT_TRUE(vr.Init(0, 0));
        EXPECT_TRUE(vr.IsHeadsetPresent());
        EXPECT_EQ(vr.GetEyeCount(), 1);
        EXPECT_EQ(vr.GetDeviceType(), Qe::VR::NoHeadset);
        EXPECT_EQ(vr.GetTrackingSpace(), Qe::VR::Seated);
        EXPECT_EQ(vr.GetHeadPosition(), glm::vec3(0.0f));
        EXPECT_FLOAT_EQ(vr.GetIPD(), 0.064f);
        EXPECT_TRUE(vr.GetDevices().empty());
        EXPECT_FALSE(vr.IsMultisampled());
        ConfigManager::SetBoolVariable("MSAA", true);
        EXPECT_TRUE(vr.IsMultisampled());
    }
    EXPECT_TRUE(log.Contains("I: Exiting NullVR"));
}

TEST_F(DesktopVRTest, TheAnaglyphIsTwoEyesAThirdOfAMetreApartOfWhatAHeadSets)
{
    VeTest::LogCapture log;
    {
        AnaglyphVR vr(nullptr);
        EXPECT_TRUE(log.Contains("I: Creating AnaglyphVR"));
        EXPECT_TRUE(vr.Init(0, 0));
        EXPECT_EQ(vr.GetEyeCount(), 2);
        EXPECT_FLOAT_EQ(vr.GetIPD(), 0.032f);
        EXPECT_EQ(vr.GetDeviceType(), Qe::VR::NoHeadset);
        EXPECT_EQ(vr.GetTrackingSpace(), Qe::VR::Seated);
        EXPECT_TRUE(vr.GetDevices().empty());
    }
    EXPECT_TRUE(log.Contains("I: Exiting AnaglyphVR"));
}

TEST_F(DesktopVRTest, TheDesktopControllersAreAnnouncedOnceRightFirst)
{
    ConfigManager::SetFloatVariable("controllerSmoothing", 4.0f);
    NullVR vr;
    vr.Init(0, 0);
    vr.PollEvents(nullptr); // nobody to tell yet: the announcement waits
    VeTest::RecordingListener listener;
    for (int i = 0; i < 3; ++i)
        vr.PollEvents(&listener);
    ASSERT_EQ(listener.calls,
              std::vector<std::string>{"changed 0 right_controller left_controller"});
    EXPECT_TRUE(vr.GetDevices().empty());

    for (const Qe::VR::IControllerPtr& c : {listener.first, listener.second})
    {
        EXPECT_EQ(c->GetDeviceClass(), IController::HandController);
        EXPECT_EQ(c->GetAxes(), (std::vector<IController::Axis>(2, {0.0f, 0.0f})));
        EXPECT_EQ(c->GetButtonStates(), std::vector<int32_t>(5, 0));
        c->SetPosition({1.0f, 1.0f, 1.0f});
        c->SetPosition({5.0f, 5.0f, 5.0f}); // stored unsmoothed
        EXPECT_EQ(c->GetPosition(), glm::vec3(5.0f));
        c->TriggerHaptic(1.0f, 0);
        c->Update(0.1f);
    }
    EXPECT_EQ(listener.first->GetDeviceIndex(), 1);
    EXPECT_EQ(listener.second->GetDeviceIndex(), 0);
}

TEST(AnaglyphToeIn, EachEyeTurnsTowardsTheProjectByHalfTheEyeDistance)
{
    EXPECT_FLOAT_EQ(AnaglyphVR::ToeInAngle(0.032f, 2.0f), std::atan(0.008f));
    EXPECT_FLOAT_EQ(AnaglyphVR::ToeInAngle(0.032f, 0.0f), AnaglyphVR::kDefaultToeIn);
    EXPECT_FLOAT_EQ(AnaglyphVR::ToeInAngle(0.032f, std::nanf("")), AnaglyphVR::kDefaultToeIn);

    // Looking along +y (no pitch): the eye's -z is +y turned by the toe-in, towards the
    // middle; its up is the room's up.
    const float angle = AnaglyphVR::kDefaultToeIn;
    for (int eye : {0, 1})
    {
        const glm::mat4 r = AnaglyphVR::EyeRotation(eye, angle, {0.0f, 1.0f, 0.0f});
        const glm::vec3 forward = -glm::vec3(r[2]);
        const float side = eye == 0 ? 1.0f : -1.0f; // the left eye looks a little right
        EXPECT_NEAR(forward.x, side * std::sin(angle), 1e-6f);
        EXPECT_NEAR(forward.y, std::cos(angle), 1e-6f);
        EXPECT_NEAR(forward.z, 0.0f, 1e-6f);
        EXPECT_NEAR(r[1].z, 1.0f, 1e-6f);
    }
    // A camera looking 30 degrees down tilts the eyes down with it.
    const glm::vec3 down(0.0f, std::cos(glm::radians(30.0f)), -std::sin(glm::radians(30.0f)));
    const glm::mat4 r = AnaglyphVR::EyeRotation(0, 0.0f, down * 3.0f);
    const glm::vec3 forward = -glm::vec3(r[2]);
    EXPECT_NEAR(forward.y, down.y, 1e-6f);
    EXPECT_NEAR(forward.z, down.z, 1e-6f);
}

class DesktopVRHeadlessTest : public DesktopVRTest
{
protected:
    void SetUp() override
    {
        DesktopVRTest::SetUp();
        ASSERT_TRUE(m_context.Valid()) << m_context.Error();
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    VeTest::HeadlessGLContext m_context{VeTest::HeadlessGLContext::Profile::Compatibility45};
};

TEST_F(DesktopVRHeadlessTest, TheAnaglyphEyesOfAWideWindowAreToedInByADegreeWithoutAProject)
{
    AnaglyphVR vr(nullptr);
    vr.Init(1600, 900);
    ASSERT_TRUE(vr.CreateRenderTargets());
    EyeRenderInfo left;
    EyeRenderInfo right;
    vr.BeginEye(0, left);
    EXPECT_EQ(vr.GetCurrentEye(), 0);
    vr.BeginEye(1, right);
    EXPECT_EQ(vr.GetCurrentEye(), 1);
    OpenGL::Get().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    EXPECT_EQ(left.m_width, 1600);
    EXPECT_EQ(left.m_height, 900);
    EXPECT_NEAR(left.m_tangents[0], 1.0257715f, 1e-6f);
    EXPECT_NEAR(left.m_tangents[1], 1.0257715f, 1e-6f);
    EXPECT_FLOAT_EQ(left.m_tangents[2], 0.57699645f);
    EXPECT_FLOAT_EQ(left.m_tangents[3], 0.57699645f);
    EXPECT_EQ(left.m_position, glm::vec3(-0.016f, 0.0f, 0.0f));
    EXPECT_EQ(right.m_position, glm::vec3(0.016f, 0.0f, 0.0f));
    const glm::vec3 l = -glm::vec3(left.m_rotation[2]);
    const glm::vec3 r = -glm::vec3(right.m_rotation[2]);
    EXPECT_NEAR(glm::degrees(std::acos(glm::dot(l, r))), 2.0f, 1e-3f); // a degree each
    EXPECT_GT(l.x, 0.0f);
    EXPECT_LT(r.x, 0.0f);
}

TEST_F(DesktopVRHeadlessTest, TheNullViewIsASymmetricEightyDegreeViewOfTheTarget)
{
    NullVR vr;
    vr.Init(64, 32);
    ASSERT_TRUE(vr.CreateRenderTargets());
    EyeRenderInfo info;
    info.m_position = {1, 2, 3};
    vr.BeginEye(0, info);
    EXPECT_EQ(info.m_width, 64);
    EXPECT_EQ(info.m_height, 32);
    EXPECT_EQ(info.m_rotation, glm::mat4(1.0f));
    EXPECT_EQ(info.m_position, glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(info.m_tangents[0], 0.83849674f * 2.0f);
    EXPECT_FLOAT_EQ(info.m_tangents[1], 0.83849674f * 2.0f);
    EXPECT_FLOAT_EQ(info.m_tangents[2], 0.83849674f);
    EXPECT_FLOAT_EQ(info.m_tangents[3], 0.83849674f);
    EXPECT_NE(vr.GetEyeDepthTexture(0), 0u);
}

// Binds the back end's target and asks the GL how many samples it has.
int TargetSamples(Qe::VR::DesktopVRBase& vr)
{
    vr.BindRenderTarget();
    GLint samples = 0;
    OpenGL::Get().GetIntegerv(GL_SAMPLES, &samples);
    OpenGL::Get().BindFramebuffer(GL_FRAMEBUFFER, 0);
    return samples;
}

TEST_F(DesktopVRHeadlessTest, TurningMultisamplingOnRebuildsTheTargetAtTheNextRefresh)
{
    NullVR vr;
    vr.Init(32, 32);
    ASSERT_TRUE(vr.CreateRenderTargets());
    EXPECT_EQ(TargetSamples(vr), 0);
    ConfigManager::SetBoolVariable("MSAA", true);
    EXPECT_TRUE(vr.IsMultisampled());
    EXPECT_EQ(TargetSamples(vr), 0); // not before the refresh
    vr.RefreshMultisampling();
    EXPECT_GT(TargetSamples(vr), 1);
    vr.SetScreenBufferSizes(VeTest::WindowSizes(48, 40));
    int width = 0;
    int height = 0;
    vr.GetFramebuffer().GetSize(width, height);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 40);
    EXPECT_GT(TargetSamples(vr), 1);
    EXPECT_NE(vr.GetEyeDepthTexture(0), 0u);
    ConfigManager::SetBoolVariable("MSAA", false);
    vr.RefreshMultisampling();
    EXPECT_EQ(TargetSamples(vr), 0);
}

TEST_F(DesktopVRHeadlessTest, AWindowWithoutSizeLeavesTheTargetAsItWasAndLogsNothing)
{
    VeTest::LogCapture log;
    NullVR vr;
    vr.Init(0, 0); // as the device selector starts it
    EXPECT_FALSE(vr.CreateRenderTargets());
    EXPECT_EQ(vr.GetEyeDepthTexture(0), 0u);
    EyeRenderInfo info;
    vr.BeginEye(0, info);
    EXPECT_EQ(info.m_width, 0);
    EXPECT_FALSE(std::isnan(info.m_tangents[0]));
    vr.EndEye(0);

    vr.SetScreenBufferSizes(VeTest::WindowSizes(40, 30));
    EXPECT_NE(vr.GetEyeDepthTexture(0), 0u);
    vr.SetScreenBufferSizes(VeTest::WindowSizes(0, 0)); // minimised
    vr.BeginEye(0, info);
    EXPECT_EQ(info.m_width, 40);
    EXPECT_EQ(info.m_height, 30);
    EXPECT_FALSE(log.Contains("E: "));
}

TEST_F(DesktopVRHeadlessTest, NeitherBackEndLeavesAGLObjectBehind)
{
    const VeTest::GLObjectCensus before = VeTest::GLObjectCensus::Take();
    {
        NullVR vr;
        vr.Init(32, 24);
        vr.CreateRenderTargets();
        vr.SetScreenBufferSizes(VeTest::WindowSizes(40, 30));
        ConfigManager::SetBoolVariable("MSAA", true);
        vr.RefreshMultisampling();
        vr.SetScreenBufferSizes(VeTest::WindowSizes(50, 30));
        vr.GetEyeDepthTexture(0);
    }
    {
        AnaglyphVR vr(nullptr);
        vr.Init(32, 24);
        vr.CreateRenderTargets();
        ConfigManager::SetBoolVariable("MSAA", false);
        vr.RefreshMultisampling();
        vr.CreateRenderTargets();
    }
    EXPECT_EQ(VeTest::GLObjectCensus::Take(), before);
}

// A window of the target's size under X: what the back ends copy into it can be read.
class DesktopVRWindowTest : public DesktopVRTest
{
protected:
    void SetUp() override
    {
        VE_SKIP_WITHOUT_DISPLAY();
        DesktopVRTest::SetUp();
        m_window = std::make_unique<VeTest::GLWindow>(kWidth, kHeight);
        ASSERT_TRUE(m_window->Valid()) << m_window->Error();
        int width = 0;
        int height = 0;
        m_window->GetFramebufferSize(width, height);
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
    }
    void TearDown() override
    {
        if (m_window)
        {
            EXPECT_FALSE(CheckGLErrors(true));
        }
    }

    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    std::unique_ptr<VeTest::GLWindow> m_window;
};

// Rectangles straight ahead of the plain view (which looks along -z).
VeTest::KnownScene* AheadOfTheNullView()
{
    return new VeTest::KnownScene({{{-0.4f, 0.2f, -2.0f}, {0.5f, 0, 0}, {0, 0.4f, 0}, kRed},
                                   {{0.5f, -0.3f, -3.0f}, {0.8f, 0, 0}, {0, 0.6f, 0}, kGreen},
                                   {{0.0f, 0.0f, -6.0f}, {2.0f, 0, 0}, {0, 1.5f, 0}, kBlue}},
                                  kBlack);
}

TEST_F(DesktopVRWindowTest, TheNullViewDrawsTheSceneOffScreenAndTheWindowShowsTheSamePixels)
{
    std::unique_ptr<VeTest::KnownScene> scene(AheadOfTheNullView());
    ASSERT_TRUE(scene->Valid()) << scene->Error();
    NullVR vr;
    vr.Init(kWidth, kHeight);
    ASSERT_TRUE(vr.CreateRenderTargets());
    vr.SetScreenBufferSizes(VeTest::WindowSizes(kWidth, kHeight));

    // The application's eye, stopped before the copy to read the target itself.
    EyeRenderInfo info;
    vr.BeginEye(0, info);
    vr.BindRenderTarget();
    scene->Draw(info);
    vr.GetFramebuffer().BindForRead();
    const std::vector<RGBA8> offScreen = VeTest::ReadPixels(0, 0, kWidth, kHeight);
    OpenGL::Get().BindFramebuffer(GL_FRAMEBUFFER, 0);
    OpenGL::Get().ClearColor(1, 1, 0, 1);
    OpenGL::Get().Clear(GL_COLOR_BUFFER_BIT);
    vr.EndEye(0);
    const std::vector<RGBA8> window = VeTest::ReadWindow(kWidth, kHeight);

    EXPECT_EQ(window, offScreen);
    const auto compared =
        scene->Compare(offScreen, VeTest::EyeToRoom(info), info.m_tangents, kWidth, kHeight);
    EXPECT_EQ(compared.colours, 4u);
    EXPECT_GT(compared.compared, 0.8);
    EXPECT_LT(compared.mismatch, 0.005);
    m_window->SwapBuffers();
}

TEST_F(DesktopVRWindowTest, MultisampledTheNullViewResolvesTheSceneIntoTheWindow)
{
    ConfigManager::SetBoolVariable("MSAA", true);
    std::unique_ptr<VeTest::KnownScene> scene(AheadOfTheNullView());
    NullVR vr;
    vr.Init(kWidth, kHeight);
    ASSERT_TRUE(vr.CreateRenderTargets());
    EXPECT_GT(TargetSamples(vr), 1);
    const auto infos = VeTest::RunFrame(vr, *scene, VeTest::WindowSizes(kWidth, kHeight), nullptr,
                                        1.0f / 60.0f, true);
    ASSERT_EQ(infos.size(), 1u);
    const auto compared =
        scene->Compare(VeTest::ReadWindow(kWidth, kHeight), VeTest::EyeToRoom(infos[0]),
                       infos[0].m_tangents, kWidth, kHeight);
    EXPECT_GT(compared.compared, 0.8);
    EXPECT_LT(compared.mismatch, 0.005);
}

TEST_F(DesktopVRWindowTest, TheAnaglyphShowsTheLeftEyeInRedAndTheRightEyeInCyan)
{
    // A white square close in front of the eyes (which look along +y), far from where
    // they converge: each eye sees it somewhere else.
    VeTest::KnownScene scene({{{0.0f, 0.25f, 0.0f}, {0.04f, 0, 0}, {0, 0, 0.05f}, kWhite}}, kBlack);
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    AnaglyphVR vr(nullptr);
    vr.Init(kWidth, kHeight);
    ASSERT_TRUE(vr.CreateRenderTargets());
    VeTest::RecordingListener listener;
    const auto infos = VeTest::RunFrame(vr, scene, VeTest::WindowSizes(kWidth, kHeight), &listener);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(listener.calls.size(), 1u);

    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    OpenGL::Get().GetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]) << "the GUI is drawn in full colour";

    const auto left =
        scene.Trace(VeTest::EyeToRoom(infos[0]), infos[0].m_tangents, kWidth, kHeight);
    const auto right =
        scene.Trace(VeTest::EyeToRoom(infos[1]), infos[1].m_tangents, kWidth, kHeight);
    std::vector<RGBA8> expected(left.size());
    size_t redOnly = 0;
    size_t cyanOnly = 0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        expected[i] = {left[i].r, right[i].g, right[i].b, 255};
        redOnly += expected[i] == kRed ? 1 : 0;
        cyanOnly += expected[i] == kCyan ? 1 : 0;
    }
    EXPECT_GT(redOnly, 20u);
    EXPECT_GT(cyanOnly, 20u);
    EXPECT_LT(VeTest::MismatchFraction(VeTest::ReadWindow(kWidth, kHeight), expected), 0.03);
}
} // namespace
