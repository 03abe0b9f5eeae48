#include "primativemeshrenderer/PrimativeMeshRenderer.h"
#include "support/ProjectPaths.h"

#include "materialmanager/MaterialFactory.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLCallCounter.h"

#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
class PrimativeMeshRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        // The generated resources of the build (the sphere model) beside data/.
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        m_factory.LoadMaterialList();
        m_camera = VeTest::FrontCamera();
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    static glm::mat4 At(float x, float y, float scale)
    {
        return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, -1.0f)),
                          glm::vec3(scale));
    }

    VeTest::EngineScene m_scene;
    MaterialFactory m_factory;
    Qe::Camera m_camera;
};

TEST_F(PrimativeMeshRendererTest, DrawsEveryInstanceInItsColourInOneDraw)
{
    PrimativeMeshRenderer spheres(&m_factory, &m_camera);
    ASSERT_TRUE(spheres.GetModel());
    EXPECT_EQ(spheres.GetInstanceCount(), 0u);
    spheres.AddInstance(At(-0.5f, 0.0f, 0.4f), {1.0f, 0.0f, 0.0f, 1.0f});
    spheres.AddInstance(At(0.5f, 0.0f, 0.4f), {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(spheres.GetInstanceCount(), 2u);
    RenderQueue queue;
    // Depth keeps each sphere's near side in front of its far side.
    OpenGL::Get().Enable(GL_DEPTH_TEST);
    VeTest::GLCallCounter calls;
    spheres.Draw(queue);
    OpenGL::Get().Disable(GL_DEPTH_TEST);
    EXPECT_EQ(calls.Count("glDrawElementsInstanced"), 1);
    EXPECT_FALSE(OpenGL::Get().IsEnabled(GL_BLEND));
    const VeTest::RGBA8 left = m_scene.Pixel(16, 32);
    const VeTest::RGBA8 right = m_scene.Pixel(48, 32);
    EXPECT_GT(left.r, 100);
    EXPECT_EQ(left.b, 0);
    EXPECT_GT(right.b, 100);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(m_scene.Pixel(32, 4), (VeTest::RGBA8{0, 0, 0, 255}));
}

TEST_F(PrimativeMeshRendererTest, NothingIsDrawnWithoutInstancesOrAfterClear)
{
    PrimativeMeshRenderer spheres(&m_factory, &m_camera);
    RenderQueue queue;
    {
        VeTest::GLCallCounter calls;
        spheres.Draw(queue);
        EXPECT_EQ(calls.Count(), 0);
    }
    spheres.AddInstance(At(0.0f, 0.0f, 1.0f), {1.0f, 1.0f, 1.0f, 1.0f});
    spheres.Clear();
    VeTest::GLCallCounter calls;
    spheres.Draw(queue);
    EXPECT_EQ(calls.Count(), 0);
    EXPECT_EQ(m_scene.Pixel(32, 32), (VeTest::RGBA8{0, 0, 0, 255}));
}

TEST_F(PrimativeMeshRendererTest, AScaledInstanceDrawsASmallerSphereAtItsOrigin)
{
    PrimativeMeshRenderer spheres(&m_factory, &m_camera);
    // The model's sphere has diameter 1: at scale 0.1 it covers a tenth of the half width.
    spheres.AddInstance(At(0.0f, 0.0f, 0.1f), {1.0f, 1.0f, 1.0f, 1.0f});
    RenderQueue queue;
    spheres.Draw(queue);
    int lit = 0;
    for (const VeTest::RGBA8& p : m_scene.Pixels())
        lit += p.r > 0 ? 1 : 0;
    // A disc of radius 0.05 in NDC is about 1.6 pixels across on 64: a handful of pixels.
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, 20);
    EXPECT_GT(m_scene.Pixel(32, 32).r, 0);
}
} // namespace
