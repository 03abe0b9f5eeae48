#include "qeframework/qescene/Camera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

using Qe::Camera;

namespace
{
constexpr double kPi = 3.14159265358979323846;

void ExpectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance,
                      const std::string& what)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance)
                << what << " column " << c << " row " << r;
        }
    }
}

void ExpectVecNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance,
                   const std::string& what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

glm::vec3 Ndc(const glm::mat4& projection, const glm::vec3& eye)
{
    const glm::vec4 clip = projection * glm::vec4(eye, 1.0f);
    return glm::vec3(clip) / clip.w;
}
} // namespace

TEST(Camera, StartsAimedAlongPlusYWithIdentityMatrices)
{
    const Camera camera;
    EXPECT_EQ(camera.GetPosition(), glm::vec3(0.0f));
    EXPECT_EQ(camera.GetForward(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(camera.GetTarget(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(camera.GetUp(), glm::vec3(0.0f));
    const glm::mat4 identity(1.0f);
    EXPECT_EQ(camera.GetProjectionMatrix(), identity);
    EXPECT_EQ(camera.GetViewMatrix(), identity);
    EXPECT_EQ(camera.GetViewProjectionMatrix(), identity);
    EXPECT_EQ(camera.GetViewTranslation(), identity);
    EXPECT_EQ(camera.GetViewRotation(), identity);
    EXPECT_FALSE(camera.IsKeepTarget());
    EXPECT_FALSE(camera.IsPanoramicCapture());
}

TEST(Camera, PerspectiveStoresHalfAngleTangentsAndReturnsTheHorizontalOne)
{
    struct Case
    {
        float fov, aspect;
    };
    const Case cases[] = {{60.0f, 16.0f / 9.0f}, {90.0f, 1.0f}, {45.0f, 4.0f / 3.0f},
                          {110.0f, 0.5f},        {1.0f, 2.0f},  {170.0f, 1.25f}};
    for (const auto& c : cases)
    {
        Camera camera;
        const float returned = camera.SetPerspective(c.fov, c.aspect);
        const double t = std::tan(double(c.fov) * kPi / 360.0);
        float l, r, top, b;
        camera.GetFrustumTangents(l, r, top, b);
        const double tolerance = 2e-6 * std::max(1.0, t * c.aspect);
        EXPECT_NEAR(top, t, tolerance) << c.fov;
        EXPECT_NEAR(b, t, tolerance) << c.fov;
        EXPECT_NEAR(l, t * c.aspect, tolerance) << c.fov;
        EXPECT_NEAR(r, t * c.aspect, tolerance) << c.fov;
        EXPECT_NEAR(returned, t * c.aspect, tolerance) << c.fov;
        EXPECT_EQ(camera.GetAspect(), c.aspect);
    }

    Camera camera;
    EXPECT_NEAR(camera.SetPerspective(60.0f, 16.0f / 9.0f), 1.02640, 1e-5);
    float l, r, t, b;
    camera.GetFrustumTangents(l, r, t, b);
    EXPECT_NEAR(t, 0.57735, 1e-5);
}

TEST(Camera, FrustumTangentsAreStoredAsGivenWithTheAspectTheyImply)
{
    Camera camera;
    camera.SetFrustumTangents(1.2f, 0.8f, 0.9f, 1.1f);
    float l, r, t, b;
    camera.GetFrustumTangents(l, r, t, b);
    EXPECT_EQ(l, 1.2f);
    EXPECT_EQ(r, 0.8f);
    EXPECT_EQ(t, 0.9f);
    EXPECT_EQ(b, 1.1f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f / 2.0f);
    camera.SetFrustumTangents(2.0f, 1.0f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 3.0f / 1.5f);
}

TEST(Camera, ProjectionIsTheOffAxisFrustumOfTheTangents)
{
    struct Case
    {
        float left, right, top, bottom, nearDistance, farDistance;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, 0.07f, 100.0f},  // symmetric, 90 degrees
        {1.3f, 0.9f, 1.1f, 1.05f, 0.07f, 100.0f}, // a headset eye
        {0.5f, 1.5f, 0.25f, 0.75f, 0.5f, 20.0f},  // strongly off-axis
        {0.01f, 0.02f, 0.03f, 0.01f, 1.0f, 2.0f}, // narrow
        {3.0f, 3.0f, 2.0f, 2.0f, 0.001f, 1.0e5f}, // wide and deep
    };
    for (const auto& c : cases)
    {
        Camera camera;
        camera.SetUp({0.0f, 0.0f, 1.0f});
        camera.SetFrustumTangents(c.left, c.right, c.top, c.bottom);
        camera.SetClipPlanes(c.nearDistance, c.farDistance);
        camera.UpdateProjectionMatrix();
        const glm::mat4& p = camera.GetProjectionMatrix();

        // glm's frustum takes the window edges on the near plane.
        const float n = c.nearDistance;
        const glm::mat4 expected =
            glm::frustum(-c.left * n, c.right * n, -c.bottom * n, c.top * n, n, c.farDistance);
        ExpectMatrixNear(p, expected, 1e-4f * std::max(1.0f, std::abs(expected[3][2])), "frustum");
        EXPECT_EQ(p[3][3], 0.0f);
        EXPECT_EQ(p[2][3], -1.0f);
        EXPECT_FLOAT_EQ(p[2][0], (c.right - c.left) / (c.left + c.right));
        EXPECT_FLOAT_EQ(p[2][1], (c.top - c.bottom) / (c.top + c.bottom));

        // The frustum's corners land on the corners of clip space, near at -1, far at +1.
        const float d = 0.5f * (c.nearDistance + c.farDistance);
        const glm::vec3 lowerLeft = Ndc(p, {-c.left * d, -c.bottom * d, -d});
        const glm::vec3 upperRight = Ndc(p, {c.right * d, c.top * d, -d});
        EXPECT_NEAR(lowerLeft.x, -1.0f, 1e-4f);
        EXPECT_NEAR(lowerLeft.y, -1.0f, 1e-4f);
        EXPECT_NEAR(upperRight.x, 1.0f, 1e-4f);
        EXPECT_NEAR(upperRight.y, 1.0f, 1e-4f);
        EXPECT_NEAR(Ndc(p, {0.0f, 0.0f, -c.nearDistance}).z, -1.0f, 1e-3f);
        EXPECT_NEAR(Ndc(p, {0.0f, 0.0f, -c.farDistance}).z, 1.0f, 1e-3f);
    }
}

TEST(Camera, SymmetricUnitFrustumHasUnitScaleAndNoShear)
{
    Camera camera;
    camera.SetUp({0.0f, 0.0f, 1.0f});
    camera.SetFrustumTangents(1.0f, 1.0f, 1.0f, 1.0f);
    camera.SetClipPlanes(0.07f, 100.0f);
    camera.UpdateProjectionMatrix();
    const glm::mat4& p = camera.GetProjectionMatrix();
    EXPECT_EQ(p[0][0], 1.0f);
    EXPECT_EQ(p[1][1], 1.0f);
    EXPECT_EQ(p[2][0], 0.0f);
    EXPECT_EQ(p[2][1], 0.0f);
    EXPECT_EQ(p[3][3], 0.0f);
}

TEST(Camera, ViewMatricesMatchALookAtAndInvertEachOther)
{
    struct Case
    {
        glm::vec3 position, target, up;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 2, 3}, {-4, 5, 0.5f}, {0, 0, 1}},
        {{0.5f, -3, 2}, {0.5f, 4, 2}, {0, 0, 7}},       // up longer than one
        {{2, 2, 2}, {0, 0, 0}, {0.3f, -0.2f, 1}},       // up not orthogonal to the view
        {{-1, 0, 10}, {-1.5f, 0.2f, 0}, {0, 1, 0}},     // looking almost straight down
        {{100, -50, 3}, {99, -49, 3.5f}, {0, 0, 0.01f}} // far away, short up
    };
    for (const auto& c : cases)
    {
        Camera camera;
        camera.SetUp(c.up);
        camera.SetPosition(c.position);
        camera.LookAt(c.target);
        camera.UpdateViewMatrix();

        const glm::mat4 expectedView = glm::lookAt(c.position, c.target, c.up);
        const float tolerance = 1e-5f * std::max(1.0f, glm::length(c.position));
        ExpectMatrixNear(camera.GetViewProjectionMatrix(), expectedView, tolerance, "view");
        ExpectMatrixNear(camera.GetViewMatrix(), glm::inverse(expectedView), tolerance,
                         "camera to world");
        ExpectMatrixNear(camera.GetViewRotation() * camera.GetViewTranslation(),
                         camera.GetViewProjectionMatrix(), tolerance, "factors");
        ExpectMatrixNear(camera.GetViewTranslation(), glm::translate(glm::mat4(1), -c.position),
                         0.0f, "translation factor");

        // The camera-to-world matrix holds the axes and the position as its columns.
        const glm::mat4& toWorld = camera.GetViewMatrix();
        ExpectVecNear(glm::vec3(toWorld[2]), -camera.GetForward(), 1e-6f, "backward column");
        ExpectVecNear(glm::vec3(toWorld[3]), c.position, 0.0f, "position column");
        EXPECT_GT(glm::dot(glm::vec3(toWorld[1]), c.up), 0.0f) << "true up leans to the up vector";
        // The target lies straight ahead.
        const glm::vec4 ahead = camera.GetViewProjectionMatrix() * glm::vec4(c.target, 1.0f);
        EXPECT_NEAR(ahead.x, 0.0f, tolerance);
        EXPECT_NEAR(ahead.y, 0.0f, tolerance);
        EXPECT_LT(ahead.z, 0.0f);
    }
}

TEST(Camera, SetDirectionNormalisesTheViewButNotTheTarget)
{
    Camera camera;
    camera.SetPosition({1.0f, 2.0f, 3.0f});
    camera.SetDirection({0.0f, 3.0f, 4.0f});
    ExpectVecNear(camera.GetForward(), {0.0f, 0.6f, 0.8f}, 1e-6f);
    EXPECT_EQ(camera.GetTarget(), glm::vec3(1.0f, 5.0f, 7.0f));
}

TEST(Camera, KeepTargetTurnsTheCameraAsItMoves)
{
    Camera camera;
    camera.LookAt({0.0f, 10.0f, 0.0f});

    camera.SetPosition({10.0f, 10.0f, 0.0f}); // flag clear: the direction stays
    ExpectVecNear(camera.GetForward(), {0.0f, 1.0f, 0.0f}, 1e-6f);

    camera.SetKeepTarget(true);
    EXPECT_TRUE(camera.IsKeepTarget());
    camera.SetPosition({10.0f, 10.0f, 10.0f});
    ExpectVecNear(camera.GetForward(), glm::normalize(glm::vec3(-10.0f, 0.0f, -10.0f)), 1e-6f);
    EXPECT_EQ(camera.GetTarget(), glm::vec3(0.0f, 10.0f, 0.0f));
}

TEST(Camera, MatricesChangeOnlyWhenRebuilt)
{
    Camera camera;
    camera.SetUp({0.0f, 0.0f, 1.0f});
    camera.SetPerspective(60.0f, 1.5f);
    camera.SetClipPlanes(0.07f, 100.0f);
    camera.SetPosition({1.0f, 2.0f, 3.0f});
    camera.LookAt({0.0f, 0.0f, 0.0f});
    const glm::mat4 identity(1.0f);
    EXPECT_EQ(camera.GetProjectionMatrix(), identity);
    EXPECT_EQ(camera.GetViewProjectionMatrix(), identity);
    EXPECT_EQ(camera.GetViewMatrix(), identity);

    camera.UpdateProjectionMatrix(); // rebuilds the view as well
    const glm::mat4 projection = camera.GetProjectionMatrix();
    const glm::mat4 view = camera.GetViewProjectionMatrix();
    EXPECT_NE(projection, identity);
    EXPECT_NE(view, identity);

    camera.SetPosition({5.0f, 5.0f, 5.0f});
    camera.SetFrustumTangents(1.0f, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(camera.GetViewProjectionMatrix(), view);
    EXPECT_EQ(camera.GetProjectionMatrix(), projection);

    camera.UpdateViewMatrix(); // leaves the projection alone
    EXPECT_NE(camera.GetViewProjectionMatrix(), view);
    EXPECT_EQ(camera.GetProjectionMatrix(), projection);
}

TEST(Camera, AGivenProjectionLastsUntilTheNextProjectionUpdate)
{
    Camera camera;
    camera.SetUp({0.0f, 0.0f, 1.0f});
    camera.SetFrustumTangents(1.0f, 1.0f, 1.0f, 1.0f);
    camera.SetClipPlanes(0.1f, 10.0f);
    glm::mat4 headset(0.0f);
    headset[0][0] = 0.7f;
    headset[1][1] = 0.9f;
    headset[2][3] = -1.0f;
    camera.SetProjectionMatrix(headset);
    EXPECT_EQ(camera.GetProjectionMatrix(), headset);
    camera.UpdateViewMatrix();
    EXPECT_EQ(camera.GetProjectionMatrix(), headset);
    camera.UpdateProjectionMatrix();
    EXPECT_EQ(camera.GetProjectionMatrix()[0][0], 1.0f);
}

TEST(Camera, ScreenFiguresAndFlagsAreStored)
{
    Camera camera;
    camera.SetPixelsPerRadian(1080.0f * 0.95492965f);
    EXPECT_FLOAT_EQ(camera.GetPixelsPerRadian(), 1031.3240f);
    camera.SetClipPlanes(0.07f, 100.0f);
    EXPECT_EQ(camera.GetNear(), 0.07f);
    EXPECT_EQ(camera.GetFar(), 100.0f);
    camera.SetPanoramaRender(true);
    EXPECT_TRUE(camera.IsPanoramicCapture());
    camera.SetPanoramaRender(false);
    EXPECT_FALSE(camera.IsPanoramicCapture());
}
