// The OpenVR back end driven through a simulated runtime: initialisation and its
// failures, tracked devices and hands, button events, controller state and haptics,
// both eyes rendered and submitted, the window mirror, and hostile runtimes.
#include "qeframework/qevr/vivevr/ViveVR.h"

#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qevr/RoomSpace.h"
#include "qeframework/qevr/shared/FrameProtocol.h"
#include "qeframework/qevr/vivevr/ViveController.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/SimulatedOpenVR.h"
#include "support/gl/GLWindow.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
using Qe::VR::IController;
using Qe::VR::ViveVR;
using VeTest::SimulatedOpenVR;

constexpr const char* kWmrModel = "WindowsMR: 0x045E/0x066A/0/1";

class ViveVRTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_runtime = std::make_shared<SimulatedOpenVR>();
        m_previous = Platform::SetOpenVRRuntime(m_runtime);
    }
    void TearDown() override { Platform::SetOpenVRRuntime(m_previous); }

    // A headset, a base station and two hand controllers (left 3, right 4).
    void FurnishRoom(const std::string& manufacturer = "HTC",
                     const std::string& controllerModel = "Vive. Controller MV")
    {
        SimulatedOpenVR& r = *m_runtime;
        r.Connect(0, Platform::OpenVRDeviceClass::Headset, "hmd", "Vive MV");
        r.devices[0].manufacturer = manufacturer;
        r.Connect(1, Platform::OpenVRDeviceClass::TrackingReference, "station");
        r.Connect(3, Platform::OpenVRDeviceClass::Controller, "ctrl_left", controllerModel);
        r.Connect(4, Platform::OpenVRDeviceClass::Controller, "ctrl_right", controllerModel);
        r.leftHand = 3;
        r.rightHand = 4;
    }

    // Init, one update (the poses say who is connected) and a first event, which makes
    // the back end look at its devices.
    void Start(ViveVR& vr)
    {
        ASSERT_TRUE(vr.Init(0, 0));
        vr.Update(0.011f);
        m_runtime->Send(Platform::kOpenVREventDeviceUpdated, 0);
        vr.PollEvents(&m_listener);
        m_listener.calls.clear();
    }

    VeTest::ConfigSandbox m_config;
    std::shared_ptr<SimulatedOpenVR> m_runtime;
    std::shared_ptr<Platform::OpenVRRuntime> m_previous;
    VeTest::RecordingListener m_listener;
};

TEST(ViveVRWithoutRuntime, InitialisationFailsAndSaysTheRuntimeIsNotThere)
{
    VeTest::ConfigSandbox config;
    VeTest::LogCapture log;
    ViveVR vr;
    std::string reason;
    EXPECT_FALSE(vr.Init(0, 0, reason));
    EXPECT_EQ(reason, "the OpenVR runtime is not available on this system");
    EXPECT_TRUE(log.Contains(
        "W: Unable to init VR runtime: the OpenVR runtime is not available on this system"));
    EXPECT_FALSE(vr.IsHeadsetPresent());
    EXPECT_FALSE(vr.CreateRenderTargets());
    EXPECT_EQ(vr.GetTrackingSpace(), Qe::VR::Seated);
    vr.Update(0.01f);
    vr.PollEvents(nullptr);
    vr.SubmitFrame({});
    EXPECT_TRUE(log.Contains("I: Creating ViveVR"));
}

TEST_F(ViveVRTest, InitialisationFailuresAreReportedWithTheRuntimesText)
{
    struct Case
    {
        const char* name;
        Platform::OpenVRInitError initError;
        bool versionValid;
        bool compositor;
        const char* log;
        const char* reason;
        int shutdowns;
    };
    const Case cases[] = {
        {"init error", 108, true, true, "Unable to init VR runtime: simulated failure 108",
         "simulated failure 108", 0},
        {"old runtime", 0, false, true, "Unable to init VR runtime: simulated failure 105",
         "simulated failure 105", 1},
        {"no compositor", 0, true, false, "Compositor initialization failed. See log file", "", 1},
    };
    for (const Case& c : cases)
    {
        m_runtime = std::make_shared<SimulatedOpenVR>();
        Platform::SetOpenVRRuntime(m_runtime);
        m_runtime->initError = c.initError;
        m_runtime->systemVersionValid = c.versionValid;
        m_runtime->offersCompositor = c.compositor;
        VeTest::LogCapture log;
        {
            ViveVR vr;
            std::string reason;
            EXPECT_FALSE(vr.Init(0, 0, reason)) << c.name;
            EXPECT_EQ(reason, c.reason) << c.name;
            EXPECT_TRUE(log.Contains(c.log)) << c.name << ": " << log.Text();
            EXPECT_TRUE(log.Contains("File:")) << c.name;
            EXPECT_FALSE(vr.IsHeadsetPresent()) << c.name;
        }
        EXPECT_EQ(m_runtime->shutdownCount, c.shutdowns) << c.name;
        EXPECT_TRUE(log.Contains("I: Exiting ViveVR"));
    }
}

