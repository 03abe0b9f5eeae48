#pragma once
// Header-only: the engine as a user in a headset meets it, for the tests of the tool
// modules. The whole engine starts in a sandbox (a fresh home, the build's data.qe) with a
// window under Xvfb; the simulated OpenVR runtime stands in for the headset and two hand
// controllers and drives the OpenVR back end the VR selector holds (state 3, the virtual
// display in use); a converted project (and, when asked, an attached one) is opened by path
// and streamed. Tests script poses, buttons, touches and axes, run frames, and read back
// what the engine did: haptic pulses, the session client (Client), the projects' stores
// (Stored), the pixels of a controller's screen (ScreenPixels) and off-screen pictures of the scene
// (Picture), both kept as PNG files under "tool-session-pictures" in the folder the test ran in.
//
//   VeTest::ToolSession session;                  // skips the test without a display
//   if (!session.Ready()) return;
//   session.SelectTool("CoordinateTool");         // both hands
//   session.Pose(1, glm::vec3(0.1f, 1.2f, -0.3f));
//   session.Click(1, Qe::VR::IController::Touchpad);
//   Raster screen = session.ScreenPixels(1);
//
// Hands: 1 the primary (right) hand, 0 the secondary (left) one. Buttons are
// Qe::VR::IController's (0 menu, 1 A/X, 2 grip, 3 touch pad, 4 trigger).
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/FinishedProject.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/NetNamespace.h"
#include "support/ProjectPaths.h"
#include "support/SimulatedOpenVR.h"
#include "support/TempDir.h"
#include "support/gl/GLWindow.h"
#include "support/gl/LeakSuppressions.h"

#include "capture/saveimage/SaveImage.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "executiondriver/ExecutionDriver.h"
#include "foundation/voxels/raster/Raster.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "multiplayer/ServerInfo.h"
#include "platform/OpenVRRuntime.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/RoomSpace.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"
#include "veapplication/veApplication.h"
#include "virtualdisplay/PointerRay.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VeTest
{
// Sets the session client stand-in's state (it is its friend).
// The colour target's pixels as RGB rows, row 0 the top (the text engine and the GUI draw
// into targets top row first).
inline Raster ReadTarget(Qe::FBO& target)
{
    int width = 0;
    int height = 0;
    target.GetSize(width, height);
    auto& gl = OpenGL::Get();
    GLint previous = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    target.BindForRead();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    Raster image = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = image.GetScanLinePtr(y, 0, true);
        const uint8_t* from = pixels.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = from[4 * x + c];
    }
    return image;
}

// A controller screen's pixels against those expected: the pixels off by more than 8 in a
// channel, and the pixels of the colour (within 24).
inline std::pair<int, int> CompareScreens(const Raster& shown, const Raster& expected,
                                          const glm::ivec3& color)
{
    int differing = 0;
    int colored = 0;
    for (int y = 0; y < TabletScreen::kHeight; ++y)
    {
        const uint8_t* a = shown.GetScanLinePtr(y, 0, false);
        const uint8_t* b = expected.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < TabletScreen::kWidth; ++x)
        {
            int worst = 0;
            int off = 0;
            for (int c = 0; c < 3; ++c)
            {
                worst = std::max(worst, std::abs(int(a[3 * x + c]) - int(b[3 * x + c])));
                off = std::max(off, std::abs(int(a[3 * x + c]) - color[c]));
            }
            differing += worst > 8 ? 1 : 0;
            colored += off <= 24 ? 1 : 0;
        }
    }
    return {differing, colored};
}

struct ToolSessionOptions
{
    // Open a second project beside the first (bound to it), and make it the current one.
    bool attached = false;
    bool attachedCurrent = false;
    // The first project's voxel unit ("voxelUnit"), UTF-8.
    std::string unit = "\xCE\xBCm";
    // Voxels per side of the first and of the attached project, and their voxel sizes.
    int side = 16;
    // Frames (time points) of the first project, each the same cube.
    int frames = 1;
    int attachedSide = 24;
    glm::vec3 voxelSize{1.0f};
    glm::vec3 attachedVoxelSize{0.5f, 0.5f, 2.0f};
    // Makes the first project in the folder given and returns the path to open, in place of
    // the cube of `side` voxels (a converted volume of the test's own).
    std::function<std::filesystem::path(const std::filesystem::path&)> makeProject;
    // The same for the attached project (its own folder), in place of the cube of
    // `attachedSide` voxels.
    std::function<std::filesystem::path(const std::filesystem::path&)> makeAttachedProject;
    // Runs on the first project's file (the cube's) before it is finished and opened: data
    // of the test's own, such as an imported table.
    std::function<void(ProjectIO::Project&)> prepareProject;
};

