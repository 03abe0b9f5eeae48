#include "support/MeshSetFakes.h"

#include "support/ClosedMeshes.h"
#include "support/ProjectPaths.h"
#include "support/SurfaceMeshes.h"
#include "support/TempDir.h"

#include <cfloat>
#include <cstdlib>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>

namespace
{
std::shared_ptr<SurfaceMesh> Sphere(const std::string& name, const glm::vec3& at,
                                    float radius = 1.0f)
{
    return VeTest::MakeSurfaceMesh(name, VeTest::Icosphere(2, radius), at);
}

template <typename T> void Put(std::ofstream& out, const T& value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof(T));
}
} // namespace

TEST(MeshSet, StoredBoxesAnnounceTheirMeshesByTheLastPieceOfTheKey)
{
    VeTest::HostedSet hosted;
    MeshSet& set = *hosted.set;
    set.AnnounceStoredMeshes(
        {{"exp::meshBoundingBoxes::liver", {glm::vec3(0.0f), glm::vec3(1.0f)}},
         {"exp::meshBoundingBoxes::a:b", {glm::vec3(-2.0f), glm::vec3(0.5f)}}});
    EXPECT_EQ(set.GetPendingMeshNames(), (std::vector<std::string>{"liver", "b"}));
    EXPECT_EQ(set.GetStoredBounds().count("liver"), 1u);
    EXPECT_EQ(set.GetBoundingBox().min, glm::vec3(-2.0f));
    EXPECT_EQ(set.GetBoundingBox().max, glm::vec3(1.0f));
    EXPECT_TRUE(set.HasMeshes());

    // A name announced twice leaves with one mark; the last mark refreshes the opacities.
    set.AddPendingMeshName("liver");
    hosted.host->catalog->opacities["liver"] = 0.25f;
    auto liver = Sphere("liver", glm::vec3(0.0f));
    set.AddMesh(liver);
    set.MarkMeshLoaded("liver", false);
    EXPECT_EQ(set.GetPendingMeshNames(), (std::vector<std::string>{"b"}));
    hosted.host->catalog->opacities["liver"] = 0.5f;
    set.MarkMeshLoaded("b", false);
    EXPECT_TRUE(set.GetPendingMeshNames().empty());
    EXPECT_EQ(liver->GetOpacity(), 0.5f);
    EXPECT_EQ(set.GetMesh("liver"), liver);
}

TEST(MeshSet, RemovalsKeepTheOrderAndDiscardOnlyTheNewMeshes)
{
    VeTest::HostedSet hosted;
    MeshSet& set = *hosted.set;
    hosted.Load(Sphere("a", glm::vec3(0.0f)));
    hosted.Load(Sphere("b", glm::vec3(3.0f)), true);
    hosted.Load(Sphere("c", glm::vec3(6.0f)), true);
    EXPECT_EQ(set.GetNewMeshCount(), 2u);

    set.RemoveMesh("");
    set.RemoveMesh("unknown");
    EXPECT_TRUE(hosted.host->session->sentTransforms.empty());
    EXPECT_EQ(set.GetMeshList().size(), 3u);

    set.RemoveLastMeshes();
    ASSERT_EQ(set.GetMeshList().size(), 1u);
    EXPECT_EQ(set.GetMeshList()[0]->GetName(), "a");
    EXPECT_EQ(set.GetNewMeshCount(), 0u);
    EXPECT_EQ(hosted.host->catalog->pending, 0);
    EXPECT_EQ(hosted.host->catalog->newColorClears, 1);

    // A removed mesh's shared transform goes back to the identity.
    set.RemoveMesh("a");
    EXPECT_TRUE(set.GetMeshList().empty());
    ASSERT_EQ(hosted.host->session->sentTransforms.size(), 1u);
    EXPECT_EQ(hosted.host->session->sentTransforms[0].first, "a");
    EXPECT_EQ(hosted.host->session->sentTransforms[0].second, glm::mat4(1.0f));
}

