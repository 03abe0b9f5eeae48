// The transformation tool in the engine, held by simulated hands: one hand moves what it
// grabs rigidly (and a picture shows the volume where its moved box projects), two hands scale it,
// releasing a hand makes nothing jump, the tip in one box singles that project out unless the lock
// holds both (the controller lights up while it holds it, when no box outline shows), and point
// pairs register the attached project onto the current one; with one project, an attached bound one
// and the attached one current.
#include "support/ToolSession.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/RoomSpace.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "support/SurfaceMeshes.h"
#include "support/gl/GLDraw.h"
#include "toolchain/components/DefaultToolObjectMover.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/transformationtool/TransformationTool.h"
#include "toolchain/tools/transformationtool/TransformationToolMenuHandler.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
constexpr int kTrigger = Qe::VR::IController::Trigger;
// Tracking positions (y up) well away from both projects' boxes, and one inside them.
const glm::vec3 kOutside(1.4f, 1.1f, -0.3f);
const glm::vec3 kOutsideLeft(-1.4f, 1.1f, -0.3f);

glm::mat4 Placement(BaseProject* project)
{
    return project->GetTransformation()->GetPlacementTransform();
}

void ExpectNear(const glm::mat4& a, const glm::mat4& b, float tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << what << " column " << c << " row " << r;
}

// The convex outline of points in the picture, counter-clockwise (monotone chain).
std::vector<glm::vec2> ConvexHull(std::vector<glm::vec2> points)
{
    std::sort(points.begin(), points.end(),
              [](const glm::vec2& a, const glm::vec2& b)
              { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto turn = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& b)
    { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<glm::vec2> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;)
    {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// How far a point lies outside a counter-clockwise convex outline (not positive inside).
float OutsideBy(const std::vector<glm::vec2>& hull, const glm::vec2& p)
{
    float outside = -std::numeric_limits<float>::max();
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const glm::vec2 edge = hull[(i + 1) % hull.size()] - hull[i];
        const glm::vec2 normal = glm::normalize(glm::vec2(edge.y, -edge.x));
        outside = std::max(outside, glm::dot(p - hull[i], normal));
    }
    return outside;
}

class TransformationToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        TransformationTool::ResetSharedState();
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
        if (m_session->Ready())
            m_session->SelectTool("transformTool");
    }
    void TearDown() override
    {
        m_session.reset();
        TransformationTool::ResetSharedState();
    }
    VeTest::ToolSession& S() { return *m_session; }

    // The hand's frame as the tool takes it, computed here from the pose the back end reports:
    // the controller's world position in the project's anchor frame and its world orientation.
    glm::mat4 HandFrame(int hand, BaseProject* project, bool surfaces = false)
    {
        const Qe::VR::IControllerPtr c = S().Controller(hand);
        const Qe::VRWorldTransform& world = *S().GetCore().GetVRWorldTransform();
        const glm::vec3 position = world.TransformPoint(c->GetPosition());
        const glm::mat4 orientation =
            glm::mat4(glm::mat3(world.GetRotationMatrix() * c->GetOrientation()));
        const ITransformation& t = *project->GetTransformation();
        // Surfaces move in the project's own frame, the project in its anchor's.
        if (surfaces)
            return glm::translate(glm::mat4(1.0f), t.WorldToLocal(position)) *
                   glm::transpose(glm::mat4(glm::mat3(t.GetRotation()))) * orientation;
        return glm::translate(glm::mat4(1.0f), t.ToAnchorFrame(position)) *
               glm::transpose(glm::mat4(glm::mat3(t.GetParentMatrix()))) * orientation;
    }
    // Poses the hand, turned as the tracking space's axes, with its tip on the world point.
    void PoseTipAt(int hand, const glm::vec3& world)
    {
        const glm::vec3 room = S().GetCore().GetVRWorldTransform()->InverseTransformPoint(world);
        const glm::vec3 tracking(glm::inverse(Qe::VR::TrackingToRoom()) * glm::vec4(room, 1.0f));
        S().Pose(hand, tracking + glm::vec3(0.0f, 0.0f, TransformationTool::kTipOffset));
    }
    glm::vec3 RoomPosition(int hand) { return S().Controller(hand)->GetPosition(); }
    TransformationTool* Logic(int hand) { return S().Find<TransformationTool>(hand); }
    TransformationToolMenuHandler* Menu(int hand)
    {
        return S().Find<TransformationToolMenuHandler>(hand);
    }
    void MenuAction(int hand, const std::string& action, const std::string& argument = "",
                    bool checked = false)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        event.checked = checked;
        Menu(hand)->OnEvent(event);
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(TransformationToolSession, OneHandMovesWhatItGrabsRigidly)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(Logic(kPrimary), nullptr);
    ASSERT_NE(Logic(kSecondary), nullptr);
    VoxelProject* c = S().Project();
    VoxelProject* a = S().Attached();
    S().Pose(kPrimary, kOutside);
    const glm::mat4 g = Placement(c);
    const glm::mat4 h0 = HandFrame(kPrimary, c);
    const glm::mat4 ga = a ? Placement(a) : glm::mat4(1.0f);
    const glm::mat4 h0a = a ? HandFrame(kPrimary, a) : glm::mat4(1.0f);
    S().Press(kPrimary, kTrigger);
    EXPECT_EQ(Logic(kPrimary)->GetGrabState(),
              a ? TransformationTool::BothGrabbed : TransformationTool::CurrentGrabbed);
    // Held still, nothing moves.
    ExpectNear(Placement(c), g, 1e-6f, "held still");

    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 1.0f, 0.0f));
    S().Pose(kPrimary, kOutside + glm::vec3(0.1f, 0.05f, -0.08f), turn);
    S().Frames(1);
    ExpectNear(Placement(c), HandFrame(kPrimary, c) * glm::inverse(h0) * g, 1e-5f, "current");
    if (a)
        ExpectNear(Placement(a), HandFrame(kPrimary, a) * glm::inverse(h0a) * ga, 1e-5f,
                   "attached");
    // The moved placement was marked dirty: the frame shared it through the world state.
    const glm::mat4 shared = S().GetCore().GetWorldState()->Get<glm::mat4>(
        StateSync::WorldStateBlock::ProjectTransformation);
    ExpectNear(shared, c->GetTransformation()->GetUnscaledTransform(), 1e-5f, "shared");

    S().Release(kPrimary, kTrigger);
    EXPECT_EQ(Logic(kPrimary)->GetGrabState(), TransformationTool::NothingGrabbed);
    const glm::mat4 released = Placement(c);
    S().Pose(kPrimary, kOutside);
    ExpectNear(Placement(c), released, 1e-6f, "after the release");
}

