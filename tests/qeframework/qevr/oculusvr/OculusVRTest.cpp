// The Oculus back end driven through a simulated runtime: sessions and their failures,
// the Touch controllers as the hands gain and lose tracking, button events, haptics,
// eye poses, frame pacing, both eyes rendered into the swap chains and submitted, the
// mirror, and hostile runtimes.
#include "qeframework/qevr/oculusvr/OculusVR.h"

#include "SimulatedOculus.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qevr/RoomSpace.h"
#include "qeframework/qevr/oculusvr/OculusController.h"
#include "qeframework/qevr/oculusvr/VRTextureBuffer.h"
#include "qeframework/qevr/shared/FrameProtocol.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/gl/GLWindow.h"

#include <chrono>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace
{
using Qe::VR::IController;
using Qe::VR::OculusVR;
using VeTest::SimulatedOculus;

Platform::OculusPosef Pose(const glm::quat& q, const glm::vec3& p)
{
    Platform::OculusPosef pose;
    pose.orientation = {q.x, q.y, q.z, q.w};
    pose.position = {p.x, p.y, p.z};
    return pose;
}

class OculusVRTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_runtime = std::make_shared<SimulatedOculus>();
        m_previous = Platform::SetOculusRuntime(m_runtime);
    }
    void TearDown() override
    {
        Platform::SetOculusRuntime(m_previous);
        m_runtime.reset();
    }

    void Track(bool left, bool right)
    {
        m_runtime->tracking.handStatusFlags[0] =
            left ? Platform::kOculusStatusOrientationTracked : 0;
        m_runtime->tracking.handStatusFlags[1] =
            right ? Platform::kOculusStatusOrientationTracked : 0;
    }
    void Frame(OculusVR& vr, float frameTime = 0.011f)
    {
        vr.Update(frameTime);
        vr.PollEvents(&m_listener);
    }

    VeTest::ConfigSandbox m_config;
    std::shared_ptr<SimulatedOculus> m_runtime;
    std::shared_ptr<Platform::OculusRuntime> m_previous;
    VeTest::RecordingListener m_listener;
};

TEST(OculusVRWithoutRuntime, NoSessionStartsAndTheLogSaysWhy)
{
    VeTest::ConfigSandbox config;
    VeTest::LogCapture log;
    {
        OculusVR vr;
        EXPECT_TRUE(log.Contains("I: Creating OculusVR"));
        EXPECT_FALSE(vr.IsHeadsetPresent());
        EXPECT_FALSE(vr.Init(800, 600));
        EXPECT_TRUE(log.Contains("the Oculus runtime is not available on this system"));
        EXPECT_FALSE(vr.CreateRenderTargets());
        VeTest::RecordingListener listener;
        vr.Update(0.01f);
        vr.PollEvents(&listener);
        Qe::VR::EyeRenderInfo info;
        vr.BeginEye(0, info);
        EXPECT_EQ(info.m_width, 0);
        vr.EndEye(0);
        vr.SubmitFrame({});
        EXPECT_TRUE(listener.calls.empty());
        EXPECT_FALSE(vr.IsHeadsetWorn());
    }
    EXPECT_TRUE(log.Contains("I: Exiting OculusVR"));
}

TEST_F(OculusVRTest, ASessionStartsNamesTheHeadsetAndEndsWithTheBackEnd)
{
    VeTest::LogCapture log;
    {
        OculusVR vr;
        EXPECT_TRUE(vr.IsHeadsetPresent());
        ASSERT_TRUE(vr.Init(800, 600));
        EXPECT_TRUE(log.Contains("I: VR Product name: Simulated Rift"));
        EXPECT_TRUE(log.Contains("I: VR Manufacturer: Simulated Maker"));
        EXPECT_EQ(vr.GetMirrorWidth(), 800);
        EXPECT_EQ(vr.GetMirrorHeight(), 600);
        EXPECT_TRUE(vr.GetMirrorBothEyes());
        EXPECT_EQ(vr.GetEyeCount(), 2);
        EXPECT_EQ(vr.GetDeviceType(), Qe::VR::OculusHeadset);
        EXPECT_EQ(vr.GetTrackingSpace(), Qe::VR::Seated);
        EXPECT_FALSE(vr.IsMultisampled());
        EXPECT_FLOAT_EQ(vr.GetIPD(), 0.064f);
        EXPECT_TRUE(vr.HasFaceButton());
        EXPECT_EQ(vr.GetControllerModel(true), "");
        EXPECT_FALSE(vr.IsHeadsetWorn());
        m_runtime->mounted = true;
        EXPECT_TRUE(vr.IsHeadsetWorn());
    }
    EXPECT_EQ(m_runtime->destroyCount, 1);
    EXPECT_EQ(m_runtime->shutdownCount, 1);

    m_runtime->hmd.type = 0;
    OculusVR absent;
    EXPECT_FALSE(absent.IsHeadsetPresent());
}