TEST_F(ViveVRTest, ASceneApplicationStartsAndTheEyeDistanceComesFromTheEyes)
{
    FurnishRoom();
    m_runtime->eyeToHead[0] = glm::translate(glm::mat4(1.0f), {-0.031f, 0.0f, 0.01f});
    m_runtime->eyeToHead[1] = glm::translate(glm::mat4(1.0f), {0.034f, 0.0f, 0.01f});
    {
        ViveVR vr;
        EXPECT_FLOAT_EQ(vr.GetIPD(), 0.063f);
        ASSERT_TRUE(vr.Init(0, 0));
        EXPECT_EQ(m_runtime->applicationType, Platform::OpenVRApplicationType::Scene);
        EXPECT_FALSE(m_runtime->startupInfoGiven);
        EXPECT_TRUE(vr.IsHeadsetPresent());
        EXPECT_NEAR(vr.GetIPD(), 0.065f, 1e-6f);
        EXPECT_EQ(vr.GetEyeCount(), 2);
        EXPECT_TRUE(vr.IsMultisampled());
        EXPECT_TRUE(vr.GetMirrorBothEyes());
    }
    EXPECT_EQ(m_runtime->initCount, 1);
    EXPECT_EQ(m_runtime->shutdownCount, 1);
}

TEST_F(ViveVRTest, TheFirstEventFindsTheDevicesAndAnnouncesTheHandsBeforeItIsDelivered)
{
    FurnishRoom();
    VeTest::LogCapture log;
    ViveVR vr;
    ASSERT_TRUE(vr.Init(0, 0));
    vr.Update(0.011f);
    m_runtime->Send(Platform::kOpenVREventButtonPress, 4, 33);
    m_runtime->Send(Platform::kOpenVREventButtonTouch, 3, 32);
    m_runtime->Send(Platform::kOpenVREventButtonUnpress, 4, 33);
    m_runtime->Send(Platform::kOpenVREventButtonUntouch, 3, 32);
    m_runtime->Send(999, 3, 1); // not ours
    vr.PollEvents(&m_listener);

    EXPECT_EQ(m_listener.calls, (std::vector<std::string>{
                                    "changed 4 ctrl_left ctrl_right",
                                    "press ctrl_right ctrl_left 4",
                                    "touch ctrl_left ctrl_right 3",
                                    "unpress ctrl_right ctrl_left 4",
                                    "untouch ctrl_left ctrl_right 3",
                                }));
    for (const char* line :
         {"Added OpenVR device: hmd", "Added OpenVR device: station",
          "Added OpenVR device: ctrl_left", "I: VREvent: ButtonPress", "I: VREvent: ButtonUnpress",
          "I: VREvent: ButtonTouch", "I: VREvent: ButtonUntouch"})
    {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
    const Qe::VR::IControllerList& devices = vr.GetDevices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0]->GetDeviceClass(), IController::Headset);
    EXPECT_EQ(devices[1]->GetDeviceClass(), IController::TrackingReference);
    EXPECT_EQ(devices[2]->GetDeviceClass(), IController::HandController);
    EXPECT_EQ(devices[2]->GetDeviceIndex(), 3);
    EXPECT_EQ(vr.GetLeftIndex(), 3);
    EXPECT_EQ(vr.GetRightIndex(), 4);
    EXPECT_TRUE(m_listener.second->GetIsRight());
}

