#include "core/Core.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "inputmanager/InputCode.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "viewmanipulators/CameraFreeFlightController.h"
#include "viewmanipulators/CameraOrbitController.h"
#include "viewmanipulators/MonitorLaser.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

using namespace Qe::BasicEvents;

namespace
{
Qe::Camera DeskCamera()
{
    Qe::Camera camera;
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.SetPosition(glm::vec3(0.0f, -2.0f, 0.0f));
    camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetPerspective(60.0f, 1.0f);
    camera.SetClipPlanes(0.07f, 100.0f);
    camera.UpdateProjectionMatrix();
    return camera;
}

OnKeyEvent Key(int code, int action)
{
    OnKeyEvent event;
    event.code = code;
    event.action = action;
    return event;
}

// A volume project with its placement and a driver bound to no container, nothing else
// (Init would build its GPU renderers, which a core without a window has no context for).
struct PlacedProject : VoxelProject
{
    explicit PlacedProject(ProjectServices* core) : VoxelProject(core)
    {
        m_transformation = new UserCoordinateFrameTransformation();
        GetOctree()->Init(ProjectIO::Project(), m_transformation, nullptr, nullptr, nullptr, false);
    }
};

// A core without a window holding one volume project, the current one.
struct ProjectCore
{
    ProjectCore() : core(glm::ivec2(96, 96), false)
    {
        project = new PlacedProject(&core);
        project->SetIsCurrent(true);
        core.SetProject(project);
    }
    Core core;
    VoxelProject* project;
};
} // namespace

TEST(CameraOrbitController, TrackballPointsLieOnTheSphereOrItsRim)
{
    const glm::vec4 centre = Qe::CameraOrbitController::TrackballPoint(400, 300, 800, 600);
    EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(centre.z, -1.0f);
    const glm::vec4 corner = Qe::CameraOrbitController::TrackballPoint(0, 0, 800, 600);
    EXPECT_EQ(corner.z, 0.0f);
    EXPECT_NEAR(corner.x * corner.x + corner.y * corner.y, 1.0f, 1e-5f);
}

TEST(CameraOrbitController, IdenticalPointsTurnNothingAndADragTurnsTheProject)
{
    Qe::Camera camera = DeskCamera();
    ProjectCore world;
    Qe::CameraOrbitController orbit(&camera);
    orbit.SetCore(&world.core);
    const glm::vec4 p(0.2f, 0.1f, -0.97f, 1.0f);
    EXPECT_EQ(orbit.ComputeArcballRotation(p, p, glm::mat4(1.0f)), glm::mat4(1.0f));

    orbit.OnEvent(OnMouseButtonEvent{InputCode_MouseMiddle, InputAction_Press});
    orbit.OnEvent(OnMouseMoveEvent{400, 300, 800, 600}); // records the first point
    EXPECT_EQ(world.project->GetTransformation()->GetRotation(), glm::mat4(1.0f));
    orbit.OnEvent(OnMouseMoveEvent{450, 300, 800, 600});
    const glm::mat4 turned = world.project->GetTransformation()->GetRotation();
    EXPECT_NE(turned, glm::mat4(1.0f));
    EXPECT_TRUE(world.project->GetIsTransformationDirty());
    // A rotation: orthonormal columns.
    EXPECT_NEAR(glm::length(glm::vec3(turned[0])), 1.0f, 1e-5f);
    orbit.OnEvent(OnMouseButtonEvent{InputCode_MouseMiddle, InputAction_Release});
    EXPECT_FALSE(orbit.IsDragging());
}

TEST(CameraOrbitController, OneZoomStepPerNotchAndFrame)
{
    Qe::Camera camera = DeskCamera();
    ProjectCore world;
    Qe::CameraOrbitController orbit(&camera);
    orbit.SetCore(&world.core);
    orbit.OnEvent(OnScrollEvent{0.5f});
    EXPECT_FALSE(orbit.IsZoomRequested());
    orbit.OnEvent(OnScrollEvent{0.5f});
    EXPECT_TRUE(orbit.IsZoomRequested());
    EXPECT_TRUE(orbit.IsZoomIn());
    orbit.OnEvent(OnScrollEvent{3.0f});
    orbit.Update();
    EXPECT_FLOAT_EQ(world.project->GetTransformation()->GetScale(), 1.02f);
    EXPECT_FALSE(orbit.IsZoomRequested());
    orbit.OnEvent(OnScrollEvent{-1.0f});
    orbit.Update();
    EXPECT_FLOAT_EQ(world.project->GetTransformation()->GetScale(), 1.02f * 0.98f);

    // A menu that is open swallows the wheel unless a drag goes on.
    orbit.SetMenuOpen(true);
    orbit.OnEvent(OnScrollEvent{1.0f});
    EXPECT_FALSE(orbit.IsZoomRequested());
}

