// The skeleton tool in the engine, held by simulated hands: trigger clicks place, chain and
// link nodes of the current project's skeleton, a held trigger ends a segment, the grip
// deletes, the menu retypes, picks the Sholl origin and radius and switches tabs, the dial
// sets the radius of new nodes, the hand's plane cuts the volume, and assisted tracing hops
// along a helper graph of counting points as networkx's shortest path does; with one
// project, with an attached bound one and with the attached one current.
#include "support/CommandOutput.h"
#include "support/GuiActions.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "support/ToolSession.h"

#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCRecordStore.h"
#include "foundation/swcmanager/graph/SWCParser.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "hud/HUD.h"
#include "menustates/MenuStateMachine.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderProxy.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/tools/swctool/SWCToolLogic.h"
#include "toolchain/tools/swctool/SWCToolMenuHandler.h"
#include "toolchain/tools/swctool/SWCToolScene.h"
#include "toolchain/tools/swctool/SnapEstimator.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);
const glm::vec3 kStep(0.05f, 0.0f, 0.0f);
const char* const kMorphologies = "/usr/lib/python3/dist-packages/bmtk/utils/scripts/bionet/"
                                  "morphologies/Scnn1a_473845048_m.swc";

using VeTest::Action;

// The largest change of a colour channel at the pixel between two pictures of one size.
int LargestChange(const Raster& a, const Raster& b, const glm::ivec2& size, int x, int y)
{
    const size_t channels = a.GetDataSize() / (size_t(size.x) * size_t(size.y));
    int largest = 0;
    for (size_t c = 0; c < 3; ++c)
    {
        const size_t at = (size_t(y) * size_t(size.x) + size_t(x)) * channels + c;
        largest = std::max(largest, std::abs(int(a.GetData()[at]) - int(b.GetData()[at])));
    }
    return largest;
}

// The pixels that changed by more than the threshold between two pictures, as a disc around
// a projected centre: the radius of a disc of as many pixels, and the farthest changed pixel.
struct Disc
{
    int changed = 0;
    float filled = 0.0f;
    float farthest = 0.0f;
};
Disc ChangedDisc(const Raster& with, const Raster& without, const glm::ivec2& size,
                 const glm::vec2& middle, int threshold)
{
    Disc disc;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            if (LargestChange(with, without, size, x, y) <= threshold)
                continue;
            ++disc.changed;
            disc.farthest = std::max(
                disc.farthest, glm::distance(glm::vec2(float(x) + 0.5f, float(y) + 0.5f), middle));
        }
    disc.filled = std::sqrt(float(disc.changed) / 3.14159265f);
    return disc;
}

class SWCToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
        if (!m_session->Ready())
            return;
        m_session->SelectTool("SWCTool");
    }
    VeTest::ToolSession& S() { return *m_session; }
    SWCToolLogic& Logic() { return *S().Find<SWCToolLogic>(kPrimary); }
    SWCToolScene& Scene() { return *S().Find<SWCToolScene>(kPrimary); }
    SWCToolMenuHandler& Menu() { return *S().Find<SWCToolMenuHandler>(kPrimary); }
    SWCManager& Skeleton() { return *S().Current()->GetSWCManager(); }
    ITransformation& Placement() { return *S().Current()->GetTransformation(); }
    float ProjectScale() { return Placement().GetScale(); }
    float SkeletonScale()
    {
        return glm::length(
            glm::vec3(Skeleton().GetTransform() * glm::vec4(0.57735f, 0.57735f, 0.57735f, 0.0f)));
    }
    glm::vec3 TipInProject() { return Placement().WorldToLocal(S().ExpectedTip(kPrimary)); }
    glm::vec3 NodeWorld(int64_t id, bool skeleton = true)
    {
        glm::vec3 p = Skeleton().GetVertex(id, skeleton).position;
        if (!skeleton)
            p = glm::vec3(Skeleton().GetTransform() * glm::vec4(p, 1.0f));
        return Placement().LocalToWorld(p);
    }

    // Poses the hand so that its tip lands on the world point.
    void TipAt(const glm::vec3& world) { m_tip.Place(S(), world); }
    void TipAtProject(const glm::vec3& project) { TipAt(Placement().LocalToWorld(project)); }
    // Two pictures of the view, the first with `show(false)` and the second with `show(true)`,
    // a few frames after each switch (the skeleton's geometry is built a frame behind), the
    // hand out of the view and the box outline (which fades for seconds) off.
    std::pair<Raster, Raster> PicturesWithout(const std::function<void(bool)>& show,
                                              const glm::ivec2& size, const std::string& name)
    {
        std::pair<Raster, Raster> pictures;
        show(false);
        S().Frames(3);
        pictures.first = S().Picture(size, "without-" + name);
        show(true);
        S().Frames(3);
        pictures.second = S().Picture(size, "with-" + name);
        EXPECT_TRUE(pictures.first.Valid() && pictures.second.Valid());
        EXPECT_EQ(pictures.first.GetDataSize(), pictures.second.GetDataSize());
        return pictures;
    }
    // The camera `distance` in front of a world point, the hand out of the view.
    void LookFromFront(const glm::vec3& world, float distance)
    {
        S().Pose(kPrimary, kHand + glm::vec3(0.0f, -0.6f, 0.3f));
        ConfigManager::SetBoolVariable("showBoundingBox", false);
        const glm::vec3 tracked = S().ToTracking(world);
        S().LookAt(tracked + glm::vec3(0.0f, 0.0f, distance), tracked);
    }

    std::vector<std::pair<std::string, SWCP::Vertex>> Vertices()
    {
        const ProjectIO::DBAccessor db = S().Current()->GetProjectFile().GetDBAccessor();
        std::vector<std::pair<std::string, SWCP::Vertex>> records;
        SWCP::ReadVertexRecords(db, db.GetExperiment() + "::swcVertices::", records);
        return records;
    }
    std::vector<std::pair<std::string, SWCP::Edge>> Edges()
    {
        const ProjectIO::DBAccessor db = S().Current()->GetProjectFile().GetDBAccessor();
        std::vector<std::pair<std::string, SWCP::Edge>> records;
        SWCP::ReadEdgeRecords(db, db.GetExperiment() + "::edge::", records);
        return records;
    }
    bool HasEdge(int64_t a, int64_t b)
    {
        for (const auto& [key, edge] : Edges())
            if ((edge.idChild == a && edge.idParent == b) ||
                (edge.idChild == b && edge.idParent == a))
                return true;
        return false;
    }
    const SWCP::Vertex* Record(int64_t id)
    {
        m_records = Vertices();
        for (const auto& [key, vertex] : m_records)
            if (vertex.id == id)
                return &vertex;
        return nullptr;
    }
    void Click(int hand = kPrimary) { S().Click(hand, Qe::VR::IController::Trigger); }
    // Runs frames until the condition holds (at most a few seconds of frames).
    template <typename Condition> bool FramesUntil(Condition condition)
    {
        for (int i = 0; i < 3000 && !condition(); ++i)
            S().Frames(1);
        return condition();
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
    VeTest::TipPlacer m_tip{kPrimary, kHand};
    std::vector<std::pair<std::string, SWCP::Vertex>> m_records;
};
} // namespace

TEST_P(SWCToolSession, ClicksChainNodesLinkHoveredOnesAndAHoldEndsTheSegment)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_NE(S().Find<SWCToolLogic>(kPrimary), nullptr);
    ASSERT_NE(S().Find<SWCToolScene>(kPrimary), nullptr);
    ASSERT_EQ(S().Current(), GetParam().attachedCurrent ? S().Attached() : S().Project());
    EXPECT_EQ(Logic().GetMode(), SWCPlace);
    EXPECT_EQ(Scene().GetRadiusStep(), 7);

    // Three clicks in empty space: three nodes at the tips, two edges, in the store.
    std::vector<glm::vec3> tips;
    for (int i = 0; i < 3; ++i)
    {
        S().Pose(kPrimary, kHand + float(i) * kStep);
        tips.push_back(TipInProject());
        Click();
    }
    const std::vector<std::pair<std::string, SWCP::Vertex>> vertices = Vertices();
    ASSERT_EQ(vertices.size(), 3u);
    ASSERT_EQ(Edges().size(), 2u);
    EXPECT_EQ(Logic().GetMode(), SWCExtend);
    const float radius = 0.021f / ProjectScale() / SkeletonScale();
    for (int64_t id = 0; id < 3; ++id)
    {
        const VertexLookupResult v = Skeleton().GetVertex(id, true);
        EXPECT_LT(glm::distance(v.position, tips[size_t(id)]), 1e-3f) << id;
        EXPECT_NEAR(v.radius, radius, 1e-3f * radius) << id;
    }
    EXPECT_TRUE(HasEdge(1, 0));
    EXPECT_TRUE(HasEdge(2, 1));

    // A click on the first node links it and continues from it.
    TipAt(NodeWorld(0));
    EXPECT_EQ(Logic().GetHoveredNode(), 0);
    Click();
    EXPECT_TRUE(HasEdge(0, 2));
    EXPECT_EQ(Logic().GetCurrentNode(), 0);
    EXPECT_EQ(Vertices().size(), 3u);

    // Held a second in empty space: the press adds a node, the hold ends the segment.
    S().Pose(kPrimary, kHand + glm::vec3(0.0f, 0.0f, 0.08f));
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_EQ(Vertices().size(), 4u);
    ASSERT_TRUE(FramesUntil([&] { return Logic().GetCurrentNode() == -1; }));
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_NE(Logic().GetMode(), SWCExtend);
}