TEST_F(OculusVRTest, ASessionThatCannotOpenShutsTheRuntimeDown)
{
    VeTest::LogCapture log;
    m_runtime->createResult = -3001;
    OculusVR vr;
    EXPECT_FALSE(vr.Init(800, 600));
    EXPECT_EQ(m_runtime->initializeCount, 1);
    EXPECT_EQ(m_runtime->shutdownCount, 1);
    EXPECT_TRUE(log.Contains("simulated session failure"));
    EXPECT_FALSE(vr.CreateRenderTargets());
}

TEST_F(OculusVRTest, ControllersComeAndGoWithTheTrackingOfTheHands)
{
    OculusVR vr;
    ASSERT_TRUE(vr.Init(800, 600));
    Frame(vr); // nothing tracked, nothing to say
    Track(false, true);
    Frame(vr);
    Frame(vr);
    Track(true, true);
    Frame(vr);
    Frame(vr);
    EXPECT_EQ(m_listener.calls,
              (std::vector<std::string>{"changed 1 - right_controller",
                                        "changed 2 left_controller right_controller"}));
    EXPECT_EQ(vr.GetDevices().size(), 2u);
    for (const auto& device : vr.GetDevices())
    {
        EXPECT_EQ(device->GetDeviceClass(), IController::HandController);
        EXPECT_EQ(device->GetDeviceIndex(), 1);
    }
    m_listener.calls.clear();
    Track(true, false);
    Frame(vr);
    Frame(vr);
    EXPECT_EQ(m_listener.calls, std::vector<std::string>{"changed 1 left_controller -"});
    Track(false, false);
    Frame(vr); // both gone: the listener hears of it too
    EXPECT_EQ(m_listener.calls.back(), "changed 0 - -");
    EXPECT_TRUE(vr.GetDevices().empty());
}

TEST_F(OculusVRTest, TouchButtonsAndTriggersGiveTheButtonStatesOfTheirHand)
{
    OculusVR vr;
    ASSERT_TRUE(vr.Init(800, 600));
    Track(true, true);
    Frame(vr);
    Qe::VR::IControllerPtr left = m_listener.first;
    Qe::VR::IControllerPtr right = m_listener.second;
    ASSERT_TRUE(left && right);

    Platform::OculusInputState& r = m_runtime->input[1];
    r.buttons = Platform::kOculusButtonB | Platform::kOculusButtonA |
                Platform::kOculusButtonRThumb | Platform::kOculusButtonEnter |
                Platform::kOculusButtonX; // X is the left hand's
    r.touches = Platform::kOculusTouchB | Platform::kOculusTouchRThumb |
                Platform::kOculusTouchRIndexTrigger;
    r.handTrigger[1] = 0.31f;
    r.indexTrigger[1] = 0.1f; // not above 0.1: not pressed
    r.thumbstick[1] = {0.25f, -0.5f};
    Platform::OculusInputState& l = m_runtime->input[0];
    l.buttons = Platform::kOculusButtonY | Platform::kOculusButtonA; // A is the right hand's
    l.touches = Platform::kOculusTouchLIndexTrigger;
    l.indexTrigger[0] = 0.11f;
    l.handTrigger[0] = 0.3f; // not above 0.3
    Frame(vr);

    EXPECT_EQ(right->GetButtonStates(), (std::vector<int32_t>{3, 2, 2, 3, 1, 2}));
    EXPECT_EQ(left->GetButtonStates(), (std::vector<int32_t>{2, 0, 0, 0, 3, 0}));
    EXPECT_EQ(right->GetAxes(),
              (std::vector<IController::Axis>{{0.25f, -0.5f}, {0.1f, 0.0f}, {0.31f, 0.0f}}));
    EXPECT_EQ(left->GetAxes()[1], IController::Axis(0.11f, 0.0f));
}

