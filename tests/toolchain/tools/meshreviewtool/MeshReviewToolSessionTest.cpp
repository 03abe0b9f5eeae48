// The mesh review tool in the engine, held by simulated hands: the menu begins the review (the
// real mesh-review list on the menu stack), the radial actions grade the reviewed tags "Good",
// "Bad" or skip them (stored in the "meshReview" document), the trigger paints markers once the
// tip has moved far enough, along the laser where the ray meets a mesh, the eraser removes the
// nearest marker on release and "Undo" the last group; the controller's screen reads the colour
// or the eraser mode.
#include "support/ToolSessionMenus.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/meshreview/MeshReviewMenuState.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "support/SurfaceMeshes.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolLogic.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolMenuHandler.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolScene.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <json/json.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kTrigger = Qe::VR::IController::Trigger;
const glm::vec3 kHand(0.2f, 1.1f, -0.3f);

// Hears the GUI actions the menu states hear (channel 1).
struct ActionLog : EventReceiver<Qe::BasicEvents::GUIAction>
{
    void OnEvent(const Qe::BasicEvents::GUIAction& action) override
    {
        names.push_back(action.action);
    }
    std::vector<std::string> names;
};

class MeshReviewSession : public testing::Test
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>();
        if (!m_session->Ready())
            return;
        m_session->SelectTool("MeshReviewTool");
        ProjectIO::DBAccessor db = P().GetProjectFile().GetDBAccessor();
        db.SetNamedValue(MeshStoreKeys::Tags, std::vector<std::string>{"aorta", "bone", "cyst"});
        P().GetMeshManager()->LoadTagsFromDB(db);
    }
    void TearDown() override { m_session.reset(); }
    VeTest::ToolSession& S() { return *m_session; }
    VoxelProject& P() { return *S().Project(); }
    MeshSet& Set() { return *P().GetMeshSetPtr(); }
    MeshReviewPointManager& Points() { return *P().GetMeshReviewPointManager(); }
    MeshReviewToolLogic& Logic() { return *S().Find<MeshReviewToolLogic>(kPrimary); }
    MeshReviewToolScene& Scene() { return *S().Find<MeshReviewToolScene>(kPrimary); }
    void Action(const std::string& name, const std::string& argument, bool checked = false)
    {
        S().Find<MeshReviewToolMenuHandler>(kPrimary)->OnEvent(
            VeTest::Action(name, argument, checked, 0.0f));
    }
    void BeginReview()
    {
        Action("begin_mesh_review", "");
        S().Frames(1);
        ASSERT_TRUE(Set().GetMeshReviewMode());
        ASSERT_TRUE(Set().GetReviewedTag());
    }
    std::vector<MeshReviewPoint> Markers() { return Points().GetPoints(Set().GetReviewedTag()); }
    // World length of a step of d in the mesh set's coordinates, along x.
    float SetToWorld(float d) { return d * glm::length(glm::vec3(Set().GetSetMatrix()[0])); }
    // The tip moved by `world` (a world offset) from the start pose.
    void MoveTip(const glm::vec3& world)
    {
        const glm::mat3 back =
            glm::transpose(glm::mat3(S().GetCore().GetVRWorldTransform()->GetRotationMatrix()));
        S().Pose(kPrimary, kHand + back * world);
        S().Frames(1);
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};

TEST_F(MeshReviewSession, BeginningPushesTheReviewListAndTheRadialActionsGradeTheReviewedTags)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    MenuStateMachine& menus = *S().GetCore().GetMenuStateMachine();
    ActionLog log;
    menus.GetEventManager()->AddListener<Qe::BasicEvents::GUIAction>(&log, 1);
    BeginReview();
    EXPECT_NE(dynamic_cast<MeshReviewMenuState*>(menus.GetFrontState()), nullptr);
    const size_t depth = menus.GetStateCount();
    ASSERT_GE(depth, 1u);

    std::map<std::string, int> expected;
    const auto act = [&](int grade)
    {
        const std::string reviewed = Set().GetReviewedTag()->name;
        if (grade > 0)
            Logic().Grade(grade);
        else
            Logic().Skip();
        expected[reviewed] = grade;
        return reviewed;
    };
    const std::string good = act(1);
    const std::string bad = act(2);
    EXPECT_NE(good, bad) << "a grade moves on to the next ungraded tag";
    const std::string skipped = act(0);
    EXPECT_NE(skipped, good);
    EXPECT_NE(skipped, bad);
    EXPECT_EQ(Set().GetReviewedTag()->name, skipped) << "no ungraded tag but the skipped one";
    size_t updates = 0;
    for (const std::string& name : log.names)
        updates += name == "meshReview_update";
    EXPECT_EQ(updates, 3u) << "each action tells the menu states";

    // The stored document, read back as the store holds it.
    S().Frames(1);
    const auto check = [&](const std::string& text)
    {
        Json::Value root;
        std::string errors;
        std::istringstream in(text);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
        std::map<std::string, std::string> stored;
        for (const Json::Value& entry : root["meshReview"])
            stored[entry["label"].asString()] = entry["grade"].asString();
        EXPECT_EQ(stored[good], "Good");
        EXPECT_EQ(stored[bad], "Bad");
        EXPECT_TRUE(stored.count(skipped) == 0 || stored[skipped] == "Unreviewed");
    };
    check(P().GetProjectFile().GetDBAccessor().GetNamedValue<std::string>("meshReview",
                                                                          std::string()));

    // A second beginning keeps the stack from emptying and pushes the list again.
    Action("begin_mesh_review", "");
    S().Frames(1);
    EXPECT_GE(menus.GetStateCount(), 1u);
    EXPECT_NE(dynamic_cast<MeshReviewMenuState*>(menus.GetFrontState()), nullptr);

    // The project's file holds the grades once the engine has closed the project.
    const std::filesystem::path file = P().GetProjectFile().GetPathToVegFile();
    S().Driver().GetApp()->CloseOpenedProject();
    S().Frames(2);
    ASSERT_EQ(S().Project(), nullptr);
    ProjectIO::Project reopened = ProjectIO::OpenProject(file);
    check(reopened.GetDBAccessor().GetNamedValue<std::string>("meshReview", std::string()));
}

