// The mesh selector tool in the engine, held by simulated hands: the pointer ray picks the nearer
// of two closed meshes (checked against a ray-triangle test here), the trigger selects and
// deselects, the label of a tagged mesh has a line per tag, a held trigger grabs once and moves the
// mesh rigidly with the hand (stored when the hand lets go), a mesh removed while grabbed ends the
// grab; the tablet menu lists the tags and sets their opacities on both hands' panels.
#include "support/ToolSessionMenus.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "support/SurfaceMeshes.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/meshselectortool/MeshMover.h"
#include "toolchain/tools/meshselectortool/MeshSelectorToolLogic.h"
#include "toolchain/tools/meshselectortool/MeshSelectorToolMenuHandler.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
constexpr int kTrigger = Qe::VR::IController::Trigger;
constexpr float kRadius = 0.05f;

struct Ray
{
    glm::vec3 origin;
    glm::vec3 direction;
};

// Möller-Trumbore: the distance along the ray to the triangle, or a negative value.
float HitTriangle(const Ray& ray, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c)
{
    const glm::vec3 e1 = b - a, e2 = c - a;
    const glm::vec3 p = glm::cross(ray.direction, e2);
    const float det = glm::dot(e1, p);
    if (std::fabs(det) < 1e-12f)
        return -1.0f;
    const glm::vec3 s = ray.origin - a;
    const float u = glm::dot(s, p) / det;
    const glm::vec3 q = glm::cross(s, e1);
    const float v = glm::dot(ray.direction, q) / det;
    if (u < 0.0f || v < 0.0f || u + v > 1.0f)
        return -1.0f;
    return glm::dot(e2, q) / det;
}

