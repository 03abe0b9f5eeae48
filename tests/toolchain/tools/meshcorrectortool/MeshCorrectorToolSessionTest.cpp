// The mesh corrector in the engine, held by a simulated hand, over a project with two closed
// meshes: the hovered mesh is chosen, a split at the hand shows the two halves in place of the
// source, "No" restores it and "Yes" stores the halves; a merge of two meshes, a deletion, and
// the brush radius of the scene's dial; a finished edit held while a mesh task is pending; with
// an attached project, bound or current, the split acts on the current one alone.
#include "support/ToolSession.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "menustates/MenuStateMachine.h"
#include "support/SurfaceMeshes.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolLogic.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolMenuHandler.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolScene.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr int kPrimary = 1;
const glm::vec3 kCentreA(10.0f, 16.0f, 16.0f);
const glm::vec3 kCentreB(22.0f, 16.0f, 16.0f);

std::filesystem::path MakeMeshProject(const std::filesystem::path& folder,
                                      const std::string& name = "volume")
{
    OctreeTest::Source source;
    source.size = glm::ivec3(32);
    source.dataType = ProjectIO::UINT8;
    // A dark volume, so that pictures show the meshes.
    source.value = [](int, int, int, int, int) { return 0u; };
    ProjectIO::Project project = OctreeTest::Convert(folder, source, glm::ivec3(16), 1, {}, name);
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    for (const auto& [name, centre] : {std::pair{"a.obj", kCentreA}, std::pair{"b.obj", kCentreB}})
    {
        auto mesh = VeTest::MakeSurfaceMesh(name, VeTest::Icosphere(2, 4.0f), centre);
        EXPECT_TRUE(mesh->SaveWithColor(db, glm::vec3(200.0f, 100.0f, 50.0f), glm::mat4(1.0f)));
    }
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}