TEST_F(OculusVRTest, ChangedBitsBecomeEventsInOrderTouchBeforePress)
{
    VeTest::LogCapture log;
    OculusVR vr;
    ASSERT_TRUE(vr.Init(800, 600));
    Track(true, true);
    Frame(vr);
    Frame(vr);
    m_listener.calls.clear();

    m_runtime->input[1].touches = Platform::kOculusTouchRIndexTrigger;
    m_runtime->input[1].indexTrigger[1] = 0.8f;
    m_runtime->input[0].buttons = Platform::kOculusButtonX;
    Frame(vr);
    Frame(vr); // nothing changed since
    m_runtime->input[1] = {};
    m_runtime->input[0] = {};
    Frame(vr);
    EXPECT_EQ(m_listener.calls, (std::vector<std::string>{
                                    "press left_controller right_controller 1",
                                    "touch right_controller left_controller 4",
                                    "press right_controller left_controller 4",
                                    "unpress left_controller right_controller 1",
                                    "untouch right_controller left_controller 4",
                                    "unpress right_controller left_controller 4",
                                }));
    EXPECT_TRUE(log.Contains("I: VREvent: ButtonTouch"));
    EXPECT_TRUE(log.Contains("I: VREvent: ButtonUnpress"));
}

TEST_F(OculusVRTest, AHandLostRightAfterAPressIsNotReportedAgainUntilItIsBack)
{
    OculusVR vr;
    ASSERT_TRUE(vr.Init(800, 600));
    Track(true, true);
    Frame(vr);
    Frame(vr);
    m_runtime->input[1].buttons = Platform::kOculusButtonA;
    Frame(vr);
    Track(true, false);
    for (int frame = 0; frame < 3; ++frame)
        Frame(vr);
    m_runtime->input[1].buttons = 0; // let go while out of sight
    Track(true, true);
    Frame(vr);
    EXPECT_EQ(m_listener.calls,
              (std::vector<std::string>{"changed 2 left_controller right_controller",
                                        "press right_controller left_controller 1",
                                        "changed 1 left_controller -",
                                        "unpress right_controller left_controller 1",
                                        "changed 2 left_controller right_controller"}));
}

TEST_F(OculusVRTest, TheFirstHapticCounterVibratesTheHandsTouchController)
{
    OculusVR vr;
    ASSERT_TRUE(vr.Init(800, 600));
    Track(false, true);
    Frame(vr);
    m_runtime->vibrations.clear();
    Qe::VR::IControllerPtr right = m_listener.second;
    right->TriggerHaptic(0.02f, 0); // counter 20
    right->TriggerHaptic(1.0f, 7);  // no such counter: nothing
    Frame(vr, 0.011f);              // vibrates, then 20 - 1100 < 0
    Frame(vr, 0.011f);
    ASSERT_EQ(m_runtime->vibrations.size(), 2u);
    EXPECT_EQ(m_runtime->vibrations[0].controller, Platform::OculusControllerType::RTouch);
    EXPECT_FLOAT_EQ(m_runtime->vibrations[0].amplitude, 255.0f);
    EXPECT_FLOAT_EQ(m_runtime->vibrations[0].frequency, 0.0f);
    EXPECT_FLOAT_EQ(m_runtime->vibrations[1].amplitude, 0.0f);
}

