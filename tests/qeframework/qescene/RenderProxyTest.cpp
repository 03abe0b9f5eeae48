#include "qeframework/qescene/RenderProxy.h"

#include "SceneTestUtil.h"
#include "support/MessageBoxScript.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
// Records what the proxy asks of its mesh.
class RecordingMesh : public IMesh
{
public:
    void Draw(Qe::Shader*) override { ++draws; }
    void Reserved() override {}
    void SetInstanceMatrices(const float* m) override { matrices = m; }
    void SetInstanceColors(const float* c) override { colors = c; }
    void SetInstanceCount(int32_t count) override { instanceCount = count; }
    void PushToVideoMemory(bool freeCpuCopy, bool nodeFlag) override
    {
        pushedFree = freeCpuCopy;
        pushedFlag = nodeFlag;
    }
    void UploadInstanceMatrices() override { ++matrixUploads; }
    void UploadInstanceColors() override { ++colorUploads; }
    MeshCollider* GetCollider() override { return nullptr; }
    bool IsValid() override { return true; }

    int draws = 0;
    int matrixUploads = 0;
    int colorUploads = 0;
    int32_t instanceCount = -1;
    const float* matrices = nullptr;
    const float* colors = nullptr;
    bool pushedFree = false;
    bool pushedFlag = false;
};

TEST(RenderProxy, ColoursAreKeptLinear)
{
    RenderProxy proxy;
    EXPECT_EQ(proxy.GetColor(), glm::vec4(1.0f));
    proxy.SetColor({0.5f, 0.5f, 0.5f, 0.5f});
    const glm::vec4 c = proxy.GetColor();
    EXPECT_NEAR(c.r, 0.2176f, 5e-5f);
    EXPECT_NEAR(c.b, 0.2176f, 5e-5f);
    EXPECT_EQ(c.a, 0.5f);
    proxy.ClearInstanceColors();
    for (int i = 0; i < 3; ++i)
        proxy.AddInstanceColor(glm::vec4(1.0f));
    EXPECT_EQ(proxy.m_colors.size(), 3u);
    proxy.SetColor(glm::vec4(0.0f));
    EXPECT_EQ(proxy.m_colors.size(), 1u);
}

TEST(RenderProxy, InstanceMatricesReplaceOrAppend)
{
    RenderProxy proxy;
    proxy.SetInstanceWorldMatrix(glm::mat4(2.0f), 5);
    ASSERT_EQ(proxy.m_worldMatrix.size(), 2u);
    EXPECT_EQ(proxy.m_worldMatrix[1], glm::mat4(2.0f));
    proxy.SetInstanceWorldMatrix(glm::mat4(3.0f), 0);
    EXPECT_EQ(proxy.m_worldMatrix[0], glm::mat4(3.0f));
    proxy.SetWorldMatrix(glm::mat4(1.0f));
    EXPECT_EQ(proxy.m_worldMatrix.size(), 1u);

    auto mesh = std::make_shared<RecordingMesh>();
    proxy.SetMesh(mesh);
    proxy.PushMeshToVideoMemory(true);
    EXPECT_TRUE(mesh->pushedFree);
    EXPECT_TRUE(mesh->pushedFlag);
}

class RenderProxyDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        m_flat = VeTest::ShippedTemplate("LitColor");
        ASSERT_TRUE(m_flat);
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    VeTest::EngineScene m_scene;
    MaterialTemplatePtr m_flat;
};

TEST_F(RenderProxyDrawTest, OneWorldMatrixFeedsTheMeshInstancingSeveralLeaveItAlone)
{
    auto mesh = std::make_shared<RecordingMesh>();
    RenderProxy proxy;
    proxy.SetMesh(mesh);
    proxy.SetMaterial(m_flat->CreateInstance("m"));
    proxy.Draw(glm::mat4(1.0f), glm::vec3(0.0f));
    EXPECT_EQ(mesh->draws, 1);
    EXPECT_EQ(mesh->instanceCount, 1);
    EXPECT_EQ(mesh->matrixUploads, 1);
    EXPECT_EQ(mesh->colorUploads, 1);
    EXPECT_EQ(mesh->matrices, &proxy.m_worldMatrix[0][0][0]);

    proxy.SetInstanceWorldMatrix(glm::mat4(1.0f), 1);
    proxy.Draw(glm::mat4(1.0f), glm::vec3(0.0f));
    EXPECT_EQ(mesh->draws, 2);
    EXPECT_EQ(mesh->matrixUploads, 1);
    EXPECT_EQ(mesh->colorUploads, 1);
}