class MeshSelectorSession : public testing::Test
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>();
        if (m_session->Ready())
            m_session->SelectTool("MeshSelectorTool");
    }
    void TearDown() override { m_session.reset(); }
    VeTest::ToolSession& S() { return *m_session; }
    VoxelProject& P() { return *S().Project(); }
    MeshSet& Set() { return *P().GetMeshSetPtr(); }
    MeshManager& Meshes() { return *P().GetMeshManager(); }

    // The pointer ray as the menus and the tools cast it (world coordinates).
    Ray PointerRay(int hand)
    {
        const Qe::VR::IControllerPtr c = S().Controller(hand);
        const Qe::VRWorldTransform& world = *S().GetCore().GetVRWorldTransform();
        const glm::mat4 r = world.GetRotationMatrix() * c->GetPointerMatrix();
        return {world.TransformPoint(c->GetTipPosition()), glm::normalize(-glm::vec3(r[2]))};
    }
    // Stored coordinates to world for a mesh: W x T x M x B.
    glm::mat4 MeshWorld(const SurfaceMesh& mesh)
    {
        return Set().GetSetMatrix() * glm::inverse(Set().GetBaseTransform()) * mesh.GetTransform() *
               Set().GetBaseTransform();
    }
    // A sphere of kRadius (world) centred on a world point.
    std::shared_ptr<SurfaceMesh> AddBall(const std::string& name, const glm::vec3& world)
    {
        const glm::mat4 m = Set().GetSetMatrix();
        const float perStored = glm::length(glm::vec3(m[0]));
        const glm::vec3 centre(glm::inverse(m) * glm::vec4(world, 1.0f));
        m_spheres[name] = VeTest::Icosphere(2, kRadius / perStored);
        auto mesh = VeTest::MakeSurfaceMesh(name, m_spheres[name], centre);
        m_centres[name] = centre;
        Set().AddMesh(mesh);
        return mesh;
    }
    glm::vec3 CentreInWorld(const std::string& name)
    {
        return glm::vec3(MeshWorld(*Set().GetMesh(name)) * glm::vec4(m_centres[name], 1.0f));
    }
    // The name of the mesh the ray meets first, by testing every triangle here; "" for none.
    std::string NearestByCpu(const Ray& ray)
    {
        std::string best;
        float nearest = std::numeric_limits<float>::max();
        for (const auto& [name, sphere] : m_spheres)
        {
            const glm::mat4 m = MeshWorld(*Set().GetMesh(name));
            const glm::vec3 shift = m_centres[name];
            for (size_t t = 0; t + 2 < sphere.indices.size(); t += 3)
            {
                glm::vec3 v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = glm::vec3(m *
                                     glm::vec4(sphere.Vertex(sphere.indices[t + k]) + shift, 1.0f));
                const float d = HitTriangle(ray, v[0], v[1], v[2]);
                if (d > 0.0f && d < nearest)
                {
                    nearest = d;
                    best = name;
                }
            }
        }
        return best;
    }
    std::string SelectedName()
    {
        const std::shared_ptr<SurfaceMesh> mesh = Meshes().GetSelectedMesh();
        return mesh ? mesh->GetName() : "";
    }
    void Click(int hand)
    {
        S().Press(hand, kTrigger);
        S().Release(hand, kTrigger);
    }
    // Two balls on the primary hand's ray, 0.3 and 0.6 along it.
    void TwoBallsAhead()
    {
        const Ray ray = PointerRay(kPrimary);
        AddBall("near", ray.origin + 0.3f * ray.direction);
        AddBall("far", ray.origin + 0.6f * ray.direction);
        S().Frames(1);
    }

    struct LabelPicture
    {
        int lines = 0;   // runs of picture rows with text, the gaps between them a row or more
        int text = 0;    // pixels the label's text brightened
        int outside = 0; // of those, the ones outside the text quad's projection
    };
    // The hand's selection becomes the named mesh and is labelled as a remote hand's is; the
    // headset looks at the label face on (the hand turned so that its y axis, the label's
    // normal, points at the eye) and a picture without the label is compared with one with
    // it. Frames empty the immediate geometry once drawn, so pictures taken between frames
    // show the label only when it is queued again.
    LabelPicture PictureOfLabel(const std::string& name)
    {
        MeshSelectorToolLogic& logic = *S().Find<MeshSelectorToolLogic>(kPrimary);
        Meshes().SetSelectedMesh(Set().GetMesh(name));
        logic.UpdateSelection(false, true);
        const glm::vec2 label(Meshes().GetSelectedMeshLabelSize());
        const Qe::VR::IControllerPtr c = S().Controller(kPrimary);
        const Qe::VRWorldTransform& world = *S().GetCore().GetVRWorldTransform();
        const glm::mat4 axes =
            world.GetRotationMatrix() * glm::mat4(glm::mat3(c->GetOrientation()));
        const glm::vec3 x(axes[0]), y(axes[1]), z(axes[2]);
        const glm::vec3 centre = world.TransformPoint(c->GetPosition()) +
                                 (0.075f + 0.00015f * label.x) * x + 0.05f * z + 0.001f * y;
        S().LookAt(S().ToTracking(centre + 0.12f * y), S().ToTracking(centre));
        const glm::ivec2 size(320, 240);
        const Raster without = S().Picture(size, name + "-without-label");
        logic.DrawSelectionLabel(false);
        const Raster with = S().Picture(size, name + "-with-label");
        LabelPicture out;
        if (!with.Valid() || with.GetDataSize() != without.GetDataSize())
            return out;
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
            {
                const glm::vec2 at(S().PicturePixel(
                    centre + 0.00015f * (sx * label.x * x + sz * label.y * z), size));
                lo = glm::min(lo, at);
                hi = glm::max(hi, at);
            }
        const size_t channels = with.GetDataSize() / (size_t(size.x) * size_t(size.y));
        bool inLine = false;
        for (int row = size.y - 1; row >= 0; --row)
        {
            int brightened = 0;
            for (int col = 0; col < size.x; ++col)
            {
                const size_t at = (size_t(row) * size_t(size.x) + size_t(col)) * channels;
                int least = 255;
                for (size_t k = 0; k < 3; ++k)
                    least = std::min(least,
                                     int(with.GetData()[at + k]) - int(without.GetData()[at + k]));
                if (least <= 60)
                    continue;
                ++brightened;
                const glm::vec2 p(float(col) + 0.5f, float(row) + 0.5f);
                out.outside += p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y;
            }
            out.text += brightened;
            out.lines += brightened > 0 && !inLine;
            inLine = brightened > 0;
        }
        return out;
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
    std::map<std::string, VeTest::TriangleMesh> m_spheres;
    std::map<std::string, glm::vec3> m_centres;
};