TEST_F(ViveVRTest, RuntimeButtonsBecomeTheEngineButtons)
{
    FurnishRoom();
    ViveVR vr;
    Start(vr);
    const std::pair<uint32_t, int> table[] = {{1, 0},  {2, 2}, {7, 1}, {32, 3},
                                              {33, 4}, {0, 6}, {3, 6}, {34, 6}};
    for (const auto& [runtime, engine] : table)
        m_runtime->Send(Platform::kOpenVREventButtonPress, 3, runtime);
    vr.PollEvents(&m_listener);
    ASSERT_EQ(m_listener.calls.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i)
        EXPECT_EQ(m_listener.calls[i],
                  "press ctrl_left ctrl_right " + std::to_string(table[i].second))
            << "runtime button " << table[i].first;
}

TEST_F(ViveVRTest, WindowsMixedRealityButtonsHaveTheirOwnMapAndTheStickClickNeedsTheStick)
{
    FurnishRoom("WindowsMR", kWmrModel);
    ViveVR vr;
    Start(vr);
    EXPECT_EQ(vr.GetDeviceType(), Qe::VR::WindowsMixedRealityReverb);
    auto press = [&](uint32_t button)
    { m_runtime->Send(Platform::kOpenVREventButtonPress, 3, button); };
    auto release = [&](uint32_t button)
    { m_runtime->Send(Platform::kOpenVREventButtonUnpress, 3, button); };
    for (uint32_t b : {2u, 7u, 33u, 34u, 99u})
        press(b);
    press(32); // the stick is centred: not the face button
    vr.PollEvents(&m_listener);
    EXPECT_EQ(
        m_listener.calls,
        (std::vector<std::string>{"press ctrl_left ctrl_right 2", "press ctrl_left ctrl_right 0",
                                  "press ctrl_left ctrl_right 4", "press ctrl_left ctrl_right 3",
                                  "press ctrl_left ctrl_right 6", "press ctrl_left ctrl_right 6"}));
    m_listener.calls.clear();

    // The stick is the controller's first axis (runtime axis 2).
    Platform::OpenVRControllerState& state = m_runtime->devices[3].state;
    state.axis[2] = {0.5f, -0.4f};
    press(32);
    vr.PollEvents(&m_listener);
    state.axis[2] = {0.0f, 0.0f};
    release(32); // the release that follows a stick press still counts
    release(32);
    vr.PollEvents(&m_listener);
    EXPECT_EQ(m_listener.calls, (std::vector<std::string>{"press ctrl_left ctrl_right 1",
                                                          "unpress ctrl_left ctrl_right 1",
                                                          "unpress ctrl_left ctrl_right 6"}));
}

TEST_F(ViveVRTest, ASecondReleaseOfABouncyButtonWithinAFifthOfASecondIsDropped)
{
    struct Case
    {
        const char* manufacturer;
        const char* model;
        uint32_t runtimeButton;
        int engineButton;
    };
    for (const Case& c :
         {Case{"Oculus", "Oculus Quest2", 2, 2}, Case{"WindowsMR", kWmrModel, 34, 3}})
    {
        m_runtime = std::make_shared<SimulatedOpenVR>();
        Platform::SetOpenVRRuntime(m_runtime);
        FurnishRoom(c.manufacturer, c.model);
        m_listener.calls.clear();
        ViveVR vr;
        Start(vr);
        const std::string release =
            "unpress ctrl_left ctrl_right " + std::to_string(c.engineButton);
        m_runtime->Send(Platform::kOpenVREventButtonUnpress, 3, c.runtimeButton);
        vr.PollEvents(&m_listener);
        vr.Update(0.1f);
        m_runtime->Send(Platform::kOpenVREventButtonUnpress, 3, c.runtimeButton);
        vr.PollEvents(&m_listener);
        EXPECT_EQ(m_listener.calls, std::vector<std::string>{release}) << c.manufacturer;
        vr.Update(0.11f);
        m_runtime->Send(Platform::kOpenVREventButtonUnpress, 3, c.runtimeButton);
        vr.PollEvents(&m_listener);
        EXPECT_EQ(m_listener.calls.size(), 2u) << c.manufacturer;
    }
    // Elsewhere releases are never dropped.
    m_runtime = std::make_shared<SimulatedOpenVR>();
    Platform::SetOpenVRRuntime(m_runtime);
    FurnishRoom("HTC");
    m_listener.calls.clear();
    ViveVR vr;
    Start(vr);
    m_runtime->Send(Platform::kOpenVREventButtonUnpress, 3, 2);
    m_runtime->Send(Platform::kOpenVREventButtonUnpress, 3, 2);
    vr.PollEvents(&m_listener);
    EXPECT_EQ(m_listener.calls.size(), 2u);
}