TEST(MeshSet, TheDrawOrderIsOpaqueFarToNearThenTranslucentAndStrictForSorting)
{
    struct Case
    {
        float opacityA, distanceA, opacityB, distanceB;
        bool aFirst, bFirst;
    };
    const Case cases[] = {
        {1.0f, 9.0f, 1.0f, 4.0f, true, false},  // opaque: far first
        {0.5f, 1.0f, 1.0f, 4.0f, false, true},  // translucent after any opaque
        {0.5f, 9.0f, 0.3f, 4.0f, true, false},  // translucent: far box first
        {0.0f, 9.0f, 0.0f, 4.0f, false, false}, // two invisible ones: unordered
        {0.0f, 9.0f, 0.3f, 4.0f, false, true},  // invisible ones go last
    };
    for (const Case& c : cases)
    {
        auto a = Sphere("a", glm::vec3(0.0f)), b = Sphere("b", glm::vec3(0.0f));
        a->SetOpacity(c.opacityA);
        b->SetOpacity(c.opacityB);
        a->UpdateViewDistances(glm::vec3(c.distanceA + 1.0f, 0, 0), glm::mat4(1.0f));
        b->UpdateViewDistances(glm::vec3(c.distanceB + 1.0f, 0, 0), glm::mat4(1.0f));
        EXPECT_EQ(MeshSet::DrawsBefore(*a, *b), c.aFirst) << c.opacityA << " " << c.opacityB;
        EXPECT_EQ(MeshSet::DrawsBefore(*b, *a), c.bFirst) << c.opacityA << " " << c.opacityB;
    }

    // Many invisible meshes among translucent ones at every distance sort without fault;
    // the just-created meshes at the end stay where they are.
    VeTest::HostedSet hosted;
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i)
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        const std::string name = "m" + std::to_string(i);
#pragma GCC diagnostic pop
        hosted.host->catalog->opacities[name] = i % 3 == 0 ? 0.0f : i % 3 == 1 ? 0.5f : 1.0f;
        hosted.Load(Sphere(name, glm::vec3(float(random() % 100), 0.0f, 0.0f), 0.5f), i >= 298);
    }
    const auto before = hosted.set->GetMeshList();
    hosted.set->Update(nullptr, glm::vec3(-10.0f, 0.0f, 0.0f), 0.0f);
    const auto after = hosted.set->GetMeshList();
    EXPECT_EQ(after[298], before[298]);
    EXPECT_EQ(after[299], before[299]);
    for (size_t i = 0; i + 1 < 298; ++i)
        EXPECT_FALSE(MeshSet::DrawsBefore(*after[i + 1], *after[i])) << i;
}

TEST(MeshSet, TheSetTransformIsStoredAndCutPlanesAndRegionsComeIntoStoredSpace)
{
    VeTest::HostedSet hosted;
    MeshSet& set = *hosted.set;
    const glm::mat4 t = glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f));
    const glm::mat4 b = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    set.SetBaseTransform(b);
    set.SetTransform(t);
    ASSERT_EQ(hosted.host->catalog->savedSetTransforms.size(), 1u);
    EXPECT_EQ(hosted.host->catalog->savedSetTransforms[0], t);
    EXPECT_EQ(set.GetSetTransformProduct(), t * b);

    // The plane x = 12 of project space (n = (1, 0, 0), d = -12) is x = 1 in stored space.
    set.SetCutPlane(glm::vec4(1.0f, 0.0f, 0.0f, -12.0f), 3);
    EXPECT_NEAR(set.GetPlanePoint(3).x, 1.0f, 1e-6f);
    EXPECT_NEAR(set.GetPlaneDirection(3).x, 1.0f, 1e-6f);
    set.SetCutPlane(glm::vec4(1.0f), 10); // no such slot
    EXPECT_EQ(set.GetPlanePoint(9), glm::vec4(0.0f));

    // A region that holds the second sphere only (project space) hides the first.
    auto near = Sphere("near", glm::vec3(0.0f), 0.5f),
         far = Sphere("far", glm::vec3(5.0f, 0.0f, 0.0f), 0.5f);
    hosted.Load(near);
    hosted.Load(far);
    hosted.host->roiShown = true;
    hosted.host->roiMin = glm::vec3(18.0f, -2.0f, -2.0f);
    hosted.host->roiMax = glm::vec3(22.0f, 2.0f, 2.0f);
    set.ApplyRegionOfInterest();
    EXPECT_FALSE(near->IsVisible());
    EXPECT_TRUE(far->IsVisible());
    hosted.host->roiShown = false;
    set.ApplyRegionOfInterest();
    EXPECT_TRUE(near->IsVisible());
}