TEST_P(TransformationToolSession, ThePictureShowsTheVolumeAtItsNewPlace)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // Only the volumes are bright: no box outline, no scale bar.
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    ConfigManager::SetBoolVariable("renderScaleBar", false);
    VoxelProject* c = S().Project();
    VoxelProject* a = S().Attached();
    const glm::ivec2 size(160, 120);
    // The bright middle half of a volume and its centre, where the picture's camera projects
    // them.
    const auto project = [&](VoxelProject* p, const glm::vec3& f)
    {
        glm::vec3 min;
        glm::vec3 max;
        p->GetTransformation()->GetBoundingBox(min, max);
        const glm::vec3 at =
            S().PicturePixel(p->GetTransformation()->LocalToWorld(glm::mix(min, max, f)), size);
        EXPECT_GT(at.z, 0.0f);
        return glm::vec2(at);
    };
    const auto outline = [&](VoxelProject* p)
    {
        std::vector<glm::vec2> corners;
        for (int i = 0; i < 8; ++i)
            corners.push_back(project(
                p, glm::vec3(i & 1 ? 0.75f : 0.25f, i & 2 ? 0.75f : 0.25f, i & 4 ? 0.75f : 0.25f)));
        return ConvexHull(corners);
    };
    // The picture against the projected volumes: bright pixels only on them (a pixel and a
    // half of slack for the blurred rims), the current project's inside all bright, and its
    // bright pixels centred on its projected centre.
    const auto expectSeenWhereProjected = [&](const Raster& picture, const std::string& when)
    {
        ASSERT_TRUE(picture.Valid()) << when;
        const std::vector<glm::vec2> own = outline(c);
        const std::vector<glm::vec2> other = a ? outline(a) : std::vector<glm::vec2>();
        const size_t channels = picture.GetDataSize() / (size_t(size.x) * size_t(size.y));
        int stray = 0;
        int inside = 0;
        int insideBright = 0;
        int ownBright = 0;
        glm::vec2 sum(0.0f);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const uint8_t* v =
                    picture.GetData() + (size_t(y) * size_t(size.x) + size_t(x)) * channels;
                const bool bright = std::min({v[0], v[1], v[2]}) >= 120;
                const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
                const float outside = OutsideBy(own, p);
                if (outside < -2.0f)
                {
                    ++inside;
                    insideBright += bright;
                }
                if (!bright)
                    continue;
                if (outside <= 1.5f)
                {
                    ++ownBright;
                    sum += p;
                }
                else
                    stray += other.empty() || OutsideBy(other, p) > 1.5f;
            }
        EXPECT_EQ(stray, 0) << when;
        ASSERT_GE(inside, 50) << when;
        EXPECT_GE(float(insideBright), 0.95f * float(inside)) << when;
        ASSERT_GT(ownBright, 0) << when;
        EXPECT_LT(glm::distance(sum / float(ownBright), project(c, glm::vec3(0.5f))), 1.5f) << when;
    };

    // The headset looks at the volume from in front and above, before and after the move.
    glm::vec3 min;
    glm::vec3 max;
    c->GetTransformation()->GetBoundingBox(min, max);
    const glm::vec3 middle = c->GetTransformation()->LocalToWorld((min + max) * 0.5f);
    const float extent = glm::distance(c->GetTransformation()->LocalToWorld(min),
                                       c->GetTransformation()->LocalToWorld(max));
    const glm::vec3 target = S().ToTracking(middle);
    const glm::vec3 eye = target + glm::vec3(0.3f, 0.6f, 1.6f) * extent;
    S().LookAt(eye, target);
    expectSeenWhereProjected(S().Picture(size, "before"), "before");
    const glm::vec2 from = project(c, glm::vec3(0.5f));

    // A grab from outside the boxes, a step aside and a turn about the vertical; the picture
    // follows the placement the hands' product gives.
    S().Pose(kPrimary, kOutside);
    const glm::mat4 g = Placement(c);
    const glm::mat4 h0 = HandFrame(kPrimary, c);
    S().Press(kPrimary, kTrigger);
    S().Pose(kPrimary, kOutside + glm::vec3(-0.15f, 0.05f, 0.1f),
             glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0.0f, 1.0f, 0.0f)));
    S().Frames(1);
    ExpectNear(Placement(c), HandFrame(kPrimary, c) * glm::inverse(h0) * g, 1e-5f, "moved");
    S().Release(kPrimary, kTrigger);
    S().LookAt(eye, target);
    expectSeenWhereProjected(S().Picture(size, "after"), "after");
    EXPECT_GT(glm::distance(project(c, glm::vec3(0.5f)), from), 20.0f) << "the volume moved";
}

