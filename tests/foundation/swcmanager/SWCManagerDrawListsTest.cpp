// What a frame of the skeleton adds to a geometry renderer: tubes per edge and spheres per
// vertex with their sizes and colours, the tracing overlay, the Sholl shells and the cut
// planes (lists only; the pictures are in SWCManagerPixelsTest).
#include "SWCManagerTestAccess.h"

#include "foundation/swcmanager/SWCProjectContext.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "sharedconstants/LabelPalette.h"

#include <glm/gtc/matrix_transform.hpp>
#include <thread>

using Access = SWCManagerTestAccess;

namespace
{
class FakeProject : public SWCProjectContext
{
public:
    std::vector<glm::vec4> planes;
    std::vector<glm::vec4> GetSkeletonCutPlanes() const override { return planes; }
};

struct Drawn
{
    glm::vec3 position;
    float size;
    glm::ivec4 colour;
};

std::vector<Drawn> Take(const GeometryRenderer& r, const std::vector<int32_t>& indices)
{
    std::vector<Drawn> drawn;
    for (const int32_t i : indices)
    {
        const GeometryRenderer::Vertex& v = r.GetVertices()[size_t(i)];
        drawn.push_back({v.position, v.size, v.GetColour()});
    }
    return drawn;
}

glm::ivec4 Palette(int i, int alpha = 255)
{
    return glm::ivec4(GetLabelColorInt(i), alpha);
}

// A Y: 0 the root (type 1), 1 below it (type 3), 2 below 1 (type 2), each radius 1 + id.
void BuildY(SWCManager& skeleton)
{
    ConfigManager::SetBoolVariable("demoMode", true);
    const glm::vec3 at[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const int32_t types[3] = {1, 3, 2};
    for (int i = 0; i < 3; ++i)
    {
        glm::vec3 p = at[i];
        skeleton.InsertPoint(p, 1.0f + float(i), types[i]);
    }
    skeleton.InsertEdge(1, 0);
    skeleton.InsertEdge(2, 1);
}
} // namespace

TEST(SWCManagerDrawLists, EdgesAreTubesFromParentToChildAndVerticesSpheres)
{
    SWCTest::Store store;
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.5f);
    SWCManager skeleton;
    // As in the standard build, whatever the proof-reading build option says.
    Access::SetProofreading(skeleton, false);
    BuildY(skeleton);
    // Scale 2 everywhere: H = 2 (transform) x 1.5 = 3; the project's scale is the renderer's
    // to apply, as it draws in the project's space.
    skeleton.SetTransform(
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)), glm::vec3(2.0f)));
    FakeProject project;
    GeometryRenderer renderer;
    skeleton.Update(&renderer, &project);

    const std::vector<Drawn> tubes = Take(renderer, renderer.GetSWCCylinderIndices());
    ASSERT_EQ(tubes.size(), 4u);
    EXPECT_EQ(tubes[0].position, glm::vec3(0, 0, -5)); // the parent first
    EXPECT_EQ(tubes[1].position, glm::vec3(2, 0, -5));
    EXPECT_FLOAT_EQ(tubes[0].size, 3.0f);
    EXPECT_FLOAT_EQ(tubes[1].size, 6.0f);
    EXPECT_EQ(tubes[0].colour, Palette(1));
    EXPECT_EQ(tubes[1].colour, Palette(3));
    EXPECT_EQ(tubes[3].position, glm::vec3(2, 2, -5));
    const std::vector<Drawn> spheres = Take(renderer, renderer.GetSWCSphereIndices());
    ASSERT_EQ(spheres.size(), 3u);
    EXPECT_EQ(spheres[2].colour, Palette(2));
    EXPECT_FLOAT_EQ(spheres[2].size, 9.0f);
    EXPECT_TRUE(renderer.GetPointIndices().empty());

    // Marked persistent: a clear that keeps it leaves the skeleton in place.
    renderer.Clear(true);
    EXPECT_EQ(renderer.GetSWCSphereIndices().size(), 3u);
    EXPECT_EQ(renderer.GetSWCCylinderIndices().size(), 4u);
}