TEST_F(RenderProxyDrawTest, AProxyWithoutWorldMatricesIsReportedAndNotDrawn)
{
    VeTest::MessageBoxScript boxes;
    auto mesh = std::make_shared<RecordingMesh>();
    RenderProxy proxy;
    proxy.SetMesh(mesh);
    proxy.SetMaterial(m_flat->CreateInstance("m"));
    proxy.m_worldMatrix.clear();
    proxy.m_worldMatrix.shrink_to_fit();
    proxy.DrawWithShader(m_flat->GetShader(), glm::mat4(1.0f), glm::vec3(0.0f));
    EXPECT_EQ(mesh->draws, 0);
    EXPECT_EQ(boxes.AssertCount(), 1u);
}

TEST_F(RenderProxyDrawTest, DrawsItsMeshWithItsMaterialAtItsWorldMatrix)
{
    auto mesh = VeTest::Square(-0.5f, -0.5f, 0.5f, 0.5f);
    mesh->PushToVideoMemory(true, false);
    MaterialPtr material = m_flat->CreateInstance("m");
    RenderProxy proxy;
    proxy.SetMesh(mesh);
    proxy.SetMaterial(material);
    EXPECT_NE(proxy.m_sunDirectionUniform.location, -1);
    proxy.SetColor({0.5f, 1.0f, 0.0f, 1.0f});
    proxy.SetFullyLit(true);
    // Moved right by half the target and viewed through a projection that halves x.
    proxy.SetWorldMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    proxy.Draw(glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 1.0f, 1.0f)), glm::vec3(0.0f));
    // The colour arrives linear in a plain RGBA8 target: 0.5^2.2 x 255.
    const int linearHalf = int(std::lround(std::pow(0.5, 2.2) * 255.0));
    const VeTest::RGBA8 inside = m_scene.Pixel(48, 32);
    EXPECT_NEAR(inside.r, linearHalf, 1);
    EXPECT_EQ(inside.g, 255);
    EXPECT_EQ(m_scene.Pixel(20, 32), (VeTest::RGBA8{0, 0, 0, 255}));
}

TEST_F(RenderProxyDrawTest, InstanceColoursGoUpAsOneArray)
{
    Qe::Shader shader;
    shader.Build("", "array",
                 "#version 450 compatibility\nin vec3 a_pos;\nvoid main() { gl_Position = "
                 "vec4(a_pos, 1.0); }\n",
                 "#version 450 compatibility\nuniform vec4 u_color[3];\nout vec4 c;\n"
                 "void main() { c = u_color[0] + u_color[1] + u_color[2]; }\n");
    ASSERT_NE(shader.u_color.location, -1);
    EXPECT_EQ(shader.u_color.size, 3);
    RenderProxy proxy;
    proxy.ClearInstanceColors();
    proxy.AddInstanceColor({1, 0, 0, 1});
    proxy.AddInstanceColor({0, 1, 0, 1});
    proxy.AddInstanceColor({0, 0, 1, 0.25f});
    shader.Use();
    ASSERT_TRUE(proxy.ApplyTransformUniforms(&shader, glm::mat4(1.0f), glm::vec3(0.0f)));
    glm::vec4 third(0.0f);
    OpenGL::Get().GetUniformfv(GLuint(shader.GetProgramId()),
                               shader.GetUniform("u_color").location + 2, &third.x);
    EXPECT_EQ(third, glm::vec4(0, 0, 1, 0.25f));
}

TEST_F(RenderProxyDrawTest, AMaterialWithoutSunUniformsSkipsThem)
{
    MaterialTemplatePtr unlit = VeTest::ShippedTemplate("UnlitTexture");
    ASSERT_TRUE(unlit);
    RenderProxy proxy;
    proxy.SetMaterial(unlit->CreateInstance("u"));
    EXPECT_EQ(proxy.m_sunDirectionUniform.location, -1);
    EXPECT_EQ(proxy.m_skyLuminanceUniform.location, -1);
    auto mesh = std::make_shared<RecordingMesh>();
    proxy.SetMesh(mesh);
    proxy.Draw(glm::mat4(1.0f), glm::vec3(0.0f));
    EXPECT_EQ(mesh->draws, 1);
}
} // namespace