class ToolSession
{
public:
    // The runtime's devices: the headset and the two hands.
    static constexpr uint32_t kHeadset = 0;
    static constexpr uint32_t kLeft = 3;
    static constexpr uint32_t kRight = 4;
    static constexpr float kFrameSeconds = 1.0f / 90.0f;

    explicit ToolSession(const ToolSessionOptions& options = ToolSessionOptions())
        : m_outputFolder(std::filesystem::current_path() / "tool-session-pictures"),
          m_sandbox(VE_DATA_ARCHIVE)
    {
        if (!HasDisplay())
        {
            m_skipReason = "no X display (DISPLAY is not set)";
            return;
        }
        m_runtime = std::make_shared<SimulatedOpenVR>();
        m_previousRuntime = Platform::SetOpenVRRuntime(m_runtime);
        SimulatedOpenVR& r = *m_runtime;
        r.Connect(kHeadset, Platform::OpenVRDeviceClass::Headset, "hmd", "Vive MV");
        r.devices[kHeadset].manufacturer = "HTC";
        r.devices[kHeadset].pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.6f, 0.0f));
        r.Connect(kLeft, Platform::OpenVRDeviceClass::Controller, "ctrl_left",
                  "Vive. Controller MV");
        r.Connect(kRight, Platform::OpenVRDeviceClass::Controller, "ctrl_right",
                  "Vive. Controller MV");
        r.leftHand = kLeft;
        r.rightHand = kRight;
        r.devices[kLeft].supportedButtons = r.devices[kRight].supportedButtons = ~0ull;
        r.devices[kLeft].pose = glm::translate(glm::mat4(1.0f), glm::vec3(-0.2f, 1.1f, -0.3f));
        r.devices[kRight].pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, 1.1f, -0.3f));

        // Pictures on a plain black ground. Only in memory: after an earlier engine of the
        // process a set would save, and this sandbox's settings file would then hold these
        // two alone, which the start reads instead of the shipped defaults.
        ConfigManager::m_variables.Set<int32_t>("skyboxID", -1);
        ConfigManager::m_variables.Set<bool>("MSAA", false);
        if (m_driver.Initialize(false) != 0)
        {
            m_skipReason = "the engine did not start";
            return;
        }
        KeepGLDriverLoaded();
        // The first start in a process reads the settings in, over what was set above.
        ConfigManager::SetIntVariable("skyboxID", -1);
        ConfigManager::SetBoolVariable("MSAA", false);
        // A headset user's engine draws every frame: the eyes follow the headset, and
        // pictures between frames look from the last eye drawn.
        m_driver.BringForeground();
        m_app = m_driver.GetApp();
        m_core = &m_app->GetCore();
        // Pictures on a plain black ground: the meeting room is switched off (its chairs,
        // which a test seats itself, are still drawn).
        m_app->ToggleVisibleRoom();
        if (!m_core->GetVRSelector()->TrySetState(VRSelector::Vive))
        {
            m_skipReason = "the OpenVR back end did not start over the simulated runtime";
            return;
        }
        m_vr = m_core->GetVRSelector()->GetVR();
        // The runtime announces its devices; the next frame's poll hands them to the tools.
        r.Send(Platform::kOpenVREventDeviceActivated, kRight);
        Frames(2);
        OpenProjects(options);
    }

    ~ToolSession()
    {
        if (m_core)
        {
            m_app->CloseOpenedProject();
            m_driver.Update();
            // The back end goes before the runtime it calls.
            m_core->GetVRSelector()->TrySetState(VRSelector::Off);
        }
        m_vr.reset();
        if (m_runtime)
            Platform::SetOpenVRRuntime(m_previousRuntime);
    }
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // False (with the test skipped by SkipUnlessReady) when there is no display or the
    // engine did not come up.
    bool Ready() const { return m_skipReason.empty(); }
    const std::string& SkipReason() const { return m_skipReason; }

    ExecutionDriver& Driver() { return m_driver; }
    veApplication& App() { return *m_app; }
    Core& GetCore() { return *m_core; }
    Toolchain& Tools() { return *m_app->GetToolchain(); }
    SimulatedOpenVR& Runtime() { return *m_runtime; }
    LogCapture& Log() { return m_log; }
    MessageBoxScript& Boxes() { return m_boxes; }
    MultiplayerClient& Client() { return *m_core->GetMultiplayerClient(); }
    VoxelProject* Project() const { return BaseProject::ToVoxelProject(m_core->GetProject()); }
    VoxelProject* Attached() const { return m_core->GetAttachedProject(); }
    VoxelProject* Current() const { return m_core->GetCurrentProject(); }

    // A value of a project's metadata store, as the tools' managers write them (the
    // fallback when there is none).
    template <typename T>
    T Stored(const std::string& key, const T& fallback = T(), bool attached = false) const
    {
        VoxelProject* project = attached ? Attached() : Project();
        return project ? project->GetProjectFile().GetDBAccessor().GetValue<T>(key, fallback)
                       : fallback;
    }

    // Each frame lasts FrameSeconds() of the engine's clock (1/90 s unless set; 0 leaves the
    // window library's clock alone), however long drawing it takes: the tools' timed gestures
    // see the same times on a busy machine as on an idle one.
    void Frames(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            if (m_frameSeconds > 0.0)
            {
                if (m_clock < 0.0)
                    m_clock = glfwGetTime();
                m_clock += m_frameSeconds;
                glfwSetTime(m_clock);
            }
            m_driver.Update();
        }
    }
    void SetFrameSeconds(double seconds)
    {
        m_frameSeconds = seconds;
        m_clock = -1.0;
    }
    double FrameSeconds() const { return m_frameSeconds; }

    // Tools: the hand's instance of the named tool in the hand's active slot.
    void SelectTool(const std::string& name)
    {
        SelectTool(1, name);
        SelectTool(0, name);
    }
    void SelectTool(int hand, const std::string& name)
    {
        if (hand == 1)
            Tools().SelectPrimaryTool(name);
        else
            Tools().SelectSecondaryTool(name);
        Frames(1);
    }
    std::shared_ptr<Tool> ActiveTool(int hand) { return Tools().GetActiveTool(hand == 1); }
    template <typename Component> Component* Find(int hand)
    {
        std::shared_ptr<Tool> tool = ActiveTool(hand);
        return tool ? dynamic_cast<Component*>(FindIn<Component>(*tool)) : nullptr;
    }
    Qe::VR::IControllerPtr Controller(int hand)
    {
        return hand == 1 ? Tools().GetPrimaryController() : Tools().GetSecondaryController();
    }

    // Poses in the runtime's tracking space (y up, as OpenVR reports them); the back end turns
    // them into the engine's z-up room. Taken at the next frame.
    void Pose(int hand, const glm::vec3& position, const glm::mat4& rotation = glm::mat4(1.0f))
    {
        glm::mat4 pose = rotation;
        pose[3] = glm::vec4(position, 1.0f);
        m_runtime->devices[Device(hand)].pose = pose;
        Frames(1);
    }
    // The controller's tip in world coordinates, computed here from the pose the back end
    // reports for the hand: 0.07 along its pointing axis (minus the third column of its
    // orientation), through the world transform.
    glm::vec3 ExpectedTip(int hand)
    {
        const Qe::VR::IControllerPtr controller = Controller(hand);
        if (!controller)
            return glm::vec3(0.0f);
        const glm::mat4 m = controller->GetOrientation();
        glm::vec3 room = controller->GetPosition() + glm::vec3(m[3]);
        room -= 0.07f * glm::vec3(m[2]);
        return m_core->GetVRWorldTransform()->TransformPoint(room);
    }

    // Buttons: each call sets the runtime's state bits, sends the event and runs a frame.
    void Press(int hand, int button)
    {
        ButtonEvent(hand, button, Platform::kOpenVREventButtonPress, true, true);
    }
    void Release(int hand, int button)
    {
        ButtonEvent(hand, button, Platform::kOpenVREventButtonUnpress, false,
                    Touched(hand, button));
    }
    void Touch(int hand, int button)
    {
        ButtonEvent(hand, button, Platform::kOpenVREventButtonTouch, Pressed(hand, button), true);
    }
    void Untouch(int hand, int button)
    {
        ButtonEvent(hand, button, Platform::kOpenVREventButtonUntouch, false, false);
    }
    // Touch, press, release and untouch, a frame each.
    void Click(int hand, int button)
    {
        Touch(hand, button);
        Press(hand, button);
        Release(hand, button);
        Untouch(hand, button);
    }
    // The touch pad's (or stick's) position, -1 to 1 each.
    void Axis(int hand, const glm::vec2& value, int axis = 0)
    {
        Platform::OpenVRControllerState& state = m_runtime->devices[Device(hand)].state;
        state.axis[axis].x = value.x;
        state.axis[axis].y = value.y;
    }
    // The haptic pulses the hand received (microseconds each), in order.
    std::vector<uint16_t> Pulses(int hand) const
    {
        std::vector<uint16_t> out;
        for (const HapticPulse& pulse : m_runtime->pulses)
            if (pulse.device == Device(hand))
                out.push_back(pulse.microseconds);
        return out;
    }

    // The controller screen of the hand's active scene (150 x 75, RGB, row 0 the top); an
    // invalid raster when the scene has none. Kept as "<name>.png".
    Raster ScreenPixels(int hand, const std::string& name = "screen")
    {
        std::shared_ptr<Tool> tool = ActiveTool(hand);
        DefaultToolScene* scene = tool ? tool->GetScene() : nullptr;
        auto* holder = dynamic_cast<TabletScreenHolder*>(scene);
        Qe::FBO* target = holder ? holder->GetTabletScreen().GetTarget() : nullptr;
        if (!target)
            return Raster();
        Raster image = ReadTarget(*target);
        Keep(image, name);
        return image;
    }
    // A picture the test read back itself, kept beside the others as "<name>.png".
    void KeepPicture(const Raster& image, const std::string& name) { Keep(image, name); }
    // Closes the projects as the user does (their stores are written out and closed); the
    // session's folder and the files in it stay until the session ends.
    void CloseProjects()
    {
        m_app->CloseOpenedProject();
        m_driver.Update();
    }
    // Closes the projects as the user does and opens the same files again as at the start
    // (bound, and the same one current): what the tools stored is then only what the files
    // kept. False when they did not open or stream again.
    bool ReopenProjects()
    {
        CloseProjects();
        if (Project() != nullptr)
            return false;
        Frames(2);
        return OpenProjectFiles();
    }
    // Opens the session's project files and waits until they have streamed, the attached one
    // bound and the one asked for current: at the start, and again after the test closed
    // them its own way. False when they did not open or stream.
    bool OpenProjectFiles()
    {
        if (!m_app->OpenProjectByPath(m_firstPath.string(), m_attachedPath))
            return false;
        const bool attached = !m_attachedPath.empty();
        for (int frame = 0; frame < 400; ++frame)
        {
            Unfoveate();
            m_driver.Update();
            VoxelProject* project = Project();
            const bool attachedReady = !attached || m_core->GetAttachedProject();
            if (project && attachedReady && !project->IsBusy() && frame > 3)
                break;
        }
        if (!Project() || (attached && !Attached()))
            return false;
        if (VoxelProject* second = Attached())
        {
            second->SetIsBound(true);
            second->SetIsCurrent(m_attachedCurrent);
            Project()->SetIsCurrent(!m_attachedCurrent);
        }
        Unfoveate();
        Frames(2);
        return true;
    }
    // The scene rendered off screen (60 degrees) from the headset, kept as "<name>.png".
    Raster Picture(const glm::ivec2& size, const std::string& name = "picture")
    {
        Raster image = m_app->OffScreenRender(size, false, 60.0f);
        if (image.Valid())
            Keep(image, name);
        return image;
    }
    // Turns the headset (the camera of the pictures) to look from `eye` at `target`, both in
    // the runtime's tracking space, and runs a frame.
    void LookAt(const glm::vec3& eye, const glm::vec3& target)
    {
        m_runtime->devices[kHeadset].pose =
            glm::inverse(glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f)));
        Frames(1);
    }
    // Where the last picture shows a world point: x and y in pixels of a Raster (rows bottom
    // first), from the camera the picture was taken with; z is the point's distance in front
    // of that camera (not positive behind it).
    glm::vec3 PicturePixel(const glm::vec3& world, const glm::ivec2& size) const
    {
        const Qe::Camera& camera = *m_core->GetCamera();
        const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix() *
                               glm::vec4(world, 1.0f);
        if (clip.w <= 0.0f)
            return glm::vec3(0.0f, 0.0f, clip.w);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return glm::vec3((ndc + 1.0f) * 0.5f * glm::vec2(size), clip.w);
    }
    // A world point in the runtime's tracking space (where poses and LookAt take theirs).
    glm::vec3 ToTracking(const glm::vec3& world) const
    {
        const glm::vec3 room = m_core->GetVRWorldTransform()->InverseTransformPoint(world);
        return glm::vec3(glm::inverse(Qe::VR::TrackingToRoom()) * glm::vec4(room, 1.0f));
    }
    // Turns the hand so that its pointer ray, from its tip, passes through the world point,
    // a frame per step: the ray is read back from the engine (tip and pointer matrix as the
    // menus cast it) and the pose turned by what it misses, so that a tilted pointer or an
    // offset tip of any controller model is aimed all the same.
    void AimAt(int hand, const glm::vec3& world)
    {
        for (int step = 0; step < 6; ++step)
        {
            const Qe::VR::IControllerPtr controller = Controller(hand);
            if (!controller)
                return;
            glm::vec3 origin, direction;
            PointerRay(*controller, m_core->GetVRWorldTransform(), origin, direction);
            const glm::vec3 wanted = glm::normalize(world - origin);
            const float angle = std::acos(std::clamp(glm::dot(direction, wanted), -1.0f, 1.0f));
            if (angle < 1e-5f)
                return;
            glm::vec3 axis = glm::cross(direction, wanted);
            if (glm::length(axis) < 1e-9f)
                axis = glm::vec3(0.0f, 0.0f, 1.0f);
            const glm::mat4 turnWorld = glm::rotate(glm::mat4(1.0f), angle, glm::normalize(axis));
            // The world's rotation of tracking space: the room's, then the tracking axes.
            const glm::mat4 trackingToWorld = glm::mat4(glm::mat3(
                m_core->GetVRWorldTransform()->GetRotationMatrix() * Qe::VR::TrackingToRoom()));
            const glm::mat4 turn = glm::inverse(trackingToWorld) * turnWorld * trackingToWorld;
            glm::mat4& pose = m_runtime->devices[Device(hand)].pose;
            const glm::vec4 position = pose[3];
            pose = turn * glm::mat4(glm::mat3(pose));
            pose[3] = position;
            Frames(1);
        }
    }
    // The tip of the hand in the runtime's tracking space.
    glm::vec3 TrackedTip(int hand) const
    {
        const glm::mat4& pose = m_runtime->devices[Device(hand)].pose;
        return glm::vec3(pose[3]) - 0.07f * glm::vec3(pose[2]);
    }