TEST_F(OculusVRTest, EyesFollowTheHeadAndTheTangentsTheDefaultFieldOfView)
{
    OculusVR vr;
    ASSERT_TRUE(vr.Init(800, 600));
    const glm::quat yaw = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
    m_runtime->tracking.headPose = Pose(yaw, {0.2f, 1.5f, -0.4f});
    Frame(vr);
    EXPECT_EQ(m_runtime->predictedFrameIndex, 0);
    EXPECT_TRUE(m_runtime->latencyMarkerSet);

    // Without targets the eyes have no size, but the head is known.
    const glm::vec3 head = vr.GetHeadPosition();
    EXPECT_NEAR(head.x, 0.2f, 1e-5f);
    EXPECT_NEAR(head.y, 0.4f, 1e-5f);
    EXPECT_NEAR(head.z, 1.5f, 1e-5f);

    m_runtime->tracking.headPose.position.x = std::nanf("");
    VeTest::LogCapture log;
    Frame(vr);
    Frame(vr);
    EXPECT_EQ(VeTest::Occurrences(log.Text(), "head pose that is not a number"), 1u);
    EXPECT_NEAR(vr.GetHeadPosition().x, 0.2f, 1e-5f);
}

// A window under X: the mirror can be read back, and the swap chains are GL textures.
class OculusVRWindowTest : public OculusVRTest
{
protected:
    void SetUp() override
    {
        VE_SKIP_WITHOUT_DISPLAY();
        OculusVRTest::SetUp();
        m_window = std::make_unique<VeTest::GLWindow>(kWidth, kHeight);
        ASSERT_TRUE(m_window->Valid()) << m_window->Error();
        m_scene = VeTest::HeadsetRoomScene();
        ASSERT_TRUE(m_scene->Valid()) << m_scene->Error();
        m_head = Pose(glm::angleAxis(glm::radians(8.0f), glm::vec3(0, 1, 0)), {0.05f, 1.6f, 0.0f});
        m_runtime->tracking.headPose = m_head;
    }
    void TearDown() override
    {
        if (m_window)
        {
            EXPECT_FALSE(CheckGLErrors(true));
            m_scene.reset();
        }
        // The simulated runtime's textures go while the window's context still exists.
        OculusVRTest::TearDown();
    }

    // What the runtime says eye `e` sees, independently of the back end.
    glm::mat4 RuntimeEyeToRoom(int e) const
    {
        const auto& h = m_head;
        const glm::quat q(h.orientation.w, h.orientation.x, h.orientation.y, h.orientation.z);
        const glm::mat4 head =
            glm::translate(glm::mat4(1.0f), {h.position.x, h.position.y, h.position.z}) *
            glm::mat4_cast(q);
        const auto& o = m_runtime->eyeOffsets[e].position;
        return Qe::VR::TrackingToRoom() * head * glm::translate(glm::mat4(1.0f), {o.x, o.y, o.z});
    }
    void RuntimeTangents(int e, float tangents[4]) const
    {
        const auto& fov = m_runtime->hmd.defaultEyeFov[e];
        tangents[0] = fov.leftTan;
        tangents[1] = fov.rightTan;
        tangents[2] = fov.upTan;
        tangents[3] = fov.downTan;
    }
    VeTest::RGBA8 WindowPixel(int x, int y)
    {
        return VeTest::ReadWindow(kWidth, kHeight)[size_t(y * kWidth + x)];
    }

    static constexpr int kWidth = 96;
    static constexpr int kHeight = 40;
    std::unique_ptr<VeTest::GLWindow> m_window;
    std::unique_ptr<VeTest::KnownScene> m_scene;
    Platform::OculusPosef m_head;
};