TEST_F(MeshSelectorSession, TheRayPicksTheNearerMeshAndTheTriggerTogglesTheSelection)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    TwoBallsAhead();
    ASSERT_EQ(NearestByCpu(PointerRay(kPrimary)), "near");
    Click(kPrimary);
    EXPECT_EQ(SelectedName(), "near") << "the nearer mesh along the ray";
    Click(kPrimary);
    EXPECT_EQ(SelectedName(), "") << "a second press on the selection deselects";

    // With the near ball selected and then gone, the press on the far one selects it.
    Click(kPrimary);
    ASSERT_EQ(SelectedName(), "near");
    const Ray ray = PointerRay(kPrimary);
    Set().RemoveMesh("near");
    m_spheres.erase("near");
    S().Frames(1);
    ASSERT_EQ(NearestByCpu(PointerRay(kPrimary)), "far");
    Click(kPrimary);
    EXPECT_EQ(SelectedName(), "far");

    // Empty space deselects.
    S().AimAt(kPrimary, ray.origin + glm::vec3(0.0f, 0.0f, 2.0f));
    ASSERT_EQ(NearestByCpu(PointerRay(kPrimary)), "");
    Click(kPrimary);
    EXPECT_EQ(SelectedName(), "");
}

TEST_F(MeshSelectorSession, TheLabelHasALinePerTagBelowTheName)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    P().GetProjectFile().GetDBAccessor().SetNamedValue(
        MeshStoreKeys::Of(MeshStoreKeys::SpecificTags, "near"),
        std::vector<std::string>{"kidney", "left"});
    TwoBallsAhead();
    EXPECT_EQ(MeshSelectorToolLogic::LabelText("near", {"kidney", "left"}),
              "<b>near</b><n>kidney<n>left");
    EXPECT_EQ(MeshSelectorToolLogic::LabelText("near", {"", "left"}), "<b>near</b><n>left")
        << "an empty tag adds no line";
    Click(kPrimary);
    ASSERT_EQ(SelectedName(), "near");
    ASSERT_TRUE(Meshes().GetSelectedMeshLabel());
    const glm::ivec2 tagged = Meshes().GetSelectedMeshLabelSize();
    TextEngine& text = TextEngine::Instance();
    const glm::ivec2 dpi = text.GetDPI();
    text.SetDPI(72, 72);
    const int32_t large = text.GetFontStyle("Large");
    const int one = text.MeasureText("<b>near</b>", large).y;
    const int two = text.MeasureText("<b>near</b><n>kidney", large).y;
    const int three = text.MeasureText("<b>near</b><n>kidney<n>left", large).y;
    ASSERT_GT(two, one);
    // Three lines of text inside the 50-pixel margin.
    text.SetDPI(dpi.x, dpi.y);
    EXPECT_EQ(tagged.y - 50, three);
    EXPECT_NEAR(three - two, two - one, 2) << "a line for each tag";

    // In pictures the text shows a band of rows per line, inside the label's quad: three for
    // the tagged mesh, one for the untagged one.
    S().Pose(kPrimary, glm::vec3(0.4f, 0.9f, -0.3f),
             glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    const LabelPicture taggedPicture = PictureOfLabel("near");
    EXPECT_EQ(taggedPicture.lines, 3);
    EXPECT_GT(taggedPicture.text, 100);
    EXPECT_EQ(taggedPicture.outside, 0) << "the text stays on the label";
    const LabelPicture plain = PictureOfLabel("far");
    EXPECT_EQ(plain.lines, 1);
    EXPECT_GT(plain.text, 20);
    EXPECT_EQ(plain.outside, 0);
}