TEST(MeshSet, ReviewWalksTheUngradedTagsInNameOrderAndPicksOnlyTheirMeshes)
{
    VeTest::HostedSet hosted;
    MeshSet& set = *hosted.set;
    auto& tags = hosted.host->catalog->tags;
    for (const char* name : {"alpha", "beta", "gamma"})
        tags[name] = std::make_shared<MeshTag>(MeshTag{name, 0, 0.0f});
    tags["beta"]->grade = 1;
    set.SetMeshReviewMode(true);
    EXPECT_EQ(set.GetReviewedTag(), tags["gamma"]);
    EXPECT_TRUE(set.NextReviewedTag());
    EXPECT_EQ(set.GetReviewedTag(), tags["alpha"]);
    set.SetReviewedTagGrade(2);
    EXPECT_EQ(tags["alpha"]->grade, 2);
    tags["gamma"]->grade = 1;
    EXPECT_FALSE(set.NextReviewedTag());
    EXPECT_EQ(set.GetReviewedTag(), tags["alpha"]);

    // Review time runs while the tag is reviewed; untagged meshes are not picked.
    auto tagged = Sphere("tagged", glm::vec3(0.0f, 0.0f, -10.0f));
    auto plain = Sphere("plain", glm::vec3(0.0f, 0.0f, -5.0f));
    tagged->SetTags({tags["alpha"]});
    hosted.Load(tagged);
    hosted.Load(plain);
    set.Update(nullptr, glm::vec3(0.0f), 0.25f);
    EXPECT_FLOAT_EQ(tags["alpha"]->reviewTime, 0.25f);
    EXPECT_EQ(set.FindNearestMesh(glm::vec3(0.0f), glm::vec3(0, 0, -1)).second, tagged);
    set.SetMeshReviewMode(false);
    EXPECT_EQ(set.FindNearestMesh(glm::vec3(0.0f), glm::vec3(0, 0, -1)).second, plain);

    // Without a current project review mode stays as it is.
    hosted.host->hasProject = false;
    set.SetMeshReviewMode(true);
    EXPECT_FALSE(set.GetMeshReviewMode());
}