TEST_F(MeshReviewSession, TheTouchpadOpensTheRadialMenuWhoseSlotsGradeAndSkip)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    BeginReview();
    auto* radial = S().Find<RadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    const std::pair<RadialSlot, const char*> labels[] = {
        {RadialUp, "Skip"}, {RadialDown, "Undo"}, {RadialLeft, "Bad"}, {RadialRight, "Good"}};
    for (const auto& [slot, label] : labels)
        EXPECT_EQ(radial->GetButtonLabel(slot), label);

    // With the menu on the pad (the session puts the settings back): the press opens the
    // hand's radial view on this tool's menu, the release runs the side under the thumb.
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
    const auto choose = [&](const glm::vec2& thumb)
    {
        const std::string reviewed = Set().GetReviewedTag()->name;
        VeTest::PressPadRadial(S(), kPrimary, *radial, thumb);
        return reviewed;
    };
    const auto grade = [&](const std::string& name)
    { return P().GetMeshManager()->GetTags().at(name)->grade; };
    const std::string good = choose({0.9f, 0.0f});
    EXPECT_EQ(grade(good), 1);
    EXPECT_NE(Set().GetReviewedTag()->name, good) << "on to the next tag";
    const std::string skipped = choose({0.0f, 0.9f});
    EXPECT_EQ(grade(skipped), 0);
    EXPECT_NE(Set().GetReviewedTag()->name, skipped);
    const std::string bad = choose({-0.9f, 0.0f});
    EXPECT_EQ(grade(bad), 2);
}

TEST_F(MeshReviewSession, ADamagedReviewDocumentBeginsAnUngradedReview)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ProjectIO::DBAccessor db = P().GetProjectFile().GetDBAccessor();
    db.SetNamedValue<std::string>("meshReview", "{\"meshReview\": [{\"label\": 7, \"grade\"");
    BeginReview();
    for (const auto& [name, tag] : P().GetMeshManager()->GetTags())
        EXPECT_EQ(tag->grade, 0) << name;
    const std::string graded = Set().GetReviewedTag()->name;
    Logic().Grade(1);
    S().Frames(1);
    // The next store replaces the damaged document with a whole one.
    Json::Value root;
    std::string errors;
    std::istringstream in(db.GetNamedValue<std::string>("meshReview", std::string()));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
    bool found = false;
    for (const Json::Value& entry : root["meshReview"])
        found |= entry["label"].asString() == graded && entry["grade"].asString() == "Good";
    EXPECT_TRUE(found);
}

TEST_F(MeshReviewSession, TheTriggerPaintsAfterAStepTheEraserRemovesTheNearestAndUndoTheLastGroup)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    BeginReview();
    const float scale = P().GetTransformation()->GetScale();
    const float step = SetToWorld(MeshReviewToolLogic::kMarkerStep / scale);
    S().Pose(kPrimary, kHand);
    S().Frames(1);
    S().Press(kPrimary, kTrigger);
    MoveTip({0.8f * step, 0.0f, 0.0f});
    EXPECT_TRUE(Markers().empty()) << "not before the step";
    MoveTip({1.2f * step, 0.0f, 0.0f});
    ASSERT_EQ(Markers().size(), 1u);
    MoveTip({2.5f * step, 0.0f, 0.0f});
    EXPECT_EQ(Markers().size(), 2u);
    S().Release(kPrimary, kTrigger);
    const glm::vec3 last = Markers().back().position;

    // A second stroke, undone as one group.
    S().Press(kPrimary, kTrigger);
    MoveTip({2.5f * step, 1.5f * step, 0.0f});
    MoveTip({2.5f * step, 3.0f * step, 0.0f});
    S().Release(kPrimary, kTrigger);
    ASSERT_EQ(Markers().size(), 4u);
    Logic().Undo();
    ASSERT_EQ(Markers().size(), 2u);
    EXPECT_EQ(Markers().back().position, last);

    // The eraser paints nothing and removes the nearest marker within 0.02 on release.
    Action("select_review_color", "7");
    ASSERT_EQ(Scene().GetColorIndex(), 7);
    MoveTip({2.5f * step, 0.0f, 0.05f});
    S().Press(kPrimary, kTrigger);
    S().Release(kPrimary, kTrigger);
    EXPECT_EQ(Markers().size(), 2u) << "0.05 away keeps it";
    MoveTip({2.5f * step, 0.0f, 0.01f});
    S().Press(kPrimary, kTrigger);
    MoveTip({2.5f * step, 0.0f, 0.012f});
    S().Release(kPrimary, kTrigger);
    ASSERT_EQ(Markers().size(), 1u);
    EXPECT_NE(Markers().front().position, last) << "the nearer one went";
}

