#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLCallCounter.h"

#include <fstream>
#include <gtest/gtest.h>

namespace
{
const char* kVertex = R"(#version 450 compatibility
in vec3 a_pos;
in vec2 a_uv;
uniform mat4 u_WVP;
out vec2 v_uv;
void main() { v_uv = a_uv; gl_Position = u_WVP * vec4(a_pos, 1.0); }
)";
const char* kFragment = R"(#version 450 compatibility
uniform vec4 u_color;
uniform float u_b;
uniform vec3 u_a;
#ifdef RED
const vec4 tint = vec4(1.0, 0.0, 0.0, 1.0);
#else
const vec4 tint = vec4(0.0, TINT_GREEN, 0.0, 1.0);
#endif
in vec2 v_uv;
out vec4 fragColor;
void main()
{
    fragColor = tint;
    if (u_b > 1e30)
        fragColor += u_color + vec4(u_a, 0.0) + vec4(v_uv, 0.0, 0.0);
}
)";

class ShaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        Write("plain.vs", kVertex);
        Write("plain.fs", kFragment);
        Write("broken.fs", "#version 450 compatibility\nvoid main() { this is not glsl; }\n");
        Qe::FileSystem::AddResourcesSearchPath(m_folder.Path());
        ShaderCache::Instance().SetPath("shaders-" + m_folder.Path().filename().string() + "/");
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    void Write(const std::string& name, const std::string& text)
    {
        const auto folder = m_folder.Path() / ("shaders-" + m_folder.Path().filename().string());
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << text;
    }

    // Draws a full-screen quad with the program and returns the centre pixel.
    VeTest::RGBA8 DrawQuad(Qe::Shader& shader)
    {
        m_scene.Clear(0.0f, 0.0f, 1.0f, 1.0f);
        shader.Use();
        const glm::mat4 identity(1.0f);
        if (shader.u_WVP.location != -1)
            OpenGL::Get().UniformMatrix4fv(shader.u_WVP.location, 1, GL_FALSE, &identity[0][0]);
        const float quad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
        auto& gl = OpenGL::Get();
        if (shader.a_pos.location != -1)
        {
            gl.EnableVertexAttribArray(GLuint(shader.a_pos.location));
            gl.VertexAttribPointer(GLuint(shader.a_pos.location), 3, GL_FLOAT, GL_FALSE, 12, quad);
        }
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        if (shader.a_pos.location != -1)
            gl.DisableVertexAttribArray(GLuint(shader.a_pos.location));
        return m_scene.Pixel(m_scene.Width() / 2, m_scene.Height() / 2);
    }

    VeTest::EngineScene m_scene;
    VeTest::TempDir m_folder;
};

TEST_F(ShaderTest, FindsWellKnownAttributesAndUniformsAndListsUniformsByName)
{
    Qe::Shader shader;
    shader.Build("TINT_GREEN=1", "test", kVertex, kFragment);
    ASSERT_TRUE(shader.IsValid());
    EXPECT_NE(shader.a_pos.location, -1);
    EXPECT_NE(shader.a_uv.location, -1);
    EXPECT_EQ(shader.a_normal.location, -1);
    EXPECT_NE(shader.u_WVP.location, -1);
    EXPECT_EQ(shader.u_WVP.type, Qe::Shader::QE_FLOAT_MAT4);
    EXPECT_EQ(shader.u_color.type, Qe::Shader::QE_FLOAT_VEC4);
    EXPECT_EQ(shader.u_time.location, -1);

    const UniformInfo absent = shader.GetUniform("u_nothing");
    EXPECT_EQ(absent.location, -1);
    EXPECT_EQ(absent.size, 0);

    std::vector<std::string> names;
    std::string name;
    shader.BeginUniformIteration();
    while (shader.NextUniform(name))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"u_WVP", "u_a", "u_b", "u_color"}));
}

