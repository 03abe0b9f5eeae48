#include "qeframework/qescene/RenderQueue.h"

#include "PvrWriter.h"
#include "SceneTestUtil.h"
#include "support/ConfigSandbox.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
class RenderQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        m_flat = VeTest::ShippedTemplate("LitColor");
        ASSERT_TRUE(m_flat);
        m_camera = VeTest::FrontCamera();
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    // A node drawing a coloured square on the plane z = -1.
    SceneNode* Square(const std::string& name, SceneNode* root, float x0, float y0, float x1,
                      float y1, const glm::vec4& color)
    {
        auto* node = new SceneNode(name, root);
        auto mesh = VeTest::Square(x0, y0, x1, y1, -1.0f);
        mesh->PushToVideoMemory(true, false);
        MaterialPtr material = m_flat->CreateInstance(name);
        RenderProxy proxy;
        proxy.SetMesh(mesh);
        proxy.SetMaterial(material);
        proxy.SetColor(color);
        proxy.SetFullyLit(true);
        node->m_renderProxies.push_back(proxy);
        return node;
    }

    VeTest::EngineScene m_scene;
    VeTest::ConfigSandbox m_config;
    MaterialTemplatePtr m_flat;
    Qe::Camera m_camera;
};

TEST_F(RenderQueueTest, QueuesVisibleSubtreesAtTheirWorldMatricesAndDrawsThem)
{
    SceneNode root("root", false);
    SceneNode* left = Square("left", &root, -1.0f, -1.0f, 0.0f, 1.0f, {1, 0, 0, 1});
    SceneNode* right = Square("right", &root, 0.0f, -1.0f, 1.0f, 1.0f, {0, 1, 0, 1});
    SceneNode* hidden = Square("hidden", &root, -1.0f, -1.0f, 1.0f, 1.0f, {0, 0, 1, 1});
    SceneNode* underHidden = Square("under", &root, -1.0f, -1.0f, 1.0f, 1.0f, {1, 1, 1, 1});
    root.AddChild(left);
    root.AddChild(right);
    root.AddChild(hidden);
    hidden->AddChild(underHidden);
    hidden->m_visible = false;
    // The right square moves down by half the frustum through its node.
    right->m_localMatrices[0] = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.5f, 0.0f));

    RenderQueue queue;
    queue.Add(&root);
    EXPECT_EQ(queue.GetProxies().size(), 2u);
    queue.Draw(&m_camera);
    EXPECT_TRUE(queue.GetProxies().empty());
    EXPECT_EQ(m_scene.Pixel(16, 32), (VeTest::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(m_scene.Pixel(48, 8), (VeTest::RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(m_scene.Pixel(48, 56), (VeTest::RGBA8{0, 0, 0, 255}));

    // The node given is queued even when hidden itself, with its visible children.
    queue.Add(hidden);
    EXPECT_EQ(queue.GetProxies().size(), 2u);
    queue.Clear();
    queue.Draw(&m_camera); // nothing to draw
}

TEST_F(RenderQueueTest, AShaderForAllDrawsTheSameProxiesAgainUnlessCleared)
{
    SceneNode root("root", false);
    root.AddChild(Square("all", &root, -1.0f, -1.0f, 1.0f, 1.0f, {1, 0, 0, 1}));
    root.GetChild(0)->m_localMatrices.push_back(glm::mat4(1.0f));
    Qe::Shader white;
    white.Build("", "white",
                "#version 450 compatibility\nin vec3 a_pos;\nuniform mat4 u_WVP;\n"
                "void main() { gl_Position = u_WVP * vec4(a_pos, 1.0); }\n",
                "#version 450 compatibility\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    RenderQueue queue;
    queue.Add(&root);
    // Two local matrices give the queued proxy two world matrices.
    ASSERT_EQ(queue.GetProxies().size(), 1u);
    EXPECT_EQ(queue.GetProxies()[0].m_worldMatrix.size(), 2u);
    white.Use();
    queue.DrawWithShader(&m_camera, &white, false);
    EXPECT_EQ(queue.GetProxies().size(), 1u);
    EXPECT_EQ(m_scene.Pixel(32, 32), (VeTest::RGBA8{255, 255, 255, 255}));
    queue.DrawWithShader(&m_camera, &white, true);
    EXPECT_TRUE(queue.GetProxies().empty());

    const float before = queue.GetElapsedTime();
    queue.UpdateTime();
    EXPECT_GE(queue.GetElapsedTime(), before);
}

TEST_F(RenderQueueTest, TheGreenScreenClearsToTheConfiguredColourWhateverItsAlpha)
{
    RenderQueue queue;
    queue.InitSkybox(true, -1);
    for (uint32_t argb : {0xFF00FF00u, 0x0000FF00u})
    {
        ConfigManager::SetIntVariable("greenScreenColorARGB", int32_t(argb));
        m_scene.Clear(0.5f, 0.5f, 0.5f, 0.5f);
        queue.DrawSkybox(&m_camera, -2);
        EXPECT_EQ(m_scene.Pixel(10, 10), (VeTest::RGBA8{0, 255, 0, 255})) << std::hex << argb;
    }
    ConfigManager::SetIntVariable("greenScreenColorARGB", int32_t(0xFF336699u));
    queue.DrawSkybox(&m_camera, -2);
    EXPECT_EQ(m_scene.Pixel(1, 1), (VeTest::RGBA8{0x33, 0x66, 0x99, 255}));
    // -1 draws nothing.
    m_scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
    queue.DrawSkybox(&m_camera, -1);
    EXPECT_EQ(m_scene.Pixel(1, 1), (VeTest::RGBA8{0, 0, 0, 255}));
}

class SkyboxTest : public RenderQueueTest
{
protected:
    void SetUp() override
    {
        RenderQueueTest::SetUp();
        // Cube maps whose faces are flat colours: number 3 bright, number 5 darker.
        const uint8_t colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
        for (int number : {3, 5})
        {
            std::vector<PvrWriter::Image> faces(6);
            for (int f = 0; f < 6; ++f)
            {
                faces[size_t(f)].width = faces[size_t(f)].height = 4;
                for (int i = 0; i < 16; ++i)
                    for (int c = 0; c < 3; ++c)
                        faces[size_t(f)].rgba.push_back(
                            uint8_t(number == 3 ? colours[f][c] : colours[f][c] / 2));
                for (int i = 0; i < 16; ++i)
                    faces[size_t(f)].rgba.insert(faces[size_t(f)].rgba.begin() + 4 * i + 3, 255);
            }
            PvrWriter::Options options;
            ASSERT_TRUE(PvrWriter::WriteFile(
                m_folder / ("Textures/skybox_" + std::to_string(number) + ".pvr"),
                PvrWriter::Encode(faces, options).Value()));
        }
        Qe::FileSystem::AddResourcesSearchPath(m_folder.Path());
    }
    VeTest::TempDir m_folder;
};

TEST_F(SkyboxTest, DrawsTheCubeMapAroundTheViewerAndSwitchesByNumber)
{
    RenderQueue queue;
    queue.InitSkybox(true, 3);
    ASSERT_TRUE(queue.GetSkyboxTexture());
    const Qe::Texture* three = queue.GetSkyboxTexture().get();
    EXPECT_TRUE(three->IsCubeMap());
    ConfigManager::SetFloatVariable("skyboxBrightness", 1.0f);
    OpenGL::Get().Disable(GL_FRAMEBUFFER_SRGB);
    queue.DrawSkybox(&m_camera, 3);
    // Looking down -z: the -Z face, magenta, fills the view (the cube map is sRGB, the
    // target linear, so 255 stays 255 and 0 stays 0).
    EXPECT_EQ(m_scene.Pixel(32, 32), (VeTest::RGBA8{255, 0, 255, 255}));
    EXPECT_EQ(m_scene.Pixel(2, 60), (VeTest::RGBA8{255, 0, 255, 255}));

    ConfigManager::SetFloatVariable("skyboxBrightness", 0.5f);
    queue.DrawSkybox(&m_camera, 3);
    const VeTest::RGBA8 dim = m_scene.Pixel(32, 32);
    EXPECT_NEAR(dim.r, 128, 1);
    EXPECT_EQ(dim.g, 0);

    ConfigManager::SetFloatVariable("skyboxBrightness", 1.0f);
    queue.DrawSkybox(&m_camera, 5);
    EXPECT_EQ(queue.GetSkyboxNumber(), 5);
    EXPECT_NE(queue.GetSkyboxTexture().get(), three);
    const VeTest::RGBA8 darker = m_scene.Pixel(32, 32);
    EXPECT_LT(darker.r, 200);
    EXPECT_GT(darker.r, 20);

    // -1 draws nothing and keeps the cube map of 5.
    const Qe::Texture* five = queue.GetSkyboxTexture().get();
    m_scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
    queue.DrawSkybox(&m_camera, -1);
    EXPECT_EQ(queue.GetSkyboxTexture().get(), five);
    EXPECT_EQ(m_scene.Pixel(32, 32), (VeTest::RGBA8{0, 0, 0, 255}));

    // Turned to look along +x, the red face shows.
    m_camera.LookAt(glm::vec3(1.0f, 0.0f, 0.0f));
    m_camera.UpdateProjectionMatrix();
    queue.DrawSkybox(&m_camera, 3);
    EXPECT_EQ(m_scene.Pixel(32, 32), (VeTest::RGBA8{255, 0, 0, 255}));
}

TEST_F(SkyboxTest, TheSkyShiftsByAFortiethOfTheCameraMovement)
{
    RenderQueue queue;
    queue.InitSkybox(true, 3);
    OpenGL::Get().Disable(GL_FRAMEBUFFER_SRGB);
    // Standing 4 m left of the origin, looking down -z: the
    // sky moved by 0.1, so the face's edge (x = -1 on the unit cube) appears at x = -0.9
    // relative to the viewer, i.e. at NDC -0.9 on the plane one unit away.
    m_camera.SetPosition(glm::vec3(-4.0f, 0.0f, 0.0f));
    m_camera.LookAt(glm::vec3(-4.0f, 0.0f, -1.0f));
    m_camera.UpdateProjectionMatrix();
    queue.DrawSkybox(&m_camera, 3);
    // Pixel columns: NDC -0.9 is x = 3.2. Left of it the -X face (green), right of it -Z.
    EXPECT_EQ(m_scene.Pixel(1, 32), (VeTest::RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(m_scene.Pixel(5, 32), (VeTest::RGBA8{255, 0, 255, 255}));
}
} // namespace
