// The cut-plane tool in the engine, held by simulated hands: a held trigger cuts the current
// project through the tip, a slab fills two facing planes, the radial actions step and reset
// the slots, and the menu deletes and selects cuts and rounds the blade's angle; with one
// project, an attached bound one and the attached one current. The blade's frame under each
// headset kind; in a room, another participant's blades.
#include "support/ToolSession.h"

#include "qeframework/qegui/GuiElement.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/DBHelpers.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/PlainController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "support/ConfigSandbox.h"
#include "toolchain/Tool.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/RadialSlot.h"
#include "toolchain/toolfactory/ToolFactory.h"
#include "toolchain/tools/cutplanetool/CutPlane.h"
#include "toolchain/tools/cutplanetool/CutPlaneGeometry.h"
#include "toolchain/tools/cutplanetool/CutPlaneToolMenuHandler.h"
#include "toolchain/tools/cutplanetool/CutPlaneToolScene.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);

// The frame the blade follows under the rig's headset: the controller's own matrix under a
// kind-1 headset, its pointer matrix (tilted like the pointing ray) under the others.
glm::mat4 BladeFrameOf(VeTest::ToolSession& s, int hand)
{
    const Qe::VR::IControllerPtr controller = s.Controller(hand);
    const std::shared_ptr<Qe::VR::IVR> vr = s.GetCore().GetVRSelector()->GetVR();
    const bool own = vr && vr->GetDeviceType() == Qe::VR::OculusHeadset;
    return own ? controller->GetOrientation() : controller->GetPointerMatrix();
}

// The point the blade cuts through, in the world: 7 cm back along the frame's third axis.
glm::vec3 BladeTipOf(VeTest::ToolSession& s, int hand, const glm::mat4& frame)
{
    const glm::vec3 room =
        s.Controller(hand)->GetPosition() + glm::vec3(frame[3]) - 0.07f * glm::vec3(frame[2]);
    return s.GetCore().GetVRWorldTransform()->TransformPoint(room);
}

// The plane through the blade's tip with its downward axis for a normal, in a project's
// coordinates, from a blade frame computed here.
glm::vec4 PlaneOfBlade(VeTest::ToolSession& s, VoxelProject* project, const glm::mat4& frame)
{
    const glm::mat4 world = s.GetCore().GetVRWorldTransform()->GetMatrix();
    const glm::vec3 direction = glm::vec3(world * frame * glm::vec4(0, -1, 0, 0));
    ITransformation* t = project->GetTransformation();
    const glm::vec3 normal =
        glm::normalize(t->GetCorrectionScale() *
                       glm::vec3(t->GetInverseUnscaledTransform() * glm::vec4(direction, 0.0f)));
    const glm::vec3 tip =
        glm::vec3(t->GetInverseTransform() * glm::vec4(BladeTipOf(s, kPrimary, frame), 1.0f));
    return glm::vec4(normal, -glm::dot(normal, tip));
}

class CutPlaneToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
    }
    VeTest::ToolSession& S() { return *m_session; }
    CutPlane* Logic() { return S().Find<CutPlane>(kPrimary); }
    CutPlaneToolMenuHandler* Menu() { return S().Find<CutPlaneToolMenuHandler>(kPrimary); }
    std::vector<glm::vec4> Planes(VoxelProject* project)
    {
        return project->GetOctree()->GetCutPlaneList();
    }
    // The plane through the hand's tip with the blade's normal, computed here from the pose
    // the back end reports.
    glm::vec4 ExpectedPlane(VoxelProject* project)
    {
        return PlaneOfBlade(S(), project, BladeFrameOf(S(), kPrimary));
    }
    void Cut()
    {
        S().Press(kPrimary, Qe::VR::IController::Trigger);
        S().Frames(2);
        S().Release(kPrimary, Qe::VR::IController::Trigger);
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};

void ExpectNear(const glm::vec4& a, const glm::vec4& b, float tolerance, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << what << " component " << i;
}
} // namespace