TEST(SWCManagerDrawLists, NothingIsDrawnWhileHiddenOrWhileAnEditHoldsTheSkeleton)
{
    SWCTest::Store store;
    SWCManager skeleton;
    BuildY(skeleton);
    GeometryRenderer renderer;
    skeleton.SetShowSWC(false);
    skeleton.Update(&renderer);
    EXPECT_TRUE(renderer.GetVertices().empty());
    skeleton.SetShowSWC(true);
    std::mutex& mutex = Access::Mutex(skeleton);
    mutex.lock();
    std::thread([&] { skeleton.Update(&renderer); }).join();
    mutex.unlock();
    EXPECT_TRUE(renderer.GetVertices().empty());
    skeleton.Update(&renderer);
    EXPECT_EQ(renderer.GetSWCSphereIndices().size(), 3u);

    // An empty skeleton without helper nodes draws nothing at all.
    SWCManager empty;
    GeometryRenderer none;
    empty.Update(&none);
    EXPECT_TRUE(none.GetVertices().empty());
}

TEST(SWCManagerDrawLists, ColoursFollowTheComponentOrTheProofReadingState)
{
    SWCTest::Store store;
    SWCManager skeleton;
    // As in the standard build, whatever the proof-reading build option says.
    Access::SetProofreading(skeleton, false);
    BuildY(skeleton);
    ConfigManager::SetBoolVariable("componentColoring", true);
    {
        GeometryRenderer renderer;
        skeleton.Update(&renderer);
        for (const Drawn& d : Take(renderer, renderer.GetSWCSphereIndices()))
            EXPECT_EQ(d.colour, Palette(1));
    }
    // Component 255 is coloured as component 0.
    std::map<int64_t, bool> visited;
    skeleton.DfsComponentPainter(Access::Graph(skeleton).vertices[0], visited, 255, -1);
    {
        GeometryRenderer renderer;
        skeleton.Update(&renderer);
        for (const Drawn& d : Take(renderer, renderer.GetSWCSphereIndices()))
            EXPECT_EQ(d.colour, Palette(0));
    }

    Access::SetProofreading(skeleton, true);
    // New points are visited; 0 and 2 are not.
    Access::MutableGraph(skeleton).vertices[0].visited = false;
    Access::MutableGraph(skeleton).vertices[2].visited = false;
    Access::ContractedNodes(skeleton)[0].isVisited = true;
    Access::ContractedNodes(skeleton)[2].isReady = true;
    GeometryRenderer renderer;
    skeleton.Update(&renderer);
    const std::vector<Drawn> spheres = Take(renderer, renderer.GetSWCSphereIndices());
    ASSERT_EQ(spheres.size(), 3u);
    EXPECT_EQ(spheres[0].colour, glm::ivec4(90, 90, 90, 255));
    EXPECT_FLOAT_EQ(spheres[0].size, 2.0f);
    EXPECT_EQ(spheres[1].colour, glm::ivec4(90, 90, 90, 255)); // a visited vertex
    EXPECT_FLOAT_EQ(spheres[1].size, 2.0f);
    EXPECT_EQ(spheres[2].colour, glm::ivec4(90, 20, 255, 255));
    EXPECT_FLOAT_EQ(spheres[2].size, 6.0f);
    const std::vector<Drawn> tubes = Take(renderer, renderer.GetSWCCylinderIndices());
    EXPECT_EQ(tubes[0].colour, glm::ivec4(160, 93, 27, 255)); // vertex 0 is not visited
}

