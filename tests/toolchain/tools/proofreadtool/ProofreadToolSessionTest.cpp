// The proofread tool in the engine, held by simulated hands, walking the room project's
// skeleton: the tip hovers only ready nodes within 1 cm and draws the hovered one as a violet
// sphere, a short trigger click visits, saves the visit list (read back by Python's json) and
// moves on from a leaf, a long hold visits nothing, a touch-pad click moves on, a touch-pad
// hold undoes visits; with one project, with an attached bound one and with the attached one
// current. Proof-reading is a build option, off in the standard build: there the tool hovers
// and visits nothing, and each case checks that form before switching the skeleton to
// proof-reading as the option does.
#include "support/CommandOutput.h"
#include "support/ToolSession.h"

#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCManagerTestAccess.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/tools/proofreadtool/ProofreadToolLogic.h"
#include "toolchain/tools/proofreadtool/ProofreadToolScene.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kTrigger = Qe::VR::IController::Trigger;
constexpr int kTouchpad = Qe::VR::IController::Touchpad;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);
constexpr double kFrame = 0.05;
constexpr float kRadius = 0.5f;

class ProofreadToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
        if (!m_session->Ready())
            return;
        m_session->SetFrameSeconds(kFrame);
        m_session->SelectTool("ProofreadTool");
    }
    VeTest::ToolSession& S() { return *m_session; }
    ProofreadToolLogic& Logic() { return *S().Find<ProofreadToolLogic>(kPrimary); }
    // The skeleton walked is the room project's, whichever project is current.
    BaseProject& Room() { return *S().GetCore().GetProject(); }
    SWCManager& Skeleton() { return *Room().GetSWCManager(); }
    ITransformation& Placement() { return *Room().GetTransformation(); }
    glm::vec3 World(const glm::vec3& project) { return Placement().LocalToWorld(project); }

    // Poses the hand so that its tip lands on the world point.
    void TipAt(const glm::vec3& world) { m_tip.Place(S(), world); }
    // Holds the button for about the given time (frames of kFrame seconds).
    void Hold(int button, double seconds)
    {
        S().Press(kPrimary, button);
        S().Frames(int(seconds / kFrame + 0.5) - 1);
        S().Release(kPrimary, button);
    }
    // root - a - b, b branching to the leaves c and d: the decision nodes are root, b, c, d.
    void BuildTree()
    {
        for (glm::vec3 p : {glm::vec3(2, 8, 8), glm::vec3(5, 8, 8), glm::vec3(8, 8, 8),
                            glm::vec3(11, 11, 8), glm::vec3(11, 5, 8)})
            m_ids.push_back(Skeleton().InsertPoint(p, kRadius, 3));
        ASSERT_TRUE(Skeleton().InsertEdge(m_ids[1], m_ids[0]));
        ASSERT_TRUE(Skeleton().InsertEdge(m_ids[2], m_ids[1]));
        ASSERT_TRUE(Skeleton().InsertEdge(m_ids[3], m_ids[2]));
        ASSERT_TRUE(Skeleton().InsertEdge(m_ids[4], m_ids[2]));
    }
    // The skeleton reduced to its decision nodes in proof-reading mode, as the build option
    // makes every load; its vertices unchecked, as a tracing made elsewhere arrives (those
    // placed by hand count as checked).
    void StartProofreading()
    {
        SWCManagerTestAccess::SetProofreading(Skeleton(), true);
        for (SWCP::Vertex& v : SWCManagerTestAccess::MutableGraph(Skeleton()).vertices)
            v.visited = false;
        SWCManagerTestAccess::Contract(Skeleton());
        ASSERT_EQ(Skeleton().GetContractedNodeCount(), 4);
    }
    glm::vec3 Node(size_t i) { return Skeleton().GetVertex(m_ids[i]).position; }
    // Where the walk brings the next node: a quarter unit ahead of the tracked position.
    glm::vec3 InFront()
    {
        return S().GetCore().GetVRWorldTransform()->GetTrackedWorldPosition() +
               0.25f * S().GetCore().GetCamera()->GetForward();
    }
    std::filesystem::path ProofreadFile()
    {
        const std::filesystem::path folder =
            Qe::FileSystem::GetLocationRoot(Qe::Location::LocalAppData);
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        {
            const std::string name = entry.path().filename().string();
            if (name.rfind(Room().GetProjectName(), 0) == 0 && name.size() > 15 &&
                name.substr(name.size() - 15) == "_proofread.json")
                return entry.path();
        }
        return {};
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
    std::vector<int64_t> m_ids;
    VeTest::TipPlacer m_tip{kPrimary, kHand};
};
} // namespace