TEST_P(TransformationToolSession, TwoHandsScaleAndReleasingEitherMakesNoJump)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VoxelProject* c = S().Project();
    S().Pose(kPrimary, kOutside);
    S().Pose(kSecondary, kOutsideLeft);
    const float scale0 = c->GetTransformation()->GetScale();
    S().Press(kPrimary, kTrigger);
    S().Press(kSecondary, kTrigger);
    const float d0 = glm::distance(RoomPosition(kPrimary), RoomPosition(kSecondary));
    // The left hand moves away along the line between the hands: no turn, only a scale.
    S().Pose(kSecondary, kOutsideLeft - glm::vec3(0.6f, 0.0f, 0.0f));
    S().Frames(1);
    const float d1 = glm::distance(RoomPosition(kPrimary), RoomPosition(kSecondary));
    EXPECT_NEAR(c->GetTransformation()->GetScale() / scale0, d1 / d0, 1e-4f);

    glm::vec3 at[2] = {kOutsideLeft - glm::vec3(0.6f, 0.0f, 0.0f), kOutside};
    for (int released : {kSecondary, kPrimary})
    {
        const int holding = released == kSecondary ? kPrimary : kSecondary;
        const glm::mat4 before = Placement(c);
        S().Release(released, kTrigger);
        S().Frames(1);
        ExpectNear(Placement(c), before, 1e-5f, "release");
        // The hand that still holds carries on rigidly from where it is.
        const glm::vec3 from = S().ExpectedTip(holding);
        at[holding] += glm::vec3(0.0f, 0.1f, 0.0f);
        S().Pose(holding, at[holding]);
        S().Frames(1);
        const glm::vec3 delta = S().ExpectedTip(holding) - from;
        EXPECT_NEAR(glm::distance(glm::vec3(Placement(c)[3]), glm::vec3(before[3]) + delta), 0.0f,
                    1e-5f);
        S().Release(holding, kTrigger);
        S().Press(kPrimary, kTrigger);
        S().Press(kSecondary, kTrigger);
    }
    S().Release(kPrimary, kTrigger);
    S().Release(kSecondary, kTrigger);
}

