// The mesh corrector's geometry: the split along a plane (sides, shared cut vertices,
// interpolated attributes, index widths, boxes), the merge (offsets, widths, 4 words per
// vertex), the names of the new meshes and the refusal of damaged meshes.
#include "toolchain/tools/meshcorrectortool/MeshEditGeometry.h"

#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
// The split and the join with their results as values, for the cases below.
Ve::Result<MeshHalves> Split(const MeshArrays& mesh, const MeshCutPlane& plane)
{
    MeshHalves halves;
    if (Ve::Status cut = SplitMeshByPlane(plane, mesh, halves); !cut)
        return cut;
    return halves;
}

Ve::Result<MeshArrays> Merge(const MeshArrays& first, const MeshArrays& second)
{
    MeshArrays merged;
    if (Ve::Status joined = MergeMeshes(merged, first, second); !joined)
        return joined;
    return merged;
}

uint32_t W(float value)
{
    return std::bit_cast<uint32_t>(value);
}

float F(uint32_t word)
{
    return std::bit_cast<float>(word);
}

// A mesh of the positions, word 3 = 100 + vertex and, with `extra`, word 4 = the x position
// times 10.
MeshArrays Mesh(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                bool extra = false)
{
    MeshArrays mesh;
    mesh.floatsPerVertex = extra ? 5 : 4;
    for (size_t v = 0; v < positions.size(); ++v)
    {
        mesh.words.insert(mesh.words.end(), {W(positions[v].x), W(positions[v].y),
                                             W(positions[v].z), uint32_t(100 + v)});
        if (extra)
            mesh.words.push_back(W(positions[v].x * 10.0f));
    }
    mesh.indices = indices;
    mesh.boxMin = glm::vec3(1e30f);
    mesh.boxMax = glm::vec3(-1e30f);
    for (const glm::vec3& p : positions)
    {
        mesh.boxMin = glm::min(mesh.boxMin, p);
        mesh.boxMax = glm::max(mesh.boxMax, p);
    }
    return mesh;
}

// The unit cube's 12 triangles, wound outwards.
MeshArrays Cube(bool extra = false)
{
    std::vector<glm::vec3> p;
    for (int i = 0; i < 8; ++i)
        p.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    return Mesh(p, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5},
                extra);
}