TEST_F(OculusVRWindowTest, BothEyesOfAKnownSceneReachTheRuntimeAsItSeesThem)
{
    OculusVR vr;
    ASSERT_TRUE(vr.Init(kWidth, kHeight));
    ASSERT_TRUE(vr.CreateRenderTargets());
    EXPECT_FLOAT_EQ(m_runtime->lastPixelsPerDisplayPixel, 1.0f);
    const auto infos =
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_NE(vr.GetEyeDepthTexture(0), 0u);
    EXPECT_NE(vr.GetEyeDepthTexture(0), vr.GetEyeDepthTexture(1));
    EXPECT_EQ(m_runtime->commits, 2);

    ASSERT_EQ(m_runtime->frames.size(), 1u);
    const VeTest::SubmittedFrame& f = m_runtime->frames[0];
    EXPECT_EQ(f.frameIndex, 0);
    EXPECT_EQ(f.layerCount, 1u);
    ASSERT_TRUE(f.hadViewScale);
    EXPECT_FLOAT_EQ(f.viewScale.hmdSpaceToWorldScaleInMeters, 500.0f);
    EXPECT_EQ(f.layer.type, Platform::OculusLayerType::EyeFov);
    EXPECT_EQ(f.layer.flags, 3u);
    EXPECT_GT(f.layer.sensorSampleTime, 100.0);
    for (int e = 0; e < 2; ++e)
    {
        EXPECT_EQ(f.layer.viewport[e].w, 48);
        EXPECT_EQ(f.layer.viewport[e].h, 40);
        EXPECT_FLOAT_EQ(f.layer.fov[e].leftTan, m_runtime->hmd.defaultEyeFov[e].leftTan);
        EXPECT_FLOAT_EQ(f.viewScale.hmdToEyePose[e].position.x,
                        m_runtime->eyeOffsets[e].position.x);
        const glm::vec3 rendered(f.layer.renderPose[e].position.x, f.layer.renderPose[e].position.y,
                                 f.layer.renderPose[e].position.z);
        const glm::vec3 expected =
            glm::vec3(glm::inverse(Qe::VR::TrackingToRoom()) * RuntimeEyeToRoom(e)[3]);
        EXPECT_NEAR(glm::distance(rendered, expected), 0.0f, 1e-5f);

        const VeTest::TextureContents& image = f.eyes[e];
        EXPECT_EQ(image.width, 48);
        EXPECT_EQ(image.height, 40);
        EXPECT_EQ(image.internalFormat, GL_SRGB8_ALPHA8);
        float tangents[4];
        RuntimeTangents(e, tangents);
        const auto compared = m_scene->Compare(image.pixels, RuntimeEyeToRoom(e), tangents, 48, 40);
        EXPECT_GE(compared.colours, 4u) << "eye " << e;
        EXPECT_GT(compared.compared, 0.75) << "eye " << e;
        EXPECT_LT(compared.mismatch, 0.01) << "eye " << e;
    }

    // The runtime's mirror is top row first: the window shows its upper half on top.
    EXPECT_EQ(WindowPixel(kWidth / 2, kHeight - 2), (VeTest::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(WindowPixel(kWidth / 2, 1), (VeTest::RGBA8{0, 255, 0, 255}));
    ASSERT_EQ(m_runtime->mirrors.size(), 1u);
    EXPECT_EQ(m_runtime->mirrors[0].mirrorOptions, Platform::OculusMirrorOptions::Default);
    m_window->SwapBuffers();
}

TEST_F(OculusVRWindowTest, TheMirrorIsMadeAgainForANewWindowSizeOrAnotherEyeChoice)
{
    OculusVR vr;
    ASSERT_TRUE(vr.Init(kWidth, kHeight));
    ASSERT_TRUE(vr.CreateRenderTargets());
    VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
    VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(80, 30), &m_listener);
    EXPECT_EQ(vr.GetMirrorWidth(), 80);
    vr.SetMirrorBothEyes(false);
    EXPECT_EQ(vr.GetMirrorWidth(), -1);
    VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(80, 30), &m_listener);
    VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(0, 0), &m_listener); // no window to show
    ASSERT_EQ(m_runtime->mirrors.size(), 3u);
    EXPECT_EQ(m_runtime->mirrors[1].width, 80);
    EXPECT_EQ(m_runtime->mirrors[1].height, 30);
    EXPECT_EQ(m_runtime->mirrors[2].mirrorOptions, Platform::OculusMirrorOptions::LeftEyeOnly);
    EXPECT_EQ(m_runtime->liveMirrors, 0);
    EXPECT_EQ(m_runtime->frames.size(), 4u);
}

TEST_F(OculusVRWindowTest, SubmitsAreSpacedByTheDisplayRefreshOnTheRuntimesClock)
{
    OculusVR vr;
    ASSERT_TRUE(vr.Init(kWidth, kHeight));
    ASSERT_TRUE(vr.CreateRenderTargets());
    for (int frame = 0; frame < 4; ++frame)
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
    ASSERT_EQ(m_runtime->submitTimes.size(), 4u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_GE(m_runtime->submitTimes[i] - m_runtime->submitTimes[i - 1], 1.0 / 90.0 - 1e-9);

    // A clock that stands still holds a frame up for no more than an interval.
    VeTest::LogCapture log;
    m_runtime->clockStep = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 3; ++frame)
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(VeTest::Occurrences(log.Text(), "clock does not advance"), 1u);
}