TEST_P(TransformationToolSession, SurfacesOnlyMovesTheSelectedMeshAndStoresItOnRelease)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VoxelProject* c = S().Project();
    MeshSet& set = *c->GetMeshSetPtr();
    const std::shared_ptr<SurfaceMesh> ball =
        VeTest::MakeSurfaceMesh("ball", VeTest::Icosphere(1, 3.0f), glm::vec3(8.0f));
    set.AddMesh(ball);
    c->GetMeshManager()->SetSelectedMesh(ball);
    Logic(kPrimary)->ToggleSurfacesOnly();
    ASSERT_TRUE(c->GetMoveMeshOnly());
    EXPECT_EQ(Logic(kPrimary)->GetSurfacesButtonLabel(), "Transform All Objects");
    EXPECT_EQ(Logic(kSecondary)->GetSurfacesButtonLabel(), "Transform All Objects");

    const glm::mat4 placement = Placement(c);
    S().Pose(kPrimary, kOutside);
    const glm::mat4 h0 = HandFrame(kPrimary, c, true);
    S().Press(kPrimary, kTrigger);
    S().Pose(kPrimary, kOutside + glm::vec3(0.05f, 0.1f, 0.0f),
             glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0.0f, 0.0f, 1.0f)));
    S().Frames(1);
    // The mesh follows the hand in the project's frame; the volume stays.
    ExpectNear(ball->GetTransform(), HandFrame(kPrimary, c, true) * glm::inverse(h0), 1e-4f,
               "mesh");
    ExpectNear(Placement(c), placement, 0.0f, "volume");
    const std::string key = "meshTransform::ball";
    const auto stored = [&]
    { return c->GetProjectFile().GetDBAccessor().GetNamedValue<glm::mat4>(key, glm::mat4(0.0f)); };
    EXPECT_EQ(stored(), glm::mat4(0.0f)) << "nothing is stored while the hand moves";
    S().Release(kPrimary, kTrigger);
    ExpectNear(stored(), ball->GetTransform(), 0.0f, "stored");

    // Back to moving whole projects.
    Logic(kPrimary)->ToggleSurfacesOnly();
    EXPECT_FALSE(c->GetMoveMeshOnly());
    EXPECT_EQ(Logic(kSecondary)->GetSurfacesButtonLabel(), "Transform Surfaces Only");
}