TEST_P(CutPlaneToolSession, TheTriggerCutsThroughTheTipIntoTheCurrentSlot)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CutplaneTool");
    ASSERT_NE(Logic(), nullptr);
    VoxelProject* current = S().Current();
    ASSERT_EQ(current, GetParam().attachedCurrent ? S().Attached() : S().Project());
    const glm::mat4 tilt =
        glm::rotate(glm::mat4(1.0f), 0.4f, glm::normalize(glm::vec3(1.0f, 0.3f, -0.2f)));
    S().Pose(kPrimary, kHand, tilt);
    Cut();
    const glm::vec4 expected = ExpectedPlane(current);
    ExpectNear(Planes(current)[0], expected, 1e-5f, "the plane cut");
    EXPECT_FALSE(Logic()->IsCutting());
    // Saved with the main project's settings, where opening it reads the planes again.
    if (current == S().Project())
    {
        current->SaveSettings();
        const ProjectIO::DBAccessor store = current->GetProjectFile().GetDBAccessor();
        std::string key;
        ASSERT_TRUE(store.FormKey("cutPlaneList", key));
        const std::vector<glm::vec4> saved = ReadDBVec4List(store, key, {});
        ASSERT_EQ(saved.size(), 1u);
        ExpectNear(saved[0], expected, 1e-6f, "the saved plane");
    }
    // The bound attached project takes the cut in its own coordinates; with the attached
    // project current nothing is cut a second time.
    if (GetParam().attached && !GetParam().attachedCurrent)
    {
        ExpectNear(Planes(S().Attached())[0], ExpectedPlane(S().Attached()), 1e-4f,
                   "the attached project's cut");
    }
    if (GetParam().attachedCurrent)
    {
        EXPECT_EQ(Planes(S().Project())[0], glm::vec4(0.0f));
    }

    // Snapped, the normal is the nearest project axis.
    ConfigManager::SetBoolVariable("snapToAxis", true);
    Logic()->SetSnapToAxis(true);
    Cut();
    const glm::vec4 snapped = Planes(current)[0];
    EXPECT_EQ(glm::length(glm::vec3(snapped)), 1.0f);
    EXPECT_EQ(std::fabs(snapped.x) + std::fabs(snapped.y) + std::fabs(snapped.z), 1.0f);
    ConfigManager::SetBoolVariable("snapToAxis", false);
    Logic()->SetSnapToAxis(false);

    // The next slot takes the next cut; the first keeps its plane.
    Logic()->NextCut();
    Cut();
    ExpectNear(Planes(current)[1], expected, 1e-5f, "the second slot");
    EXPECT_EQ(Planes(current)[0], snapped);
    EXPECT_EQ(S().Pulses(kPrimary).size(), 1u);

    // Reset empties every slot.
    Logic()->ResetCuts();
    for (const glm::vec4& plane : Planes(current))
        EXPECT_EQ(plane, glm::vec4(0.0f));
}

TEST_P(CutPlaneToolSession, ASlabFillsTwoFacingPlanesTheWidthApart)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CutplaneTool");
    ASSERT_NE(Logic(), nullptr);
    VoxelProject* current = S().Current();
    ConfigManager::SetBoolVariable("useSlabClippingR", true);
    ConfigManager::SetFloatVariable("slabWidthR", 2.5f);
    S().Pose(kPrimary, kHand);
    Cut();
    const std::vector<glm::vec4> planes = Planes(current);
    ExpectNear(planes[0], ExpectedPlane(current), 1e-5f, "the slab's first plane");
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(planes[1][i], -planes[0][i], 1e-6f);
    // The kept space -w0 <= n.p <= w1 is the width deep (the project's voxels are cubes).
    EXPECT_NEAR(planes[0].w + planes[1].w, 2.5f, 1e-3f);
    EXPECT_EQ(current->GetOctree()->GetCutplaneIndex(), 0);
}

TEST_P(CutPlaneToolSession, TheMenuDeletesSelectsAndRoundsTheAngle)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CutplaneTool");
    CutPlaneToolMenuHandler* menu = Menu();
    ASSERT_NE(menu, nullptr);
    // The test holds the menu the hand menu would own.
    const std::unique_ptr<GuiElement> root(menu->LoadMenu());
    ASSERT_NE(root, nullptr);
    VoxelProject* current = S().Current();
    S().Pose(kPrimary, kHand);
    Cut();
    Logic()->NextCut();
    Cut();
    ASSERT_EQ(current->GetOctree()->GetCutplaneIndex(), 1);

    Qe::BasicEvents::GUIAction action;
    action.action = "cutsTab";
    menu->OnEvent(action);
    // Bad indices are ignored with a warning.
    for (const char* bad : {"", "x", "12", "-1", "1x"})
    {
        action.action = "delete_cut_item";
        action.argument = bad;
        menu->OnEvent(action);
    }
    EXPECT_NE(Planes(current)[1], glm::vec4(0.0f));
    EXPECT_TRUE(S().Log().Contains("is ignored"));

    // Deleting the current slot selects slot 0.
    action.argument = "1";
    menu->OnEvent(action);
    EXPECT_EQ(Planes(current)[1], glm::vec4(0.0f));
    EXPECT_EQ(current->GetOctree()->GetCutplaneIndex(), 0);

    action.action = "settingsTab";
    menu->OnEvent(action);
    action.action = "cutplane_angle_offset";
    action.valueA = 12.6f;
    menu->OnEvent(action);
    EXPECT_EQ(ConfigManager::GetFloatVariable("cutplaneAngleOffset"), 13.0f);
    auto* shown = dynamic_cast<Label*>(root->FindChild("cutplane_angle_offset_value"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetText(), "13");

    // A stored width out of range is corrected and stored when the settings are shown.
    ConfigManager::SetFloatVariable("slabWidthR", 1.0e6f);
    menu->RefreshCutList();
    EXPECT_LT(ConfigManager::GetFloatVariable("slabWidthR"), 1.0e6f);
}

TEST_P(CutPlaneToolSession, AChangeOnOneHandsMenuRefreshesTheOtherOnce)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CutplaneTool");
    CutPlaneToolMenuHandler* mine = Menu();
    auto* other = S().Find<CutPlaneToolMenuHandler>(0);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    S().Frames(3);
    const int mineBefore = mine->GetRefreshCount();
    const int otherBefore = other->GetRefreshCount();
    Qe::BasicEvents::GUIAction action;
    action.action = "snap_to_axis";
    action.checked = true;
    mine->OnEvent(action);
    S().Frames(3);
    EXPECT_EQ(other->GetRefreshCount(), otherBefore + 1);
    // Its own tab flag refreshed it once; the pair is not read again every frame.
    EXPECT_EQ(mine->GetRefreshCount(), mineBefore + 1);
    ConfigManager::SetBoolVariable("snapToAxis", false);
}