TEST_F(MeshSelectorSession, TheTouchpadOpensTheRadialMenuWhoseSlotsHideAndShowTheMeshes)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    TwoBallsAhead();
    auto* radial = S().Find<RadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    const std::pair<RadialSlot, const char*> labels[] = {{RadialUp, "Hide Selection"},
                                                         {RadialDown, "Create Mask"},
                                                         {RadialLeft, "Reset Meshes"},
                                                         {RadialRight, "Clear Selection"}};
    for (const auto& [slot, label] : labels)
        EXPECT_EQ(radial->GetButtonLabel(slot), label);

    // With the menu on the pad (the session puts the settings back): the thumb on a side of
    // the pad, a press opens the hand's radial view on this tool's menu and the release runs
    // that side's action and closes the view.
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
    const auto choose = [&](const glm::vec2& thumb)
    { VeTest::PressPadRadial(S(), kPrimary, *radial, thumb); };
    Click(kPrimary);
    ASSERT_EQ(SelectedName(), "near");
    choose({0.0f, 0.9f});
    EXPECT_FALSE(Set().GetMesh("near")->IsVisible()) << "Hide Selection";
    EXPECT_EQ(SelectedName(), "");
    EXPECT_TRUE(Set().GetMesh("far")->IsVisible());
    // Reset with the headset turned away from the meshes: shown though out of view.
    S().LookAt(glm::vec3(0.0f, 1.6f, 0.0f), glm::vec3(0.0f, 1.6f, 1.0f));
    choose({-0.9f, 0.0f});
    S().Frames(2);
    EXPECT_TRUE(Set().GetMesh("near")->IsVisible()) << "Reset Meshes";
}