TEST_P(SWCToolSession, ThePictureShowsNewNodesAsSpheresWhereTheCameraProjectsThem)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // Three nodes, each its own segment (no tube between them), well apart.
    const glm::vec3 offsets[3] = {
        {-0.09f, 0.0f, 0.0f}, {0.07f, 0.05f, 0.0f}, {0.0f, -0.06f, 0.03f}};
    glm::vec3 middle(0.0f);
    for (const glm::vec3& offset : offsets)
    {
        S().Pose(kPrimary, kHand + offset);
        middle += S().TrackedTip(kPrimary) / 3.0f;
        Click();
        Logic().FinishCurrentSegment();
    }
    ASSERT_EQ(Vertices().size(), 3u);
    ASSERT_TRUE(Edges().empty());
    // The hand leaves the view; the box outline fades for seconds after a placement.
    S().Pose(kPrimary, kHand + glm::vec3(0.0f, -0.6f, 0.3f));
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    S().LookAt(middle + glm::vec3(0.0f, 0.0f, 0.2f), middle);
    const glm::ivec2 size(160, 120);
    const auto [without, with] =
        PicturesWithout([&](bool on) { Skeleton().SetShowSWC(on); }, size, "nodes");
    ASSERT_FALSE(HasFailure());
    const Qe::Camera& camera = *S().GetCore().GetCamera();
    const glm::mat4 toClip = camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix();

    // Rows are stored bottom first, as the projection's y runs.
    const auto changed = [&](int x, int y)
    { return LargestChange(with, without, size, x, y) > 30; };
    std::vector<glm::vec2> projected;
    for (int64_t id = 0; id < 3; ++id)
    {
        const glm::vec4 clip = toClip * glm::vec4(NodeWorld(id), 1.0f);
        ASSERT_GT(clip.w, 0.0f) << id;
        projected.push_back((glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(size));
    }
    // Every changed pixel belongs to the sphere of the nearest projection, and each sphere's
    // pixels are centred on its projection (within 1.5 pixels: shading and the sphere's
    // perspective outline shift the centre of the changed pixels a little).
    std::vector<glm::vec2> sums(3, glm::vec2(0.0f));
    std::vector<int> counts(3, 0);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            if (!changed(x, y))
                continue;
            const glm::vec2 at(float(x) + 0.5f, float(y) + 0.5f);
            size_t nearest = 0;
            for (size_t k = 1; k < projected.size(); ++k)
                if (glm::distance(at, projected[k]) < glm::distance(at, projected[nearest]))
                    nearest = k;
            EXPECT_LT(glm::distance(at, projected[nearest]), 16.0f) << x << "," << y;
            sums[nearest] += at;
            ++counts[nearest];
        }
    for (size_t k = 0; k < projected.size(); ++k)
    {
        ASSERT_GE(counts[k], 4) << "node " << k << " is seen at " << projected[k].x << ","
                                << projected[k].y;
        EXPECT_LT(glm::distance(sums[k] / float(counts[k]), projected[k]), 1.5f) << k;
    }
}

// A node seen from 15 cm covers the disc its world radius projects to: the radius stored in
// skeleton units, carried into the world once by the skeleton's and the project's scales.
TEST_P(SWCToolSession, ANodeCoversTheDiscItsWorldRadiusProjectsTo)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().Pose(kPrimary, kHand);
    Click();
    Logic().FinishCurrentSegment();
    ASSERT_EQ(Vertices().size(), 1u);
    const float radius = Skeleton().GetVertex(0, true).radius * ProjectScale() * SkeletonScale() *
                         ConfigManager::GetFloatVariable("radiusMultiplier");
    // The dial's first steps make nodes of a few centimetres.
    ASSERT_GT(radius, 0.005f);
    ASSERT_LT(radius, 0.05f);
    const glm::vec3 centre = NodeWorld(0);
    LookFromFront(centre, 0.15f);
    const glm::ivec2 size(160, 120);
    const auto [without, with] =
        PicturesWithout([&](bool on) { Skeleton().SetShowSWC(on); }, size, "node");
    ASSERT_FALSE(HasFailure());

    // The disc's radius in pixels as the camera projects the node's centre and a point one
    // radius beside it.
    const glm::vec2 middle(S().PicturePixel(centre, size));
    const float expected = glm::distance(
        glm::vec2(S().PicturePixel(centre + glm::vec3(radius, 0.0f, 0.0f), size)), middle);
    ASSERT_GT(expected, 5.0f) << "a node of " << radius << " m";
    // The changed pixels fill the disc (the dark rim of the shading aside) and reach no
    // farther than its outline.
    const Disc disc = ChangedDisc(with, without, size, middle, 30);
    EXPECT_NEAR(disc.filled, expected, 0.15f * expected) << disc.changed << " pixels changed";
    EXPECT_LT(disc.farthest, expected * 1.1f + 1.5f);
}