private:
    static uint32_t Device(int hand) { return hand == 1 ? kRight : kLeft; }
    // The runtime's button bit of an engine button (Vive controllers).
    static int Bit(int button)
    {
        static const int bits[5] = {1, 7, 2, 32, 33};
        return button >= 0 && button < 5 ? bits[button] : 63;
    }
    bool Pressed(int hand, int button) const
    {
        return (m_runtime->devices[Device(hand)].state.buttonPressed >> Bit(button)) & 1u;
    }
    bool Touched(int hand, int button) const
    {
        return (m_runtime->devices[Device(hand)].state.buttonTouched >> Bit(button)) & 1u;
    }
    void ButtonEvent(int hand, int button, uint32_t type, bool pressed, bool touched)
    {
        Platform::OpenVRControllerState& state = m_runtime->devices[Device(hand)].state;
        const uint64_t bit = 1ull << Bit(button);
        state.buttonPressed = pressed ? (state.buttonPressed | bit) : (state.buttonPressed & ~bit);
        state.buttonTouched = touched ? (state.buttonTouched | bit) : (state.buttonTouched & ~bit);
        m_runtime->Send(type, Device(hand), uint32_t(Bit(button)));
        Frames(1);
    }
    template <typename Component> static ToolchainComponent* FindIn(const Tool& tool)
    {
        for (const std::shared_ptr<ToolchainComponent>& component : tool.GetComponents())
            if (dynamic_cast<Component*>(component.get()))
                return component.get();
        return nullptr;
    }

    void Keep(const Raster& image, const std::string& name)
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string folder =
            test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-tests";
        std::error_code error;
        std::filesystem::create_directories(m_outputFolder / folder, error);
        const std::vector<uint8_t> png = Raster2PNG(image);
        std::ofstream out(m_outputFolder / folder / (name + ".png"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    static std::filesystem::path
    MakeProject(const std::filesystem::path& folder, const std::string& name, int side,
                const glm::vec3& voxelSize, const std::string& unit,
                const std::function<void(ProjectIO::Project&)>& prepare = {}, int frames = 1)
    {
        ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
        project.Init(ProjectIO::UINT8, ProjectIO::Channels(1), glm::ivec3(side), frames, 0);
        project.SetVoxelSize(voxelSize.x, voxelSize.y, voxelSize.z);
        Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(side));
        for (int z = 0; z < side; ++z)
            for (int y = 0; y < side; ++y)
            {
                uint8_t* row = block.GetScanLinePtr(y, z, true);
                for (int x = 0; x < side; ++x)
                {
                    const int low = side / 4;
                    const int high = side - side / 4;
                    const bool inside = std::min({x, y, z}) >= low && std::max({x, y, z}) < high;
                    row[x] = inside ? 200 : 0;
                }
            }
        for (int frame = 0; frame < frames; ++frame)
            project.AddBlock(block, frame, 0, MemoryReservation(), false);
        return FinishProject(project,
                             [&](ProjectIO::Project& p)
                             {
                                 p.GetDBAccessor().SetValue<std::string>("voxelUnit", unit);
                                 if (prepare)
                                     prepare(p);
                             });
    }

    void OpenProjects(const ToolSessionOptions& options)
    {
        const std::filesystem::path first =
            options.makeProject
                ? options.makeProject(m_projects.Path())
                : MakeProject(m_projects.Path(), "toolsession", options.side, options.voxelSize,
                              options.unit, options.prepareProject, options.frames);
        std::string second;
        if (options.attached && options.makeAttachedProject)
        {
            const std::filesystem::path folder = m_projects.Path() / "attached";
            std::filesystem::create_directories(folder);
            second = options.makeAttachedProject(folder).string();
        }
        else if (options.attached)
            second = MakeProject(m_projects.Path(), "toolsessionattached", options.attachedSide,
                                 options.attachedVoxelSize, "nm")
                         .string();
        m_firstPath = first;
        m_attachedPath = second;
        m_attachedCurrent = options.attachedCurrent;
        if (!OpenProjectFiles())
            m_skipReason = Project() ? "the project did not stream" : "the project did not open";
    }

    // The headset's eyes are a few pixels here, but foveated volume rendering marches its
    // rays through a 512 x 512 target per eye and project: on a software renderer that was
    // most of every drawn frame. Pictures render without foveation anyway.
    void Unfoveate()
    {
        for (VoxelProject* each : {Project(), Attached()})
            if (each && each->GetIsFoveatedEnabled())
                each->SetFoveated(false);
    }

    std::filesystem::path m_outputFolder;
    SettingsRestore m_settings;
    double m_frameSeconds = 1.0 / 90.0;
    double m_clock = -1.0;
    EngineSandbox m_sandbox;
    MessageBoxScript m_boxes;
    LogCapture m_log;
    TempDir m_projects;
    std::shared_ptr<SimulatedOpenVR> m_runtime;
    std::filesystem::path m_firstPath;
    std::string m_attachedPath;
    bool m_attachedCurrent = false;
    std::shared_ptr<Platform::OpenVRRuntime> m_previousRuntime;
    ExecutionDriver m_driver;
    veApplication* m_app = nullptr;
    Core* m_core = nullptr;
    std::shared_ptr<Qe::VR::IVR> m_vr;
    std::string m_skipReason;
};