TEST_F(OculusVRWindowTest, TheBackEndAndTheRuntimeLeaveNoGLObjectBehind)
{
    const VeTest::GLObjectCensus before = VeTest::GLObjectCensus::Take();
    {
        OculusVR vr;
        ASSERT_TRUE(vr.Init(kWidth, kHeight));
        ASSERT_TRUE(vr.CreateRenderTargets());
        Track(true, true);
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(64, 32), &m_listener);
        ASSERT_TRUE(vr.CreateRenderTargets());
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(64, 32), &m_listener);
    }
    EXPECT_EQ(m_runtime->LiveChains(), 0);
    EXPECT_EQ(m_runtime->liveMirrors, 0);
    EXPECT_EQ(VeTest::GLObjectCensus::Take(), before);
}

TEST_F(OculusVRWindowTest, RuntimeFailuresLeaveEmptyTargetsAndAreLoggedOnce)
{
    VeTest::LogCapture log;
    const VeTest::GLObjectCensus before = VeTest::GLObjectCensus::Take();
    {
        m_runtime->chainsFail = true;
        m_runtime->mirrorFails = true;
        m_runtime->inputFails = true;
        m_runtime->fovTextureSize[1] = {0, 0};
        OculusVR vr;
        ASSERT_TRUE(vr.Init(kWidth, kHeight));
        EXPECT_FALSE(vr.CreateRenderTargets());
        Track(true, true);
        for (int frame = 0; frame < 3; ++frame)
        {
            const auto infos =
                VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
            EXPECT_EQ(infos[0].m_width, 0);
        }
        EXPECT_TRUE(m_runtime->frames.empty());
        EXPECT_EQ(vr.GetEyeDepthTexture(0), 0u);
        EXPECT_EQ(
            VeTest::Occurrences(log.Text(),
                                "ERROR: Failed to create mirror texture: simulated mirror failure"),
            1u);
        EXPECT_EQ(VeTest::Occurrences(log.Text(), "eye targets of 0 x 0 pixels"), 1u);
        EXPECT_EQ(VeTest::Occurrences(log.Text(), "no controller input: simulated input failure"),
                  1u);

        // A refused frame is said once, too.
        m_runtime->chainsFail = false;
        m_runtime->fovTextureSize[1] = {24, 20};
        m_runtime->submitResult = -6000;
        ASSERT_TRUE(vr.CreateRenderTargets());
        for (int frame = 0; frame < 2; ++frame)
            VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
        EXPECT_EQ(m_runtime->frames.size(), 2u);
        EXPECT_EQ(VeTest::Occurrences(log.Text(), "refused the frame"), 1u);
    }
    EXPECT_EQ(VeTest::GLObjectCensus::Take(), before);
}

TEST_F(OculusVRWindowTest, ASwapChainTheRuntimeCannotGiveLeavesABufferWithoutImages)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    {
        Qe::VR::VRTextureBuffer noSession(m_runtime, nullptr, {8, 8});
        EXPECT_FALSE(noSession.HasImages());
        EXPECT_EQ(boxes.AssertCount(), 1u);
        EXPECT_TRUE(log.Contains("m_session"));
    }
    Platform::OculusSession session = nullptr;
    ASSERT_EQ(m_runtime->ovr_Create(session), Platform::kOculusSuccess);
    m_runtime->chainLength = 100;
    {
        Qe::VR::VRTextureBuffer tooLong(m_runtime, session, {8, 8});
        EXPECT_FALSE(tooLong.HasImages());
        EXPECT_EQ(tooLong.GetDepthTexture(), 0u);
        tooLong.SetAndClearRenderSurface();
        tooLong.Commit();
    }
    EXPECT_TRUE(log.Contains("made a swap chain of 100 images"));
    EXPECT_EQ(m_runtime->LiveChains(), 0);
    EXPECT_EQ(m_runtime->commits, 0);
}
} // namespace