// What the sessions' cases do with the hand, over the current project's meshes.
class MeshCorrectorHand
{
protected:
    virtual ~MeshCorrectorHand() = default;
    virtual VeTest::ToolSession& S() = 0;
    MeshSet& Set() { return *S().Current()->GetMeshSetPtr(); }
    MeshManager& Manager() { return *S().Current()->GetMeshManager(); }
    MeshCorrectorToolLogic* Logic() { return S().Find<MeshCorrectorToolLogic>(kPrimary); }
    glm::vec3 World(const std::string& name, const glm::vec3& local)
    {
        return glm::vec3(Set().GetMeshModelMatrix(Set().GetMesh(name)) * glm::vec4(local, 1.0f));
    }
    // In the current project's store, or in the one given.
    bool Stored(const std::string& name, VoxelProject* project = nullptr)
    {
        const ProjectIO::DBAccessor db =
            (project ? project : S().Current())->GetProjectFile().GetDBAccessor();
        return db.Exists(db.GetExperiment() + "::meshes::" + name);
    }
    // Points the unturned hand's axis (tracking -z) at a point of a mesh from 30 cm behind it
    // and clicks the trigger.
    void Pick(const std::string& name, const glm::vec3& local)
    {
        ASSERT_NE(Set().GetMesh(name), nullptr) << name;
        const glm::vec3 target = World(name, local);
        S().Pose(kPrimary, S().ToTracking(target) + glm::vec3(0.0f, 0.0f, 0.3f));
        S().Frames(2);
        const auto mesh = Set().GetMesh(name);
        ASSERT_EQ(Manager().GetHoveredMesh(true), mesh)
            << name << " visible " << mesh->IsVisible() << " opacity " << mesh->GetOpacity()
            << " collider " << (mesh->GetCollider() != nullptr) << " centre "
            << mesh->GetBoundsCenter().x << "," << mesh->GetBoundsCenter().y << ","
            << mesh->GetBoundsCenter().z << " vertices " << mesh->GetVertexCount();
        S().Click(kPrimary, Qe::VR::IController::Trigger);
    }
    // Runs frames until the state is reached and no mesh task is pending (bounded).
    bool WaitFor(MeshCorrectorState state)
    {
        for (int frame = 0; frame < 300; ++frame)
        {
            if (Logic()->GetState() == state && !Manager().HasPendingTasks())
                return true;
            S().Frames(1);
        }
        return false;
    }
    // The hand unturned at the centre of "a.obj" and a trigger click: the split through the
    // centre, done (bounded).
    bool SplitAThroughItsCentre()
    {
        S().Pose(kPrimary, S().ToTracking(World("a.obj", kCentreA)));
        S().Click(kPrimary, Qe::VR::IController::Trigger);
        return WaitFor(SplitDone);
    }
    // "Yes" to the edit: the frames until the logic is in `idle` and the mesh tasks are done,
    // then three more; false when it does not get there.
    bool SaveAndWait(MeshCorrectorState idle)
    {
        Logic()->SaveChanges();
        if (!WaitFor(idle))
            return false;
        Manager().WaitForPool();
        S().Frames(3);
        return true;
    }
    // "a.obj" split through its centre and stored as "a_p.obj" and "a_n.obj".
    void SplitA()
    {
        Logic()->EnterSplitMode();
        ASSERT_NO_FATAL_FAILURE(Pick("a.obj", kCentreA));
        ASSERT_EQ(Logic()->GetState(), SplitMeshChosen);
        ASSERT_TRUE(SplitAThroughItsCentre());
        ASSERT_TRUE(SaveAndWait(SplitIdle));
        ASSERT_NE(Set().GetMesh("a_p.obj"), nullptr);
        ASSERT_NE(Set().GetMesh("a_n.obj"), nullptr);
    }
    // "b.obj" and the lower half merged and stored as "b_m.obj".
    void MergeBWithTheLowerHalf()
    {
        Logic()->EnterMergeMode();
        ASSERT_NO_FATAL_FAILURE(Pick("b.obj", kCentreB));
        const std::shared_ptr<SurfaceMesh> other = Set().GetMesh("a_n.obj");
        ASSERT_NE(other, nullptr);
        ASSERT_NO_FATAL_FAILURE(Pick("a_n.obj", glm::vec3(other->GetBoundsCenter())));
        ASSERT_TRUE(WaitFor(MergeDone));
        ASSERT_TRUE(SaveAndWait(MergeIdle));
        ASSERT_NE(Set().GetMesh("b_m.obj"), nullptr);
    }
};