// How a hand's tip follows its tracked position: through an affine map, measured from the
// tip at `from` and at three steps of 0.1 along the axes (the hand is left at the last one).
struct TipMap
{
    glm::vec3 from{0.0f};
    glm::vec3 origin{0.0f};
    glm::mat3 map{0.0f};

    static TipMap Measure(ToolSession& session, int hand, const glm::vec3& from)
    {
        TipMap tip;
        tip.from = from;
        session.Pose(hand, from);
        tip.origin = session.ExpectedTip(hand);
        for (int axis = 0; axis < 3; ++axis)
        {
            glm::vec3 step(0.0f);
            step[axis] = 0.1f;
            session.Pose(hand, from + step);
            tip.map[axis] = (session.ExpectedTip(hand) - tip.origin) / 0.1f;
        }
        return tip;
    }
    // The tracked position that puts the tip on the world point.
    glm::vec3 TrackedFor(const glm::vec3& world) const
    {
        return from + glm::inverse(map) * (world - origin);
    }
};

// Poses the hand so that its tip lies on the world point, the map measured from where the
// hand is.
inline void PlaceTipOn(ToolSession& session, int hand, const glm::vec3& world)
{
    const uint32_t device = hand == 1 ? ToolSession::kRight : ToolSession::kLeft;
    const glm::vec3 start = glm::vec3(session.Runtime().devices[device].pose[3]);
    session.Pose(hand, TipMap::Measure(session, hand, start).TrackedFor(world));
}