// Sholl shells are glow spheres around the origin's stored position whose radii are the shell
// spacing in the project's units: the project's scale carries them into the world once.
TEST_P(SWCToolSession, AShollShellCoversTheDiscItsSpacingProjectsTo)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // Two nodes 0.9 units apart: a spacing of one unit makes one shell.
    glm::vec3 first(8.0f), second(8.9f, 8.0f, 8.0f);
    const int64_t origin = Skeleton().InsertPoint(first, 0.05f, 3);
    const int64_t other = Skeleton().InsertPoint(second, 0.05f, 3);
    ASSERT_TRUE(Skeleton().InsertEdge(other, origin));
    Skeleton().SetShollOrigin(origin);
    const glm::vec3 centre = NodeWorld(origin);
    const float radius = ProjectScale();
    // Far enough for the whole shell to be seen.
    LookFromFront(centre, 4.0f * radius);
    const glm::ivec2 size(160, 120);
    const auto [without, with] = PicturesWithout(
        [&](bool on) { Skeleton().SetShollRadius(on ? 1.0f : 0.0f); }, size, "shell");
    ASSERT_FALSE(HasFailure());

    const glm::vec2 middle(S().PicturePixel(centre, size));
    const float expected = glm::distance(
        glm::vec2(S().PicturePixel(centre + glm::vec3(radius, 0.0f, 0.0f), size)), middle);
    ASSERT_GT(expected, 10.0f);
    const Disc disc = ChangedDisc(with, without, size, middle, 4);
    EXPECT_NEAR(disc.filled, expected, 0.15f * expected) << disc.changed << " pixels changed";
    EXPECT_LT(disc.farthest, expected * 1.1f + 1.5f);
}

TEST_P(SWCToolSession, TheGripDeletesHoveredNodesAndItsReleaseReturnsToTheRememberedMode)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().Pose(kPrimary, kHand);
    Click();
    S().Pose(kPrimary, kHand + kStep);
    Click();
    ASSERT_EQ(Vertices().size(), 2u);

    S().Press(kPrimary, Qe::VR::IController::Grip);
    EXPECT_EQ(Logic().GetMode(), SWCDelete);
    // Entering Delete finished the segment: Select is remembered.
    EXPECT_EQ(Logic().GetPreviousMode(), SWCSelect);
    EXPECT_EQ(Logic().GetCurrentNode(), -1);
    TipAt(NodeWorld(0));
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_EQ(Vertices().size(), 1u);
    EXPECT_EQ(Vertices().front().second.id, 1);
    EXPECT_TRUE(Edges().empty());

    TipAt(NodeWorld(1));
    S().Release(kPrimary, Qe::VR::IController::Grip);
    EXPECT_EQ(Logic().GetMode(), SWCSelect);
    EXPECT_EQ(Vertices().size(), 1u);
}

TEST_P(SWCToolSession, TheMenuRetypesNodesAndIgnoresMalformedArguments)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().Pose(kPrimary, kHand);
    Click();
    ASSERT_NE(Record(0), nullptr);
    EXPECT_EQ(Record(0)->type, 0);
    Logic().FinishCurrentSegment();

    Menu().OnEvent(Action("select_swc_color", "2"));
    EXPECT_EQ(Logic().GetNodeType(), 2);
    for (const char* bad : {"x", "99", "-1", "2x", ""})
    {
        Menu().OnEvent(Action("select_swc_color", bad));
        Menu().OnEvent(Action("swctool_snapping", bad));
        EXPECT_EQ(Logic().GetNodeType(), 2) << bad;
        EXPECT_EQ(ConfigManager::GetIntVariable("assistedTracingCh.R"), 0) << bad;
    }
    Menu().OnEvent(Action("edit_node_type", "", true));
    EXPECT_EQ(Logic().GetMode(), SWCEditType);
    TipAt(NodeWorld(0));
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_NE(Record(0), nullptr);
    EXPECT_EQ(Record(0)->type, 2);
    Menu().OnEvent(Action("edit_node_type", "", false));
    EXPECT_EQ(Logic().GetMode() == SWCPlace || Logic().GetMode() == SWCSelect, true);
}

TEST_P(SWCToolSession, TheDialEngagesAfterARestFlipsToTheRadiusRingAndCanBeLocked)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // A node of step 20, to continue from later.
    Scene().SetRadiusStep(20);
    S().Pose(kPrimary, kHand);
    Click();
    Logic().FinishCurrentSegment();
    Scene().SetRadiusStep(7);

    S().Axis(kPrimary, {0.0f, 0.9f});
    S().Touch(kPrimary, Qe::VR::IController::Touchpad);
    EXPECT_FALSE(Scene().IsDialEngaged());
    ASSERT_TRUE(FramesUntil([&] { return Scene().IsDialEngaged(); }));
    // The first engaged frames turn the dial over to the radius ring; the radius holds.
    ASSERT_TRUE(FramesUntil([&] { return Scene().GetDial().GetActivePage() == 1; }));
    EXPECT_EQ(Scene().GetRadiusStep(), 7);
    S().Untouch(kPrimary, Qe::VR::IController::Touchpad);
    EXPECT_FALSE(Scene().IsDialEngaged());

    // Continuing from the node of step 20 takes its radius, unless the radius is locked.
    for (const bool locked : {true, false})
    {
        ConfigManager::SetBoolVariable("lockRadiusR", locked);
        Scene().SetRadiusStep(7);
        Logic().FinishCurrentSegment();
        TipAt(NodeWorld(0));
        Click();
        EXPECT_EQ(Logic().GetCurrentNode(), 0) << locked;
        EXPECT_EQ(Scene().GetRadiusStep(), locked ? 7 : 20) << locked;
    }
    EXPECT_EQ(SWCToolScene::RadiusText(7, 1.0f, 1.0f, "um"),
              "<c#555555ff><b>Radius:</b></c> 0.02 <b>um</b>");
}