TEST_F(MeshSelectorSession, AHeldTriggerGrabsOnceAndTheMeshFollowsTheHand)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    TwoBallsAhead();
    S().SetFrameSeconds(0.1);
    MeshMover* mover = S().Find<MeshMover>(kPrimary);
    ASSERT_NE(mover, nullptr);
    // The press selects, the hold grabs.
    S().Press(kPrimary, kTrigger);
    ASSERT_EQ(SelectedName(), "near");
    S().Frames(3);
    EXPECT_EQ(mover->GetGrabState(), MeshMover::Idle) << "no grab before 0.5 s";
    S().Frames(2);
    EXPECT_EQ(mover->GetGrabState(), MeshMover::MovingMain);
    const float held = S().Find<MeshSelectorToolLogic>(kPrimary)->GetHoldTime();
    S().Frames(2);
    EXPECT_EQ(S().Find<MeshSelectorToolLogic>(kPrimary)->GetHoldTime(), held)
        << "the hold time stops once the grab has begun";

    const glm::vec3 before = CentreInWorld("near");
    const glm::vec3 tracked = glm::vec3(0.2f, 1.1f, -0.3f);
    const glm::vec3 worldStep =
        glm::mat3(S().GetCore().GetVRWorldTransform()->GetRotationMatrix()) *
        glm::vec3(0.1f, 0.0f, 0.0f);
    S().Pose(kPrimary, tracked + glm::vec3(0.1f, 0.0f, 0.0f));
    S().Frames(1);
    const glm::vec3 moved = CentreInWorld("near") - before;
    EXPECT_NEAR(glm::length(moved - worldStep), 0.0f, 1e-5f) << "moved by the hand's 0.1 m";
    const std::string key = "meshTransform::near";
    const auto stored = [&]
    { return P().GetProjectFile().GetDBAccessor().GetNamedValue<glm::mat4>(key, glm::mat4(0.0f)); };
    EXPECT_EQ(stored(), glm::mat4(0.0f)) << "nothing is stored while the hand moves";
    EXPECT_NE(Set().GetMesh("far")->GetTransform(), Set().GetMesh("near")->GetTransform());
    EXPECT_EQ(Set().GetMesh("far")->GetTransform(), glm::mat4(1.0f)) << "only the selection moves";

    // A snap turn of the world keeps the mesh where it sits in the hand.
    const auto inHand = [&]
    {
        const Qe::VR::IControllerPtr c = S().Controller(kPrimary);
        const Qe::VRWorldTransform& w = *S().GetCore().GetVRWorldTransform();
        const glm::mat4 hand = glm::translate(glm::mat4(1.0f), w.TransformPoint(c->GetPosition())) *
                               w.GetRotationMatrix() * glm::mat4(glm::mat3(c->GetOrientation()));
        return glm::vec3(glm::inverse(hand) * glm::vec4(CentreInWorld("near"), 1.0f));
    };
    const glm::vec3 heldAt = inHand();
    Qe::VRWorldTransform& world = *S().GetCore().GetVRWorldTransform();
    world.SetRotation(world.GetRotation() + 0.5f);
    S().Frames(1);
    EXPECT_LT(glm::distance(inHand(), heldAt), 1e-4f) << "the mesh stays in the hand";
    S().Release(kPrimary, kTrigger);
    EXPECT_EQ(mover->GetGrabState(), MeshMover::Idle);
    EXPECT_EQ(stored(), Set().GetMesh("near")->GetTransform()) << "stored on release";

    // The project's file holds it once the engine has closed the project.
    const glm::mat4 placed = Set().GetMesh("near")->GetTransform();
    const std::filesystem::path file = P().GetProjectFile().GetPathToVegFile();
    S().Driver().GetApp()->CloseOpenedProject();
    S().Frames(2);
    ASSERT_EQ(S().Project(), nullptr);
    ProjectIO::Project reopened = ProjectIO::OpenProject(file);
    EXPECT_EQ(reopened.GetDBAccessor().GetNamedValue<glm::mat4>(key, glm::mat4(0.0f)), placed);
    EXPECT_NE(placed, glm::mat4(1.0f));
}

TEST_F(MeshSelectorSession, AMeshRemovedWhileGrabbedEndsTheGrabAndBadMeshesAreLeftOut)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    TwoBallsAhead();
    S().SetFrameSeconds(0.1);
    S().Press(kPrimary, kTrigger);
    ASSERT_EQ(SelectedName(), "near");
    S().Frames(6);
    MeshMover* mover = S().Find<MeshMover>(kPrimary);
    ASSERT_EQ(mover->GetGrabState(), MeshMover::MovingMain);
    Set().RemoveMesh("near");
    S().Frames(2);
    EXPECT_EQ(mover->GetGrabState(), MeshMover::Idle);
    S().Release(kPrimary, kTrigger);
    EXPECT_EQ(P().GetProjectFile().GetDBAccessor().GetNamedValue<glm::mat4>("meshTransform::near",
                                                                            glm::mat4(0.0f)),
              glm::mat4(0.0f));

    // A mesh whose vertices are not numbers is never picked; the one behind it still is.
    VeTest::TriangleMesh broken = VeTest::Icosphere(1, 1.0f);
    for (float& x : broken.positions)
        x = std::numeric_limits<float>::quiet_NaN();
    const Ray ray = PointerRay(kPrimary);
    const glm::vec3 centre(glm::inverse(Set().GetSetMatrix()) *
                           glm::vec4(ray.origin + 0.2f * ray.direction, 1.0f));
    Set().AddMesh(VeTest::MakeSurfaceMesh("broken", broken, centre));
    S().Frames(1);
    Click(kPrimary);
    EXPECT_EQ(SelectedName(), "far");
}