TEST_P(CutPlaneToolSession, TheDialNarrowsAndWidensTheSlabByOneStep)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CutplaneTool");
    auto* scene = S().Find<CutPlaneToolScene>(kPrimary);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(Logic(), nullptr);
    const float step = Logic()->GetSlabWidthStep();
    ASSERT_GT(step, 0.0f);
    const auto turnTo = [&](int index)
    {
        scene->GetDial().SetAngle((float(index) + 0.5f) * 6.2831853f / 25.0f);
        S().Frames(1);
        ASSERT_EQ(scene->GetCurrentStep(), index);
    };
    turnTo(24);
    S().Frames(1);
    ConfigManager::SetFloatVariable("slabWidthR", 3.0f);
    // 24 to 0 is a step up: one step narrower; 0 to 24 a step down: one step wider.
    turnTo(0);
    EXPECT_NEAR(ConfigManager::GetFloatVariable("slabWidthR"), 3.0f - step, 1e-5f);
    S().Frames(1);
    EXPECT_NEAR(ConfigManager::GetFloatVariable("slabWidthR"), 3.0f - step, 1e-5f);
    turnTo(24);
    EXPECT_NEAR(ConfigManager::GetFloatVariable("slabWidthR"), 3.0f, 1e-5f);
    turnTo(23);
    EXPECT_NEAR(ConfigManager::GetFloatVariable("slabWidthR"), 3.0f + step, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Projects, CutPlaneToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);

namespace
{
// From the tip the blade cuts through to the controller, in the runtime's tracking space, for
// a controller turned by `tilt` there: 7 cm along the third axis of the blade's frame.
glm::vec3 TrackedTipOffset(VeTest::ToolSession& s, const glm::mat4& tilt)
{
    Qe::VR::PlainController turned("turned");
    turned.SetOrientation(tilt);
    const std::shared_ptr<Qe::VR::IVR> vr = s.GetCore().GetVRSelector()->GetVR();
    const bool own = vr && vr->GetDeviceType() == Qe::VR::OculusHeadset;
    const glm::mat4 frame = own ? turned.GetOrientation() : turned.GetPointerMatrix();
    return 0.07f * glm::vec3(frame[2]);
}

// The current project's centre in the runtime's tracking space (its x, the room's z, minus
// the room's y), found from the primary hand's tip, which the rig knows in both.
glm::vec3 TrackedProjectCentre(VeTest::ToolSession& s)
{
    s.Pose(kPrimary, kHand);
    const glm::vec3 tracked = s.TrackedTip(kPrimary);
    const glm::vec3 room = s.ExpectedTip(kPrimary);
    const glm::vec3 centre = s.Current()->GetTransformation()->LocalToWorld(glm::vec3(0.0f));
    return tracked + glm::vec3(centre.x - room.x, centre.z - room.z, room.y - centre.y);
}

// Where a ray from the picture's pixels meets the bright inner cube of the rig's project
// (voxels a quarter of the side in from each face), kept to the side of `plane` where
// n.p + w >= 0: a maximum projection of the kept half, computed here by clipping the ray
// against the cube's faces and the plane. Rows bottom first, like the pictures.
std::vector<bool> ProjectKeptCube(const glm::ivec2& size, const glm::mat4& worldToClip,
                                  const glm::mat4& worldToProject, float half,
                                  const glm::vec4* plane)
{
    const glm::mat4 clipToProject = worldToProject * glm::inverse(worldToClip);
    std::vector<bool> mask(size_t(size.x) * size_t(size.y), false);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            const glm::vec2 ndc((float(x) + 0.5f) / float(size.x) * 2.0f - 1.0f,
                                (float(y) + 0.5f) / float(size.y) * 2.0f - 1.0f);
            glm::vec4 nearPoint = clipToProject * glm::vec4(ndc, -1.0f, 1.0f);
            glm::vec4 farPoint = clipToProject * glm::vec4(ndc, 1.0f, 1.0f);
            const glm::vec3 from = glm::vec3(nearPoint) / nearPoint.w;
            const glm::vec3 along = glm::vec3(farPoint) / farPoint.w - from;
            float enter = 0.0f;
            float leave = 1.0f;
            const auto clip = [&](const glm::vec3& normal, float offset)
            {
                // Keeps the part of the ray where normal.p + offset >= 0.
                const float start = glm::dot(normal, from) + offset;
                const float rate = glm::dot(normal, along);
                if (rate == 0.0f)
                {
                    if (start < 0.0f)
                        leave = -1.0f;
                    return;
                }
                const float t = -start / rate;
                if (rate > 0.0f)
                    enter = std::max(enter, t);
                else
                    leave = std::min(leave, t);
            };
            for (int axis = 0; axis < 3; ++axis)
            {
                glm::vec3 normal(0.0f);
                normal[axis] = 1.0f;
                clip(normal, half);
                clip(-normal, half);
            }
            if (plane)
                clip(glm::vec3(*plane), plane->w);
            mask[size_t(y) * size_t(size.x) + size_t(x)] = enter < leave;
        }
    return mask;
}

