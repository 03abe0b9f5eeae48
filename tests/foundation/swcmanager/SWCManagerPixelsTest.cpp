// The skeleton drawn for real on the software GL: lit spheres at the vertices, a tapered
// tube along each edge in the colours of its two ends, the cut planes of the project; and a
// skeleton of a million points loaded from a store and drawn.
#include "SWCManagerTestAccess.h"

#include "foundation/swcmanager/SWCProjectContext.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projectfileio/DBHelpers.h"
#include "qeframework/qegl/GLChecks.h"
#include "sharedconstants/LabelPalette.h"
#include "support/gl/EngineScene.h"
#include "support/gl/TargetDraw.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <optional>
#include <random>

using Access = SWCManagerTestAccess;

namespace
{
constexpr int kSize = 64;

class Planes : public SWCProjectContext
{
public:
    std::vector<glm::vec4> planes;
    std::vector<glm::vec4> GetSkeletonCutPlanes() const override { return planes; }
};

double Linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Encode(double l)
{
    l = std::clamp(l, 0.0, 1.0);
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}
// What the sRGB target holds for a palette colour on a surface of view-space normal n,
// lit by the renderer's sun from (1, 0, 1) and sky from +z.
glm::dvec3 Lit(const glm::ivec3& colour, const glm::dvec3& n)
{
    const glm::dvec3 sun = glm::normalize(glm::dvec3(1, 0, 1));
    const double light = 0.7 * std::max(glm::dot(n, sun), 0.0) + 0.3 * (0.5 + 0.5 * n.z);
    glm::dvec3 out;
    for (int c = 0; c < 3; ++c)
        out[c] = 255.0 * Encode(Linear(colour[c] / 255.0) * light);
    return out;
}
// The eye ray through the centre of a pixel of the 90-degree camera at the origin.
glm::dvec3 Ray(int x, int y)
{
    const glm::dvec2 ndc = glm::dvec2(x + 0.5, y + 0.5) / (kSize / 2.0) - 1.0;
    return glm::normalize(glm::dvec3(ndc.x, ndc.y, -1.0));
}
std::optional<glm::dvec3> SphereHit(const glm::dvec3& centre, double radius, const glm::dvec3& d)
{
    const double b = glm::dot(d, centre);
    const double disc = b * b - glm::dot(centre, centre) + radius * radius;
    if (disc < 0.0)
        return std::nullopt;
    return d * (b - std::sqrt(disc));
}

class SkeletonPixels : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ASSERT_EQ(m_target.Init(kSize, kSize, true, false, true, true), 0);
        m_camera = VeTest::FrontCamera();
        ConfigManager::SetBoolVariable("demoMode", true);
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }
    // One frame of the skeleton as a project draws it: cut planes on the frame's thread,
    // the geometry into a renderer of the project's capacity, the draw.
    std::vector<VeTest::RGBA8> Draw(SWCManager& skeleton, const Planes& project)
    {
        VeTest::BindAndClear(m_target, kSize, kSize);
        GeometryRenderer renderer(10);
        renderer.LoadShaders();
        skeleton.UpdateSynchronous(&renderer, &project);
        skeleton.Update(&renderer);
        renderer.DrawStandalone(m_camera);
        return VeTest::TargetPixels(m_target, kSize, kSize);
    }
    static glm::dvec3 At(const std::vector<VeTest::RGBA8>& pixels, int x, int y)
    {
        const VeTest::RGBA8& p = pixels[size_t(y * kSize + x)];
        return glm::dvec3(p.r, p.g, p.b);
    }
    // The rows of a column that are not background.
    static int Covered(const std::vector<VeTest::RGBA8>& pixels, int x)
    {
        int rows = 0;
        for (int y = 0; y < kSize; ++y)
            rows += At(pixels, x, y) != glm::dvec3(0.0) ? 1 : 0;
        return rows;
    }

    VeTest::EngineScene m_scene{kSize, kSize};
    Qe::FBO m_target;
    Qe::Camera m_camera;
};
} // namespace

TEST_F(SkeletonPixels, VerticesAreLitSpheresJoinedByTaperedTubes)
{
    SWCTest::Store store;
    SWCManager skeleton;
    // As in the standard build, whatever the proof-reading build option says.
    Access::SetProofreading(skeleton, false);
    // Halved and set 2 in front of the eye: a tube from a sphere of radius 0.4 at
    // (-1.5, 0, -2) to one of 0.1 at (1.5, 0, -2), and a sphere of 0.4 alone at (0, 1, -2).
    skeleton.SetTransform(
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -2)), glm::vec3(0.5f)));
    glm::vec3 left(-1.5f, 0.0f, -2.0f), right(1.5f, 0.0f, -2.0f), alone(0.0f, 1.0f, -2.0f);
    const int64_t a = skeleton.InsertPoint(left, 0.8f, 0);  // red
    const int64_t b = skeleton.InsertPoint(right, 0.2f, 2); // cyan
    skeleton.InsertPoint(alone, 0.8f, 4);                   // orange
    ASSERT_TRUE(skeleton.InsertEdge(b, a));
    Planes project;
    const std::vector<VeTest::RGBA8> pixels = Draw(skeleton, project);

    // The lone sphere, lit as a sphere wherever a pixel and its neighbours all see it.
    const glm::dvec3 centre(0, 1, -2);
    int compared = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inside = inside && SphereHit(centre, 0.4, Ray(x + dx, y + dy)).has_value();
            if (!inside)
                continue;
            const glm::dvec3 hit = *SphereHit(centre, 0.4, Ray(x, y));
            const glm::dvec3 want = Lit(GetLabelColorInt(4), (hit - centre) / 0.4);
            const glm::dvec3 got = At(pixels, x, y);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c], 4.0) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 80);

    // The tube narrows from 0.4 to 0.1 over [-1.5, 1.5]: 16 pixels a unit at depth 2.
    for (int x : {14, 20, 44, 50})
    {
        const double sceneX = ((x + 0.5) / 32.0 - 1.0) * 2.0;
        const double radius = 0.4 + (sceneX + 1.5) / 3.0 * (0.1 - 0.4);
        EXPECT_NEAR(Covered(pixels, x), 2.0 * radius * 16.0, 2.0) << "column " << x;
    }
    // Its colour runs from the red end to the cyan end.
    const glm::dvec3 nearRed = At(pixels, 16, 32), nearCyan = At(pixels, 48, 32);
    EXPECT_GT(nearRed.r, nearRed.g + 40);
    EXPECT_GT(nearCyan.g, nearCyan.r + 40);
    EXPECT_NEAR(nearCyan.g, nearCyan.b, 6.0);
    // Nothing above, below or beyond the skeleton.
    for (auto [x, y] : {std::pair{32, 20}, {32, 10}, {62, 32}, {0, 0}, {10, 50}})
        EXPECT_EQ(At(pixels, x, y), glm::dvec3(0.0)) << x << "," << y;

    // With "componentColoring" the whole tree takes its component's colour (1).
    ConfigManager::SetBoolVariable("componentColoring", true);
    const std::vector<VeTest::RGBA8> byComponent = Draw(skeleton, project);
    const glm::dvec3 green = At(byComponent, 48, 32);
    EXPECT_GT(green.g, green.r + 40); // (127, 255, 0)
    EXPECT_LT(green.b, 10.0);
}

