// The geometric avatar head: what it adds to the renderer for each emotion, colour and
// mouth opening, and the mirror pass that draws it into the avatar preview.
#include "geometryrenderer/GeometryRenderer.h"

#include "GeometryPixels.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/ProjectPaths.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
class AvatarHead : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        // The face texture is authored by the build.
        static const bool generated = []
        {
            Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
            return true;
        }();
        (void)generated;
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    // The points of one colour on the face (z below 0 in the head frame), lowest first.
    static std::vector<glm::vec3> OnTheFace(const GeometryRenderer& r, const glm::ivec4& colour)
    {
        std::vector<glm::vec3> points;
        for (const GeometryRenderer::Vertex& v : r.GetVertices())
            if (v.GetColour() == colour && v.position.z < -0.001f)
                points.push_back(v.position);
        std::sort(points.begin(), points.end(),
                  [](const glm::vec3& a, const glm::vec3& b) { return a.y < b.y; });
        return points;
    }

    VeTest::EngineScene m_scene{GeometryPixels::kSize, GeometryPixels::kSize};
    const glm::ivec4 m_head{100, 50, 25, 255};
};
} // namespace

TEST_F(AvatarHead, TheFrameAloneIsABoxInTheHeadColourFadingToTheDarkColourAtTheBack)
{
    GeometryRenderer r;
    r.DrawAvatarHead(glm::ivec3(255, 255, 255), glm::mat4(1.0f), 0.5f, false, 4);
    // Front loop, four edges, back loop: spheres at every vertex, tubes between.
    EXPECT_EQ(r.GetVertices().size(), 18u);
    EXPECT_EQ(r.GetSWCSphereIndices().size(), 18u);
    EXPECT_EQ(r.GetSWCCylinderIndices().size(), 2u * 12u);
    EXPECT_TRUE(r.GetPlaneBillboards().empty());
    for (const GeometryRenderer::Vertex& v : r.GetVertices())
    {
        EXPECT_EQ(v.size, 0.006f);
        const bool back = v.position.z > 0.1f;
        EXPECT_EQ(v.GetColour(),
                  back ? glm::ivec4(25, 25, 25, 255) : glm::ivec4(127, 127, 127, 255));
    }
}

TEST_F(AvatarHead, TheMouthFollowsTheOpeningClampedAndTheFrownClosesAboveATenth)
{
    struct Case
    {
        int emotion;
        float open;
        size_t mouthPoints; // head-coloured points below the eyes
        float lowest;
    };
    const Case cases[] = {
        {0, -1.0f, 5, -0.03f},         {0, 2.0f, 5, -0.09f},
        {0, std::nanf(""), 5, -0.03f}, {7, 0.5f, 5, -0.06f}, // as neutral
        {1, 0.5f, 7, -0.06f},          {2, 0.1f, 4, -0.0375f},
        {3, 0.1001f, 7, -0.0375f},     {5, 0.0f, 5, -0.03f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.emotion << " " << c.open);
        GeometryRenderer r;
        r.DrawAvatarHead(glm::ivec3(200, 100, 50), glm::mat4(1.0f), c.open, true, c.emotion);
        std::vector<glm::vec3> mouth;
        for (const glm::vec3& p : OnTheFace(r, m_head))
            if (p.y < 0.0f && std::abs(p.z + 0.0072f) < 1e-6f)
                mouth.push_back(p);
        EXPECT_EQ(mouth.size(), c.mouthPoints);
        ASSERT_FALSE(mouth.empty());
        EXPECT_NEAR(mouth.front().y, c.lowest, 1e-6f);
        // The face texture covers the front of the box.
        EXPECT_EQ(r.GetPlaneBillboards().size(), 3u);
    }
    // A frown just above a tenth closes at -0.03 - 0.06 x 0.1001.
    GeometryRenderer frown;
    frown.DrawAvatarHead(glm::ivec3(200, 100, 50), glm::mat4(1.0f), 0.1001f, true, 2);
    const auto points = OnTheFace(frown, m_head);
    EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                            [](const glm::vec3& p) { return std::abs(p.y + 0.036006f) < 1e-5f; }));
}