TEST_F(MeshReviewSession, LaserModePaintsWhereTheRayMeetsTheMesh)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    const Qe::VR::IControllerPtr c = S().Controller(kPrimary);
    const Qe::VRWorldTransform& world = *S().GetCore().GetVRWorldTransform();
    const glm::mat4 r = world.GetRotationMatrix() * c->GetPointerMatrix();
    const glm::vec3 origin = world.TransformPoint(c->GetTipPosition());
    const glm::vec3 direction = glm::normalize(-glm::vec3(r[2]));
    // A ball of radius 0.05 (world) 0.4 along the ray: the ray meets it 0.35 along.
    const glm::mat4 m = Set().GetSetMatrix();
    const float perSet = glm::length(glm::vec3(m[0]));
    const glm::vec3 centre(glm::inverse(m) * glm::vec4(origin + 0.4f * direction, 1.0f));
    const std::shared_ptr<SurfaceMesh> ball =
        VeTest::MakeSurfaceMesh("ball", VeTest::Icosphere(3, 0.05f / perSet), centre);
    Set().AddMesh(ball);
    BeginReview();
    // Review mode picks only the reviewed tag's meshes.
    ball->SetTags({Set().GetReviewedTag()});
    Action("laser_mode", "", true);
    EXPECT_TRUE(Logic().GetLaserMode());
    S().Press(kPrimary, kTrigger);
    S().Frames(1);
    S().Release(kPrimary, kTrigger);
    ASSERT_EQ(Markers().size(), 1u);
    const glm::vec3 expected(glm::inverse(m) * glm::vec4(origin + 0.35f * direction, 1.0f));
    // The sphere is a polyhedron: its faces lie within 0.1 % of the radius inside.
    EXPECT_LT(glm::distance(Markers().front().position, expected), 0.002f / perSet);
    EXPECT_NEAR(glm::length(Markers().front().direction), 1.0f, 1e-4f);

    // A bad colour text changes nothing.
    for (const char* bad : {"", "8", "-1", "green", "3x"})
        Action("select_review_color", bad);
    EXPECT_EQ(Scene().GetColorIndex(), 0);
}

TEST_F(MeshReviewSession, TheScreenReadsTheColourOrTheEraserMode)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    Scene().SetColorIndex(11);
    EXPECT_EQ(Scene().GetColorIndex(), 3);
    Scene().SetColorIndex(-1);
    EXPECT_EQ(Scene().GetColorIndex(), -1);
    struct Case
    {
        int index;
        const char* line;
        glm::ivec3 color;
    };
    const Case cases[] = {{3, "Color: <c#a0a010ff>Green</c>", {0xa0, 0xa0, 0x10}},
                          {7, "<c#aa2222ff>ERASER MODE</c>", {0xaa, 0x22, 0x22}}};
    for (const Case& c : cases)
    {
        Scene().SetColorIndex(c.index);
        EXPECT_EQ(Scene().ScreenLines()[1], c.line);
        S().Frames(1);
        const Raster screen = S().ScreenPixels(kPrimary, "screen-" + std::to_string(c.index));
        ASSERT_TRUE(screen.Valid());
        int lower = 0, other = 0;

        const glm::ivec3 otherColor =
            c.index == 7 ? glm::ivec3(0xa0, 0xa0, 0x10) : glm::ivec3(0xaa, 0x22, 0x22);
        const glm::ivec3 size = screen.GetSize();
        // The second line's half of the screen: the target's rows run bottom first.
        for (int y = 0; y < size.y / 2; ++y)
        {
            const uint8_t* row = screen.GetScanLinePtr(y, 0, false);
            for (int x = 0; x < size.x; ++x)
            {
                const glm::ivec3 p(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                const auto near = [&p](const glm::ivec3& q) {
                    return std::abs(p.x - q.x) <= 8 && std::abs(p.y - q.y) <= 8 &&
                           std::abs(p.z - q.z) <= 8;
                };
                lower += near(c.color);
                other += near(otherColor);
            }
        }
        EXPECT_GT(lower, 4) << c.line;
        EXPECT_EQ(other, 0) << c.line;
    }
}
} // namespace