TEST(CameraOrbitController, TheCutPlaneModeFollowsLeftShiftAndItsOffsetStopsAtOne)
{
    Qe::Camera camera = DeskCamera();
    ProjectCore world;
    Qe::CameraOrbitController orbit(&camera);
    orbit.SetCore(&world.core);
    orbit.OnEvent(Key(InputCode_LeftShift, InputAction_Press));
    EXPECT_TRUE(orbit.IsCutPlaneMode());
    orbit.Update(); // configures the plane of the project
    EXPECT_TRUE(world.project->HasOnScreenCutPlaneConfig());
    EXPECT_FLOAT_EQ(orbit.GetCutPlaneScale(), 1.733f);
    for (int i = 0; i < 40; ++i)
        orbit.OnEvent(OnScrollEvent{1.0f});
    EXPECT_FLOAT_EQ(orbit.GetCutPlaneOffset(), 1.0f);
    orbit.OnEvent(Key(InputCode_Space, InputAction_Press));
    EXPECT_FLOAT_EQ(orbit.GetCutPlaneOffset(), -1.0f);
    EXPECT_EQ(orbit.GetCutPlaneNormal(), glm::vec3(1.0f, 0.0f, 0.0f));
    orbit.OnEvent(Key(InputCode_LeftShift, InputAction_Release));
    EXPECT_FALSE(orbit.IsCutPlaneMode());

    // Without a current project the mode is left.
    orbit.OnEvent(Key(InputCode_LeftShift, InputAction_Press));
    world.core.CloseProjects();
    orbit.OnEvent(Key(InputCode_A, InputAction_Press));
    EXPECT_FALSE(orbit.IsCutPlaneMode());
}

namespace
{
struct Flight
{
    Flight() : controller(&world)
    {
        camera = DeskCamera();
        controller.SetCamera(&camera);
    }
    Qe::VRWorldTransform world;
    Qe::Camera camera;
    Qe::CameraFreeFlightController controller;
};
} // namespace

TEST(CameraFreeFlightController, KeysMoveTheWorldTranslationNotTheCamera)
{
    Flight f;
    f.controller.OnEvent(Key(InputCode_W, InputAction_Press));
    f.controller.Update(0.5f, false);
    // Forward is +y: half a second at one unit per second.
    EXPECT_NEAR(f.world.GetTranslation().y, 0.5f, 1e-5f);
    EXPECT_EQ(f.camera.GetPosition(), f.world.GetAnchorWorldPosition());

    // W and S held together cancel.
    f.controller.OnEvent(Key(InputCode_S, InputAction_Press));
    const glm::vec3 before = f.world.GetTranslation();
    f.controller.Update(1.0f, false);
    EXPECT_NEAR(glm::length(f.world.GetTranslation() - before), 0.0f, 1e-6f);

    // No flight: nothing moves.
    f.controller.OnEvent(Key(InputCode_S, InputAction_Release));
    f.controller.SetNoFlight(true);
    f.controller.Update(1.0f, false);
    EXPECT_NEAR(glm::length(f.world.GetTranslation() - before), 0.0f, 1e-6f);

    // Blocked: the held keys are dropped and new ones ignored.
    f.controller.SetNoFlight(false);
    f.controller.SetBlocked(true);
    f.controller.OnEvent(Key(InputCode_D, InputAction_Press));
    f.controller.SetBlocked(false);
    f.controller.Update(1.0f, false);
    EXPECT_NEAR(glm::length(f.world.GetTranslation() - before), 0.0f, 1e-6f);
}