TEST_F(ViveVRTest, HandsWhoseRolesTheRuntimeSwapsKeepTheirDevices)
{
    FurnishRoom();
    ViveVR vr;
    Start(vr);
    m_runtime->leftHand = 4;
    m_runtime->rightHand = 3;
    m_runtime->Send(Platform::kOpenVREventDeviceRoleChanged, 4);
    vr.PollEvents(&m_listener);
    EXPECT_EQ(vr.GetLeftIndex(), 3);
    EXPECT_EQ(vr.GetRightIndex(), 4);
    EXPECT_EQ(m_listener.calls, std::vector<std::string>{"changed 4 ctrl_left ctrl_right"});
}

TEST_F(ViveVRTest, AControllerThatGoesAwayIsRemovedAndTheHandLetGo)
{
    FurnishRoom();
    VeTest::LogCapture log;
    ViveVR vr;
    Start(vr);
    Qe::VR::IControllerPtr right = m_listener.second;
    m_runtime->devices[4].state.buttonPressed = 1ull << 33;
    EXPECT_EQ(right->GetButtonStates()[IController::Trigger], IController::kPressed);

    m_runtime->Disconnect(4);
    m_runtime->rightHand = Platform::kOpenVRInvalidDevice;
    m_runtime->Send(Platform::kOpenVREventButtonPress, 4, 33); // already on its way
    m_runtime->Send(Platform::kOpenVREventDeviceDeactivated, 4);
    m_runtime->Send(Platform::kOpenVREventButtonPress, 4, 33);
    vr.Update(0.011f);
    vr.PollEvents(&m_listener);
    EXPECT_EQ(m_listener.calls,
              (std::vector<std::string>{"press ctrl_right ctrl_left 4", "changed 3 ctrl_left -",
                                        "press ctrl_left - 4"}));
    EXPECT_TRUE(log.Contains("I: VREvent: Tracked device deactivated"));
    EXPECT_TRUE(log.Contains("I: Removed OpenVR device: ctrl_right"));
    EXPECT_EQ(vr.GetDevices().size(), 3u);
    EXPECT_EQ(vr.GetRightIndex(), -1);
    // The tools may still hold it: it keeps what it last knew.
    EXPECT_EQ(right->GetButtonStates()[IController::Trigger], IController::kPressed);

    m_runtime->Connect(4, Platform::OpenVRDeviceClass::Controller, "ctrl_right");
    m_runtime->rightHand = 4;
    m_runtime->Send(Platform::kOpenVREventDeviceActivated, 4);
    vr.Update(0.011f);
    vr.PollEvents(&m_listener);
    EXPECT_EQ(m_listener.calls.back(), "changed 4 ctrl_left ctrl_right");
    EXPECT_NE(m_listener.second, right); // a new controller
}

TEST_F(ViveVRTest, ControllerStatesAndAxesComeFromTheRuntimeState)
{
    FurnishRoom();
    m_runtime->Connect(5, Platform::OpenVRDeviceClass::Controller, "wmr", kWmrModel);
    ViveVR vr;
    Start(vr);
    Qe::VR::IControllerPtr standard = m_listener.first;
    Qe::VR::IControllerPtr wmr;
    for (const auto& d : vr.GetDevices())
        if (d->GetDeviceIndex() == 5)
            wmr = d;
    ASSERT_TRUE(wmr);

    Platform::OpenVRControllerState& s = m_runtime->devices[3].state;
    s.buttonPressed = (1ull << 1) | (1ull << 33);
    s.buttonTouched = (1ull << 33) | (1ull << 32) | (1ull << 7);
    for (int a = 0; a < 5; ++a)
        s.axis[a] = {0.1f * a, -0.1f * a};
    EXPECT_EQ(standard->GetButtonStates(), (std::vector<int32_t>{2, 1, 0, 1, 3}));
    const auto& axes = standard->GetAxes();
    ASSERT_EQ(axes.size(), 5u);
    EXPECT_FLOAT_EQ(axes[4].first, 0.4f);
    EXPECT_FLOAT_EQ(axes[4].second, -0.4f);

    Platform::OpenVRControllerState& w = m_runtime->devices[5].state;
    w.buttonPressed = (1ull << 32) | (1ull << 2) | (1ull << 34);
    w.buttonTouched = (1ull << 32) | (1ull << 7) | (1ull << 33);
    for (int a = 0; a < 5; ++a)
        w.axis[a] = {float(a), float(a) + 0.5f};
    // The face button is the stick's click while the menu button is up, in each mask.
    EXPECT_EQ(wmr->GetButtonStates(), (std::vector<int32_t>{1, 2, 2, 2, 1}));
    EXPECT_EQ(wmr->GetAxes(),
              (std::vector<IController::Axis>{{2.0f, 2.5f}, {1.0f, 1.5f}, {3.0f, 3.5f}}));
}