TEST_F(SkeletonPixels, TheProjectsCutPlanesClipTheSkeletonWhileCutSWCIsOn)
{
    SWCTest::Store store;
    SWCManager skeleton;
    glm::vec3 left(-0.6f, 0.0f, -2.0f), right(0.6f, 0.0f, -2.0f);
    skeleton.InsertPoint(left, 0.3f, 1);
    skeleton.InsertPoint(right, 0.3f, 1);
    Planes project;
    // dot((1, 0, 0), p) < 0 is cut away: the left half of the scene.
    project.planes = {glm::vec4(1, 0, 0, 0)};
    ConfigManager::SetBoolVariable("cutSWC", false);
    std::vector<VeTest::RGBA8> pixels = Draw(skeleton, project);
    EXPECT_NE(At(pixels, 22, 32), glm::dvec3(0.0));
    EXPECT_NE(At(pixels, 42, 32), glm::dvec3(0.0));
    ConfigManager::SetBoolVariable("cutSWC", true);
    pixels = Draw(skeleton, project);
    EXPECT_EQ(At(pixels, 22, 32), glm::dvec3(0.0));
    EXPECT_NE(At(pixels, 42, 32), glm::dvec3(0.0));
}

TEST_F(SkeletonPixels, AMillionPointSkeletonLoadsFromTheStoreAndDraws)
{
    SWCTest::Store store;
    // A forest of 1000 random-walk trees of 1000 points each, written as the store holds it.
    const int trees = 1000, perTree = 1000;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> step(-0.01, 0.01);
    std::uniform_real_distribution<double> place(-2.0, 2.0);
    std::vector<std::pair<std::string, std::string>> records;
    records.reserve(size_t(2 * trees * perTree));
    int64_t id = 0;
    for (int t = 0; t < trees; ++t)
    {
        glm::dvec3 p(place(random), place(random), 0.25 * place(random) - 3.0);
        for (int i = 0; i < perTree; ++i, ++id)
        {
            p += glm::dvec3(step(random), step(random), step(random));
            SWCP::Vertex v(id, 3, p.x, p.y, p.z, 0.01f);
            records.emplace_back("default::" + SWCP::VertexRecordName(id),
                                 SWCP::EncodeVertexRecord(v));
            // Mostly chains, branching now and then.
            const int64_t parent = i > 5 ? id - 1 - int64_t(random() % 5) : id - 1;
            if (i > 0)
                records.emplace_back("default::" + SWCP::EdgeRecordName(parent, id),
                                     SWCP::EncodeEdgeRecord({parent, id}));
        }
    }
    ASSERT_TRUE(store.db.PutAll(records));
    records.clear();

    SWCManager skeleton;
    // As in the standard build, whatever the proof-reading build option says.
    Access::SetProofreading(skeleton, false);
    skeleton.InjectDB(store.db);
    EXPECT_EQ(Access::Graph(skeleton).vertices.size(), size_t(trees * perTree));
    EXPECT_EQ(Access::Graph(skeleton).edges.size(), size_t(trees * (perTree - 1)));
    EXPECT_EQ(Access::Counter(skeleton), trees);

    Planes project;
    m_target.Bind();
    auto& gl = OpenGL::Get();
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GeometryRenderer renderer(10);
    renderer.LoadShaders();
    skeleton.Update(&renderer);
    EXPECT_EQ(renderer.GetSWCSphereIndices().size(), size_t(trees * perTree));
    EXPECT_EQ(renderer.GetSWCCylinderIndices().size(), size_t(2 * trees * (perTree - 1)));
    renderer.DrawStandalone(m_camera);
    const std::vector<VeTest::RGBA8> pixels = VeTest::TargetPixels(m_target, kSize, kSize);
    // The forest fills the middle of the view in the colour of its type (127, 0, 255).
    size_t lit = 0;
    for (const VeTest::RGBA8& p : pixels)
        if (p.r | p.g | p.b)
        {
            ++lit;
            EXPECT_TRUE(p.b > p.r && p.g < 8) << p;
        }
    EXPECT_GT(lit, size_t(kSize * kSize / 4));
}
