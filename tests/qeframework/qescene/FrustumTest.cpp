#include "qeframework/qescene/Frustum.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
// A camera at the origin looking down -z, 90 degrees wide, near 1, far 10.
glm::mat4 ViewProjection()
{
    return glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 10.0f);
}
} // namespace

TEST(Frustum, PlanesAndCornersOfAPerspective)
{
    const Qe::Frustum f = Qe::Frustum::FromMatrix(ViewProjection());
    for (const glm::vec4& p : f.planes)
        EXPECT_NEAR(glm::length(glm::vec3(p)), 1.0f, 1e-5f);
    // Near plane: z = -1 facing -z; far plane: z = -10 facing +z.
    EXPECT_NEAR(f.planes[4].z, -1.0f, 1e-5f);
    EXPECT_NEAR(f.planes[4].w, -1.0f, 1e-5f);
    EXPECT_NEAR(f.planes[5].z, 1.0f, 1e-5f);
    EXPECT_NEAR(f.planes[5].w, 10.0f, 1e-4f);
    const glm::vec3 expected[8] = {{-1, -1, -1},    {1, -1, -1},    {-1, 1, -1},    {1, 1, -1},
                                   {-10, -10, -10}, {10, -10, -10}, {-10, 10, -10}, {10, 10, -10}};
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(f.corners[i][a], expected[i][a], 1e-3f) << "corner " << i;
}

TEST(Frustum, BoxTests)
{
    const Qe::Frustum f = Qe::Frustum::FromMatrix(ViewProjection());
    struct Case
    {
        glm::vec3 min, max;
        bool visible;
    } cases[] = {
        {{-0.5f, -0.5f, -5.0f}, {0.5f, 0.5f, -4.0f}, true},      // in the middle
        {{-0.5f, -0.5f, 1.0f}, {0.5f, 0.5f, 2.0f}, false},       // behind the camera
        {{-0.5f, -0.5f, -20.0f}, {0.5f, 0.5f, -12.0f}, false},   // beyond the far plane
        {{6.0f, -0.5f, -5.0f}, {7.0f, 0.5f, -4.0f}, false},      // right of the view
        {{-50.0f, -50.0f, -50.0f}, {50.0f, 50.0f, 50.0f}, true}, // holds the frustum
        {{-0.5f, -0.5f, -1.5f}, {0.5f, 0.5f, 0.5f}, true},       // crosses the near plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.IntersectsBox(c.min, c.max), c.visible) << c.min.x << " " << c.min.z;
}

TEST(Frustum, BoxBesideAFrustumCornerIsCulledByTheCornerTest)
{
    // Outside the frustum but not wholly behind any single plane: only the frustum's
    // corners, all below the box on x, rule it out.
    const Qe::Frustum f = Qe::Frustum::FromMatrix(ViewProjection());
    EXPECT_FALSE(f.IntersectsBox({10.5f, 9.0f, -12.0f}, {12.0f, 12.0f, -9.0f}));
}

TEST(Frustum, NaNMatrixSeesNothing)
{
    glm::mat4 m = ViewProjection();
    m[0][0] = std::nanf("");
    m[2][3] = std::nanf("");
    const Qe::Frustum f = Qe::Frustum::FromMatrix(m);
    EXPECT_FALSE(f.IntersectsBox({-1, -1, -5}, {1, 1, -4}));
}