TEST_F(MeshSelectorSession, CreateMaskFillsTheVoxelsInsideTheSelectedMesh)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // A ball at the middle of the project's box, a quarter of its smallest side across.
    glm::vec3 lo(0.0f), hi(0.0f);
    P().GetTransformation()->GetBoundingBox(lo, hi);
    const glm::mat4 t = Set().GetTransform() * Set().GetBaseTransform();
    const glm::vec3 centre(glm::inverse(t) * glm::vec4(0.5f * (lo + hi), 1.0f));
    const float extent = std::min({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    const float radius = 0.25f * extent / glm::length(glm::vec3(t[0]));
    const VeTest::TriangleMesh sphere = VeTest::Icosphere(3, radius);
    const std::shared_ptr<SurfaceMesh> ball = VeTest::MakeSurfaceMesh("ball", sphere, centre);
    Set().AddMesh(ball);
    Set().AnnounceMesh("ball", {centre - glm::vec3(radius), centre + glm::vec3(radius)});
    Set().MarkMeshLoaded("ball", false);
    Meshes().SetSelectedMesh(ball);
    std::shared_ptr<DenseVoxelRenderer> dvr = P().GetDVR().lock();
    ASSERT_NE(dvr, nullptr);
    S().Find<MeshSelectorToolLogic>(kPrimary)->CreateMask();
    for (int i = 0; i < 200 && P().GetROIManager()->GetHasRunningTasks(); ++i)
        S().Frames(1);
    ASSERT_FALSE(P().GetROIManager()->GetHasRunningTasks());
    const std::shared_ptr<Raster> mask = dvr->GetMaskVolume();
    ASSERT_TRUE(mask && mask->Valid());
    // The voxels whose grid point lies inside the ball, counted here over the same grid: the
    // mesh's box in the project's box, one voxel of the mask volume per step.
    glm::vec3 eMin(1e12f), eMax(-1e24f);
    for (int corner = 0; corner < 8; ++corner)
    {
        const glm::vec3 c =
            centre +
            radius * glm::vec3((corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1, (corner & 4) ? 1 : -1);
        const glm::vec3 p(t * glm::vec4(c, 1.0f));
        eMin = glm::min(eMin, p);
        eMax = glm::max(eMax, p);
    }
    const glm::ivec3 n = mask->GetSize();
    const glm::vec3 step = (eMax - eMin) / glm::vec3(n);
    const glm::mat4 inverse = glm::inverse(t);
    const glm::vec3 along =
        glm::normalize(glm::vec3(inverse * glm::vec4(step.x, 0.0f, 0.0f, 0.0f)));
    int expected = 0, filled = 0;
    const uint16_t id = uint16_t(P().GetROIManager()->GetMaskID());
    for (int z = 0; z < n.z; ++z)
        for (int y = 0; y < n.y; ++y)
        {
            const uint16_t* row =
                reinterpret_cast<const uint16_t*>(mask->GetScanLinePtr(y, z, false));
            for (int x = 0; x < n.x; ++x)
            {
                const glm::vec3 local = eMin + step * glm::vec3(x, y, z);
                const glm::vec3 stored(inverse * glm::vec4(local, 1.0f));
                // Inside: an odd number of the mesh's triangles along the grid's x axis.
                int crossings = 0;
                if (glm::distance(stored, centre) < 1.01f * radius)
                    for (size_t k = 0; k + 2 < sphere.indices.size(); k += 3)
                        crossings +=
                            HitTriangle({stored, along}, sphere.Vertex(sphere.indices[k]) + centre,
                                        sphere.Vertex(sphere.indices[k + 1]) + centre,
                                        sphere.Vertex(sphere.indices[k + 2]) + centre) > 0.0f;
                expected += crossings % 2 == 1;
                filled += row[x] == id;
            }
        }
    ASSERT_GT(expected, 100);
    // Grid points on a triangle's plane may fall either way.
    EXPECT_NEAR(double(filled), double(expected), 0.01 * expected);
}

// With an attached project bound, and with it current: the main project's meshes stay
// selectable, and each project keeps its own selection.
class MeshSelectorAttachedSession : public MeshSelectorSession,
                                    public testing::WithParamInterface<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
        if (m_session->Ready())
            m_session->SelectTool("MeshSelectorTool");
    }
};