TEST_P(SWCToolSession, ShollOriginAndDragWriteShellsThatMatchACountOfCrossings)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    SWCP::Graph graph;
    SWCP::Parser parser;
    if (!parser.ReadSWCFromFile(kMorphologies, graph))
        GTEST_SKIP() << "python3-bmtk's tracings are missing";
    // The tracing shrunk into the volume's box around its middle.
    const glm::vec3 soma(float(graph.vertices.front().x), float(graph.vertices.front().y),
                         float(graph.vertices.front().z));
    std::map<int64_t, int64_t> ids;
    for (const SWCP::Vertex& v : graph.vertices)
    {
        glm::vec3 at =
            (glm::vec3(float(v.x), float(v.y), float(v.z)) - soma) / 40.0f + glm::vec3(8.0f);
        ids[v.id] = Skeleton().InsertPoint(at, std::max(v.radius / 40.0f, 0.05f), v.type);
    }
    for (const SWCP::Edge& e : graph.edges)
        ASSERT_TRUE(Skeleton().InsertEdge(ids[e.idChild], ids[e.idParent]));
    ConfigManager::SetIntVariable("shollRadiusInterval", 2);
    Menu().OnEvent(Action("sholl_analysis", "", true));
    ASSERT_EQ(Logic().GetMode(), SWCSholl);

    const int64_t origin = ids[graph.vertices.front().id];
    TipAt(NodeWorld(origin));
    ASSERT_EQ(Logic().GetHoveredNode(), origin);
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    TipAtProject(Skeleton().GetVertex(origin).position + glm::vec3(5.3f, 0.0f, 0.0f));
    const SWCP::Vertex stored = Skeleton().GetShollOrigin();
    const glm::vec3 centre(float(stored.x), float(stored.y), float(stored.z));
    const float d = glm::distance(centre, TipInProject());
    const int expected = int(2.0 * std::round(double(d) / 2.0));
    ASSERT_GT(expected, 0);
    S().Release(kPrimary, Qe::VR::IController::Trigger);

    // The documents folder holds the table.
    const std::filesystem::path documents =
        Qe::FileSystem::GetAbsolutePath("sholl.csv", Qe::Location::Documents).parent_path();
    std::string table;
    for (const auto& entry : std::filesystem::directory_iterator(documents))
        if (entry.path().filename().string().rfind("sholl_", 0) == 0 &&
            entry.path().extension() == ".csv")
        {
            std::ifstream in(entry.path(), std::ios::binary);
            table.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    ASSERT_FALSE(table.empty());

    // The crossings counted here: an edge crosses shell s when one end lies within s x r of
    // the origin and the other beyond (positions in the skeleton's own frame).
    const glm::mat4 toSkeleton = glm::inverse(Skeleton().GetTransform());
    const auto frame = [&](int64_t id)
    { return glm::vec3(toSkeleton * glm::vec4(Skeleton().GetVertex(id).position, 1.0f)); };
    std::istringstream lines(table);
    std::string line;
    int shells = 0;
    while (std::getline(lines, line))
    {
        int s = 0;
        float r = 0.0f;
        long long count = 0;
        if (line.empty() || line[0] == '#' ||
            std::sscanf(line.c_str(), "%d, %f, %lld", &s, &r, &count) != 3)
            continue;
        ++shells;
        EXPECT_NEAR(r, float(s * expected), 1e-2f) << line;
        long long crossings = 0;
        for (const SWCP::Edge& e : graph.edges)
        {
            const float a = glm::distance(frame(ids[e.idChild]), frame(origin));
            const float b = glm::distance(frame(ids[e.idParent]), frame(origin));
            const float shell = float(s) * float(expected);
            crossings += (a <= shell) != (b <= shell) ? 1 : 0;
        }
        EXPECT_EQ(count, crossings) << line;
    }
    EXPECT_GT(shells, 0) << table;
}