TEST_F(ShaderTest, InjectedDefinesReachTheCompiler)
{
    Qe::Shader red;
    red.Build("RED", "red", kVertex, kFragment);
    Qe::Shader green;
    green.Build("TINT_GREEN=1", "green", kVertex, kFragment);
    EXPECT_EQ(DrawQuad(red), (VeTest::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(DrawQuad(green), (VeTest::RGBA8{0, 255, 0, 255}));
}

TEST_F(ShaderTest, CacheKeysFollowTheFileNamesAndDefines)
{
    ShaderCache& cache = ShaderCache::Instance();
    Qe::Shader* a = cache.GetProgramWithDefines("TINT_GREEN=1", "plain.fs", "plain.vs", "");
    Qe::Shader* b = cache.GetProgramWithDefines("TINT_GREEN=1", "plain.fs", "plain.vs", "");
    Qe::Shader* c = cache.GetProgramWithDefines("RED", "plain.fs", "plain.vs", "");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->GetName(), "FS:plain.fs;VS:plain.vs;GS:;D:TINT_GREEN=1");
    EXPECT_EQ(c->GetName(), "FS:plain.fs;VS:plain.vs;GS:;D:RED");
    EXPECT_EQ(DrawQuad(*c), (VeTest::RGBA8{255, 0, 0, 255}));
    // The same files with a geometry stage are another program (built or not).
    EXPECT_NE(cache.GetProgramWithDefines("RED", "plain.fs", "plain.vs", "missing.gs"), c);
    EXPECT_EQ(cache.GetComputeProgram("missing.cs")->GetName(), "CS:missing.cs;D:");
}

TEST_F(ShaderTest, TheSkyboxKeyHasNothingAfterTheLastColon)
{
    ShaderCache::Instance().SetPath("shaders/");
    Qe::Shader* sky = ShaderCache::Instance().GetProgram("skybox.fs", "skybox.vs", "");
    EXPECT_EQ(sky->GetName(), "FS:skybox.fs;VS:skybox.vs;GS:;D:");
    EXPECT_TRUE(sky->IsValid());
}

TEST_F(ShaderTest, AProgramThatFailsIsReportedWithItsFilesAndDrawsNothing)
{
    VeTest::LogCapture log;
    Qe::Shader* broken = ShaderCache::Instance().GetProgram("broken.fs", "plain.vs", "");
    EXPECT_FALSE(broken->IsValid());
    EXPECT_TRUE(log.Contains("FS:broken.fs;VS:plain.vs")) << log.Text();
    EXPECT_TRUE(log.Contains("fragment stage")) << log.Text();
    EXPECT_FALSE(CheckGLErrors(true));
    // The quad is not drawn: the target keeps its clear colour, and GL saw no error.
    EXPECT_EQ(DrawQuad(*broken), (VeTest::RGBA8{0, 0, 255, 255}));
    EXPECT_FALSE(CheckGLErrors(true));
    // Cached as it is: asked again, nothing is rebuilt.
    log.Clear();
    EXPECT_EQ(ShaderCache::Instance().GetProgram("broken.fs", "plain.vs", ""), broken);
    EXPECT_FALSE(log.Contains("fragment"));
}

TEST_F(ShaderTest, AMissingSourceFileIsReportedByName)
{
    VeTest::LogCapture log;
    Qe::Shader* missing = ShaderCache::Instance().GetProgram("nowhere.fs", "plain.vs", "");
    EXPECT_FALSE(missing->IsValid());
    EXPECT_TRUE(log.Contains("nowhere.fs")) << log.Text();
    EXPECT_EQ(DrawQuad(*missing), (VeTest::RGBA8{0, 0, 255, 255}));

    // Every name without its files is reported once and shares that program: asking for
    // many such names builds and keeps no program for each.
    const size_t programs = ShaderCache::Instance().GetProgramCount();
    log.Clear();
    EXPECT_EQ(ShaderCache::Instance().GetProgram("nowhere.fs", "plain.vs", ""), missing);
    EXPECT_FALSE(log.Contains("nowhere.fs")) << log.Text();
    for (const char* vertex : {"gone.vs", "elsewhere.vs"})
    {
        log.Clear();
        EXPECT_EQ(ShaderCache::Instance().GetProgram("plain.fs", vertex, ""), missing);
        EXPECT_TRUE(log.Contains(vertex)) << log.Text();
    }
    EXPECT_EQ(ShaderCache::Instance().GetProgramCount(), programs);
    EXPECT_FALSE(CheckGLErrors(true));
}

TEST_F(ShaderTest, UseCallsGLOnlyWhenTheProgramChanges)
{
    Qe::Shader a;
    a.Build("RED", "a", kVertex, kFragment);
    Qe::Shader b;
    b.Build("RED", "b", kVertex, kFragment);
    Qe::Shader::ResetCurrentProgram();
    VeTest::GLCallCounter calls;
    a.Use();
    a.Use();
    b.Use();
    b.Use();
    EXPECT_EQ(calls.Count("glUseProgram"), 2);
    EXPECT_EQ(Qe::Shader::GetCurrentProgram(), b.GetProgramId());
    Qe::Shader::ResetCurrentProgram();
    b.Use();
    EXPECT_EQ(calls.Count("glUseProgram"), 3);
}
} // namespace