TEST_F(AvatarHead, EyesBrowsAndHatsByEmotion)
{
    const auto count = [&](int emotion, float minY)
    {
        GeometryRenderer r;
        r.DrawAvatarHead(glm::ivec3(200, 100, 50), glm::mat4(1.0f), 0.0f, true, emotion);
        size_t n = 0;
        for (const glm::vec3& p : OnTheFace(r, m_head))
            n += p.y > minY;
        return n;
    };
    // Above the mouth: two dots, two arcs of four, four crosses of two; brows add two
    // strokes of two; the party hat reaches above the head.
    EXPECT_EQ(count(0, 0.0f), 2u);
    EXPECT_EQ(count(4, 0.0f), 8u + 8u); // two arcs, the hat's cone and three streamers
    EXPECT_EQ(count(5, 0.0f), 8u);
    EXPECT_EQ(count(2, 0.0f), 2u + 4u);
    EXPECT_EQ(count(3, 0.0f), 2u + 4u);
    EXPECT_EQ(count(4, 0.2f), 7u); // the tilted tip, four times, and the streamers' ends

    // Sad brows rise towards the middle, angry ones fall.
    for (int emotion : {2, 3})
    {
        GeometryRenderer r;
        r.DrawAvatarHead(glm::ivec3(200, 100, 50), glm::mat4(1.0f), 0.0f, true, emotion);
        const auto points = OnTheFace(r, m_head);
        const glm::vec3 top = points.back();
        EXPECT_NEAR(std::abs(top.x), emotion == 2 ? 0.0165f : 0.0495f, 1e-6f);
        EXPECT_NEAR(top.y, 0.0625f, 1e-6f);
    }

    // The upright hat alone, in the head colour, carried by the pose.
    GeometryRenderer hat;
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    hat.DrawPartyHat(glm::ivec3(200, 100, 50), pose);
    ASSERT_EQ(hat.GetVertices().size(), 8u);
    EXPECT_LT(glm::distance(hat.GetVertices()[0].position, glm::vec3(1.0f, 2.225f, 2.9928f)),
              1e-6f);
    EXPECT_EQ(hat.GetVertices()[1].size, 0.0632f);
    EXPECT_EQ(hat.GetSWCCylinderIndices().size(), 2u * 4u);
}

TEST_F(AvatarHead, TheMirrorPassDrawsTheHeadWhereItsPoseLooksBack)
{
    // The preview's pass: the scene camera at the seat looking along +y; the pass camera
    // one unit in front of it, looking back.
    Qe::Camera scene;
    scene.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    scene.SetPosition(glm::vec3(0.0f, 0.0f, 1.5f));
    scene.LookAt(glm::vec3(0.0f, 1.0f, 1.5f));
    scene.SetPerspective(60.0f, 1.0f);
    scene.SetClipPlanes(0.05f, 100.0f);
    scene.UpdateProjectionMatrix();
    Qe::FBO target;
    ASSERT_EQ(target.Init(GeometryPixels::kSize, GeometryPixels::kSize, true, false, true, true),
              0);
    target.Bind();
    OpenGL::Get().Viewport(0, 0, GeometryPixels::kSize, GeometryPixels::kSize);
    OpenGL::Get().ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    OpenGL::Get().Clear(GL_COLOR_BUFFER_BIT);

    GeometryRenderer pass;
    pass.LoadShaders();
    pass.SetCamera(&scene);
    pass.BeginFrame(1.0f);
    pass.DrawOnMenu(glm::mat4(1.0f)); // stores the pose of the viewer
    pass.EndFrame();
    const glm::mat4 pose = pass.GetPose();
    EXPECT_EQ(glm::vec3(pose[3]), glm::vec3(0.0f, 0.0f, 1.5f));
    EXPECT_NEAR(glm::distance(glm::vec3(pose[2]), glm::vec3(0.0f, -1.0f, 0.0f)), 0.0f, 1e-6f);

    pass.DrawAvatarHead(glm::ivec3(255, 255, 255), pose, 0.0f, true, 1);
    pass.BeginFrame(0.1f);
    pass.DrawOnMenu(glm::mat4(1.0f));
    target.BindForRead();
    // The face fills the middle of the preview; the corners stay empty.
    int lit = 0;
    for (const VeTest::RGBA8& p :
         VeTest::ReadPixels(0, 0, GeometryPixels::kSize, GeometryPixels::kSize))
        lit += p.r > 40;
    EXPECT_GT(lit, 150);
    EXPECT_EQ(VeTest::ReadPixel(1, 1), (VeTest::RGBA8{0, 0, 0, 255}));
    pass.EndFrame();
    EXPECT_TRUE(pass.GetVertices().empty());
}