TEST_P(SWCToolSession, TheHandsPlaneCutsTheVolume)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("swcCutR", true);
    S().Pose(kPrimary, kHand);
    const std::vector<glm::vec4> planes = S().Current()->GetOctree()->GetCutPlaneList();
    ASSERT_FALSE(planes.empty());
    const Qe::VR::IControllerPtr controller = S().Controller(kPrimary);
    const glm::vec3 at = Placement().WorldToLocal(
        S().GetCore().GetVRWorldTransform()->TransformPoint(controller->GetPosition()));
    const glm::vec4 plane = planes[size_t(S().Current()->GetOctree()->GetCutplaneIndex())];
    EXPECT_NEAR(glm::length(glm::vec3(plane)), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(glm::vec3(plane), at) + plane.w, 0.0f, 1e-3f);
}

TEST_P(SWCToolSession, TheMenuOffersTheChannelsSwitchesTabsAndCancelKeepsTheGraph)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // The menu as the hand's tool menu loads it when the wrist chooses the tool.
    S().GetCore().GetMenuStateMachine()->SetTool(true, "SWCTool");
    S().Frames(1);
    GuiElement* root = Menu().GetMenuRoot();
    ASSERT_NE(root, nullptr);
    auto* channels = dynamic_cast<RadioButton*>(root->FindChild("swc_channel_radio_button"));
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->GetCount(), 2);
    EXPECT_EQ(channels->GetItemLabel(0)->GetText(), "None");
    EXPECT_EQ(channels->GetItemLabel(1)->GetText(), "Ch. 1");
    auto* types = dynamic_cast<RadioButton*>(root->FindChild("swc_color_radio_button"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->GetCount(), 8);

    const glm::vec4 background = GUILoader::Instance().GetColorVariable("Background");
    const glm::vec4 transparent = GUILoader::Instance().GetColorVariable("Transparent");
    const auto label = [&](const char* name)
    { return dynamic_cast<Label*>(root->FindChild(name))->GetText(); };
    Menu().OnEvent(Action("assistedTab"));
    S().Frames(1);
    // Colours as a proxy given the variables keeps them.
    RenderProxy backgroundProxy;
    backgroundProxy.SetColor(background);
    RenderProxy transparentProxy;
    transparentProxy.SetColor(transparent);
    EXPECT_EQ(root->FindChild("assistedTab")->GetRenderProxy().GetColor(),
              backgroundProxy.GetColor());
    EXPECT_EQ(root->FindChild("manualTab")->GetRenderProxy().GetColor(),
              transparentProxy.GetColor());
    EXPECT_EQ(label("AssistedLabel"), "<b>Assisted</b>");
    EXPECT_EQ(label("ManualLabel"), "Manual");
    EXPECT_TRUE(root->FindChild("assistedTabContent")->IsVisible());
    EXPECT_FALSE(root->FindChild("manualTabContent")->IsVisible());

    // The helper graph of two counting points, kept when the question is cancelled.
    CountingPointManager& counting = *S().Current()->GetCountingPointManager();
    counting.InsertPoint(glm::vec3(4.0f), 0);
    counting.InsertPoint(glm::vec3(5.0f), 0);
    Menu().OnEvent(Action("linker_type", "", true));
    ASSERT_EQ(Logic().GetMode(), SWCLink);
    ASSERT_TRUE(FramesUntil([&] { return !Logic().IsComputingHelperGraph(); }));
    S().Frames(2);
    ASSERT_EQ(Skeleton().GetHelperNodeCount(), 2);
    const auto answer = [&](const char* option)
    {
        Menu().OnEvent(Action("clear_nodes"));
        EXPECT_TRUE(S().GetCore().GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt));
        Qe::BasicEvents::GUIAction press;
        press.action = option;
        S().GetCore().GetEventManager()->Dispatch(press,
                                                  VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
        S().Frames(2);
    };
    answer("promptOption1");
    EXPECT_EQ(Skeleton().GetHelperNodeCount(), 2) << "Cancel keeps the graph";
    EXPECT_EQ(Logic().GetMode(), SWCLink);
    // Clearing the check box returns to Place; "Delete" forgets the graph.
    Menu().OnEvent(Action("linker_type", "", false));
    EXPECT_EQ(Logic().GetMode(), SWCPlace);
    answer("promptOption2");
    EXPECT_EQ(Skeleton().GetHelperNodeCount(), 0);
}