TEST_P(MeshSelectorAttachedSession, TheMainProjectsMeshesStaySelectable)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(S().Attached(), nullptr);
    ASSERT_EQ(S().Current() == S().Attached(), GetParam().attachedCurrent);
    TwoBallsAhead();
    Click(kPrimary);
    EXPECT_EQ(SelectedName(), "near");
    EXPECT_EQ(S().Attached()->GetMeshManager()->GetSelectedMesh(), nullptr)
        << "nothing of the attached project is on the ray";
    Click(kPrimary);
    EXPECT_EQ(SelectedName(), "");
}

INSTANTIATE_TEST_SUITE_P(Attached, MeshSelectorAttachedSession, VeTest::AttachedSessionProjects(),
                         VeTest::SessionProjectsName);

class MeshSelectorMenuSession : public MeshSelectorSession
{
protected:
    MeshSelectorToolMenuHandler* Menu(int hand)
    {
        return S().Find<MeshSelectorToolMenuHandler>(hand);
    }
    // The hand's tool menu document shows (and owns) the handler's menu, as the menu state
    // machine puts it there when the tablet opens on the tool.
    void ShowMenu(int hand)
    {
        ASSERT_NE(Menu(hand), nullptr);
        GuiElement* document =
            S().GetCore().GetMenuStateMachine()->GetToolMenuRoot(hand == kPrimary);
        ASSERT_NE(document, nullptr);
        GuiElement* root = Menu(hand)->LoadMenu();
        ASSERT_NE(root, nullptr);
        document->AddChild(root);
    }
    void Action(int hand, const std::string& name, const std::string& argument, float value = 0.0f,
                bool ongoing = false)
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        action.argument = argument;
        action.valueA = value;
        action.ongoing = ongoing;
        Menu(hand)->OnEvent(action);
    }
    std::vector<GuiElement*> Rows(int hand)
    {
        std::vector<GuiElement*> rows;
        auto* list = dynamic_cast<ScrollWindow*>(
            Menu(hand)->GetMenuRoot()->FindChild("mesh_tags_scrollwindow"));
        if (list)
            list->ForEachChild([&rows](GuiElement* row) { rows.push_back(row); });
        return rows;
    }
    float SliderOf(int hand, const std::string& tag)
    {
        for (GuiElement* row : Rows(hand))
            if (auto* name = dynamic_cast<Label*>(row->FindChild("tag_name"));
                name && name->GetText() == tag)
                if (auto* slider = dynamic_cast<Slider*>(row->FindChild("mesh_tag_opacity_slider")))
                    return slider->GetValue();
        return -1.0f;
    }
};