// Poses a hand so that its tip lands on a world point, through the map measured from `from`
// (in tracking space) at the first call.
class TipPlacer
{
public:
    TipPlacer(int hand, const glm::vec3& from) : m_hand(hand), m_from(from) {}
    void Place(ToolSession& session, const glm::vec3& world)
    {
        if (!m_map)
            m_map = TipMap::Measure(session, m_hand, m_from);
        session.Pose(m_hand, m_map->TrackedFor(world));
    }

private:
    int m_hand;
    glm::vec3 m_from;
    std::optional<TipMap> m_map;
};

// A room for a session's client: a network namespace of its own (the server's port is
// fixed, and parallel tests must not meet), a MultiplayerServer in it on loopback, the
// engine's client joined to it with fresh sockets made inside, and, when asked, more
// participants (plain clients with world states of their own) joined after it. The
// engine's client takes slot 1, the others 2, 3 and on. At the end the clients leave and
// the server stops before the namespace goes.
//
//   VeTest::ToolSessionRoom room(session, 1);
//   ASSERT_TRUE(room.Joined()) << room.Failure();
//   ... the tool acts ...
//   ASSERT_TRUE(room.FramesUntil([&] { return room.Shared().Get<uint8_t>(...) == 4; }));
class ToolSessionRoom
{
public:
    static constexpr const char* kCode = "k7x2p9";