// Each case has an engine and a project of its own: the edits are stored in the project, and
// a case makes the meshes it works on (the halves, the merge) itself.
class MeshCorrectorToolSession : public testing::Test, protected MeshCorrectorHand
{
protected:
    void SetUp() override
    {
        VeTest::ToolSessionOptions options;
        options.makeProject = [](const std::filesystem::path& folder)
        { return MakeMeshProject(folder); };
        m_session = std::make_unique<VeTest::ToolSession>(options);
        if (!m_session->Ready())
            GTEST_SKIP() << m_session->SkipReason();
        S().SelectTool(kPrimary, "MeshCorrectorTool");
        for (int frame = 0; frame < 200 && Set().GetMeshList().size() < 2; ++frame)
            S().Frames(1);
        ASSERT_EQ(Set().GetMeshList().size(), 2u);
        ASSERT_NE(Logic(), nullptr);
    }
    VeTest::ToolSession& S() override { return *m_session; }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_F(MeshCorrectorToolSession, ASplitShowsTheHalvesNoRestoresAndYesStoresThem)
{
    ASSERT_NE(Set().GetMesh("a.obj"), nullptr);
    ASSERT_EQ(Logic()->GetState(), SplitIdle);
    Pick("a.obj", kCentreA);
    ASSERT_EQ(Logic()->GetState(), SplitMeshChosen);
    // The hand at the sphere's centre, unturned: the plane holds the centre.
    ASSERT_TRUE(SplitAThroughItsCentre());
    ASSERT_NE(Set().GetMesh("a_p.obj"), nullptr);
    ASSERT_NE(Set().GetMesh("a_n.obj"), nullptr);
    EXPECT_FALSE(Set().GetMesh("a.obj")->IsVisible());
    // Through the middle: each half holds about half the sphere's vertices.
    const int total = Set().GetMesh("a.obj")->GetVertexCount();
    for (const char* half : {"a_p.obj", "a_n.obj"})
    {
        EXPECT_GT(Set().GetMesh(half)->GetVertexCount(), total / 4) << half;
        EXPECT_LT(Set().GetMesh(half)->GetVertexCount(), total) << half;
    }

    // "No": the halves go, the source shows again.
    Logic()->Reset();
    S().Frames(2);
    EXPECT_EQ(Logic()->GetState(), SplitIdle);
    EXPECT_EQ(Set().GetMesh("a_p.obj"), nullptr);
    EXPECT_EQ(Set().GetMesh("a_n.obj"), nullptr);
    EXPECT_TRUE(Set().GetMesh("a.obj")->IsVisible());
    EXPECT_TRUE(Stored("a.obj"));

    // Again, and "Yes": the halves are stored in place of the source.
    Pick("a.obj", kCentreA);
    ASSERT_TRUE(SplitAThroughItsCentre());
    ASSERT_TRUE(SaveAndWait(SplitIdle));
    EXPECT_TRUE(Stored("a_p.obj"));
    EXPECT_TRUE(Stored("a_n.obj"));
    EXPECT_FALSE(Stored("a.obj"));
    EXPECT_EQ(Set().GetMesh("a.obj"), nullptr);
    EXPECT_NE(Set().GetMesh("a_p.obj"), nullptr);
}

TEST_F(MeshCorrectorToolSession, AMergeOfTwoMeshesIsStoredUnderTheFirstsName)
{
    ASSERT_NO_FATAL_FAILURE(SplitA());
    ASSERT_NE(Set().GetMesh("b.obj"), nullptr);
    Logic()->EnterMergeMode();
    ASSERT_EQ(Logic()->GetState(), MergeIdle);
    Pick("b.obj", kCentreB);
    ASSERT_EQ(Logic()->GetState(), MergeFirstChosen);
    // The same mesh again changes nothing.
    Pick("b.obj", kCentreB);
    EXPECT_EQ(Logic()->GetState(), MergeFirstChosen);
    // The lower half: the virtual display floats in front of the user above it.
    const std::shared_ptr<SurfaceMesh> other = Set().GetMesh("a_n.obj");
    ASSERT_NE(other, nullptr);
    const int vertices = Set().GetMesh("b.obj")->GetVertexCount() + other->GetVertexCount();
    Pick("a_n.obj", glm::vec3(other->GetBoundsCenter()));
    ASSERT_TRUE(WaitFor(MergeDone));
    ASSERT_NE(Set().GetMesh("b_m.obj"), nullptr);
    EXPECT_EQ(Set().GetMesh("b_m.obj")->GetVertexCount(), vertices);
    ASSERT_TRUE(SaveAndWait(MergeIdle));
    EXPECT_TRUE(Stored("b_m.obj"));
    EXPECT_FALSE(Stored("b.obj"));
    EXPECT_FALSE(Stored("a_n.obj"));
}

TEST_F(MeshCorrectorToolSession, TheBrushRadiusStartsAtStep25AndWraps)
{
    auto* scene = S().Find<MeshCorrectorToolScene>(kPrimary);
    ASSERT_NE(scene, nullptr);
    S().Frames(2);
    EXPECT_FLOAT_EQ(scene->GetBrushRadius(), 0.0208f);
    scene->GetDial().SetStepIndex(49, 1);
    EXPECT_FLOAT_EQ(scene->GetBrushRadius(), 0.04f);
    scene->GetDial().SetStepIndex(0, 1);
    EXPECT_FLOAT_EQ(scene->GetBrushRadius(), 0.0008f);
    scene->GetDial().SetStepIndex(25, 1);
}

TEST_F(MeshCorrectorToolSession, EachModeLabelsItsRadialButtons)
{
    auto* radial = S().ActiveTool(kPrimary)->Find<HexaRadialMenuComponent>();
    ASSERT_NE(radial, nullptr);
    auto labels = [radial]
    {
        std::vector<std::string> out;
        for (int button : {0, 1, 2, 3})
            out.push_back(radial->GetButtonLabel(HexaButtonSlot(button)));
        return out;
    };
    struct Case
    {
        void (MeshCorrectorToolLogic::*enter)();
        MeshCorrectorState state;
        std::vector<std::string> labels;
    };
    for (const Case& c : std::vector<Case>{
             {&MeshCorrectorToolLogic::EnterMergeMode,
              MergeIdle,
              {"Reset", "Brush Mode", "Split Mode", "Delete Mode"}},
             {&MeshCorrectorToolLogic::EnterBrushMode,
              BrushIdle,
              {"Reset", "Save Changes", "Merge Mode", "Split Mode"}},
             // Delete mode leaves button 0 as it was.
             {&MeshCorrectorToolLogic::EnterDeleteMode,
              DeleteIdle,
              {"Reset", "Brush Mode", "Merge Mode", "Split Mode"}},
             {&MeshCorrectorToolLogic::EnterSplitMode,
              SplitIdle,
              {"Reset", "Brush Mode", "Delete Mode", "Merge Mode"}},
         })
    {
        (Logic()->*c.enter)();
        EXPECT_EQ(Logic()->GetState(), c.state);
        EXPECT_EQ(labels(), c.labels) << int(c.state);
    }
}

TEST_F(MeshCorrectorToolSession, ADeletionIsStoredOnlyAfterYes)
{
    ASSERT_NO_FATAL_FAILURE(SplitA());
    ASSERT_NO_FATAL_FAILURE(MergeBWithTheLowerHalf());
    ASSERT_NE(Set().GetMesh("b_m.obj"), nullptr);
    Logic()->EnterDeleteMode();
    Pick("b_m.obj", kCentreB + glm::vec3(0.0f, 0.0f, -1.0f));
    ASSERT_EQ(Logic()->GetState(), DeleteChosen);
    // "No" keeps it.
    Logic()->Reset();
    EXPECT_EQ(Logic()->GetState(), DeleteIdle);
    EXPECT_NE(Set().GetMesh("b_m.obj"), nullptr);
    Pick("b_m.obj", kCentreB + glm::vec3(0.0f, 0.0f, -1.0f));
    ASSERT_EQ(Logic()->GetState(), DeleteChosen);
    Logic()->SaveChanges();
    ASSERT_TRUE(WaitFor(DeleteIdle));
    S().Frames(2);
    EXPECT_EQ(Set().GetMesh("b_m.obj"), nullptr);
    EXPECT_FALSE(Stored("b_m.obj"));
    Logic()->EnterSplitMode();
}

TEST_F(MeshCorrectorToolSession, ABrushSaveRemovesExactlyThePaintedVertices)
{
    ASSERT_NO_FATAL_FAILURE(SplitA());
    const std::shared_ptr<SurfaceMesh> mesh = Set().GetMesh("a_p.obj");
    ASSERT_NE(mesh, nullptr);
    Logic()->EnterBrushMode();
    // Low on the half: the virtual display floats above the user's eyes.
    Pick("a_p.obj", kCentreA + glm::vec3(0.0f, 0.0f, 0.5f));
    ASSERT_EQ(Logic()->GetState(), BrushMeshChosen);
    // The tip on the half's top, where its vertices lie.
    const glm::vec3 top = World("a_p.obj", kCentreA + glm::vec3(0.0f, 0.0f, 4.0f));
    S().Pose(kPrimary, S().ToTracking(top) + glm::vec3(0.0f, 0.0f, 0.07f));
    const int before = mesh->GetVertexCount();
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_TRUE(Logic()->IsPainting());
    S().Frames(3);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_FALSE(Logic()->IsPainting());
    S().Frames(1);
    const int painted = mesh->GetPaintedVertexCount();
    ASSERT_GT(painted, 0);
    ASSERT_LT(painted, before);
    Logic()->SaveChanges();
    ASSERT_TRUE(WaitFor(BrushIdle));
    EXPECT_EQ(mesh->GetVertexCount(), before - painted);
    EXPECT_TRUE(Stored("a_p.obj"));
    Logic()->EnterSplitMode();
}

TEST_F(MeshCorrectorToolSession, TheWristSelectionCancelsAChoiceWithAPulse)
{
    ASSERT_NO_FATAL_FAILURE(SplitA());
    auto* menu = S().Find<MeshCorrectorToolMenuHandler>(kPrimary);
    ASSERT_NE(menu, nullptr);
    Logic()->EnterSplitMode();
    Pick("a_p.obj", kCentreA + glm::vec3(0.0f, 0.0f, 0.5f));
    ASSERT_EQ(Logic()->GetState(), SplitMeshChosen);
    S().Frames(1);
    EXPECT_TRUE(Set().GetMesh("a_p.obj")->IsHighlighted());
    const size_t pulses = S().Pulses(kPrimary).size();
    Qe::BasicEvents::GUIAction action;
    action.action = "mesh_bounded_slice"; // accepted, changes nothing
    menu->OnEvent(action);
    EXPECT_EQ(Logic()->GetState(), SplitMeshChosen);
    action.action = "wrist_selection_action";
    menu->OnEvent(action);
    S().Frames(1);
    EXPECT_EQ(Logic()->GetState(), SplitIdle);
    EXPECT_TRUE(Logic()->GetSelectedMeshes().empty());
    const std::vector<uint16_t> after = S().Pulses(kPrimary);
    ASSERT_EQ(after.size(), pulses + 1);
    EXPECT_EQ(after.back(), 1000);
}

TEST_F(MeshCorrectorToolSession, TheHoveredMeshIsDrawnHighlighted)
{
    // The upper half alone: the lower one merged into the other sphere, and that deleted.
    ASSERT_NO_FATAL_FAILURE(SplitA());
    ASSERT_NO_FATAL_FAILURE(MergeBWithTheLowerHalf());
    Logic()->EnterDeleteMode();
    ASSERT_NO_FATAL_FAILURE(Pick("b_m.obj", kCentreB + glm::vec3(0.0f, 0.0f, -1.0f)));
    ASSERT_EQ(Logic()->GetState(), DeleteChosen);
    Logic()->SaveChanges();
    ASSERT_TRUE(WaitFor(DeleteIdle));
    S().Frames(2);
    ASSERT_EQ(Set().GetMesh("b_m.obj"), nullptr);
    // Its top brushed away.
    Logic()->EnterBrushMode();
    ASSERT_NO_FATAL_FAILURE(Pick("a_p.obj", kCentreA + glm::vec3(0.0f, 0.0f, 0.5f)));
    ASSERT_EQ(Logic()->GetState(), BrushMeshChosen);
    S().Pose(kPrimary, S().ToTracking(World("a_p.obj", kCentreA + glm::vec3(0.0f, 0.0f, 4.0f))) +
                           glm::vec3(0.0f, 0.0f, 0.07f));
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    S().Frames(3);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    S().Frames(1);
    Logic()->SaveChanges();
    ASSERT_TRUE(WaitFor(BrushIdle));
    ASSERT_NE(Set().GetMesh("a_p.obj"), nullptr);
    Logic()->EnterSplitMode();
    const glm::vec3 point = World("a_p.obj", kCentreA + glm::vec3(0.0f, 0.0f, 0.5f));
    const glm::vec3 top = World("a_p.obj", kCentreA + glm::vec3(0.0f, -2.0f, 3.0f)); // looked at
    const glm::ivec2 size(96, 96);
    auto picture = [&](bool hovered, const char* name)
    {
        const glm::vec3 hand = S().ToTracking(point) + glm::vec3(0.0f, 0.0f, 0.3f);
        // Pointing at the mesh, or with the hand turned away from it.
        S().Pose(kPrimary, hovered ? hand : hand + glm::vec3(0.0f, 0.0f, 0.6f),
                 hovered ? glm::mat4(1.0f)
                         : glm::rotate(glm::mat4(1.0f), 3.14159f, glm::vec3(0.0f, 1.0f, 0.0f)));
        S().LookAt(S().ToTracking(top) + glm::vec3(0.0f, 0.25f, 0.35f), S().ToTracking(top));
        S().Frames(2);
        EXPECT_EQ(Manager().GetHoveredMesh(true) == Set().GetMesh("a_p.obj"), hovered) << name;
        return S().Picture(size, name);
    };
    const Raster lit = picture(true, "mesh-hovered");
    const Raster plain = picture(false, "mesh-not-hovered");
    ASSERT_TRUE(lit.Valid() && plain.Valid());
    // Only the highlight differs: warm pixels on the hovered mesh, none elsewhere.
    int differing = 0, warm = 0;
    for (int y = 0; y < size.y; ++y)
    {
        const uint8_t* a = lit.GetScanLinePtr(y, 0, false);
        const uint8_t* b = plain.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < size.x; ++x)
        {
            const int d = std::abs(int(a[3 * x]) - int(b[3 * x])) +
                          std::abs(int(a[3 * x + 1]) - int(b[3 * x + 1])) +
                          std::abs(int(a[3 * x + 2]) - int(b[3 * x + 2]));
            if (d <= 24)
                continue;
            ++differing;
            warm += a[3 * x + 2] + 40 < a[3 * x] ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 10);
    EXPECT_GT(warm, differing / 2);
}

// The corrected meshes outlive the project: after a split and a merge, the project closed
// and opened again holds the stored meshes alone, each with the vertices and the place it had,
// and the corrector works on them.
TEST_F(MeshCorrectorToolSession, SplitAndMergedMeshesAreReadBackAfterTheProjectIsReopened)
{
    ASSERT_NO_FATAL_FAILURE(SplitA());
    ASSERT_NO_FATAL_FAILURE(MergeBWithTheLowerHalf());
    std::map<std::string, std::pair<int, glm::vec3>> before;
    for (const std::shared_ptr<SurfaceMesh>& mesh : Set().GetMeshList())
        before[mesh->GetName()] = {mesh->GetVertexCount(), mesh->GetBoundsCenter()};
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before.count("a_p.obj"), 1u);
    ASSERT_EQ(before.count("b_m.obj"), 1u);