TEST_F(ViveVRTest, HapticPulsesAreSentInPiecesTheRuntimeAccepts)
{
    FurnishRoom();
    VeTest::MessageBoxScript boxes;
    ViveVR vr;
    Start(vr);
    Qe::VR::IControllerPtr left = m_listener.first;
    left->TriggerHaptic(0.0075f, 0);
    left->TriggerHaptic(10.0f, 1);
    left->TriggerHaptic(1.0f, 5); // no such axis
    left->TriggerHaptic(std::nanf(""), 2);
    left->TriggerHaptic(-1.0f, 3);
    EXPECT_EQ(boxes.AssertCount(), 1u);
    for (int frame = 0; frame < 4; ++frame)
        vr.Update(0.011f);
    EXPECT_EQ(m_runtime->pulses, (std::vector<VeTest::HapticPulse>{
                                     {3, 0, 7}, {3, 1, 3999}, {3, 1, 3999}, {3, 1, 2002}}));
}

TEST_F(ViveVRTest, ControllersOutlivingTheirBackEndNoLongerAskTheRuntime)
{
    FurnishRoom();
    Qe::VR::IControllerPtr left;
    {
        ViveVR vr;
        Start(vr);
        left = m_listener.first;
        m_runtime->devices[3].state.buttonPressed = 1ull << 2;
        EXPECT_EQ(left->GetButtonStates()[IController::Grip], IController::kPressed);
    }
    EXPECT_EQ(m_runtime->shutdownCount, 1);
    m_runtime->devices[3].state.buttonPressed = 0;
    EXPECT_EQ(left->GetButtonStates()[IController::Grip], IController::kPressed);
    left->TriggerHaptic(0.5f, 0);
    left->Update(0.01f);
    EXPECT_TRUE(m_runtime->pulses.empty());
}

TEST_F(ViveVRTest, WhatTheBackEndAnswersOfTheHeadsetAndTheHands)
{
    FurnishRoom();
    ViveVR vr;
    Start(vr);
    SimulatedOpenVR& r = *m_runtime;

    // Device type from the headset's manufacturer, whole and case-sensitive.
    const std::pair<const char*, int> types[] = {{"HTC", 0}, {"Oculus", 1}, {"WindowsMR", 2},
                                                 {"htc", 4}, {"Valve", 4},  {"", 4}};
    for (const auto& [maker, type] : types)
    {
        r.devices[0].manufacturer = maker;
        EXPECT_EQ(vr.GetDeviceType(), type) << maker;
    }
    r.devices[4].modelNumber = "WindowsMR: 0x045E/0x066A/0/2";
    r.devices[0].manufacturer = "WindowsMR";
    EXPECT_EQ(vr.GetDeviceType(), 3);

    EXPECT_EQ(vr.GetControllerModel(true), "WindowsMR: 0x045E/0x066A/0/2");
    EXPECT_EQ(vr.GetControllerModel(false), "Vive. Controller MV");
    // The primary hand is the right one.
    EXPECT_EQ(vr.GetControllerModelNumber(true), "WindowsMR: 0x045E/0x066A/0/2");
    EXPECT_EQ(vr.GetControllerModelNumber(false), "Vive. Controller MV");
    EXPECT_EQ(vr.GetDeviceModel(0), "Vive MV");
    EXPECT_EQ(vr.GetDeviceModel(200), "");

    EXPECT_FALSE(vr.HasFaceButton());
    r.devices[3].supportedButtons = 1ull << 7;
    EXPECT_TRUE(vr.HasFaceButton());

    EXPECT_FALSE(vr.IsHeadsetWorn());
    r.devices[0].state.buttonPressed = 1ull << 31;
    EXPECT_TRUE(vr.IsHeadsetWorn());

    r.devices[0].vendorMode = 3;
    vr.Update(0.01f);
    EXPECT_TRUE(vr.IsHmdModeFlagSet());
    EXPECT_FALSE(vr.WasHmdModeFlagSet());
    r.devices[0].vendorMode = 2;
    vr.Update(0.01f);
    EXPECT_FALSE(vr.IsHmdModeFlagSet());
    EXPECT_TRUE(vr.WasHmdModeFlagSet());

    const std::pair<Platform::OpenVRTrackingUniverse, int> spaces[] = {
        {Platform::OpenVRTrackingUniverse::Seated, 1},
        {Platform::OpenVRTrackingUniverse::Standing, 0},
        {Platform::OpenVRTrackingUniverse::RawAndUncalibrated, 2}};
    for (const auto& [universe, space] : spaces)
    {
        r.trackingSpace = universe;
        EXPECT_EQ(vr.GetTrackingSpace(), space);
    }

    // Poses turn from the runtime's y-up space into the room's z-up space.
    r.devices[0].pose = glm::translate(glm::mat4(1.0f), {0.1f, 1.6f, -0.2f});
    r.devices[3].pose = glm::translate(glm::mat4(1.0f), {-0.3f, 1.0f, -0.5f});
    vr.Update(0.01f);
    const glm::vec3 head = vr.GetHeadPosition();
    EXPECT_NEAR(head.x, 0.1f, 1e-6f);
    EXPECT_NEAR(head.y, 0.2f, 1e-6f);
    EXPECT_NEAR(head.z, 1.6f, 1e-6f);
    EXPECT_EQ(m_listener.first->GetPosition(), glm::vec3(-0.3f, 0.5f, 1.0f));
    EXPECT_EQ(glm::mat4(glm::mat3(m_listener.first->GetOrientation())), Qe::VR::TrackingToRoom());
}