// The red dashes of the cut's outline, where the picture does not show the volume.
std::vector<bool> OutlinePixels(const Raster& picture)
{
    const glm::ivec3 size = picture.GetSize();
    const size_t count = size_t(size.x) * size_t(size.y);
    const size_t channels = picture.GetDataSize() / count;
    std::vector<bool> mask(count, false);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* seen = picture.GetData() + i * channels;
        mask[i] = int(seen[0]) - int(seen[1]) > 60 && int(seen[0]) - int(seen[2]) > 60;
    }
    return mask;
}

// The pixels where the volume shows: changed from the picture without it.
std::vector<bool> VolumePixels(const Raster& picture, const Raster& empty)
{
    const glm::ivec3 size = picture.GetSize();
    const size_t count = size_t(size.x) * size_t(size.y);
    const size_t channels = picture.GetDataSize() / count;
    std::vector<bool> mask(count, false);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* seen = picture.GetData() + i * channels;
        const uint8_t* ground = empty.GetData() + i * channels;
        int change = 0;
        for (size_t c = 0; c < 3; ++c)
            change = std::max(change, std::abs(int(seen[c]) - int(ground[c])));
        mask[i] = change > 30;
    }
    return mask;
}

// Over the pixels not covered (by the outline), when given.
float IntersectionOverUnion(const std::vector<bool>& a, const std::vector<bool>& b,
                            const std::vector<bool>& covered = {})
{
    size_t both = 0;
    size_t either = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (i < covered.size() && covered[i])
            continue;
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? float(both) / float(either) : 1.0f;
}