TEST_P(TransformationToolSession, WithoutBoxesTheControllerShowsTheHoldOfWhatTheTipSinglesOut)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    DefaultToolScene* scene = S().ActiveTool(kPrimary)->GetScene();
    DefaultToolObjectMover* mover = GetObjectMover(*S().ActiveTool(kPrimary));
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(mover, nullptr);
    const ITransformation& t = *S().Current()->GetTransformation();
    glm::vec3 min;
    glm::vec3 max;
    t.GetBoundingBox(min, max);
    const glm::vec3 centre = t.LocalToWorld((min + max) * 0.5f);
    struct Case
    {
        const char* name;
        bool inside;
        bool boxes;
        bool held;
    };
    for (const Case& k : {Case{"the tip outside the boxes", false, false, false},
                          Case{"the tip inside one", true, false, true},
                          Case{"the boxes shown", true, true, false}})
    {
        ConfigManager::SetBoolVariable("showBoundingBox", k.boxes);
        if (k.inside)
            PoseTipAt(kPrimary, centre);
        else
            S().Pose(kPrimary, kOutside);
        S().Press(kPrimary, kTrigger);
        ASSERT_NE(Logic(kPrimary)->GetGrabState(), TransformationTool::NothingGrabbed) << k.name;
        // Held over frames: the mover leaves the flag to the holder.
        S().Frames(3);
        // A project is singled out only beside another one.
        const bool held = k.held && GetParam().attached;
        EXPECT_EQ(scene->GetGrabHighlight(), held) << k.name;
        EXPECT_EQ(mover->IsHolding(), held) << k.name;
        S().Release(kPrimary, kTrigger);
        S().Frames(1);
        EXPECT_FALSE(scene->GetGrabHighlight()) << k.name;
        EXPECT_FALSE(mover->IsHolding()) << k.name;
    }
    // Outlines switched on during a hold free the mover at the next frame.
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    PoseTipAt(kPrimary, centre);
    S().Press(kPrimary, kTrigger);
    S().Frames(1);
    EXPECT_EQ(mover->IsHolding(), GetParam().attached);
    ConfigManager::SetBoolVariable("showBoundingBox", true);
    S().Frames(1);
    EXPECT_FALSE(mover->IsHolding());
    EXPECT_FALSE(scene->GetGrabHighlight());
    S().Release(kPrimary, kTrigger);
}

// While the current or the attached project moves its surfaces only, the controller's body
// lights up in the highlight's orange, whatever the object mover does with its own grab flag
// every frame, and goes dark again when the mode ends. Pictures leave the tools out, so the
// hand's scene is drawn here as the frame draws it, from a camera 30 cm beside the hand.
TEST_P(TransformationToolSession, SurfacesOnlyModeLightsUpTheController)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    DefaultToolScene* scene = S().ActiveTool(kPrimary)->GetScene();
    ASSERT_NE(scene, nullptr);
    S().Pose(kPrimary, kOutside);
    S().Pose(kSecondary, kOutsideLeft);
    const glm::vec3 hand = S().TrackedTip(kPrimary);
    S().LookAt(hand + glm::vec3(-0.3f, 0.1f, 0.05f), hand);
    const glm::ivec2 size(160, 120);
    Qe::FBO target;
    ASSERT_EQ(target.Init(size.x, size.y, true, false, true, false), 0);
    // The orange pixels of the hand's scene (the highlight colour (1, 0.6, 0.02)).
    const auto orange = [&](const std::string& name)
    {
        Qe::Camera camera = *S().GetCore().GetCamera();
        camera.SetPerspective(60.0f, float(size.x) / float(size.y));
        target.Bind();
        auto& gl = OpenGL::Get();
        gl.Viewport(0, 0, size.x, size.y);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        RenderQueue queue;
        scene->Draw(queue, &camera);
        target.BindForRead();
        const std::vector<VeTest::RGBA8> pixels = VeTest::ReadPixels(0, 0, size.x, size.y);
        target.Unbind();
        Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(size, 1));
        std::memcpy(picture.GetData(), pixels.data(), pixels.size() * 4);
        S().KeepPicture(picture, name);
        int count = 0;
        for (const VeTest::RGBA8& p : pixels)
            count += p.r > 150 && p.g > 60 && p.g < 0.8 * p.r && p.b < 60 ? 1 : 0;
        return count;
    };
    S().Frames(2);
    EXPECT_EQ(orange("plain"), 0);
    std::vector<std::pair<std::string, VoxelProject*>> cases = {{"current", S().Current()}};
    if (S().Attached() && S().Attached() != S().Current())
        cases.emplace_back("attached", S().Attached());
    for (const auto& [name, project] : cases)
    {
        project->SetMoveMeshOnly(true);
        S().Frames(2);
        EXPECT_GT(orange(name + "-surfaces-only"), 100) << name;
        project->SetMoveMeshOnly(false);
        S().Frames(2);
        EXPECT_EQ(orange(name + "-back"), 0) << name;
    }
}