    explicit ToolSessionRoom(ToolSession& session, int peers = 0) : m_session(session)
    {
        if (!m_space.Ready())
        {
            m_failure = m_space.Failure();
            return;
        }
        m_server.SetAccessCode(kCode);
        m_server.Run("room");
        if (!m_server.IsRunning())
        {
            m_failure = "the server did not start";
            return;
        }
        MultiplayerClient& client = m_session.Client();
        // Sockets made before the namespace was entered would talk to another loopback.
        client.Disconnect();
        client.Init();
        client.Connect(Room(), kCode);
        AnnounceProjects();
        const bool joined = FramesUntil([&] { return client.GetUserId() >= 1; });
        if (!joined)
        {
            m_failure = "the engine's client was not admitted";
            return;
        }
        for (int i = 0; i < peers; ++i)
        {
            m_peers.push_back(std::make_unique<Peer>());
            Peer& peer = *m_peers.back();
            peer.client.Init();
            peer.client.Connect(Room(), kCode);
            if (!FramesUntil([&] { return peer.client.GetUserId() >= 1; }))
            {
                m_failure = "a participant was not admitted";
                return;
            }
        }
        // Each participant knows the others' slots.
        const uint32_t all = m_server.GetClientSlots();
        if (!FramesUntil(
                [&]
                {
                    bool known = client.GetClientSlots() == all;
                    for (const auto& peer : m_peers)
                        known = known && peer->client.GetClientSlots() == all;
                    return known;
                }))
            m_failure = "the participants did not learn of each other";
    }
    ~ToolSessionRoom()
    {
        for (auto& peer : m_peers)
            peer->client.Disconnect();
        m_session.Client().Disconnect();
        m_server.Stop();
    }
    ToolSessionRoom(const ToolSessionRoom&) = delete;
    ToolSessionRoom& operator=(const ToolSessionRoom&) = delete;