    ASSERT_TRUE(S().ReopenProjects());
    for (int frame = 0; frame < 300 && Set().GetMeshList().size() < before.size(); ++frame)
        S().Frames(1);
    Manager().WaitForPool();
    S().Frames(3);
    std::map<std::string, std::pair<int, glm::vec3>> after;
    for (const std::shared_ptr<SurfaceMesh>& mesh : Set().GetMeshList())
        after[mesh->GetName()] = {mesh->GetVertexCount(), mesh->GetBoundsCenter()};
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, shape] : before)
    {
        ASSERT_EQ(after.count(name), 1u) << name;
        EXPECT_EQ(after[name].first, shape.first) << name;
        EXPECT_LT(glm::distance(after[name].second, shape.second), 1e-4f) << name;
    }
    // The corrector picks the merged mesh of the reopened project.
    S().SelectTool(kPrimary, "MeshCorrectorTool");
    ASSERT_NE(Logic(), nullptr);
    Logic()->EnterDeleteMode();
    S().Frames(1);
    const std::shared_ptr<SurfaceMesh> merged = Set().GetMesh("b_m.obj");
    ASSERT_NE(merged, nullptr);
    ASSERT_NO_FATAL_FAILURE(Pick("b_m.obj", kCentreB));
}

// A mesh task of the project still under way (its count raised, as a load or a save raises
// it) holds a finished split or merge where it is: no mode change, reset, cancel or save
// drops or stores the new meshes until the task is done; and a merge does not start.
TEST_F(MeshCorrectorToolSession, APendingMeshTaskHoldsAFinishedEditWhereItIs)
{
    struct PendingTask
    {
        explicit PendingTask(MeshManager& manager) : manager(manager)
        {
            manager.ChangePendingTaskCount(+1);
        }
        ~PendingTask() { manager.ChangePendingTaskCount(-1); }
        MeshManager& manager;
    };
    const std::vector<std::pair<const char*, void (MeshCorrectorToolLogic::*)()>> actions = {
        {"split mode", &MeshCorrectorToolLogic::EnterSplitMode},
        {"merge mode", &MeshCorrectorToolLogic::EnterMergeMode},
        {"delete mode", &MeshCorrectorToolLogic::EnterDeleteMode},
        {"brush mode", &MeshCorrectorToolLogic::EnterBrushMode},
        {"reset", &MeshCorrectorToolLogic::Reset},
        {"cancel", &MeshCorrectorToolLogic::Cancel},
        {"save", &MeshCorrectorToolLogic::SaveChanges},
    };
    auto holds = [&](MeshCorrectorState done, const std::vector<std::string>& made)
    {
        PendingTask pending(Manager());
        for (const auto& [name, action] : actions)
        {
            (Logic()->*action)();
            S().Frames(1);
            EXPECT_EQ(Logic()->GetState(), done) << name;
            for (const std::string& mesh : made)
            {
                EXPECT_NE(Set().GetMesh(mesh), nullptr) << name << " " << mesh;
                EXPECT_FALSE(Stored(mesh)) << name << " " << mesh;
            }
        }
    };

    Pick("a.obj", kCentreA);
    ASSERT_EQ(Logic()->GetState(), SplitMeshChosen);
    ASSERT_TRUE(SplitAThroughItsCentre());
    holds(SplitDone, {"a_p.obj", "a_n.obj"});
    EXPECT_FALSE(Set().GetMesh("a.obj")->IsVisible());
    // With the task done, "No" takes the halves back.
    Logic()->Reset();
    S().Frames(2);
    EXPECT_EQ(Logic()->GetState(), SplitIdle);
    EXPECT_EQ(Set().GetMesh("a_p.obj"), nullptr);
    EXPECT_TRUE(Set().GetMesh("a.obj")->IsVisible());

    Logic()->EnterMergeMode();
    ASSERT_NO_FATAL_FAILURE(Pick("a.obj", kCentreA));
    ASSERT_EQ(Logic()->GetState(), MergeFirstChosen);
    {
        PendingTask pending(Manager());
        ASSERT_NO_FATAL_FAILURE(Pick("b.obj", kCentreB));
        S().Frames(2);
        EXPECT_EQ(Logic()->GetState(), MergeFirstChosen);
        EXPECT_EQ(Set().GetMesh("a_m.obj"), nullptr);
    }
    ASSERT_NO_FATAL_FAILURE(Pick("b.obj", kCentreB));
    ASSERT_TRUE(WaitFor(MergeDone));
    holds(MergeDone, {"a_m.obj"});
    Logic()->Reset();
    S().Frames(2);
    EXPECT_EQ(Logic()->GetState(), MergeIdle);
    EXPECT_EQ(Set().GetMesh("a_m.obj"), nullptr);
    EXPECT_TRUE(Stored("a.obj"));
    EXPECT_TRUE(Stored("b.obj"));
    Logic()->EnterSplitMode();
}