TEST_F(ViveVRTest, AHostileRuntimeIsLoggedOnceAndTheFramesGoOn)
{
    FurnishRoom();
    VeTest::LogCapture log;
    ViveVR vr;
    Start(vr);
    m_runtime->devices[3].pose = glm::translate(glm::mat4(1.0f), {0.0f, 1.0f, 0.0f});
    vr.Update(0.01f);
    const glm::vec3 kept = m_listener.first->GetPosition();

    m_runtime->nanPoses = true;
    m_runtime->endlessEvents = true;
    m_runtime->Send(Platform::kOpenVREventButtonPress, 70, 33);
    m_runtime->rightHand = 99;
    for (int frame = 0; frame < 3; ++frame)
    {
        vr.Update(0.01f);
        vr.PollEvents(&m_listener);
    }
    EXPECT_EQ(VeTest::Occurrences(log.Text(), "not a number"), 1u);
    EXPECT_EQ(m_listener.first->GetPosition(), kept);
    EXPECT_TRUE(Qe::VR::IsFinite(vr.GetHeadPosition()));
    EXPECT_EQ(VeTest::Occurrences(log.Text(), "keeps sending events"), 1u);
    EXPECT_EQ(m_runtime->eventsPolled, 3 * ViveVR::kMaxEventsPerPoll + 1 /* from Start */);

    m_runtime->endlessEvents = false;
    m_runtime->Send(Platform::kOpenVREventButtonPress, 70, 33);
    m_runtime->Send(Platform::kOpenVREventButtonPress, 71, 33);
    m_runtime->Send(Platform::kOpenVREventDeviceActivated, 3);
    m_listener.calls.clear();
    vr.PollEvents(&m_listener);
    EXPECT_EQ(VeTest::Occurrences(log.Text(), "only 64 devices are tracked"),
              2u); // the event, and the hand
    EXPECT_EQ(m_listener.calls[0], "press ctrl_left ctrl_right 4");
    EXPECT_EQ(vr.GetRightIndex(), -1);

    m_runtime->waitError = 3;
    vr.Update(0.01f);
    vr.Update(0.01f);
    EXPECT_EQ(VeTest::Occurrences(log.Text(), "OpenVR gave no poses"), 1u);
}

TEST_F(ViveVRTest, PropertiesLongerThanTheRuntimeSaidGiveEmptyTexts)
{
    FurnishRoom();
    m_runtime->stringLengthLie = 5;
    ViveVR vr;
    Start(vr);
    EXPECT_EQ(vr.GetDeviceModel(0), "");
    EXPECT_EQ(vr.GetDeviceType(), Qe::VR::OtherOpenVRHeadset);
    ASSERT_EQ(vr.GetDevices().size(), 4u);
    EXPECT_EQ(vr.GetDevices()[0]->GetName(), "");
}