TEST_F(MeshSelectorMenuSession, ThreeTagsListAllSurfacesFirstAndSlidersStoreOnTheirFinalAction)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ProjectIO::DBAccessor db = P().GetProjectFile().GetDBAccessor();
    db.SetNamedValue(MeshStoreKeys::Tags, std::vector<std::string>{"bone", "liver", "vessel"});
    Meshes().LoadTagsFromDB(db);
    for (int hand : {kPrimary, kSecondary})
        ShowMenu(hand);
    const std::vector<GuiElement*> rows = Rows(kPrimary);
    ASSERT_EQ(rows.size(), 4u);
    struct Expected
    {
        const char* tag;
        const char* number;
        float top;
    };
    // "<" sorts before the letters: All Surfaces comes first and keeps the template's place.
    const Expected expected[] = {{"<b>All Surfaces</b>", "", -1.0f},
                                 {"bone", "(1/4)", 165.0f},
                                 {"liver", "(2/4)", 330.0f},
                                 {"vessel", "(3/4)", 495.0f}};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(dynamic_cast<Label*>(rows[i]->FindChild("tag_name"))->GetText(), expected[i].tag);
        EXPECT_EQ(dynamic_cast<Label*>(rows[i]->FindChild("tag_number"))->GetText(),
                  expected[i].number);
        if (expected[i].top >= 0.0f)
        {
            const std::vector<LayoutRule>& rules = rows[i]->GetLayoutRules();
            const auto top =
                std::find_if(rules.begin(), rules.end(),
                             [](const LayoutRule& r) { return r.kind == LayoutRule::Top; });
            ASSERT_NE(top, rules.end()) << expected[i].tag;
            EXPECT_EQ(top->value, expected[i].top) << expected[i].tag;
            EXPECT_EQ(top->unit, LayoutRule::Pt) << expected[i].tag;
        }
    }
    auto* list = dynamic_cast<ScrollWindow*>(
        Menu(kPrimary)->GetMenuRoot()->FindChild("mesh_tags_scrollwindow"));
    EXPECT_EQ(list->GetContentLength(), 660.0f);

    const std::string key = MeshStoreKeys::Of(MeshStoreKeys::TagOpacity, "liver");
    Action(kSecondary, "mesh_tag_opacity", "liver", 55.0f, true);
    EXPECT_FLOAT_EQ(Meshes().GetTagOpacities()["liver"], 0.55f) << "a drag previews";
    EXPECT_EQ(db.GetNamedValue<float>(key, -1.0f), -1.0f) << "a drag stores nothing";
    Action(kSecondary, "mesh_tag_opacity", "liver", 40.0f, false);
    EXPECT_FLOAT_EQ(Meshes().GetTagOpacities()["liver"], 0.4f);
    EXPECT_FLOAT_EQ(db.GetNamedValue<float>(key, -1.0f), 0.4f);
    S().Frames(1);
    EXPECT_FLOAT_EQ(SliderOf(kPrimary, "liver"), 40.0f) << "the other hand's slider follows";

    Action(kPrimary, "opacities", "0");
    for (const auto& [tag, opacity] : Meshes().GetTagOpacities())
        EXPECT_EQ(opacity, 0.0f) << tag;
    EXPECT_EQ(Meshes().GetSurfaceGlobalOpacity(), 0.0f);
    EXPECT_EQ(SliderOf(kPrimary, "<b>All Surfaces</b>"), 0.0f);
    Action(kPrimary, "opacities", "on");
    EXPECT_EQ(Meshes().GetSurfaceGlobalOpacity(), 1.0f);
}

TEST_F(MeshSelectorMenuSession, BadArgumentsAreIgnored)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ShowMenu(kPrimary);
    const bool highest = ConfigManager::GetBoolVariable("useHighestMeshTagOpacity");
    for (const char* bad : {"", "x", "2", "-1", "99999999999999999999", "1 "})
    {
        Action(kPrimary, "opacity_precedence", bad);
        EXPECT_EQ(ConfigManager::GetBoolVariable("useHighestMeshTagOpacity"), highest) << bad;
    }
    Action(kPrimary, "opacity_precedence", highest ? "0" : "1");
    EXPECT_EQ(ConfigManager::GetBoolVariable("useHighestMeshTagOpacity"), !highest);
    Action(kPrimary, "opacity_precedence", highest ? "1" : "0");
    const float global = Meshes().GetSurfaceGlobalOpacity();
    Action(kPrimary, "mesh_tag_opacity", "<b>All Surfaces</b>",
           std::numeric_limits<float>::quiet_NaN());
    Action(kPrimary, "mesh_tag_opacity", "no such tag", 10.0f);
    EXPECT_EQ(Meshes().GetSurfaceGlobalOpacity(), global);
    EXPECT_EQ(Meshes().GetTagOpacities().count("no such tag"), 0u);
}
} // namespace