    bool Joined() const { return m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }
    MultiplayerServer& Server() { return m_server; }
    // The other participants, 0 the first joined after the engine's client.
    MultiplayerClient& PeerClient(size_t index) { return m_peers.at(index)->client; }
    StateSync::WorldState& PeerWorld(size_t index) { return m_peers.at(index)->world; }
    // A copy of the room's state as the server holds it.
    StateSync::WorldState Shared() const
    {
        StateSync::WorldState copy;
        m_server.CopyWorldState(copy);
        return copy;
    }
    // One of the session's frames, then every participant's update and a short pause that
    // lets the server's thread tick: the engine's frames take longer than the server's tick
    // on a software renderer, so several of its snapshots may come within one frame.
    void Frame()
    {
        m_session.Frames(1);
        Peers();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The participants' updates alone (frames of the others, between the engine's).
    void Peers()
    {
        for (auto& peer : m_peers)
            peer->client.Update(float(ToolSession::kFrameSeconds));
    }
    // Frames until done() holds (checked after each), at most for the limit.
    bool FramesUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            Frame();
            if (done())
                return true;
        }
        return false;
    }

private:
    // A participant follows the room's opened projects (and closes its own when the room
    // names none): the room learns the engine's, and the engine's copy of the room's state
    // names them until the room's snapshots do, so that the session keeps them open.
    void AnnounceProjects()
    {
        MultiplayerClient& client = m_session.Client();
        StateSync::WorldState& world = *m_session.GetCore().GetWorldState();
        const std::string opened = m_session.Project() ? m_session.Project()->GetProjectName() : "";
        const std::string attached =
            m_session.Attached() ? m_session.Attached()->GetProjectName() : "";
        // Where the projects stand goes with them: the room's state has them nowhere yet.
        using Block = StateSync::WorldStateBlock;
        for (VoxelProject* project : {m_session.Project(), m_session.Attached()})
            if (ITransformation* placement = project ? project->GetTransformation() : nullptr)
            {
                const glm::mat4 transform = placement->GetUnscaledTransform();
                const bool attached = project == m_session.Attached();
                if (attached)
                    client.UpdateAttachedProjectTransform(transform);
                else
                    client.UpdateProjectTransform(transform);
                world.Set<glm::mat4>(attached ? Block::AttachedProjectTransformation
                                              : Block::ProjectTransformation,
                                     transform);
            }
        client.UpdateOpenedProject(opened);
        StateSync::WorldStateFields::SetStringField(world.m_sections,
                                                    StateSync::OpenedProjectSection, opened);
        if (!attached.empty())
        {
            client.UpdateAttachedProject(attached);
            StateSync::WorldStateFields::SetStringField(
                world.m_sections, StateSync::AttachedProjectSection, attached);
        }
    }

    struct Peer
    {
        StateSync::WorldState world;
        MultiplayerClient client{&world};
    };
    static ServerInfo Room()
    {
        ServerInfo room;
        room.address = NetTest::k_loopback;
        room.name = "room";
        room.accessCode = kCode;
        return room;
    }

    ToolSession& m_session;
    // Entered first, left last.
    NetTest::Namespace m_space;
    MultiplayerServer m_server;
    std::vector<std::unique_ptr<Peer>> m_peers;
    std::string m_failure;
};

// Connects the session's client to a room "room" on loopback with ToolSessionRoom's code; with
// no server there the client still counts as connected, which is all some cases need. Call it
// inside a network namespace of the test's own. False when the client is not connected.
inline bool ConnectToLoopbackRoom(ToolSession& session)
{
    ServerInfo room;
    room.address = NetTest::k_loopback;
    room.name = "room";
    session.Client().Connect(room, ToolSessionRoom::kCode);
    return session.Client().GetState() == MultiplayerClient::Connected;
}