// A window under X: the mirror can be read back.
class ViveVRWindowTest : public ViveVRTest
{
protected:
    void SetUp() override
    {
        VE_SKIP_WITHOUT_DISPLAY();
        ViveVRTest::SetUp();
        m_window = std::make_unique<VeTest::GLWindow>(kWidth, kHeight);
        ASSERT_TRUE(m_window->Valid()) << m_window->Error();
        m_scene = VeTest::HeadsetRoomScene();
        ASSERT_TRUE(m_scene->Valid()) << m_scene->Error();

        FurnishRoom();
        SimulatedOpenVR& r = *m_runtime;
        r.renderWidth = 48;
        r.renderHeight = 40;
        r.devices[0].pose = glm::rotate(glm::translate(glm::mat4(1.0f), {0.05f, 1.6f, 0.0f}),
                                        glm::radians(8.0f), glm::vec3(0, 1, 0));
        r.eyeToHead[0] = glm::translate(glm::mat4(1.0f), {-0.032f, 0.0f, 0.0f});
        r.eyeToHead[1] = glm::translate(glm::mat4(1.0f), {0.032f, 0.0f, 0.0f});
        // Asymmetric frusta: the runtime's top is the lower edge, its bottom the upper.
        const float left[4] = {-1.2f, 0.9f, -1.1f, 0.8f};
        const float right[4] = {-0.9f, 1.2f, -1.1f, 0.8f};
        std::copy(left, left + 4, r.projection[0]);
        std::copy(right, right + 4, r.projection[1]);
    }
    void TearDown() override
    {
        if (m_window)
        {
            EXPECT_FALSE(CheckGLErrors(true));
            m_scene.reset();
        }
        ViveVRTest::TearDown();
    }

    // What the runtime says eye `e` sees, independently of the back end.
    glm::mat4 RuntimeEyeToRoom(int e) const
    {
        return Qe::VR::TrackingToRoom() * m_runtime->devices[0].pose * m_runtime->eyeToHead[e];
    }
    void RuntimeTangents(int e, float tangents[4]) const
    {
        const float* p = m_runtime->projection[e];
        tangents[0] = -p[0];
        tangents[1] = p[1];
        tangents[2] = p[3];
        tangents[3] = -p[2];
    }
    // The picture a nearest-filtered copy of `source` into the window rectangle
    // (x0, y0)-(x1, y1) gives inside the window's columns [from, to).
    static void Stretch(const std::vector<VeTest::RGBA8>& source, int width, int height, int x0,
                        int y0, int x1, int y1, std::vector<VeTest::RGBA8>& window)
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x)
            {
                const int sx = int((x - x0 + 0.5f) * width / float(x1 - x0));
                const int sy = int((y - y0 + 0.5f) * height / float(y1 - y0));
                window[size_t(y * kWidth + x)] = source[size_t(sy * width + sx)];
            }
    }

    static constexpr int kWidth = 96;
    static constexpr int kHeight = 40;
    std::unique_ptr<VeTest::GLWindow> m_window;
    std::unique_ptr<VeTest::KnownScene> m_scene;
};