// A grid of n x n vertices in the plane z = 0 over [0, 1]^2, two triangles a cell.
MeshArrays Grid(int n)
{
    std::vector<glm::vec3> p;
    std::vector<uint32_t> indices;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            p.emplace_back(float(x) / float(n - 1), float(y) / float(n - 1), 0.0f);
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x)
        {
            const uint32_t a = uint32_t(y * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    return Mesh(p, indices);
}

int Vertices(const MeshArrays& mesh)
{
    return mesh.VertexCount();
}

// A closed UV sphere of radius 1 about `centre`: `rings` bands of `sectors` quads, the poles
// fans.
MeshArrays Sphere(int rings, int sectors, const glm::vec3& centre)
{
    std::vector<glm::vec3> p{centre + glm::vec3(0, 0, 1)};
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < sectors; ++s)
        {
            const float theta = 3.14159265f * float(r) / float(rings);
            const float phi = 6.28318531f * float(s) / float(sectors);
            p.push_back(centre + glm::vec3(std::sin(theta) * std::cos(phi),
                                           std::sin(theta) * std::sin(phi), std::cos(theta)));
        }
    p.push_back(centre + glm::vec3(0, 0, -1));
    const uint32_t south = uint32_t(p.size() - 1);
    auto at = [&](int r, int s) { return uint32_t(1 + (r - 1) * sectors + (s % sectors)); };
    std::vector<uint32_t> indices;
    for (int s = 0; s < sectors; ++s)
    {
        indices.insert(indices.end(), {0u, at(1, s), at(1, s + 1)});
        indices.insert(indices.end(), {south, at(rings - 1, s + 1), at(rings - 1, s)});
        for (int r = 1; r + 1 < rings; ++r)
        {
            indices.insert(indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            indices.insert(indices.end(), {at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    }
    return Mesh(p, indices);
}

void WriteObj(const MeshArrays& mesh, const std::filesystem::path& path)
{
    std::ofstream out(path);
    char line[128];
    for (int v = 0; v < mesh.VertexCount(); ++v)
    {
        const glm::vec3 q = mesh.Position(v);
        std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", double(q.x), double(q.y),
                      double(q.z));
        out << line;
    }
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        out << "f " << mesh.indices[i] + 1 << " " << mesh.indices[i + 1] + 1 << " "
            << mesh.indices[i + 2] + 1 << "\n";
}

// VTK's areas of the two sides (vtk_clip_areas.py); empty when the script did not run.
std::map<std::string, double> VtkClipAreas(const std::filesystem::path& obj,
                                           const MeshCutPlane& plane)
{
    char numbers[256];
    std::snprintf(numbers, sizeof numbers, " %.9g %.9g %.9g %.9g %.9g %.9g", double(plane.point.x),
                  double(plane.point.y), double(plane.point.z), double(plane.normal.x),
                  double(plane.normal.y), double(plane.normal.z));
    const std::string command = "timeout 120 /usr/bin/python3 '" +
                                (VE_TEST_SOURCE_DIR / "vtk_clip_areas.py").string() + "' '" +
                                obj.string() + "'" + numbers;
    std::map<std::string, double> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return values;
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
    {
        const std::string text(line);
        const size_t colon = text.find(": ");
        if (colon != std::string::npos)
            values[text.substr(0, colon)] = std::atof(text.c_str() + colon + 2);
    }
    const int status = pclose(pipe);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        values.clear();
    return values;
}
} // namespace

TEST(MeshSplit, ACubeCutThroughItsMiddleKeepsItsAreaOnTwoClosedHalves)
{
    const MeshArrays cube = Cube(true);
    const Ve::Result<MeshHalves> halves =
        Split(cube, {glm::vec3(0.5f), glm::vec3(1.0f, 0.0f, 0.0f)});
    ASSERT_TRUE(halves) << halves.Reason();
    const MeshArrays& pos = halves->positive;
    const MeshArrays& neg = halves->negative;
    // Each half: its 4 corners and one vertex on each of the 8 crossed edges (4 cube edges,
    // 4 face diagonals), made once and shared by the edge's two triangles.
    EXPECT_EQ(Vertices(pos), 12);
    EXPECT_EQ(Vertices(neg), 12);
    // The four side faces' 8 triangles all cross; each crossing one gives 3 triangles.
    EXPECT_EQ(pos.indices.size() + neg.indices.size(), size_t(3 * (4 + 8 * 3)));
    // Without caps each half is half the open box: 1 + 4 * 0.5 = 3.
    EXPECT_NEAR(MeshArea(pos), 3.0, 1e-6);
    EXPECT_NEAR(MeshArea(neg), 3.0, 1e-6);
    EXPECT_NEAR(MeshArea(pos) + MeshArea(neg), MeshArea(cube), 1e-6);
    for (int v = 0; v < Vertices(pos); ++v)
        EXPECT_GE(pos.Position(v).x, 0.5f) << v;
    for (int v = 0; v < Vertices(neg); ++v)
        EXPECT_LE(neg.Position(v).x, 0.5f) << v;
    // Made vertices: x = 0.5 and the attribute interpolated to 5; word 3 from an edge end.
    int made = 0;
    for (int v = 0; v < Vertices(neg); ++v)
        if (neg.Position(v).x == 0.5f)
        {
            ++made;
            EXPECT_FLOAT_EQ(F(neg.words[size_t(v) * 5 + 4]), 5.0f);
            EXPECT_GE(neg.words[size_t(v) * 5 + 3], 100u);
            EXPECT_LT(neg.words[size_t(v) * 5 + 3], 108u);
        }
    EXPECT_EQ(made, 8);
    // The boxes hold the classified corners only.
    EXPECT_EQ(pos.boxMin, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(pos.boxMax, glm::vec3(1.0f));
    EXPECT_EQ(neg.boxMin, glm::vec3(0.0f));
    EXPECT_EQ(neg.boxMax, glm::vec3(0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(pos.shortIndices && neg.shortIndices);
}

TEST(MeshSplit, TheHalvesHaveTheAreasOfVTKsClip)
{
    VeTest::TempDir folder;
    struct Case
    {
        const char* what;
        MeshArrays mesh;
        MeshCutPlane plane;
    };
    const std::vector<Case> cases = {
        {"a sphere through its middle",
         Sphere(24, 32, glm::vec3(0.0f)),
         {glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)}},
        {"a sphere off its middle, tilted",
         Sphere(24, 32, glm::vec3(0.3f, 0.0f, -0.2f)),
         {glm::vec3(0.1f, 0.2f, 0.05f), glm::vec3(0.3f, -0.8f, 0.5f)}},
        {"the cube, at an angle and not normalised",
         Cube(),
         {glm::vec3(0.4f, 0.55f, 0.5f), glm::vec3(2.0f, 1.0f, -0.5f)}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        const std::filesystem::path obj = folder.Path() / ("mesh" + std::to_string(i) + ".obj");
        WriteObj(c.mesh, obj);
        const std::map<std::string, double> vtk = VtkClipAreas(obj, c.plane);
        ASSERT_EQ(vtk.size(), 2u) << c.what << ": the VTK script did not run";
        const Ve::Result<MeshHalves> halves = Split(c.mesh, c.plane);
        ASSERT_TRUE(halves) << c.what;
        EXPECT_NEAR(MeshArea(halves->positive), vtk.at("positive"), 1e-5 * vtk.at("positive"))
            << c.what;
        EXPECT_NEAR(MeshArea(halves->negative), vtk.at("negative"), 1e-5 * vtk.at("negative"))
            << c.what;
    }
}

TEST(MeshSplit, EdgeCasesOfTheSides)
{
    // One triangle (0, 0, 0), (1, 0, 0), (1, 1, 0) cut by planes x = a.
    const MeshArrays tri = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2});
    struct Case
    {
        const char* what;
        float at;
        size_t positiveIndices;
        size_t negativeIndices;
        int positiveVertices;
        int negativeVertices;
    };
    for (const Case& c : std::vector<Case>{
             // Vertex 0 lies on the plane and so on the negative side; the two others are
             // positive: t = 1 puts both made vertices on vertex 0, and the negative side
             // gets one triangle of no area.
             {"a vertex on the plane", 0.0f, 6, 3, 4, 3},
             // The plane misses the triangle: everything on one side.
             {"no crossing, all positive", -1.0f, 3, 0, 3, 0},
             {"no crossing, all negative", 2.0f, 0, 3, 0, 3},
             // Two vertices on the plane count as negative like the third: x = 1 leaves
             // nothing strictly positive.
             {"an edge on the plane", 1.0f, 0, 3, 0, 3},
         })
    {
        const Ve::Result<MeshHalves> halves =
            Split(tri, {glm::vec3(c.at, 0, 0), glm::vec3(1, 0, 0)});
        ASSERT_TRUE(halves) << c.what;
        EXPECT_EQ(halves->positive.indices.size(), c.positiveIndices) << c.what;
        EXPECT_EQ(halves->negative.indices.size(), c.negativeIndices) << c.what;
        EXPECT_EQ(Vertices(halves->positive), c.positiveVertices) << c.what;
        EXPECT_EQ(Vertices(halves->negative), c.negativeVertices) << c.what;
    }
    const Ve::Result<MeshHalves> onVertex = Split(tri, {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0)});
    EXPECT_NEAR(MeshArea(onVertex->negative), 0.0, 1e-12);
    EXPECT_NEAR(MeshArea(onVertex->positive), 0.5, 1e-6);
}

TEST(MeshSplit, AHalfPast65535VerticesGets32BitIndices)
{
    // 256 x 256 = 65536 vertices would not fit; 255 x 257 = 65535 do, 16-bit.
    MeshArrays grid = Grid(256);
    // Drop the last vertex's triangles' reach: use 65535 vertices by trimming the last one,
    // which only the last cell's two triangles use.
    grid.words.resize(grid.words.size() - 4);
    grid.indices.resize(grid.indices.size() - 6);
    ASSERT_EQ(Vertices(grid), 65535);
    // A plane just right of x = 0 keeps all but one column positive; the cut adds a vertex
    // per crossed edge, so the positive half passes 65535 and the negative half stays small.
    const Ve::Result<MeshHalves> halves =
        Split(grid, {glm::vec3(0.5f / 255.0f, 0, 0), glm::vec3(1, 0, 0)});
    ASSERT_TRUE(halves) << halves.Reason();
    EXPECT_LE(Vertices(halves->positive), 65535 + 512);
    EXPECT_GT(Vertices(halves->positive) + Vertices(halves->negative), 65535);
    EXPECT_GT(Vertices(halves->positive), 65535);
    EXPECT_FALSE(halves->positive.shortIndices);
    EXPECT_TRUE(halves->negative.shortIndices);
    EXPECT_NEAR(MeshArea(halves->positive) + MeshArea(halves->negative), MeshArea(grid), 1e-3);
}

TEST(MeshMerge, TheSecondMeshFollowsTheFirstWithItsIndicesMoved)
{
    struct Case
    {
        const char* what;
        int side;
        bool firstShort;
        bool secondShort;
        bool shortOut;
    };
    for (const Case& c : std::vector<Case>{{"two small 16-bit meshes", 10, true, true, true},
                                           // 2 x 40000 vertices pass 65535.
                                           {"two 16-bit meshes of 40,000", 200, true, true, false},
                                           {"a 32-bit first mesh", 10, false, true, false}})
    {
        MeshArrays first = Grid(c.side);
        MeshArrays second = Grid(c.side);
        first.shortIndices = c.firstShort;
        second.shortIndices = c.secondShort;
        const uint32_t offset = uint32_t(Vertices(first));
        const Ve::Result<MeshArrays> merged = Merge(first, second);
        ASSERT_TRUE(merged) << c.what << merged.Reason();
        EXPECT_EQ(merged->shortIndices, c.shortOut) << c.what;
        EXPECT_EQ(Vertices(*merged), 2 * Vertices(first)) << c.what;
        ASSERT_EQ(merged->indices.size(), first.indices.size() + second.indices.size());
        for (size_t i = 0; i < second.indices.size(); ++i)
            ASSERT_EQ(merged->indices[first.indices.size() + i], second.indices[i] + offset)
                << c.what << " " << i;
    }
    // 40,000 vertices each: the second's indices move by 40,000.
    const MeshArrays big = Grid(200);
    EXPECT_EQ(Vertices(big), 40000);
    const Ve::Result<MeshArrays> merged = Merge(big, big);
    EXPECT_EQ(merged->indices[big.indices.size()], big.indices[0] + 40000u);
}

TEST(MeshMerge, TheMergedMeshHasFourWordsPerVertexAndBothBoxes)
{
    MeshArrays a = Cube(true); // 5 words per vertex
    MeshArrays b = Mesh({{2, 2, 2}, {3, 2, 2}, {2, 4, 2}}, {0, 1, 2});
    const Ve::Result<MeshArrays> merged = Merge(a, b);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->floatsPerVertex, 4);
    EXPECT_EQ(merged->words.size(), size_t(4 * 11));
    EXPECT_EQ(merged->Position(8), glm::vec3(2, 2, 2));
    EXPECT_EQ(merged->words[3], 100u);
    EXPECT_EQ(merged->boxMin, glm::vec3(0.0f));
    EXPECT_EQ(merged->boxMax, glm::vec3(3.0f, 4.0f, 2.0f));
    EXPECT_NEAR(MeshArea(*merged), MeshArea(a) + MeshArea(b), 1e-6);
}

TEST(MeshEditNames, HalvesAndMergesKeepTheExtension)
{
    EXPECT_EQ(SplitMeshNames("cell.obj"),
              std::make_pair(std::string("cell_p.obj"), std::string("cell_n.obj")));
    EXPECT_EQ(SplitMeshNames("cell"), std::make_pair(std::string("cell_p"), std::string("cell_n")));
    EXPECT_EQ(SplitMeshNames("a.b.obj"),
              std::make_pair(std::string("a.b_p.obj"), std::string("a.b_n.obj")));
    EXPECT_EQ(MergedMeshName("a.obj"), "a_m.obj");
    EXPECT_EQ(MergedMeshName("cell"), "cell_m");
}

TEST(MeshEditChecks, DamagedMeshesAreRefusedWithTheirReason)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        MeshArrays mesh;
        const char* reason;
    };
    MeshArrays past = Cube();
    past.indices[5] = 8;
    MeshArrays notFinite = Cube();
    notFinite.words[4 * 3 + 1] = W(nan);
    MeshArrays partial = Cube();
    partial.indices.pop_back();
    MeshArrays wideShort = Grid(3);
    wideShort.indices[0] = 70000;
    for (const Case& c : std::vector<Case>{{"an index past the vertices", past, "passes"},
                                           {"a NaN vertex", notFinite, "not finite"},
                                           {"a partial triangle", partial, "inside a triangle"},
                                           {"a wide short index", wideShort, "passes"}})
    {
        const Ve::Result<MeshHalves> split = Split(c.mesh, {glm::vec3(0.5f), glm::vec3(1, 0, 0)});
        ASSERT_FALSE(split) << c.what;
        EXPECT_NE(split.Reason().find(c.reason), std::string::npos) << c.what << split.Reason();
        EXPECT_FALSE(Merge(Cube(), c.mesh)) << c.what;
    }
    EXPECT_FALSE(Split(Cube(), {glm::vec3(nan), glm::vec3(1, 0, 0)}));
}