TEST_P(SWCToolSession, ATraceAlongTheHelperGraphFollowsNetworkxsShortestPath)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // A cloud of counting points in the volume's box and one far from the rest.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(2.0f, 14.0f);
    CountingPointManager& counting = *S().Current()->GetCountingPointManager();
    std::vector<glm::vec3> points;
    for (int i = 0; i < 60; ++i)
        points.emplace_back(place(random), place(random), place(random));
    points.emplace_back(30.0f, 30.0f, 30.0f);
    for (const glm::vec3& p : points)
        counting.InsertPoint(p, 0);
    const float radius = 6.0f;
    Skeleton().SetHelperGraphRadius(radius);
    Menu().OnEvent(Action("assistedTab"));
    Menu().OnEvent(Action("linker_type", "", true));
    ASSERT_EQ(Logic().GetMode(), SWCLink);
    ASSERT_TRUE(FramesUntil([&] { return !Logic().IsComputingHelperGraph(); }));
    S().Frames(2);
    ASSERT_EQ(Skeleton().GetHelperNodeCount(), int64_t(points.size()));

    // The helper nodes as the skeleton holds them (the counting list's order is its own):
    // the isolated one, and the farthest pair of the rest.
    std::vector<glm::vec3> helpers;
    for (size_t i = 0; i < points.size(); ++i)
        helpers.push_back(Skeleton().GetVertex(int64_t(i), false).position);
    const auto gap = [&](size_t i)
    {
        float nearest = 1e9f;
        for (size_t j = 0; j < helpers.size(); ++j)
            if (j != i)
                nearest = std::min(nearest, glm::distance(helpers[i], helpers[j]));
        return nearest;
    };
    int64_t isolated = 0;
    for (size_t i = 0; i < helpers.size(); ++i)
        if (gap(i) > gap(size_t(isolated)))
            isolated = int64_t(i);
    int64_t start = isolated == 0 ? 1 : 0;
    int64_t goal = start;
    for (size_t i = 0; i < helpers.size(); ++i)
        for (size_t j = i + 1; j < helpers.size(); ++j)
            if (int64_t(i) != isolated && int64_t(j) != isolated &&
                glm::distance(helpers[i], helpers[j]) >
                    glm::distance(helpers[size_t(start)], helpers[size_t(goal)]))
            {
                start = int64_t(i);
                goal = int64_t(j);
            }
    VeTest::TempDir folder;
    const std::filesystem::path nodes = folder.Path() / "nodes.txt";
    {
        std::ofstream out(nodes);
        for (const glm::vec3& p : helpers)
            out << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    const std::string script = (VE_TEST_SOURCE_DIR / "helper_path_reference.py").string();
    bool ok = false;
    std::istringstream reference(VeTest::CommandOutput(
        "/usr/bin/python3 '" + script + "' '" + nodes.string() + "' " + std::to_string(radius) +
            " " + std::to_string(start) + " " + std::to_string(goal),
        &ok));
    ASSERT_TRUE(ok);
    std::vector<int64_t> expected;
    for (int64_t v = 0; reference >> v;)
        expected.push_back(v);
    ASSERT_GE(expected.size(), 2u) << "the cloud is not joined";

    const size_t before = Vertices().size();
    TipAt(NodeWorld(start, false));
    ASSERT_EQ(Logic().GetHoveredNode(), start);
    Click();
    ASSERT_EQ(Logic().GetMode(), SWCTrace);
    // The isolated point: no path, and the straight link is previewed with the message.
    TipAt(NodeWorld(isolated, false));
    Logic().WaitForPathPreviews();
    S().Frames(1);
    EXPECT_TRUE(Logic().IsPathNotFound());
    // The goal: previewed, then committed on release, then accepted in empty space.
    TipAt(NodeWorld(goal, false));
    Logic().WaitForPathPreviews();
    S().Frames(1);
    EXPECT_FALSE(Logic().IsPathNotFound());
    Click();
    EXPECT_EQ(Logic().GetPath(), (std::vector<int64_t>{start, goal}));
    // An undo of the only step returns to Link; the same step again, then accepted.
    Logic().UndoTraceStep();
    EXPECT_EQ(Logic().GetMode(), SWCLink);
    TipAt(NodeWorld(start, false));
    Click();
    TipAt(NodeWorld(goal, false));
    Click();
    S().Pose(kPrimary, kHand + glm::vec3(0.0f, 0.5f, 0.0f));
    Click();
    EXPECT_EQ(Logic().GetMode(), SWCLink);

    const std::vector<std::pair<std::string, SWCP::Vertex>> after = Vertices();
    ASSERT_EQ(after.size(), before + expected.size());
    std::vector<SWCP::Vertex> traced;
    for (const auto& [key, vertex] : after)
        traced.push_back(vertex);
    std::sort(traced.begin(), traced.end(),
              [](const SWCP::Vertex& a, const SWCP::Vertex& b) { return a.id < b.id; });
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const glm::vec3 p = Skeleton().GetVertex(traced[before + k].id).position;
        const glm::vec3 helper =
            glm::vec3(Skeleton().GetTransform() *
                      glm::vec4(Skeleton().GetVertex(expected[k], false).position, 1.0f));
        EXPECT_LT(glm::distance(p, helper), 1e-3f) << k;
    }
}