TEST(SWCManagerDrawLists, TheTracingOverlayShowsTheEdgesItIsAskedFor)
{
    SWCTest::Store store;
    ConfigManager::SetFloatVariable("radiusMultiplier", 0.01f);
    struct Case
    {
        const char* name;
        bool all;
        bool hovered;
        size_t onTheFly;
        size_t temp;
        size_t helperTubes; // helper edges drawn
        size_t traceTubes;  // on-the-fly and temporary segments
        size_t traceSpheres;
    };
    const Case cases[] = {
        {"all edges", true, false, 0, 0, 3, 0, 0},
        {"none without hover or trace", false, false, 0, 0, 0, 0, 0},
        {"those at the hovered node", false, true, 0, 0, 2, 0, 0},
        {"a trace of one point draws nothing", false, false, 1, 1, 1, 0, 0},
        {"those at the trace, and the traces", false, false, 2, 3, 2, 1 + 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SWCManager skeleton;
        skeleton.SetVisualizeHelperGraph(true);
        skeleton.SetVisualizeAllHelperGraphEdges(c.all);
        Access::HelperNodes(skeleton) = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
        Access::HelperEdges(skeleton) = {{0, 1}, {1, 2}, {2, 3}};
        skeleton.SetHoveredNode(c.hovered, glm::vec3(1, 0, 0));
        for (size_t i = 0; i < c.onTheFly; ++i)
            Access::OnTheFlyTrace(skeleton).push_back({int64_t(i), glm::vec3(float(i), 0, 0)});
        for (size_t i = 0; i < c.temp; ++i)
            Access::TempTrace(skeleton).push_back({int64_t(i), glm::vec3(float(i), 1, 0)});
        GeometryRenderer renderer;
        skeleton.Update(&renderer);
        const std::vector<Drawn> tubes = Take(renderer, renderer.GetSWCCylinderIndices());
        ASSERT_EQ(tubes.size(), 2 * (c.helperTubes + c.traceTubes));
        // All edges: 0.15 H held to [0.0002, 0.00026]; else a quarter of H.
        const float g = c.all ? 0.00026f : 0.25f * 0.01f;
        for (size_t i = 0; i < 2 * c.helperTubes; ++i)
        {
            EXPECT_EQ(tubes[i].colour, glm::ivec4(250, 50, 50, 255));
            EXPECT_FLOAT_EQ(tubes[i].size, g);
        }
        const std::vector<Drawn> spheres = Take(renderer, renderer.GetSWCSphereIndices());
        // The trace's points, then the four helper nodes of size H.
        ASSERT_EQ(spheres.size(), c.traceSpheres + 4);
        for (size_t i = 0; i < c.traceSpheres; ++i)
        {
            EXPECT_EQ(spheres[i].colour, glm::ivec4(9, 200, 0, 200));
            EXPECT_FLOAT_EQ(spheres[i].size, 0.01f);
        }
        EXPECT_EQ(spheres.back().colour, glm::ivec4(200, 200, 200, 255));
        EXPECT_FLOAT_EQ(spheres.back().size, 0.01f);
    }
}

TEST(SWCManagerDrawLists, ShollShellsAreGlowSpheresFromTheOutermostIn)
{
    SWCTest::Store store;
    SWCManager skeleton;
    BuildY(skeleton);
    skeleton.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)));
    Access::SetSholl(skeleton, 1, 2.0f, 3);
    FakeProject project;
    GeometryRenderer renderer;
    skeleton.Update(&renderer, &project);
    const std::vector<Drawn> shells = Take(renderer, renderer.GetPointIndices());
    ASSERT_EQ(shells.size(), 3u);
    for (int n = 3; n >= 1; --n)
    {
        const Drawn& d = shells[size_t(3 - n)];
        // At the origin's position in the skeleton frame, not carried into the scene.
        EXPECT_EQ(d.position, glm::vec3(1, 0, 0));
        // The spacing in the project's space, which the renderer carries into the world.
        EXPECT_FLOAT_EQ(d.size, 2.0f * float(n));
        EXPECT_EQ(d.colour, Palette(n, 25));
    }
}

TEST(SWCManagerDrawLists, CutPlanesComeFromTheFrameThreadAndRadiiStayInTheProjectsSpace)
{
    SWCTest::Store store;
    SWCManager skeleton;
    BuildY(skeleton);
    FakeProject project;
    project.planes = {glm::vec4(1, 0, 0, -0.5f), glm::vec4(0, 1, 0, 0)};
    GeometryRenderer renderer(10);
    renderer.SetCutPlanes({glm::vec4(0, 0, 1, 0)}, 1);
    ConfigManager::SetBoolVariable("cutSWC", false);
    skeleton.UpdateSynchronous(&renderer, &project);
    EXPECT_EQ(renderer.GetCutPlaneCount(), 0);
    ConfigManager::SetBoolVariable("cutSWC", true);
    skeleton.UpdateSynchronous(&renderer, &project);
    ASSERT_EQ(renderer.GetCutPlaneCount(), 2);
    EXPECT_EQ(renderer.GetCutPlanes()[0], glm::vec4(1, 0, 0, -0.5f));

    // The project's own task draws without the project: the spheres are in the project's
    // space, where the project's scale does not enter their radii.
    skeleton.Update(&renderer);
    const std::vector<Drawn> spheres = Take(renderer, renderer.GetSWCSphereIndices());
    ASSERT_EQ(spheres.size(), 3u);
    EXPECT_FLOAT_EQ(spheres[0].size, 1.0f);
}