// The six crossing patterns: each rotation keeps the winding and puts the lone vertex last.
TEST(MeshSplit, OrientTriangleRotatesTheLoneVertexLast)
{
    struct Case
    {
        std::array<bool, 3> sides;
        std::array<uint32_t, 3> oriented;
        bool lonePositive;
    };
    const Case cases[] = {
        {{true, true, false}, {10, 11, 12}, false}, {{true, false, false}, {11, 12, 10}, true},
        {{true, false, true}, {12, 10, 11}, false}, {{false, false, true}, {10, 11, 12}, true},
        {{false, true, false}, {12, 10, 11}, true}, {{false, true, true}, {11, 12, 10}, false},
    };
    for (const Case& c : cases)
    {
        std::array<uint32_t, 3> triangle = {10, 11, 12};
        EXPECT_EQ(OrientTriangle(c.sides, triangle), c.lonePositive)
            << c.sides[0] << c.sides[1] << c.sides[2];
        EXPECT_EQ(triangle, c.oriented) << c.sides[0] << c.sides[1] << c.sides[2];
    }
}

// A refused split or join leaves the output as it was.
TEST(MeshSplit, ARefusedSplitOrJoinLeavesItsOutputAlone)
{
    MeshArrays broken;
    broken.words = {0, 0, 0, 0};
    broken.indices = {0, 0, 5};
    MeshHalves halves;
    halves.positive.indices = {7};
    EXPECT_FALSE(SplitMeshByPlane({glm::vec3(0.0f), glm::vec3(1, 0, 0)}, broken, halves));
    EXPECT_EQ(halves.positive.indices, std::vector<uint32_t>{7});
    MeshArrays merged;
    merged.indices = {7};
    EXPECT_FALSE(MergeMeshes(merged, broken, broken));
    EXPECT_EQ(merged.indices, std::vector<uint32_t>{7});
}