// Random rays against transformed meshes, compared with a brute-force ray-triangle test of
// every triangle in NumPy: the same mesh and distance; a cut plane rejects the hits behind
// it and lets the next mesh answer.
TEST(MeshSet, PicksAgreeWithABruteForceRayTriangleTest)
{
    VeTest::HostedSet hosted;
    MeshSet& set = *hosted.set;
    hosted.host->placement = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 1, 0));
    set.SetBaseTransform(glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 0.0f, 0.0f)));
    set.SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(1.5f)));
    std::vector<std::shared_ptr<SurfaceMesh>> meshes = {
        VeTest::MakeSurfaceMesh("sphere", VeTest::Icosphere(2, 1.0f), glm::vec3(0, 0, -4)),
        VeTest::MakeSurfaceMesh("torus", VeTest::Torus(1.2f, 0.4f, 24, 12), glm::vec3(1, 0.5f, -6)),
        VeTest::MakeSurfaceMesh("small", VeTest::Icosphere(1, 0.5f), glm::vec3(-1.5f, -0.5f, -3))};
    meshes[1]->SetTransform(glm::rotate(glm::mat4(1.0f), 0.9f, glm::vec3(1, 0, 0)));
    for (const auto& mesh : meshes)
        hosted.Load(mesh);
    set.Update(nullptr, glm::vec3(0.0f), 0.0f);

    // Rays from near the viewer towards points near the meshes' vertices: most hit, some
    // pass beside.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-0.6f, 0.6f);
    std::vector<std::pair<glm::vec3, glm::vec3>> rays;
    for (int i = 0; i < 200; ++i)
    {
        const auto& mesh = meshes[random() % meshes.size()];
        const glm::vec3 vertex =
            mesh->GetPosition(int32_t(random() % uint32_t(mesh->GetVertexCount())));
        const glm::vec3 target(set.GetMeshModelMatrix(mesh) * glm::vec4(vertex, 1.0f));
        const glm::vec3 origin(spread(random), spread(random), 1.0f);
        const glm::vec3 jitter(spread(random), spread(random), spread(random));
        rays.emplace_back(origin, glm::normalize(target + jitter - origin));
    }

    VeTest::TempDir folder;
    const auto write = [&](bool cut)
    {
        std::ofstream out(folder.Path() / "scene.bin", std::ios::binary);
        Put(out, int32_t(meshes.size()));
        for (const auto& mesh : meshes)
        {
            const glm::mat4 model = set.GetMeshModelMatrix(mesh);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    Put(out, model[c][r]);
            Put(out, mesh->GetVertexCount());
            for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
                for (int a = 0; a < 3; ++a)
                    Put(out, mesh->GetPosition(v)[a]);
            Put(out, mesh->GetIndexCount());
            for (int32_t i = 0; i < mesh->GetIndexCount(); ++i)
                Put(out, int32_t(mesh->GetIndex(i)));
            // Where the stored hit is tested against the plane: B^-1 M B.
            const glm::mat4 cutSpace = glm::inverse(set.GetBaseTransform()) * mesh->GetTransform() *
                                       set.GetBaseTransform();
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    Put(out, cutSpace[c][r]);
        }
        Put(out, int32_t(cut ? 1 : 0));
        for (int a = 0; a < 3; ++a)
            Put(out, set.GetPlanePoint(0)[a]);
        for (int a = 0; a < 3; ++a)
            Put(out, set.GetPlaneDirection(0)[a]);
        Put(out, int32_t(rays.size()));
        for (const auto& [o, d] : rays)
            for (int a = 0; a < 6; ++a)
                Put(out, a < 3 ? o[a] : d[a - 3]);
    };
    const auto compare = [&](const char* what)
    {
        const std::string command = "timeout 120 /usr/bin/python3 '" +
                                    (VE_TEST_SOURCE_DIR / "pick_bruteforce.py").string() + "' '" +
                                    folder.Path().string() + "' 1>&2";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
        std::ifstream in(folder.Path() / "hits.txt");
        int hits = 0;
        for (size_t r = 0; r < rays.size(); ++r)
        {
            int index = -2;
            float t = 0.0f;
            in >> index >> t;
            const auto [distance, mesh] = set.FindNearestMesh(rays[r].first, rays[r].second);
            if (index < 0)
            {
                EXPECT_EQ(mesh, nullptr) << what << " ray " << r;
                EXPECT_EQ(distance, FLT_MAX);
                continue;
            }
            ++hits;
            ASSERT_NE(mesh, nullptr) << what << " ray " << r;
            EXPECT_EQ(mesh->GetName(), meshes[size_t(index)]->GetName()) << what << " ray " << r;
            EXPECT_NEAR(distance, t, 1e-3f) << what << " ray " << r;
        }
        EXPECT_GT(hits, 40) << what;
    };
    write(false);
    compare("uncut");

    // The plane z = -4.5 of project space keeps what lies beyond it (n points away).
    set.SetCutPlane(glm::vec4(0.0f, 0.0f, -1.0f, -4.5f), 0);
    set.SetCutPlaneCount(1);
    write(true);
    compare("cut");
}