// The outline where `plane` meets the box of half side `half`, computed here: the crossings of
// the box's twelve edges, ordered by angle around their centre.
std::vector<glm::vec3> PlaneBoxCrossings(const glm::vec4& plane, float half)
{
    std::vector<glm::vec3> points;
    const glm::vec3 normal(plane);
    for (int axis = 0; axis < 3; ++axis)
        for (int corner = 0; corner < 4; ++corner)
        {
            glm::vec3 from(0.0f);
            from[(axis + 1) % 3] = (corner & 1) ? half : -half;
            from[(axis + 2) % 3] = (corner & 2) ? half : -half;
            from[axis] = -half;
            glm::vec3 to = from;
            to[axis] = half;
            const float a = glm::dot(normal, from) + plane.w;
            const float b = glm::dot(normal, to) + plane.w;
            if ((a < 0.0f) != (b < 0.0f))
                points.push_back(from + (to - from) * (a / (a - b)));
        }
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : points)
        centre += p / float(points.size());
    const glm::vec3 u = glm::normalize(
        glm::cross(normal, std::fabs(normal.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
    const glm::vec3 v = glm::cross(normal, u);
    std::sort(points.begin(), points.end(),
              [&](const glm::vec3& a, const glm::vec3& b)
              {
                  return std::atan2(glm::dot(a - centre, v), glm::dot(a - centre, u)) <
                         std::atan2(glm::dot(b - centre, v), glm::dot(b - centre, u));
              });
    return points;
}

// Points along the outline's projection into the picture, half a pixel apart.
std::vector<glm::vec2> OutlineSamples(const std::vector<glm::vec3>& outline,
                                      const glm::mat4& projectToClip, const glm::ivec2& size)
{
    const auto pixel = [&](const glm::vec3& p)
    {
        const glm::vec4 clip = projectToClip * glm::vec4(p, 1.0f);
        return (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(size);
    };
    std::vector<glm::vec2> samples;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const glm::vec2 from = pixel(outline[i]);
        const glm::vec2 to = pixel(outline[(i + 1) % outline.size()]);
        const int steps = std::max(1, int(glm::distance(from, to) * 2.0f));
        for (int k = 0; k < steps; ++k)
            samples.push_back(glm::mix(from, to, (float(k) + 0.5f) / float(steps)));
    }
    return samples;
}

// The pixels within `reach` pixels of any of the points.
std::vector<bool> Around(const std::vector<glm::vec2>& points, const glm::ivec2& size, int reach)
{
    std::vector<bool> mask(size_t(size.x) * size_t(size.y), false);
    for (const glm::vec2& at : points)
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
            {
                const int x = int(at.x) + dx;
                const int y = int(at.y) + dy;
                if (x >= 0 && y >= 0 && x < size.x && y < size.y)
                    mask[size_t(y) * size_t(size.x) + size_t(x)] = true;
            }
    return mask;
}
} // namespace

TEST(CutPlaneToolPicture, TheCutHalfOfTheVolumeIsEmptyInThePicture)
{
    VeTest::ToolSession s;
    VE_SKIP_UNLESS_SESSION_READY(s);
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    // The bounds below were measured over the room's sky and floor, drawn multisampled.
    ConfigManager::SetIntVariable("skyboxID", 0);
    ConfigManager::SetBoolVariable("MSAA", true);
    s.SelectTool("CutplaneTool");
    VoxelProject* project = s.Current();
    ITransformation* t = project->GetTransformation();
    const glm::vec3 centre = TrackedProjectCentre(s);
    // Hands out of the picture, the headset looking at the volume from above and aside.
    const auto away = [&]
    {
        s.Pose(kPrimary, glm::vec3(0.3f, 0.4f, 2.5f));
        s.Pose(0, glm::vec3(-0.3f, 0.4f, 2.5f));
    };
    away();
    s.LookAt(centre + glm::vec3(0.9f, 0.8f, 1.3f), centre);
    const glm::ivec2 size(320, 240);
    const glm::mat4 worldToProject = t->GetInverseTransform();
    const auto worldToClip = [&]
    {
        const Qe::Camera* camera = s.GetCore().GetCamera();
        return camera->GetProjectionMatrix() * camera->GetViewProjectionMatrix();
    };
    // The bright voxels' samples: their edge lies between the outer voxel centres and faces.
    constexpr float kHalf = 3.75f;
    // The ground without the volume: a plane that keeps nothing.
    OctreeDriver* octree = project->GetOctree();
    octree->SetCutPlaneObject(glm::vec4(1.0f, 0.0f, 0.0f, -100.0f), false);
    s.Frames(2);
    const Raster empty = s.Picture(size, "empty");
    octree->ResetCutplane(false);
    s.Frames(2);
    const Raster whole = s.Picture(size, "whole");
    ASSERT_TRUE(empty.Valid() && whole.Valid());
    // The projection matches the whole cube first: the reference is right before it judges.
    EXPECT_GE(
        IntersectionOverUnion(VolumePixels(whole, empty),
                              ProjectKeptCube(size, worldToClip(), worldToProject, kHalf, nullptr)),
        0.95f);

    // A tilted blade with its tip at the centre cuts the volume in two.
    const glm::mat4 tilt =
        glm::rotate(glm::mat4(1.0f), 0.5f, glm::normalize(glm::vec3(0.3f, 0.2f, 1.0f)));
    s.Pose(kPrimary, centre + TrackedTipOffset(s, tilt), tilt);
    s.Press(kPrimary, Qe::VR::IController::Trigger);
    s.Frames(2);
    s.Release(kPrimary, Qe::VR::IController::Trigger);
    away();
    s.Frames(2);
    const glm::vec4 plane = octree->GetCutPlaneList()[0];
    ASSERT_TRUE(IsUsablePlane(plane));
    EXPECT_LT(std::fabs(plane.w), 0.5f) << "the blade passes near the centre";
    const Raster cut = s.Picture(size, "cut");
    ASSERT_TRUE(cut.Valid());
    const std::vector<bool> seen = VolumePixels(cut, empty);
    // The outline of the cut is drawn over the volume: those pixels are not judged.
    const std::vector<bool> outline = OutlinePixels(cut);
    const glm::mat4 clip = worldToClip();
    // The cut face is softer than the cube's faces (the data is interpolated across the
    // plane): about a pixel of its edge differs, hence the lower bound than the whole cube's.
    EXPECT_GE(IntersectionOverUnion(
                  seen, ProjectKeptCube(size, clip, worldToProject, kHalf, &plane), outline),
              0.93f);
    // The red dashes run along where the plane meets the project's box: they cover much of
    // the outline's length with gaps between, and every dash is on it.
    const std::vector<glm::vec3> crossings = PlaneBoxCrossings(plane, 8.0f);
    ASSERT_GE(crossings.size(), 3u);
    const glm::mat4 projectToClip = clip * glm::inverse(worldToProject);
    const std::vector<glm::vec2> samples = OutlineSamples(crossings, projectToClip, size);
    size_t covered = 0;
    int gaps = 0;
    bool previous = true;
    for (const glm::vec2& at : samples)
    {
        const std::vector<bool> near = Around({at}, size, 1);
        bool hit = false;
        for (size_t i = 0; i < near.size() && !hit; ++i)
            hit = near[i] && outline[i];
        covered += hit;
        gaps += previous && !hit;
        previous = hit;
    }
    const float coverage = float(covered) / float(samples.size());
    EXPECT_GT(coverage, 0.3f);
    // Dashed, not solid: the outline breaks off again and again.
    EXPECT_GE(gaps, 12);
    const std::vector<bool> band = Around(samples, size, 2);
    size_t dashes = 0;
    size_t onOutline = 0;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        dashes += outline[i];
        onOutline += outline[i] && band[i];
    }
    ASSERT_GT(dashes, 50u);
    EXPECT_GE(float(onOutline) / float(dashes), 0.95f) << "dashes away from the outline";
    std::printf("outline coverage %.3f in %d dashes, dash pixels on it %.3f\n", coverage, gaps,
                float(onOutline) / float(dashes));

    // The other half would be a different picture: the check tells the halves apart.
    const glm::vec4 flipped = -plane;
    EXPECT_LT(IntersectionOverUnion(
                  seen, ProjectKeptCube(size, clip, worldToProject, kHalf, &flipped), outline),
              0.8f);
}

namespace
{
// The rig's project sampled here between its voxel centres (trilinear, nothing outside), at a
// point in project coordinates (the box is centred: voxel i spans [i - side/2, i + 1 - side/2]).
float SampleRigProject(const glm::vec3& p, int side)
{
    const auto voxel = [&](int x, int y, int z)
    {
        if (std::min({x, y, z}) < 0 || std::max({x, y, z}) >= side)
            return 0.0f;
        const int low = side / 4;
        const int high = side - side / 4;
        return std::min({x, y, z}) >= low && std::max({x, y, z}) < high ? 200.0f : 0.0f;
    };
    const glm::vec3 at = p + glm::vec3(float(side) / 2.0f - 0.5f);
    const glm::ivec3 base(glm::floor(at));
    const glm::vec3 f = at - glm::vec3(base);
    float value = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const glm::ivec3 d(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1);
        const float weight =
            (d.x ? f.x : 1.0f - f.x) * (d.y ? f.y : 1.0f - f.y) * (d.z ? f.z : 1.0f - f.z);
        value += weight * voxel(base.x + d.x, base.y + d.y, base.z + d.z);
    }
    return value;
}