TEST_P(ProofreadToolSession, ClicksVisitReadyNodesSaveTheListAndMoveOnFromLeaves)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    BuildTree();
    const float scale = Placement().GetScale();

    // The standard build keeps no proof-reading nodes: nothing is hovered or visited.
    if (!Skeleton().GetProofreadingMode())
    {
        TipAt(World(Node(2)));
        EXPECT_EQ(Logic().GetHoveredNode(), -1);
        Hold(kTrigger, 0.4);
        EXPECT_EQ(Logic().GetCurrentNode(), -1);
        EXPECT_EQ(Skeleton().GetVisitedCount(), 0);
    }
    StartProofreading();
    const int32_t visitedAtStart = Skeleton().GetVisitedCount();
    ASSERT_TRUE(Skeleton().IsReady(m_ids[2]));

    // The leaf c is not ready (its parent b is not visited): not hovered, not visited.
    TipAt(World(Node(3)));
    EXPECT_EQ(Logic().GetHoveredNode(), -1);
    // b's surface 2 cm from the tip is too far, 0.5 cm is near enough.
    TipAt(World(Node(2) + glm::vec3(kRadius + 0.02f / scale, 0.0f, 0.0f)));
    EXPECT_EQ(Logic().GetHoveredNode(), -1);
    TipAt(World(Node(2) + glm::vec3(kRadius + 0.005f / scale, 0.0f, 0.0f)));
    EXPECT_EQ(Logic().GetHoveredNode(), m_ids[2]);

    // A hold of 1.2 s visits nothing.
    Hold(kTrigger, 1.2);
    EXPECT_EQ(Skeleton().GetVisitedCount(), visitedAtStart);
    EXPECT_TRUE(Skeleton().IsReady(m_ids[2]));
    EXPECT_FALSE(Logic().IsTriggerHeld());

    // A click of 0.4 s on b (three neighbours) visits and saves without moving.
    const glm::vec3 placed = Placement().GetPosition();
    Hold(kTrigger, 0.4);
    EXPECT_EQ(Logic().GetCurrentNode(), m_ids[2]);
    EXPECT_EQ(Skeleton().GetVisitedCount(), visitedAtStart + 1);
    EXPECT_TRUE(Skeleton().IsReady(m_ids[3]));
    EXPECT_EQ(Placement().GetPosition(), placed);
    const std::filesystem::path saved = ProofreadFile();
    ASSERT_FALSE(saved.empty());

    // The leaf c is ready now; its visit saves both and moves the project on to d's branch.
    TipAt(World(Node(3)));
    ASSERT_EQ(Logic().GetHoveredNode(), m_ids[3]);
    Hold(kTrigger, 0.4);
    EXPECT_EQ(Skeleton().GetVisitedCount(), visitedAtStart + 2);
    EXPECT_NE(Placement().GetPosition(), placed);
    EXPECT_LT(glm::distance(World(Node(2)), InFront()), 1e-3f);
    const std::string ids =
        VeTest::CommandOutput("python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                              "print(' '.join(str(n['id']) for n in d['visitedNodes']))\" '" +
                              saved.string() + "'");
    EXPECT_NE(ids.find(std::to_string(m_ids[2])), std::string::npos) << ids;
    EXPECT_NE(ids.find(std::to_string(m_ids[3])), std::string::npos) << ids;
}

TEST_P(ProofreadToolSession, TouchPadHoldsUndoVisitsAndClicksMoveOn)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    BuildTree();
    StartProofreading();
    auto visitBAndC = [&]
    {
        for (size_t node : {2u, 3u})
        {
            TipAt(World(Node(node)));
            ASSERT_EQ(Logic().GetHoveredNode(), m_ids[node]);
            Hold(kTrigger, 0.4);
        }
        ASSERT_FALSE(Skeleton().IsReady(m_ids[3]));
    };
    // The project pushed aside, so that a move shows.
    auto displace = [&]
    {
        Placement().SetPosition(Placement().GetPosition() + glm::vec3(0.1f, 0.0f, 0.05f));
        return Placement().GetPosition();
    };
    visitBAndC();

    // 1.6 s undoes twice, c then b, a pulse of 2.0 each; b is ready again, its leaves are
    // not; the release does not move.
    glm::vec3 placed = displace();
    size_t pulses = S().Pulses(kPrimary).size();
    Hold(kTouchpad, 1.6);
    EXPECT_TRUE(Skeleton().IsReady(m_ids[2]));
    EXPECT_FALSE(Skeleton().IsReady(m_ids[3]));
    ASSERT_EQ(S().Pulses(kPrimary).size(), pulses + 2);
    EXPECT_EQ(S().Pulses(kPrimary).back(), 2000);
    EXPECT_EQ(Placement().GetPosition(), placed);

    // 0.8 s undoes one (c is ready again).
    visitBAndC();
    placed = displace();
    pulses = S().Pulses(kPrimary).size();
    Hold(kTouchpad, 0.8);
    EXPECT_TRUE(Skeleton().IsReady(m_ids[3]));
    EXPECT_FALSE(Skeleton().IsReady(m_ids[2]));
    EXPECT_EQ(S().Pulses(kPrimary).size(), pulses + 1);
    EXPECT_EQ(Placement().GetPosition(), placed);

    // A click of 0.3 s undoes nothing and brings b, whose branches are open, a quarter unit
    // in front of the viewer.
    Hold(kTouchpad, 0.3);
    EXPECT_TRUE(Skeleton().IsReady(m_ids[3]));
    EXPECT_LT(glm::distance(World(Node(2)), InFront()), 1e-3f);
}