TEST_P(TransformationToolSession, TheTipInOneBoxSinglesItOutUnlessLocked)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VoxelProject* c = S().Project();
    VoxelProject* a = S().Attached();
    // Both boxes are centred in the room in front of the user: a tip at their middle is
    // inside both, and the current project is tested first.
    glm::vec3 min;
    glm::vec3 max;
    c->GetTransformation()->GetBoundingBox(min, max);
    const glm::vec3 centre = c->GetTransformation()->LocalToWorld((min + max) * 0.5f);
    struct Case
    {
        bool lock;
        bool attachedMoves;
    };
    for (const Case& k : {Case{false, false}, Case{true, true}})
    {
        // With one project the tip inside its box simply grabs it.
        MenuAction(kPrimary, "projectLock", "", k.lock);
        PoseTipAt(kPrimary, centre);
        ASSERT_TRUE(TransformationTool::IsTipInsideBox(S().ExpectedTip(kPrimary),
                                                       *c->GetTransformation(), 0.0f));
        const glm::mat4 ca = Placement(c);
        const glm::mat4 aa = a ? Placement(a) : glm::mat4(1.0f);
        S().Press(kPrimary, kTrigger);
        PoseTipAt(kPrimary, centre + glm::vec3(0.05f, 0.0f, 0.0f));
        S().Frames(1);
        EXPECT_GT(glm::distance(glm::vec3(Placement(c)[3]), glm::vec3(ca[3])), 0.04f);
        if (a)
        {
            EXPECT_EQ(glm::distance(glm::vec3(Placement(a)[3]), glm::vec3(aa[3])) > 0.04f,
                      k.attachedMoves)
                << "lock " << k.lock;
        }
        S().Release(kPrimary, kTrigger);
    }
    EXPECT_TRUE(TransformationTool::GetProjectLock());
    MenuAction(kPrimary, "projectLock", "", false);
}

TEST_P(TransformationToolSession, PointPairsRegisterTheAttachedProject)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VoxelProject* a = S().Attached();
    ASSERT_NE(Menu(kPrimary), nullptr);
    const std::vector<uint16_t> pulsesBefore = S().Pulses(kPrimary);
    if (!a)
    {
        // Without an attached project there is no Projects mode to choose.
        MenuAction(kPrimary, "enable_point_set", "2");
        EXPECT_EQ(Logic(kPrimary)->GetPointSetMode(), TransformationTool::ProjectsPointSet);
        MenuAction(kPrimary, "confirm_point_set");
        S().Frames(2);
        EXPECT_GT(S().Pulses(kPrimary).size(), pulsesBefore.size());
        return;
    }
    MenuAction(kPrimary, "enable_point_set", "2");
    ASSERT_EQ(Logic(kPrimary)->GetPointSetMode(), TransformationTool::ProjectsPointSet);
    // Red points on the attached project, blue ones where a known similarity of the tracking
    // space carries them: a similarity of world points too.
    const glm::mat4 known = glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, 0.05f, 0.1f)) *
                            glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(0, 1, 0)) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(1.2f));
    const std::vector<glm::vec3> red = {{0.5f, 1.1f, -0.3f},   {0.7f, 1.3f, -0.35f},
                                        {0.55f, 1.25f, -0.1f}, {0.8f, 1.05f, -0.2f},
                                        {0.6f, 1.4f, -0.45f},  {0.75f, 1.2f, -0.05f}};
    std::vector<glm::vec3> redLocal;
    std::vector<glm::vec3> blueWorld;
    for (size_t i = 0; i < red.size(); ++i)
    {
        if (i == 3)
        {
            // Three pairs are not enough: refused with one pulse, nothing moves.
            const glm::mat4 before = Placement(a);
            const size_t pulses = S().Pulses(kPrimary).size();
            MenuAction(kPrimary, "confirm_point_set");
            S().Frames(2);
            EXPECT_GT(S().Pulses(kPrimary).size(), pulses);
            ExpectNear(Placement(a), before, 0.0f, "refused");
            EXPECT_EQ(Logic(kPrimary)->GetPointSetMode(), TransformationTool::ProjectsPointSet);
        }
        S().Pose(kPrimary, red[i]);
        redLocal.push_back(a->GetTransformation()->WorldToLocal(S().ExpectedTip(kPrimary)));
        S().Press(kPrimary, kTrigger);
        S().Release(kPrimary, kTrigger);
        S().Pose(kPrimary, glm::vec3(known * glm::vec4(red[i], 1.0f)));
        blueWorld.push_back(S().ExpectedTip(kPrimary));
        S().Press(kPrimary, kTrigger);
        S().Release(kPrimary, kTrigger);
    }
    ASSERT_EQ(TransformationTool::GetPointPairs().size(), red.size() + 1);
    ASSERT_TRUE(TransformationTool::HasEnoughPointPairs());
    MenuAction(kPrimary, "confirm_point_set");
    EXPECT_EQ(Logic(kPrimary)->GetPointSetMode(), TransformationTool::NoPointSet);
    for (size_t i = 0; i < red.size(); ++i)
        EXPECT_NEAR(glm::distance(a->GetTransformation()->LocalToWorld(redLocal[i]), blueWorld[i]),
                    0.0f, 1e-4f)
            << "pair " << i;
}