// The mean over the (2 reach + 1)^2 square around each value of a side x side grid.
std::vector<double> BoxMean(const std::vector<double>& grid, int side, int reach)
{
    std::vector<double> out(grid.size(), 0.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            double sum = 0.0;
            int count = 0;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    if (x + dx >= 0 && y + dy >= 0 && x + dx < side && y + dy < side)
                    {
                        sum += grid[size_t(y + dy) * size_t(side) + size_t(x + dx)];
                        ++count;
                    }
            out[size_t(y) * size_t(side) + size_t(x)] = sum / double(count);
        }
    return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0.0;
    double mb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ma += a[i] / double(a.size());
        mb += b[i] / double(b.size());
    }
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}
} // namespace

TEST(CutPlaneToolPicture, TheRawDataPatchShowsTheVolumeOnTheCut)
{
    VeTest::ToolSession s;
    VE_SKIP_UNLESS_SESSION_READY(s);
    ConfigManager::SetBoolVariable("showPatchR", true);
    s.SelectTool("CutplaneTool");
    auto* scene = s.Find<CutPlaneToolScene>(kPrimary);
    auto* logic = s.Find<CutPlane>(kPrimary);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(logic, nullptr);
    VoxelProject* project = s.Current();
    ITransformation* t = project->GetTransformation();
    // The tip a little off the project's centre, the blade tilted: the patch beside it
    // crosses the bright cube's edges.
    const glm::vec3 centre = TrackedProjectCentre(s);
    const glm::mat4 tilt =
        glm::rotate(glm::mat4(1.0f), 0.35f, glm::normalize(glm::vec3(0.6f, 0.1f, 1.0f)));
    s.Pose(kPrimary, centre + glm::vec3(0.38f, 0.0f, -0.13f) + TrackedTipOffset(s, tilt), tilt);
    s.Press(kPrimary, Qe::VR::IController::Trigger);
    const Raster patch = VeTest::ReadTarget(scene->GetPatchBuffer());
    const glm::mat4 blade = BladeFrameOf(s, kPrimary);
    const glm::vec4 plane = project->GetOctree()->GetCutPlaneList()[0];
    s.Release(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_TRUE(patch.Valid());
    ASSERT_EQ(patch.GetSize().x, CutPlaneToolScene::kPatchPixels);
    ASSERT_TRUE(IsUsablePlane(plane));

    // The patch's square: centred on the cut's point, in the blade's frame, the size the
    // setting gives in the room.
    const glm::vec3 middle = t->WorldToLocal(logic->GetCutTip());
    const float edge = t->GetScale() * ConfigManager::GetFloatVariable("slicePatchSizeR") /
                       t->GetNormalisedScale();
    const PatchFrame frame =
        PatchFrameOf(t->GetCorrectedTransform(), middle, logic->ComputePatchPose(blade), edge);
    const glm::mat4 worldToProject = glm::inverse(t->GetCorrectedTransform());
    // It lies in the cut's plane.
    for (int axis = 0; axis < 2; ++axis)
    {
        const glm::vec3 along = glm::vec3(worldToProject * frame.slice[axis]);
        EXPECT_LT(std::fabs(glm::dot(glm::normalize(along), glm::vec3(plane))), 1e-3f);
    }
    EXPECT_LT(std::fabs(glm::dot(glm::vec3(plane), middle) + plane.w), 1e-3f);

    // Pixel by pixel (rows bottom first) against the volume sampled here on that square.
    const int n = CutPlaneToolScene::kPatchPixels;
    const size_t channels = patch.GetDataSize() / (size_t(n) * size_t(n));
    std::vector<double> shown;
    std::vector<double> expected;
    double lowest = 1e9;
    double highest = -1e9;
    for (int y = 0; y < n; y += 2)
        for (int x = 0; x < n; x += 2)
        {
            const float u = (float(x) + 0.5f) / float(n) * 2.0f - 1.0f;
            const float v = (float(y) + 0.5f) / float(n) * 2.0f - 1.0f;
            const glm::vec4 world = frame.slice[3] + u * frame.slice[0] + v * frame.slice[1];
            const float value = SampleRigProject(glm::vec3(worldToProject * world), 16);
            expected.push_back(value);
            shown.push_back(
                double(patch.GetData()[(size_t(y) * size_t(n) + size_t(x)) * channels]));
            lowest = std::min(lowest, double(value));
            highest = std::max(highest, double(value));
        }
    ASSERT_LT(lowest, 20.0) << "the square holds dark data";
    ASSERT_GT(highest, 180.0) << "the square holds bright data";
    // Pixel by pixel: the patch is the data on the plane, not a sparse sampling of the slab
    // around it (which speckles) nor what the cut through the same plane takes away.
    const double correlation = Correlation(shown, expected);
    int speckles = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        speckles += expected[i] > 150.0 && shown[i] < 50.0;
    std::printf("patch correlation %.4f (9x9 means %.4f), dark pixels on bright data %d\n",
                correlation, Correlation(BoxMean(shown, n / 2, 4), expected), speckles);
    s.KeepPicture(patch, "raw-data-patch");
    EXPECT_GE(correlation, 0.95);
    EXPECT_EQ(speckles, 0);
}

// Read from a document of its own, the tool's radial menu is filled before any frame: the
// labels follow each hand's stored choices, the patch and slab icons start as the ON ones.
TEST(CutPlaneToolReading, TheRadialMenuIsFilledWhenTheParametersAreRead)
{
    VeTest::ToolSession s;
    VE_SKIP_UNLESS_SESSION_READY(s);
    const VeTest::SettingsRestore settings;
    ConfigManager::SetBoolVariable("showPatchR", true);
    ConfigManager::SetBoolVariable("useSlabClippingR", true);
    ConfigManager::SetBoolVariable("showPatchL", false);
    ConfigManager::SetBoolVariable("useSlabClippingL", false);
    ToolFactory& shipped = s.Tools().GetToolFactory();
    const std::shared_ptr<Tool> own = shipped.FindPrimaryTool("CutplaneTool");
    ASSERT_NE(own, nullptr);
    {
        ToolFactory factory(own->GetHost());
        factory.ReadToolsFromText(R"(<tools><tool name="CutplaneTool">
  <component class="HexaRadialMenuComponent"/><component class="CutPlane"/>
</tool></tools>)",
                                  "Toolchain.xml", {});
        const auto iconOf = [](HexaRadialMenuComponent& radial, int button)
        {
            GuiElement* section =
                radial.GetRoot()->FindChild(GetRadialSlotName(HexaButtonSlot(button)));
            const MaterialPtr& material = section && section->GetChildCount() > 0
                                              ? section->GetChild(0)->GetRenderProxy().GetMaterial()
                                              : nullptr;
            return material && !material->m_textures.empty() ? material->m_textures[0] : nullptr;
        };
        TextureManager& textures = TextureManager::Instance();
        const Qe::TexturePtr patchOn = textures.GetTexture("Cutplane_PatchON.pvr", true);
        const Qe::TexturePtr slabOn = textures.GetTexture("Cutplane_SlabON.pvr", true);
        ASSERT_NE(patchOn, nullptr);
        for (const bool primary : {true, false})
        {
            SCOPED_TRACE(primary ? "right hand" : "left hand");
            const std::shared_ptr<Tool> tool = primary ? factory.FindPrimaryTool("CutplaneTool")
                                                       : factory.FindSecondaryTool("CutplaneTool");
            ASSERT_NE(tool, nullptr);
            auto* radial = tool->Find<HexaRadialMenuComponent>();
            ASSERT_NE(radial, nullptr);
            EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Next Cutplane");
            EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(1)),
                      primary ? "Hide Raw Data Patch" : "Show Raw Data Patch");
            EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Reset Cuts");
            EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(3)),
                      primary ? "Use Plane Cuts" : "Use Slab Clipping");
            EXPECT_EQ(iconOf(*radial, 1), patchOn);
            EXPECT_EQ(iconOf(*radial, 3), slabOn);
        }
    }
    // The session's own menus are the hands' again.
    for (const bool primary : {true, false})
    {
        const std::shared_ptr<Tool> tool =
            primary ? own : shipped.FindSecondaryTool("CutplaneTool");
        if (auto* radial = tool ? tool->Find<HexaRadialMenuComponent>() : nullptr)
            radial->PublishRoot(primary);
    }
}