// The picture is taken once, with one project.
class ProofreadToolPicture : public ProofreadToolSession
{
};

// A ready node is a violet sphere of twice its radius, and the hovered one is drawn over it
// as a violet sphere of two and a half times its radius: each disc measured upwards from the
// node's projection, where no edge runs (the edges lie in the horizontal plane of the nodes).
TEST_P(ProofreadToolPicture, ReadyNodesAreVioletSpheresAndTheHoveredOneTwoAndAHalfTimesItsRadius)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    BuildTree();
    StartProofreading();
    const float scale = Placement().GetScale();
    const glm::vec3 node = World(Node(2));
    const glm::vec3 eye = node + glm::vec3(0.0f, -0.25f, 0.0f);
    const glm::ivec2 size(240, 240);
    // Violet (90, 20, 255) as the shaded sphere shows it: blue ahead, a little red, no green.
    auto violet = [](const glm::ivec3& c)
    { return c.b > 80 && 2 * c.r < c.b && c.r > 4 * c.g && 7 * c.g < c.b; };
    // The violet disc's radius above the node, in room units, and the picture's colour at the
    // node.
    const float r = scale * kRadius;
    auto discAbove = [&](const std::string& name, glm::ivec3& middle)
    {
        S().LookAt(S().ToTracking(eye), S().ToTracking(node));
        // A frame's tool geometry is drawn and emptied with it: the logic's update runs once
        // more between frames, so that the picture draws what a frame would.
        Logic().Update(0.0f);
        const Raster picture = S().Picture(size, name);
        EXPECT_TRUE(picture.Valid());
        if (!picture.Valid())
            return 0.0f;
        auto pixel = [&](const glm::vec3& world)
        {
            const glm::vec3 at = S().PicturePixel(world, size);
            const uint8_t* p =
                picture.GetScanLinePtr(std::clamp(int(at.y), 0, size.y - 1), 0, false) +
                3 * size_t(std::clamp(int(at.x), 0, size.x - 1));
            return glm::ivec3(p[0], p[1], p[2]);
        };
        middle = pixel(node);
        float reach = 0.0f;
        for (float t = 0.0f; t < 4.0f && violet(pixel(node + glm::vec3(0.0f, 0.0f, t * r)));
             t += 0.02f)
            reach = t * r;
        return reach;
    };

    // Not hovered: the tip far from every node.
    TipAt(World(Node(2) + glm::vec3(0.0f, 0.0f, -(kRadius + 0.1f / scale))));
    ASSERT_EQ(Logic().GetHoveredNode(), -1);
    glm::ivec3 middle(0);
    const float ready = discAbove("proofread-ready", middle);
    EXPECT_TRUE(violet(middle)) << middle.r << " " << middle.g << " " << middle.b;
    EXPECT_NEAR(ready, 2.0f * r, 0.15f * r);

    // The tip 0.5 cm beyond the surface, below the node, the camera looking from the front
    // so that the hand is out of the way.
    TipAt(World(Node(2) + glm::vec3(0.0f, 0.0f, -(kRadius + 0.005f / scale))));
    ASSERT_EQ(Logic().GetHoveredNode(), m_ids[2]);
    const float hovered = discAbove("proofread-hover", middle);
    EXPECT_TRUE(violet(middle)) << middle.r << " " << middle.g << " " << middle.b;
    EXPECT_NEAR(hovered, 2.5f * r, 0.15f * r);
}

INSTANTIATE_TEST_SUITE_P(Projects, ProofreadToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
INSTANTIATE_TEST_SUITE_P(OneProject, ProofreadToolPicture, testing::Values(VeTest::kOneProject),
                         VeTest::SessionProjectsName);
