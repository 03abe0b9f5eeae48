// What adding, emitting and clearing leave in the renderer's lists (no drawing).
#include "geometryrenderer/GeometryRenderer.h"

#include "support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using Indices = std::vector<int32_t>;

void AddVertices(GeometryRenderer& renderer, int count)
{
    for (int i = 0; i < count; ++i)
        renderer.AddVertex(glm::vec3(float(i), 0.0f, 0.0f), 0.1f, glm::ivec4(255));
}
} // namespace

TEST(GeometryRendererLists, EachEmissionIndexesTheVerticesSinceTheMark)
{
    struct Case
    {
        const char* name;
        void (GeometryRenderer::*emit)();
        const std::vector<int32_t>& (GeometryRenderer::*list)() const;
        Indices expected; // for vertices 2, 3, 4 after two emitted before
    };
    const Case cases[] = {
        {"points", &GeometryRenderer::EmitPoints, &GeometryRenderer::GetPointIndices, {2, 3, 4}},
        {"lines", &GeometryRenderer::EmitLines, &GeometryRenderer::GetLineIndices, {2, 3, 3, 4}},
        {"cylinders",
         &GeometryRenderer::EmitCylinders,
         &GeometryRenderer::GetCylinderIndices,
         {2, 3, 3, 4}},
        {"spheres",
         &GeometryRenderer::EmitSWCSpheres,
         &GeometryRenderer::GetSWCSphereIndices,
         {2, 3, 4}},
        {"tubes",
         &GeometryRenderer::EmitSWCCylinders,
         &GeometryRenderer::GetSWCCylinderIndices,
         {2, 3, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeometryRenderer renderer;
        AddVertices(renderer, 2);
        renderer.EmitBillboards(); // moves the mark past the first two
        AddVertices(renderer, 3);
        (renderer.*c.emit)();
        EXPECT_EQ((renderer.*c.list)(), c.expected);
        EXPECT_EQ(renderer.GetVertexMark(), 5);
        // Nothing new: nothing indexed; one vertex: no pair for the strip kinds.
        (renderer.*c.emit)();
        EXPECT_EQ((renderer.*c.list)(), c.expected);
        AddVertices(renderer, 1);
        (renderer.*c.emit)();
        const bool strip = c.expected.size() == 4;
        EXPECT_EQ((renderer.*c.list)().size(), c.expected.size() + (strip ? 0 : 1));
    }

    GeometryRenderer both;
    AddVertices(both, 3);
    both.EmitLinesWithPoints();
    EXPECT_EQ(both.GetLineIndices(), (Indices{0, 1, 1, 2}));
    EXPECT_EQ(both.GetPointIndices(), (Indices{0, 1, 2}));
    AddVertices(both, 3);
    both.EmitSWCSpheresWithCylinders();
    EXPECT_EQ(both.GetSWCCylinderIndices(), (Indices{3, 4, 4, 5}));
    EXPECT_EQ(both.GetSWCSphereIndices(), (Indices{3, 4, 5}));
}

TEST(GeometryRendererLists, BillboardRecordsCarryTheTextureAndRectangleOfTheirEmission)
{
    GeometryRenderer renderer;
    const Qe::TexturePtr none;
    renderer.SetBillboardTexture(none, glm::ivec2(40, 20), glm::ivec2(20, 10));
    AddVertices(renderer, 1);
    renderer.EmitBillboards();
    renderer.SetBillboardTexture(none, glm::ivec2(0), glm::ivec2(0));
    AddVertices(renderer, 3);
    renderer.EmitPlaneBillboards();
    AddVertices(renderer, 3);
    renderer.EmitRoundedBillboards();
    AddVertices(renderer, 3);
    renderer.EmitAlphaBillboards(true);
    AddVertices(renderer, 3);
    renderer.EmitAlphaBillboards(false);

    ASSERT_EQ(renderer.GetBillboards().size(), 1u);
    EXPECT_EQ(renderer.GetBillboards()[0].rectangle, glm::ivec4(40, 20, 20, 10));
    EXPECT_EQ(renderer.GetBillboards()[0].vertex, 0);
    ASSERT_EQ(renderer.GetPlaneBillboards().size(), 3u);
    EXPECT_EQ(renderer.GetPlaneBillboards()[2].vertex, 3);
    EXPECT_EQ(renderer.GetPlaneBillboards()[0].rectangle, glm::ivec4(0));
    EXPECT_EQ(renderer.GetRoundedBillboards().size(), 3u);
    ASSERT_EQ(renderer.GetAlphaBillboards().size(), 6u);
    EXPECT_EQ(renderer.GetAlphaBillboards()[0].ignoreDepth, 1);
    EXPECT_EQ(renderer.GetAlphaBillboards()[5].ignoreDepth, 0);
    EXPECT_EQ(renderer.GetAlphaBillboards()[5].vertex, 12);
}

TEST(GeometryRendererLists, ColourComponentsKeepTheirLowEightBits)
{
    GeometryRenderer renderer;
    renderer.AddVertex(glm::vec3(0.0f), 1.0f, glm::ivec4(256, -1, 511, 200));
    renderer.AddVertex(glm::vec3(0.0f), 1.0f, glm::ivec3(10, 20, 30));
    EXPECT_EQ(renderer.GetVertices()[0].GetColour(), glm::ivec4(0, 255, 255, 200));
    EXPECT_EQ(renderer.GetVertices()[1].GetColour(), glm::ivec4(10, 20, 30, 255));
    renderer.AddBox(glm::mat4(1.0f), glm::ivec3(300, 1, 2));
    renderer.EmitBoxes();
    EXPECT_EQ(renderer.GetBoxes()[0].rgba[0], 44);
    EXPECT_EQ(renderer.GetBoxes()[0].rgba[3], 255);
    EXPECT_EQ(renderer.GetBoxIndices(), (Indices{0}));
}

TEST(GeometryRendererLists, APersistentClearKeepsTheMarkedSkeletonAndNumbersNewVerticesAfterIt)
{
    GeometryRenderer renderer(10);
    AddVertices(renderer, 4);
    renderer.EmitSWCSpheres();
    AddVertices(renderer, 2);
    renderer.EmitSWCCylinders();
    renderer.MarkPersistentSWCGeometry();
    // Transient geometry of the frame.
    AddVertices(renderer, 3);
    renderer.EmitSWCSpheresWithCylinders();
    AddVertices(renderer, 2);
    renderer.EmitLines();
    renderer.AddBox(glm::mat4(1.0f), glm::ivec3(1));
    renderer.EmitBoxes();

    renderer.Clear(true);
    EXPECT_EQ(renderer.GetVertices().size(), 6u);
    EXPECT_EQ(renderer.GetSWCSphereIndices(), (Indices{0, 1, 2, 3}));
    EXPECT_EQ(renderer.GetSWCCylinderIndices(), (Indices{4, 5}));
    EXPECT_TRUE(renderer.GetLineIndices().empty());
    EXPECT_TRUE(renderer.GetBoxes().empty());
    EXPECT_EQ(renderer.GetVertexMark(), 6);
    AddVertices(renderer, 2);
    renderer.EmitLines();
    EXPECT_EQ(renderer.GetLineIndices(), (Indices{6, 7}));
    // A box emitted after the clear is numbered from 0 again.
    renderer.AddBox(glm::mat4(1.0f), glm::ivec3(1));
    renderer.EmitBoxes();
    EXPECT_EQ(renderer.GetBoxIndices(), (Indices{0}));

    renderer.Clear(false);
    EXPECT_TRUE(renderer.GetVertices().empty());
    EXPECT_TRUE(renderer.GetSWCSphereIndices().empty());
    EXPECT_EQ(renderer.GetVertexMark(), 0);
}

TEST(GeometryRendererLists, CutPlanesAreCopiedUpToTheCapacity)
{
    const std::vector<glm::vec4> planes = {glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0),
                                           glm::vec4(0, 0, 1, 0)};
    GeometryRenderer project(2);
    EXPECT_EQ(project.GetCutPlanes(), std::vector<glm::vec4>(2, glm::vec4(0.0f)));
    project.SetCutPlanes(planes, 3);
    EXPECT_EQ(project.GetCutPlaneCount(), 2);
    EXPECT_EQ(project.GetCutPlanes(), (std::vector<glm::vec4>{planes[0], planes[1]}));
    // An empty list changes only the count.
    project.SetCutPlanes({}, 1);
    EXPECT_EQ(project.GetCutPlaneCount(), 1);
    EXPECT_EQ(project.GetCutPlanes()[1], planes[1]);
    project.ClearCutPlanes();
    EXPECT_EQ(project.GetCutPlaneCount(), 0);

    GeometryRenderer application(0);
    application.SetCutPlanes(planes, 3);
    EXPECT_EQ(application.GetCutPlaneCount(), 0);
    EXPECT_TRUE(application.GetCutPlanes().empty());
}

TEST(GeometryRendererLists, VerticesAndBoxesThatAreNotFiniteAreSkippedWithOneWarning)
{
    VeTest::LogCapture log;
    GeometryRenderer renderer;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    renderer.AddVertex(glm::vec3(0.0f), 0.1f, glm::ivec4(255));
    renderer.AddVertex(glm::vec3(nan, 0.0f, 0.0f), 0.1f, glm::ivec4(255));
    renderer.AddVertex(glm::vec3(0.0f, inf, 0.0f), 0.1f, glm::ivec4(255));
    renderer.AddVertex(glm::vec3(1.0f), nan, glm::ivec4(255));
    renderer.AddVertex(glm::vec3(2.0f), 0.1f, glm::ivec4(255));
    renderer.EmitLines();
    // The strip joins the vertices that were added.
    EXPECT_EQ(renderer.GetVertices().size(), 2u);
    EXPECT_EQ(renderer.GetLineIndices(), (Indices{0, 1}));
    glm::mat4 broken(1.0f);
    broken[3][1] = nan;
    renderer.AddBox(broken, glm::ivec3(1));
    renderer.AddBox(broken, glm::ivec3(1));
    EXPECT_TRUE(renderer.GetBoxes().empty());
    size_t warnings = 0;
    for (const std::string& call : log.Calls())
        warnings += call == "W: ";
    EXPECT_EQ(warnings, 2u) << log.Text();
}
