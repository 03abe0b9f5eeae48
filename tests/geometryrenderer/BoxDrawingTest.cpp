// Wireframe boxes and dashed segments: which line strips they leave in the renderer.
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
struct Segment
{
    glm::vec3 from, to;
};

// Every line pair, in order.
std::vector<Segment> Segments(const GeometryRenderer& renderer)
{
    std::vector<Segment> segments;
    const auto& v = renderer.GetVertices();
    const auto& pairs = renderer.GetLineIndices();
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        segments.push_back({v[size_t(pairs[i])].position, v[size_t(pairs[i + 1])].position});
    return segments;
}

// How many groups the sync received: one "l:" per emission.
size_t Emissions(const UserGeometrySync& sync)
{
    size_t count = 0;
    for (size_t at = sync.GetOutgoingText().find("l:"); at != std::string::npos;
         at = sync.GetOutgoingText().find("l:", at + 1))
        ++count;
    return count;
}

const glm::ivec4 kColour(10, 160, 10, 255);
} // namespace

TEST(BoxDrawing, ASolidBoxIsTwelveEdgesInFourEmissions)
{
    GeometryRenderer renderer;
    UserGeometrySync sync(&renderer, nullptr);
    renderer.DrawBox(sync, glm::vec3(0.0f), glm::vec3(1.0f, 2.0f, 3.0f), glm::mat4(1.0f), -1.0f,
                     0.002f, &kColour);
    EXPECT_EQ(Emissions(sync), 4u);
    const std::vector<Segment> s = Segments(renderer);
    ASSERT_EQ(s.size(), 12u);
    // The bottom face, one vertical edge, the top face, then three vertical edges.
    EXPECT_EQ(s[0].from, glm::vec3(0, 0, 0));
    EXPECT_EQ(s[1].to, glm::vec3(1, 2, 0));
    EXPECT_EQ(s[4].to, glm::vec3(0, 0, 3));
    EXPECT_EQ(s[6].to, glm::vec3(1, 2, 3));
    EXPECT_EQ(s[8].to, glm::vec3(0, 0, 3));
    EXPECT_EQ(s[9].from, glm::vec3(1, 0, 0));
    EXPECT_EQ(s[11].to, glm::vec3(0, 2, 3));
    // Every edge of the box once, each parallel to an axis with its full length.
    float total = 0.0f;
    for (const Segment& e : s)
    {
        const glm::vec3 d = glm::abs(e.to - e.from);
        EXPECT_EQ(int(d.x > 0) + int(d.y > 0) + int(d.z > 0), 1);
        total += d.x + d.y + d.z;
    }
    EXPECT_FLOAT_EQ(total, 4.0f * (1.0f + 2.0f + 3.0f));
    for (const GeometryRenderer::Vertex& v : renderer.GetVertices())
    {
        EXPECT_EQ(v.size, 0.002f);
        EXPECT_EQ(v.GetColour(), kColour);
    }

    // A dash length of exactly 0 is solid too.
    GeometryRenderer zero;
    UserGeometrySync none;
    zero.DrawBox(none, glm::vec3(0.0f), glm::vec3(1.0f), glm::mat4(1.0f), 0.0f, 0.01f, &kColour);
    EXPECT_EQ(Segments(zero).size(), 12u);
    EXPECT_TRUE(none.GetOutgoingText().empty());
}

TEST(BoxDrawing, DashesStartAtEachEdgesFirstCornerAndSkipEveryOtherStretch)
{
    GeometryRenderer renderer;
    UserGeometrySync unshared;
    renderer.DrawBox(unshared, glm::vec3(0.0f), glm::vec3(1.0f), glm::mat4(1.0f), 0.25f, 0.01f,
                     &kColour);
    const std::vector<Segment> s = Segments(renderer);
    ASSERT_EQ(s.size(), 24u);
    // p000 -> p100: [0, 0.25] and [0.5, 0.75]; the last edge p010 -> p011.
    EXPECT_EQ(s[0].from, glm::vec3(0, 0, 0));
    EXPECT_EQ(s[0].to, glm::vec3(0.25f, 0, 0));
    EXPECT_EQ(s[1].from, glm::vec3(0.5f, 0, 0));
    EXPECT_EQ(s[1].to, glm::vec3(0.75f, 0, 0));
    EXPECT_EQ(s[23].to, glm::vec3(0, 1, 0.75f));
}

TEST(BoxDrawing, DashedSegmentsTable)
{
    struct Case
    {
        const char* name;
        glm::vec3 from, to;
        float dash;
        std::vector<std::pair<float, float>> expected; // along x
    };
    const Case cases[] = {
        {"shorter than a dash", {0, 0, 0}, {0.1f, 0, 0}, 0.25f, {{0.0f, 0.1f}}},
        {"last dash cut at the end", {0, 0, 0}, {1.1f, 0, 0}, 0.5f, {{0.0f, 0.5f}, {1.0f, 1.1f}}},
        {"backwards", {1, 0, 0}, {0, 0, 0}, 0.4f, {{1.0f, 0.6f}, {0.2f, 0.0f}}},
        // Nothing to walk along or no dash to walk with: the segment as it is.
        {"no length", {2, 0, 0}, {2, 0, 0}, 0.1f, {{2.0f, 2.0f}}},
        {"dash not a number", {0, 0, 0}, {1, 0, 0}, std::nanf(""), {{0.0f, 1.0f}}},
        {"a million dashes and more", {0, 0, 0}, {1, 0, 0}, 1e-7f, {{0.0f, 1.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeometryRenderer renderer;
        UserGeometrySync unshared;
        renderer.DrawDashedLine(unshared, c.from, c.to, c.dash, 0.01f, &kColour);
        const std::vector<Segment> s = Segments(renderer);
        ASSERT_EQ(s.size(), c.expected.size());
        for (size_t i = 0; i < s.size(); ++i)
        {
            EXPECT_NEAR(s[i].from.x, c.expected[i].first, 1e-6f);
            EXPECT_NEAR(s[i].to.x, c.expected[i].second, 1e-6f);
        }
    }
}

TEST(BoxDrawing, TheTransformCarriesEveryCornerAndANullColourDrawsNothing)
{
    GeometryRenderer renderer;
    UserGeometrySync unshared;
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    renderer.DrawBox(unshared, glm::vec3(0.0f), glm::vec3(1.0f), m, -1.0f, 0.01f, &kColour);
    const std::vector<Segment> s = Segments(renderer);
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s[0].from, glm::vec3(5, 0, 0));
    EXPECT_EQ(s[6].to, glm::vec3(7, 2, 2));

    GeometryRenderer empty;
    empty.DrawBox(unshared, glm::vec3(0.0f), glm::vec3(1.0f), m, 0.1f, 0.01f, nullptr);
    empty.DrawDashedLine(unshared, glm::vec3(0.0f), glm::vec3(1.0f), 0.1f, 0.01f, nullptr);
    EXPECT_TRUE(empty.GetVertices().empty());
}