TEST_P(SWCToolSession, ALogicDestroyedWhileItsGraphIsBuiltLeavesNothingBehind)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    CountingPointManager& counting = *S().Current()->GetCountingPointManager();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(0.0f, 16.0f);
    // Every insertion shares the whole list: a few thousand points, densely joined.
    Skeleton().SetHelperGraphRadius(3.0f);
    for (int i = 0; i < 1500; ++i)
        counting.InsertPoint(glm::vec3(place(random), place(random), place(random)), 0);
    {
        Tool tool(S().ActiveTool(kPrimary)->GetHost(), "SWCTool");
        SWCToolLogic* logic = tool.AddComponent<SWCToolLogic>();
        logic->StartHelperGraph();
        // Started (the build itself may already be over on a fast worker).
        EXPECT_TRUE(Skeleton().GetVisualizeHelperGraph());
    }
    // The build and its completion finish without the component.
    TaskManager::GetInstance().WaitForAll();
    S().Frames(3);
    // Either the build ran before the component went, or it saw the token and did nothing.
    const int64_t count = Skeleton().GetHelperNodeCount();
    EXPECT_TRUE(count == 0 || count == 1500) << count;
}

TEST_P(SWCToolSession, SnappingReadsThePatchInFrontOfTheHandAndPlacesTheNodeWhereItsEstimateLies)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // The project's frame is centred on its box; the bright cube fills the middle half of
    // the box on every axis.
    glm::vec3 low(0.0f);
    glm::vec3 high(0.0f);
    Placement().GetBoundingBox(low, high);
    const glm::vec3 middle = 0.5f * (low + high);
    const glm::vec3 centre = Placement().LocalToWorld(middle);
    const glm::vec3 quarter(0.25f * (high.x - low.x), 0.0f, 0.0f);
    const float cube = glm::distance(Placement().LocalToWorld(middle - quarter),
                                     Placement().LocalToWorld(middle + quarter));
    // A patch twice the cube across. The cube's centre lies off the patch's along both of its
    // axes, three quarters of a pixel past a pixel corner: the estimate is a whole pixel read
    // at its corner, so it lands within one pixel of the centre on each axis.
    const float h = 2.0f * cube;
    const glm::vec2 blob(179.75f / 512.0f - 0.5f, 204.75f / 512.0f);
    ConfigManager::SetFloatVariable("patchSizeR", 2.0f * h);
    ConfigManager::SetIntVariable("assistedTracingCh.R", 1);
    S().Pose(kPrimary, kHand);
    const Qe::VR::IControllerPtr controller = S().Controller(kPrimary);
    const glm::mat4 pose = S().GetCore().GetVRWorldTransform()->TransformPose(
        controller->GetOrientation(), controller->GetPosition());
    const glm::vec3 right = glm::normalize(glm::vec3(pose[0]));
    const glm::vec3 forward = -glm::normalize(glm::vec3(pose[2]));
    TipAt(centre - blob.y * h * forward - blob.x * h * right);
    S().Frames(2);

    const std::vector<uint8_t>& image = SWCToolLogic::GetPatchImage();
    ASSERT_GE(image.size(), size_t(512) * 512);
    // The patch shows the cube's section: a bright square a quarter of the patch's area.
    const auto bright =
        std::count_if(image.begin(), image.begin() + 512 * 512, [](uint8_t v) { return v >= 100; });
    EXPECT_NEAR(double(bright) / (512.0 * 512.0), 0.25, 0.02);
    // The snapped point is the estimate on the read-back patch, through the patch's frame:
    // its columns right and forward, the near edge's middle at the tip.
    const SnapEstimate seen = SnapEstimate::Estimate(image.data(), 512);
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    const glm::vec3 expected =
        tip + h * ((float(seen.cx) / 512.0f - 0.5f) * right + (float(seen.cy) / 512.0f) * forward);
    const float pixel = h / 512.0f;
    const glm::vec3 snapped = Placement().LocalToWorld(Logic().GetSnappedPoint());
    EXPECT_LT(glm::distance(snapped, expected), 0.5f * pixel);
    EXPECT_LT(std::abs(glm::dot(snapped - centre, right)), pixel);
    EXPECT_LT(std::abs(glm::dot(snapped - centre, forward)), pixel);
    EXPECT_EQ(std::isfinite(Logic().GetNodeRadius()), std::isfinite(seen.radius));

    // The read-back patch as NumPy reads it.
    VeTest::TempDir folder;
    const std::filesystem::path raw = folder.Path() / "patch.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(512 * 512));
    bool ok = false;
    std::istringstream reference(VeTest::CommandOutput(
        "/usr/bin/python3 '" + (VE_TEST_SOURCE_DIR / "snap_estimator_reference.py").string() +
            "' '" + raw.string() + "'",
        &ok));
    ASSERT_TRUE(ok);
    int cx = 0;
    int cy = 0;
    float radius = 0.0f;
    reference >> cx >> cy >> radius;
    const SnapEstimate ours = SnapEstimate::Estimate(image.data(), 512);
    EXPECT_EQ(ours.cx, cx);
    EXPECT_EQ(ours.cy, cy);
    EXPECT_NEAR(ours.radius, radius, 1e-3f * std::max(1.0f, radius));

    // A click places the node there.
    Click();
    ASSERT_EQ(Vertices().size(), 1u);
    EXPECT_LT(glm::distance(NodeWorld(0), snapped), 0.5f * pixel);
}

INSTANTIATE_TEST_SUITE_P(Projects, SWCToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