TEST_F(ViveVRWindowTest, BothEyesOfAKnownSceneReachTheCompositorAsTheRuntimeSeesThem)
{
    ViveVR vr;
    ASSERT_TRUE(vr.Init(0, 0));
    ASSERT_TRUE(vr.CreateRenderTargets());
    const auto infos =
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_NE(vr.GetEyeDepthTexture(0), 0u);
    EXPECT_NE(vr.GetEyeDepthTexture(0), vr.GetEyeDepthTexture(1));

    ASSERT_EQ(m_runtime->submitted.size(), 2u);
    for (int e = 0; e < 2; ++e)
    {
        const VeTest::SubmittedEye& s = m_runtime->submitted[size_t(e)];
        EXPECT_EQ(s.eye, e == 0 ? Platform::OpenVREye::Left : Platform::OpenVREye::Right);
        EXPECT_EQ(s.type, Platform::OpenVRTextureType::OpenGL);
        EXPECT_EQ(s.colorSpace, Platform::OpenVRColorSpace::Linear);
        EXPECT_FALSE(s.hadBounds);
        EXPECT_EQ(s.image.width, 48);
        EXPECT_EQ(s.image.height, 40);
        EXPECT_EQ(s.image.internalFormat, GL_RGBA8);
        float tangents[4];
        RuntimeTangents(e, tangents);
        const auto compared =
            m_scene->Compare(s.image.pixels, RuntimeEyeToRoom(e), tangents, 48, 40);
        EXPECT_GE(compared.colours, 4u) << "eye " << e;
        EXPECT_GT(compared.compared, 0.75) << "eye " << e;
        EXPECT_LT(compared.mismatch, 0.01) << "eye " << e;
    }
    EXPECT_GT(VeTest::MismatchFraction(m_runtime->submitted[0].image.pixels,
                                       m_runtime->submitted[1].image.pixels),
              0.01)
        << "the eyes see the scene from different places";

    // The mirror: the eyes side by side.
    std::vector<VeTest::RGBA8> expected(size_t(kWidth * kHeight));
    Stretch(m_runtime->submitted[0].image.pixels, 48, 40, 0, 0, kWidth / 2, kHeight, expected);
    Stretch(m_runtime->submitted[1].image.pixels, 48, 40, kWidth / 2, 0, kWidth, kHeight, expected);
    EXPECT_LT(VeTest::MismatchFraction(VeTest::ReadWindow(kWidth, kHeight), expected), 0.05);

    // The left eye alone fills the window with its middle.
    vr.SetMirrorBothEyes(false);
    m_runtime->submitted.clear();
    VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
    Stretch(m_runtime->submitted[0].image.pixels, 48, 40, 0, -kHeight / 2, kWidth, kHeight * 3 / 2,
            expected);
    EXPECT_LT(VeTest::MismatchFraction(VeTest::ReadWindow(kWidth, kHeight), expected), 0.05);
    m_window->SwapBuffers();
}

TEST_F(ViveVRWindowTest, TheBackEndLeavesNoGLObjectBehind)
{
    const VeTest::GLObjectCensus before = VeTest::GLObjectCensus::Take();
    {
        ViveVR vr;
        ASSERT_TRUE(vr.Init(0, 0));
        ASSERT_TRUE(vr.CreateRenderTargets());
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
        m_runtime->renderWidth = 32;
        ASSERT_TRUE(vr.CreateRenderTargets()); // the runtime changed its mind
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
        EXPECT_EQ(m_runtime->submitted.back().image.width, 32);
    }
    EXPECT_EQ(VeTest::GLObjectCensus::Take(), before);
}

TEST_F(ViveVRWindowTest, AnEmptyEyeTargetIsLoggedOnceAndNothingIsDrawnOrSubmitted)
{
    VeTest::LogCapture log;
    const VeTest::GLObjectCensus before = VeTest::GLObjectCensus::Take();
    {
        m_runtime->renderWidth = 0;
        ViveVR vr;
        ASSERT_TRUE(vr.Init(0, 0));
        EXPECT_FALSE(vr.CreateRenderTargets());
        EXPECT_FALSE(vr.CreateRenderTargets());
        const auto infos =
            VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
        EXPECT_EQ(infos[0].m_width, 0);
        EXPECT_EQ(vr.GetEyeDepthTexture(0), 0u);
        EXPECT_TRUE(m_runtime->submitted.empty());
    }
    EXPECT_EQ(VeTest::Occurrences(log.Text(), "OpenVR asks for eye targets of 0 x 40 pixels"), 1u);
    EXPECT_EQ(VeTest::GLObjectCensus::Take(), before);
}

TEST_F(ViveVRWindowTest, ARefusedSubmitIsLoggedOnce)
{
    VeTest::LogCapture log;
    m_runtime->submitError = 101;
    ViveVR vr;
    ASSERT_TRUE(vr.Init(0, 0));
    ASSERT_TRUE(vr.CreateRenderTargets());
    for (int frame = 0; frame < 3; ++frame)
        VeTest::RunFrame(vr, *m_scene, VeTest::WindowSizes(kWidth, kHeight), &m_listener);
    EXPECT_EQ(VeTest::Occurrences(log.Text(), "refused an eye image (error 101)"), 1u);
    EXPECT_EQ(m_runtime->submitted.size(), 6u);
}
} // namespace