// Under a kind-1 headset the blade follows the controller's own matrix, under the others its
// pointer matrix; the two lie 30 degrees apart about the controller's x axis, so the cut's
// plane tells which one was taken.
TEST(CutPlaneToolHeadsets, TheBladeFollowsTheFrameItsHeadsetKindCallsFor)
{
    VeTest::ToolSession s;
    VE_SKIP_UNLESS_SESSION_READY(s);
    s.SelectTool("CutplaneTool");
    VoxelProject* project = s.Current();
    struct Case
    {
        const char* maker;
        int32_t kind;
        bool own;
    };
    const Case cases[] = {{"HTC", Qe::VR::HtcHeadset, false},
                          {"Oculus", Qe::VR::OculusHeadset, true},
                          {"WindowsMR", Qe::VR::WindowsMixedRealityHeadset, false},
                          {"Pimax", Qe::VR::OtherOpenVRHeadset, false}};
    const glm::mat4 tilt =
        glm::rotate(glm::mat4(1.0f), 0.4f, glm::normalize(glm::vec3(1.0f, 0.3f, -0.2f)));
    std::string& maker = s.Runtime().devices[VeTest::ToolSession::kHeadset].manufacturer;
    const std::string before = maker;
    for (const Case& c : cases)
    {
        maker = c.maker;
        s.Pose(kPrimary, kHand, tilt);
        ASSERT_EQ(s.GetCore().GetVRSelector()->GetVR()->GetDeviceType(), c.kind) << c.maker;
        s.Press(kPrimary, Qe::VR::IController::Trigger);
        s.Frames(2);
        s.Release(kPrimary, Qe::VR::IController::Trigger);
        const Qe::VR::IControllerPtr controller = s.Controller(kPrimary);
        const glm::mat4 own = controller->GetOrientation();
        const glm::mat4 pointer = controller->GetPointerMatrix();
        const glm::vec4 plane = project->GetOctree()->GetCutPlaneList()[0];
        ExpectNear(plane, PlaneOfBlade(s, project, c.own ? own : pointer), 1e-5f, c.maker);
        EXPECT_GT(glm::distance(plane, PlaneOfBlade(s, project, c.own ? pointer : own)), 0.1f)
            << c.maker;
    }
    maker = before;
    s.Frames(1);
}