TEST(CameraFreeFlightController, TheJoystickHasADeadZone)
{
    Flight f;
    f.controller.OnEvent(OnJoystickMoveEvent{0.1f, -0.1f, 0.5f, 0.5f});
    EXPECT_EQ(f.controller.GetJoystickAxes(), glm::vec4(0.0f, 0.0f, 0.5f, -0.5f));
    f.controller.OnEvent(OnJoystickMoveEvent{0.2f, 0.3f, 0.0f, 0.0f});
    EXPECT_EQ(f.controller.GetJoystickAxes(), glm::vec4(-0.2f, 0.3f, 0.0f, 0.0f));
}

TEST(CameraFreeFlightController, TurningFollowsTheHeadingAndNeverPitchesOverThePole)
{
    Flight f;
    f.controller.Rotate(0.3f, 0.0f);
    // Yaw turns the view to the right (clockwise seen from above) and the world with it.
    const glm::vec3 forward = f.camera.GetForward();
    EXPECT_NEAR(std::atan2(forward.y, forward.x), std::atan2(1.0f, 0.0f) - 0.3f, 1e-5f);
    EXPECT_NEAR(f.world.GetRotation(), -0.3f, 1e-5f);

    // A pitch past straight up keeps the yawed direction without the pitch.
    const glm::vec3 level = f.camera.GetForward();
    f.controller.Rotate(0.0f, 3.0f);
    EXPECT_NEAR(glm::length(f.camera.GetForward() - level), 0.0f, 1e-5f);

    // Looking straight up leaves the heading undefined: the world rotation stays.
    f.camera.SetDirection(glm::vec3(0.0f, 0.0f, 1.0f));
    const float rotation = f.world.GetRotation();
    f.controller.Rotate(0.2f, 0.0f);
    EXPECT_EQ(f.world.GetRotation(), rotation);
}

TEST(CameraFreeFlightController, TheRightButtonLooksUnlessTheMiddleIsHeld)
{
    Flight f;
    f.controller.OnEvent(OnMouseButtonEvent{InputCode_MouseRight, InputAction_Press});
    EXPECT_TRUE(f.controller.IsMouseLook());
    f.controller.OnEvent(OnMouseButtonEvent{InputCode_MouseMiddle, InputAction_Press});
    EXPECT_FALSE(f.controller.IsMouseLook());
    f.controller.OnEvent(OnMouseButtonEvent{InputCode_MouseRight, InputAction_Press});
    EXPECT_FALSE(f.controller.IsMouseLook());
    f.controller.OnEvent(OnMouseButtonEvent{InputCode_MouseMiddle, InputAction_Release});
    f.controller.OnEvent(OnMouseButtonEvent{InputCode_MouseRight, InputAction_Press});
    EXPECT_TRUE(f.controller.IsMouseLook());
    f.controller.Update(0.0f, true);
    EXPECT_FALSE(f.controller.IsMouseLook());
}