TEST_P(TransformationToolSession, PointPairsAlignTheSurfacesAndTheAlignmentBakesIntoTheRecords)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // The surfaces of the working project: the attached one when it is current.
    VoxelProject* w = S().Current();
    MeshSet& set = *w->GetMeshSetPtr();
    const std::shared_ptr<SurfaceMesh> ball =
        VeTest::MakeSurfaceMesh("ball", VeTest::Icosphere(1, 3.0f), glm::vec3(8.0f));
    set.AddMesh(ball);
    auto firstVertex = [&]
    {
        glm::vec3 p;
        std::memcpy(&p[0], ball->GetVertexWords(), sizeof p);
        return p;
    };
    const glm::vec3 vertex = firstVertex();

    MenuAction(kPrimary, "enable_point_set", "1");
    ASSERT_EQ(Logic(kPrimary)->GetPointSetMode(), TransformationTool::SurfacesPointSet);
    // Pairs of a known similarity in the project's own frame, placed with the tip.
    const glm::mat4 known = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, -0.5f, 0.8f)) *
                            glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(0, 0, 1)) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(1.1f));
    const std::vector<glm::vec3> red = {{4.0f, 5.0f, 6.0f},   {10.0f, 6.0f, 7.0f},
                                        {6.0f, 11.0f, 5.0f},  {8.0f, 7.0f, 12.0f},
                                        {12.0f, 12.0f, 9.0f}, {5.0f, 9.0f, 10.0f}};
    const ITransformation& t = *w->GetTransformation();
    for (const glm::vec3& r : red)
    {
        PoseTipAt(kPrimary, t.LocalToWorld(r));
        S().Press(kPrimary, kTrigger);
        S().Release(kPrimary, kTrigger);
        PoseTipAt(kPrimary, t.LocalToWorld(glm::vec3(known * glm::vec4(r, 1.0f))));
        S().Press(kPrimary, kTrigger);
        S().Release(kPrimary, kTrigger);
    }
    ASSERT_EQ(TransformationTool::GetPointPairs().size(), red.size() + 1);
    MenuAction(kPrimary, "confirm_point_set");
    EXPECT_EQ(Logic(kPrimary)->GetPointSetMode(), TransformationTool::NoPointSet);
    const glm::mat4 aligned = set.GetTransform();
    if (GetParam().attachedCurrent)
    {
        // Anisotropic voxels: the project's frame is not a similarity of the room's, so the
        // fit only comes near.
        EXPECT_NEAR(glm::distance(glm::vec3(aligned * glm::vec4(red[0], 1.0f)),
                                  glm::vec3(known * glm::vec4(red[0], 1.0f))),
                    0.0f, 1.0f);
    }
    else
        ExpectNear(aligned, known, 2e-3f, "aligned");

    // Baking moves the stored positions and leaves every transform the identity.
    Menu(kPrimary)->SaveSurfaceAlignment();
    EXPECT_EQ(set.GetTransform(), glm::mat4(1.0f));
    EXPECT_EQ(ball->GetTransform(), glm::mat4(1.0f));
    // The positions take the alignment in the mesh's own frame, under the set's base.
    const glm::mat4 base = set.GetBaseTransform();
    const glm::vec3 moved(glm::inverse(base) * aligned * base * glm::vec4(vertex, 1.0f));
    EXPECT_NEAR(glm::distance(firstVertex(), moved), 0.0f, 1e-4f);
    EXPECT_EQ(w->GetProjectFile().GetDBAccessor().GetNamedValue<glm::mat4>("meshTransform::ball",
                                                                           glm::mat4(0.0f)),
              glm::mat4(1.0f));
}