// A room of two with no access code: a MultiplayerServer on loopback in a network namespace
// of the test's own, the session's client joined to it and then one other participant (a
// plain client with a world state of its own); beforePeer runs between the two joining. The
// test ends the clients and stops the server where it wants them gone.
//
//   VeTest::ToolSessionPeerRoom room(s);
//   ASSERT_TRUE(room.Joined()) << room.Failure();
//   room.Peer().UpdateToolNames("CutplaneTool", "CutplaneTool");
//   EXPECT_TRUE(room.Until([&] { return ...; }));
class ToolSessionPeerRoom
{
public:
    explicit ToolSessionPeerRoom(ToolSession& session, const std::function<void()>& beforePeer = {})
        : m_session(session)
    {
        if (!m_space.Ready())
        {
            m_failure = m_space.Failure();
            return;
        }
        m_server.Run("room");
        if (!m_server.IsRunning())
        {
            m_failure = "the server did not start";
            return;
        }
        ServerInfo room;
        room.address = NetTest::k_loopback;
        room.name = "room";
        m_peer.Init();
        // The engine's client made its sockets outside the namespace: fresh ones inside.
        MultiplayerClient& client = m_session.Client();
        client.Disconnect();
        client.Init();
        client.Connect(room, "");
        if (beforePeer)
            beforePeer();
        m_peer.Connect(room, "");
        if (!Until(
                [&]
                {
                    return client.GetUserId() >= 1 && m_peer.GetUserId() >= 1 &&
                           (client.GetClientSlots() & (1u << m_peer.GetUserId())) != 0;
                }))
            m_failure = "the two participants did not both join";
    }
    ToolSessionPeerRoom(const ToolSessionPeerRoom&) = delete;
    ToolSessionPeerRoom& operator=(const ToolSessionPeerRoom&) = delete;

    bool Joined() const { return m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }
    MultiplayerServer& Server() { return m_server; }
    MultiplayerClient& Peer() { return m_peer; }
    StateSync::WorldState& PeerWorld() { return m_peerWorld; }
    // One of the session's frames, the participant's update and a pause for the server.
    void Frame()
    {
        m_session.Frames(1);
        m_peer.Update(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Frames until done() holds, at most for ten seconds; whether it holds.
    bool Until(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            Frame();
        return done();
    }

private:
    ToolSession& m_session;
    // Entered first, left last.
    NetTest::Namespace m_space;
    MultiplayerServer m_server;
    StateSync::WorldState m_peerWorld;
    MultiplayerClient m_peer{&m_peerWorld};
    std::string m_failure;
};

// The projects a session opens for the cases run with each: one, an attached one bound to
// it, or the attached one current. The names are the cases' parameter names.
struct SessionProjects
{
    const char* name;
    bool attached;
    bool attachedCurrent;
};

inline constexpr SessionProjects kOneProject{"OneProject", false, false};
inline constexpr SessionProjects kAttachedBound{"AttachedBound", true, false};
inline constexpr SessionProjects kAttachedCurrent{"AttachedCurrent", true, true};

inline std::string SessionProjectsName(const testing::TestParamInfo<SessionProjects>& info)
{
    return info.param.name;
}

inline auto AllSessionProjects()
{
    return testing::Values(kOneProject, kAttachedBound, kAttachedCurrent);
}

inline auto AttachedSessionProjects()
{
    return testing::Values(kAttachedBound, kAttachedCurrent);
}

inline auto OneProjectAndAttachedCurrent()
{
    return testing::Values(kOneProject, kAttachedCurrent);
}

// The options given, opening the projects named.
inline ToolSessionOptions WithProjects(const SessionProjects& projects,
                                       ToolSessionOptions options = ToolSessionOptions())
{
    options.attached = projects.attached;
    options.attachedCurrent = projects.attachedCurrent;
    return options;
}

// A session of its own for each case, with the parameter's projects.
class ProjectsSessionTest : public testing::TestWithParam<SessionProjects>
{
protected:
    void SetUp() override { m_session = std::make_unique<ToolSession>(WithProjects(GetParam())); }
    ToolSession& S() { return *m_session; }
    // The project the parameter made current.
    VoxelProject* ParamCurrent()
    {
        return GetParam().attachedCurrent ? S().Attached() : S().Project();
    }
    // The project of the two that the current one is not (null with one project).
    VoxelProject* Other()
    {
        return S().Current() == S().Project() ? S().Attached() : S().Project();
    }

    std::unique_ptr<ToolSession> m_session;
};
} // namespace VeTest

// Skips the test when the session could not start (no display, no engine).
#define VE_SKIP_UNLESS_SESSION_READY(session)                                                      \
    do                                                                                             \
    {                                                                                              \
        if (!(session).Ready())                                                                    \
            GTEST_SKIP() << (session).SkipReason();                                                \
    } while (false)