TEST(CameraFreeFlightController, SyncPutsTheCameraAtTheAnchorAlongTheWorldAxes)
{
    Flight f;
    f.world.SetAnchorPoint(glm::vec3(0.0f, 0.0f, 1.7f));
    f.world.SetTranslation(glm::vec3(1.0f, 2.0f, 0.0f));
    f.world.SetBaseMatrix(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0)));
    f.controller.SyncCameraToWorld();
    EXPECT_EQ(f.camera.GetPosition(), glm::vec3(1.0f, 2.0f, 1.7f));
    EXPECT_NEAR(glm::length(f.camera.GetUp() - glm::vec3(0.0f, 0.0f, 1.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(f.camera.GetForward() - glm::vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-5f);
}

// Between two frames a host moves and turns the camera: the next frame keeps that view,
// with the world transform taking its place and heading. What the frame itself does to the
// camera after its update (a headset's eye) and a key frame that sets the world and the
// camera together are the frame's own and are not taken over.
TEST(CameraFreeFlightController, AViewSetBetweenFramesIsKeptAndTheWorldFollowsIt)
{
    Flight f;
    f.world.SetAnchorPoint(glm::vec3(0.2f, 0.0f, 1.5f));
    f.controller.Update(0.016f, false);
    f.controller.NoteFrameEnd();

    const glm::vec3 host(3.0f, -2.0f, 1.0f);
    f.camera.SetPosition(host);
    f.camera.SetDirection(glm::normalize(glm::vec3(-1.0f, 1.0f, 0.0f)));
    const glm::vec3 forward = f.camera.GetForward();
    for (int frame = 0; frame < 5; ++frame)
    {
        f.controller.Update(0.016f, false);
        f.controller.NoteFrameEnd();
        EXPECT_NEAR(glm::length(f.camera.GetPosition() - host), 0.0f, 1e-5f) << frame;
        EXPECT_EQ(f.camera.GetForward(), forward) << frame;
    }
    // The room turned with the heading (45 degrees left of +y) and stands where the view is.
    EXPECT_NEAR(f.world.GetRotation(), glm::radians(45.0f), 1e-5f);
    EXPECT_NEAR(glm::length(f.world.GetAnchorWorldPosition() - host), 0.0f, 1e-5f);

    // Keys fly on from the host's view.
    f.controller.OnEvent(Key(InputCode_W, InputAction_Press));
    f.controller.Update(0.5f, false);
    EXPECT_NEAR(glm::length(f.camera.GetPosition() - (host + 0.5f * forward)), 0.0f, 1e-5f);
    f.controller.OnEvent(Key(InputCode_W, InputAction_Release));
    f.controller.NoteFrameEnd();

    // A key frame's view placed the world and turned camera and world together.
    const glm::vec3 placed(-4.0f, 1.0f, 0.0f);
    f.camera.SetDirection(glm::vec3(1.0f, 0.0f, 0.0f));
    f.world.SetRotation(-glm::radians(90.0f));
    f.world.SetTranslation(placed);
    f.controller.Update(0.016f, false);
    EXPECT_EQ(f.world.GetTranslation(), placed);
    EXPECT_NEAR(f.world.GetRotation(), -glm::radians(90.0f), 1e-5f);
    EXPECT_EQ(f.camera.GetPosition(), f.world.GetAnchorWorldPosition());

    // Without a frame end in between, a change is the frame's own: the controller puts the
    // camera back at the anchor, as it always did.
    f.camera.SetPosition(glm::vec3(9.0f, 9.0f, 9.0f));
    f.controller.Update(0.016f, false);
    EXPECT_EQ(f.camera.GetPosition(), f.world.GetAnchorWorldPosition());
    EXPECT_EQ(f.world.GetTranslation(), placed);
}

TEST(MonitorLaser, TheRayLeavesTheEyeThroughTheCursorsPointOnTheImage)
{
    Core core(glm::ivec2(96, 96), false);
    MonitorLaser laser(&core);
    Qe::Camera camera = DeskCamera();
    laser.SetLeftEyePosition(camera.GetPosition());
    laser.SetLeftEyeProjection(camera.GetProjectionMatrix());
    laser.SetLeftEyeView(camera.GetViewProjectionMatrix());
    Qe::ScreenBufferSizes sizes{800, 800, 800, 800};

    // The window's centre, in aspect units (with the half-pixel of the rows): straight ahead.
    laser.OnMouseMove(glm::vec2(0.0f, 1.0f / 800.0f), sizes);
    EXPECT_EQ(laser.GetOrigin(), camera.GetPosition());
    EXPECT_NEAR(glm::length(laser.GetDirection() - camera.GetForward()), 0.0f, 1e-4f);

    // The right edge: 30 degrees to the right of the forward axis.
    laser.OnMouseMove(glm::vec2(1.0f, 1.0f / 800.0f), sizes);
    const float angle = std::acos(glm::dot(laser.GetDirection(), camera.GetForward()));
    EXPECT_NEAR(angle, glm::radians(30.0f), 1e-3f);
    EXPECT_GT(laser.GetDirection().x, 0.0f);

    // An empty framebuffer leaves the ray as it was; the laser draws nothing outside a
    // headset mode (and with no VR selector at all).
    const glm::vec3 kept = laser.GetDirection();
    laser.OnMouseMove(glm::vec2(0.0f), Qe::ScreenBufferSizes{});
    EXPECT_EQ(laser.GetDirection(), kept);
    laser.SetActive(true);
    laser.Update();
}