TEST_P(TransformationToolSession, TheMenusOfBothHandsStayInStep)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(Menu(kPrimary), nullptr);
    ASSERT_NE(Menu(kSecondary), nullptr);
    // The hand menu that receives a loaded menu owns it; here the test does.
    std::unique_ptr<GuiElement> root(Menu(kSecondary)->LoadMenu());
    ASSERT_NE(root, nullptr);
    auto* radio = dynamic_cast<RadioButton*>(root->FindChild("point_set_radio_button"));
    ASSERT_NE(radio, nullptr);
    // No "Projects" without an attached project to align.
    EXPECT_EQ(radio->GetCount(), GetParam().attached ? 3 : 2);

    MenuAction(kSecondary, "enable_point_set", "1");
    MenuAction(kPrimary, "enable_point_set", "1");
    S().Frames(1);
    EXPECT_EQ(Logic(kPrimary)->GetPointSetMode(), TransformationTool::SurfacesPointSet);
    EXPECT_EQ(Logic(kSecondary)->GetPointSetMode(), TransformationTool::NoPointSet);
    EXPECT_EQ(radio->GetSelectedIndex(), 0);
    // Bad arguments change nothing.
    for (const char* bad : {"", "7", "-1", "1x", "surfaces"})
    {
        MenuAction(kPrimary, "enable_point_set", bad);
        EXPECT_EQ(Logic(kPrimary)->GetPointSetMode(), TransformationTool::SurfacesPointSet) << bad;
    }
    MenuAction(kPrimary, "enable_point_set", "0");
    S().Frames(1);
}

TEST_P(TransformationToolSession, TheTipMarkerIsDrawnAtTheTipUnlessPointsArePlaced)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    GeometryRenderer& renderer = *S().GetCore().GetGeometryRenderer();
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    const auto marked = [&](const std::function<void()>& draw)
    {
        const size_t before = renderer.GetVertices().size();
        draw();
        int count = 0;
        const std::vector<GeometryRenderer::Vertex>& all = renderer.GetVertices();
        for (size_t i = before; i < all.size(); ++i)
            count += glm::distance(all[i].position, tip) <= 0.05f + 1e-5f &&
                     all[i].GetColour() == glm::ivec4(38, 132, 255, 255);
        return count;
    };
    // Three axes, each a line through the tip and two cones: 18 vertices in the accent.
    EXPECT_EQ(marked([&] { Logic(kPrimary)->DrawTipMarker(-1); }), 18);
    // Other participants' hands holding the tool draw the same marker.
    RemoteHand remote;
    remote.slot = 3;
    remote.hand = 1;
    EXPECT_EQ(marked([&] { Logic(kPrimary)->DrawRemote(remote); }), 18);
    Logic(kPrimary)->SetPointSetMode(TransformationTool::SurfacesPointSet);
    EXPECT_EQ(marked([&] { Logic(kPrimary)->DrawTipMarker(-1); }), 0);
    Logic(kPrimary)->SetPointSetMode(TransformationTool::NoPointSet);
}

INSTANTIATE_TEST_SUITE_P(Projects, TransformationToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