namespace
{
// Two projects with the same two meshes, the second attached to the first and bound.
class MeshCorrectorTwoProjects : public testing::TestWithParam<VeTest::SessionProjects>,
                                 protected MeshCorrectorHand
{
protected:
    void SetUp() override
    {
        VeTest::ToolSessionOptions options = VeTest::WithProjects(GetParam());
        options.makeProject = [](const std::filesystem::path& folder)
        { return MakeMeshProject(folder); };
        options.makeAttachedProject = [](const std::filesystem::path& folder)
        { return MakeMeshProject(folder, "attached"); };
        m_session = std::make_unique<VeTest::ToolSession>(options);
        if (!m_session->Ready())
            GTEST_SKIP() << m_session->SkipReason();
        ASSERT_NE(S().Attached(), nullptr);
        ASSERT_EQ(S().Current(), GetParam().attachedCurrent ? S().Attached() : S().Project());
        S().SelectTool(kPrimary, "MeshCorrectorTool");
        for (int frame = 0;
             frame < 200 && !(Meshes(S().Project()) >= 2 && Meshes(S().Attached()) >= 2); ++frame)
            S().Frames(1);
        ASSERT_NE(Logic(), nullptr);
    }
    static size_t Meshes(VoxelProject* project)
    {
        return project->GetMeshSetPtr()->GetMeshList().size();
    }
    VeTest::ToolSession& S() override { return *m_session; }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

// The split and its "Yes" act on the current project alone: its mesh set and its store; the
// other project keeps its source mesh, shown and stored, and gains no halves.
TEST_P(MeshCorrectorTwoProjects, ASplitIsStoredInTheCurrentProjectOnly)
{
    VoxelProject* current = S().Current();
    VoxelProject* other = current == S().Project() ? S().Attached() : S().Project();
    MeshSet& otherSet = *other->GetMeshSetPtr();
    ASSERT_NE(other->GetMeshManager(), current->GetMeshManager());
    ASSERT_NE(other->GetProjectFile().GetPathToVegFile(),
              current->GetProjectFile().GetPathToVegFile());
    ASSERT_NE(Set().GetMesh("a.obj"), nullptr);
    Pick("a.obj", kCentreA);
    ASSERT_EQ(Logic()->GetState(), SplitMeshChosen);
    ASSERT_EQ(Logic()->GetSelectedMeshes().front(), Set().GetMesh("a.obj"));
    ASSERT_TRUE(SplitAThroughItsCentre());
    EXPECT_NE(Set().GetMesh("a_p.obj"), nullptr);
    EXPECT_EQ(otherSet.GetMesh("a_p.obj"), nullptr);
    EXPECT_TRUE(otherSet.GetMesh("a.obj")->IsVisible());
    Logic()->SaveChanges();
    ASSERT_TRUE(WaitFor(SplitIdle));
    Manager().WaitForPool();
    other->GetMeshManager()->WaitForPool();
    S().Frames(3);
    EXPECT_TRUE(Stored("a_p.obj", current));
    EXPECT_TRUE(Stored("a_n.obj", current));
    EXPECT_FALSE(Stored("a.obj", current));
    EXPECT_TRUE(Stored("a.obj", other));
    EXPECT_FALSE(Stored("a_p.obj", other));
    EXPECT_FALSE(Stored("a_n.obj", other));
    ASSERT_NE(otherSet.GetMesh("a.obj"), nullptr);
    EXPECT_TRUE(otherSet.GetMesh("a.obj")->IsVisible());
}

INSTANTIATE_TEST_SUITE_P(Projects, MeshCorrectorTwoProjects, VeTest::AttachedSessionProjects(),
                         VeTest::SessionProjectsName);