namespace
{
// The three corners of a blade (B, D, A as the renderer takes them), in the world, for a
// controller at `position` with the blade's frame C, tilted by `degrees`, on the side away
// from the other hand.
std::array<glm::vec3, 3> BladeCorners(const Qe::VRWorldTransform& world, const glm::mat4& c,
                                      const glm::vec3& position, float degrees, bool right)
{
    const float side = right ? -0.15f : 0.15f;
    const glm::mat4 r = glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(1, 0, 0));
    const glm::vec3 a =
        position - 0.07f * glm::vec3(c[2]) + side * glm::vec3(c[0]) + glm::vec3(c[3]);
    const glm::vec3 b = a + glm::vec3(c * glm::vec4(glm::vec3(r * glm::vec4(0, 0, -0.15f, 0)), 1));
    const glm::vec3 d =
        a + glm::vec3(c * glm::vec4(glm::vec3(r * glm::vec4(-side, 0, -0.15f, 0)), 1));
    return {world.TransformPoint(b), world.TransformPoint(d), world.TransformPoint(a)};
}
} // namespace

// In a room (a session server on loopback, the engine's client and one more participant, in
// a network namespace of the test's own) the other participant's hands holding the cut-plane
// tool show its blades: at its hands, tilted by its own angle offset, each on the side away
// from the other hand, in the frame its published hardware type calls for.
TEST(CutPlaneToolRoom, AnotherParticipantsBladesAreDrawnAtItsHands)
{
    VeTest::ToolSession s;
    VE_SKIP_UNLESS_SESSION_READY(s);
    VeTest::ToolSessionPeerRoom room(s);
    ASSERT_TRUE(room.Joined()) << room.Failure();
    MultiplayerClient& peer = room.Peer();

    // The participant's hands, in the world, away from the engine's own head.
    const Qe::VRWorldTransform& world = *s.GetCore().GetVRWorldTransform();
    const glm::vec3 origin = world.GetTrackedWorldPosition();
    const glm::mat4 hands[2] = {
        glm::translate(glm::mat4(1.0f), origin + glm::vec3(1.2f, 0.4f, -0.3f)) *
            glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(0.2f, 1.0f, 0.4f))),
        glm::translate(glm::mat4(1.0f), origin + glm::vec3(1.5f, -0.2f, 0.1f)) *
            glm::rotate(glm::mat4(1.0f), -0.5f, glm::normalize(glm::vec3(1.0f, 0.1f, -0.6f)))};
    peer.UpdateToolNames("CutplaneTool", "CutplaneTool");
    peer.UpdateHandleTransforms(hands[0], hands[1]);
    GeometryRenderer& renderer = *s.GetCore().GetGeometryRenderer();
    Qe::Camera camera;
    struct Case
    {
        uint8_t hardware;
        float degrees;
        bool own;
    };
    for (const Case& c :
         {Case{0, 25.0f, false}, Case{1, -40.0f, true}, Case{6, 10.0f, true}, Case{4, 0.0f, false}})
    {
        peer.UpdateHardwareType(c.hardware);
        peer.UpdateCutplaneAngleOffset(c.degrees);
        // The expected corners of both hands (secondary, then primary), from the hand poses
        // as the participant published them, in the frame its hardware calls for.
        std::vector<glm::vec3> expected;
        for (int h = 0; h < 2; ++h)
        {
            glm::mat4 rotation = hands[h];
            rotation[3] = glm::vec4(0, 0, 0, 1);
            Qe::VR::PlainController hand("hand");
            hand.SetOrientation(world.ApplyInverseRotation(rotation));
            const glm::mat4 frameOf = c.own ? hand.GetOrientation() : hand.GetPointerMatrix();
            for (const glm::vec3& corner :
                 BladeCorners(world, frameOf, world.InverseTransformPoint(glm::vec3(hands[h][3])),
                              c.degrees, h == 1))
                expected.push_back(corner);
        }
        std::vector<glm::vec3> drawn;
        const auto draw = [&]
        {
            const size_t mark = renderer.GetVertices().size();
            s.Tools().DrawRemoteTools(&camera);
            drawn.clear();
            const std::vector<GeometryRenderer::Vertex>& all = renderer.GetVertices();
            for (size_t i = mark; i < all.size(); ++i)
                drawn.push_back(all[i].position);
        };
        const auto matches = [&]
        {
            draw();
            if (drawn.size() != expected.size())
                return false;
            for (size_t i = 0; i < drawn.size(); ++i)
                if (glm::distance(drawn[i], expected[i]) > 1e-4f)
                    return false;
            return true;
        };
        EXPECT_TRUE(room.Until(matches))
            << "hardware " << int(c.hardware) << ": " << drawn.size() << " corners drawn";
    }
    // Alone again, nobody else's blade is drawn.
    peer.Disconnect();
    s.Client().Disconnect();
    s.Frames(1);
    const size_t mark = renderer.GetVertices().size();
    s.Tools().DrawRemoteTools(&camera);
    EXPECT_EQ(renderer.GetVertices().size(), mark);
    room.Server().Stop();
}
