#include "qeframework/qetexture/FloatFBO.h"

#include "GLState.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/LogCapture.h"
#include "support/gl/GLCallCounter.h"
#include "support/gl/GLDraw.h"
#include "support/gl/HeadlessGLContext.h"

#include <gtest/gtest.h>

using Qe::FloatFBO;

namespace
{
class FloatFBOTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_context.Valid()) << m_context.Error(); }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)) << "GL errors were left"; }
    VeTest::HeadlessGLContext m_context;
};
} // namespace

TEST_F(FloatFBOTest, HoldsUnclampedFloatsInOneRedChannel)
{
    auto& gl = OpenGL::Get();
    FloatFBO fbo;
    EXPECT_EQ(fbo.GetTexture(), 0u);
    ASSERT_EQ(fbo.Init(8, 4), 0);
    EXPECT_EQ(GLState::Framebuffer(), 0u);
    EXPECT_EQ(GLState::Integer(GL_TEXTURE_BINDING_2D), 0);

    fbo.BindTexture(2);
    EXPECT_EQ(GLState::Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(GLuint(GLState::Integer(GL_TEXTURE_BINDING_2D)), fbo.GetTexture());
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_R32F);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);

    VeTest::SolidDrawer drawer;
    ASSERT_TRUE(drawer.Valid()) << drawer.Error();
    fbo.Bind();
    gl.Viewport(0, 0, 8, 4);
    gl.ClearColor(-2.5f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    drawer.DrawRectangle(-1.0f, -1.0f, 0.0f, 1.0f, 1234.5f, 0.0f, 0.0f, 1.0f); // left half
    EXPECT_EQ(VeTest::ReadRed(1, 1), 1234.5f);
    EXPECT_EQ(VeTest::ReadRed(6, 2), -2.5f);
    fbo.Unbind();
}

TEST_F(FloatFBOTest, InitMakesFreshNamesAndDeletesTheOldOnes)
{
    auto& gl = OpenGL::Get();
    FloatFBO fbo;
    ASSERT_EQ(fbo.Init(4, 4), 0);
    const GLuint framebuffer = fbo.GetFramebuffer();
    const GLuint texture = fbo.GetTexture();
    ASSERT_EQ(fbo.Init(6, 6), 0);
    EXPECT_FALSE(gl.IsFramebuffer(framebuffer));
    EXPECT_FALSE(gl.IsTexture(texture));
    EXPECT_TRUE(gl.IsFramebuffer(fbo.GetFramebuffer()));
    EXPECT_TRUE(gl.IsTexture(fbo.GetTexture()));
    int width = 0;
    int height = 0;
    fbo.GetSize(width, height);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 6);
}

TEST_F(FloatFBOTest, AFailedInitIsLoggedAndLeavesItsFramebufferBound)
{
    FloatFBO fbo;
    VeTest::LogCapture log;
    EXPECT_EQ(fbo.Init(0, 0), 1);
    const auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "E: ");
    EXPECT_EQ(calls[1], "FAILED to init float point buffer");
    EXPECT_EQ(log.Formats()[3], "File:%s\nline:%d\n");
    EXPECT_NE(calls[3].find("FloatFBO.cpp"), std::string::npos);
    EXPECT_EQ(GLState::Framebuffer(), fbo.GetFramebuffer());
    OpenGL::Get().BindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FloatFBOTest, ResizeAlwaysGivesTheCallerItsBindingAndViewportBack)
{
    auto& gl = OpenGL::Get();
    FloatFBO fbo;
    ASSERT_EQ(fbo.Init(8, 8), 0);
    FloatFBO caller;
    ASSERT_EQ(caller.Init(2, 2), 0);
    caller.Bind();
    gl.Viewport(3, 1, 4, 1);

    fbo.Resize(16, 12);
    EXPECT_EQ(GLState::Framebuffer(), caller.GetFramebuffer());
    EXPECT_EQ(GLState::CurrentViewport(), (GLState::Viewport{3, 1, 4, 1}));
    fbo.BindTexture(0);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 12);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    {
        VeTest::GLCallCounter calls;
        fbo.Resize(16, 12);
        EXPECT_EQ(calls.Count(), 0);
    }

    VeTest::LogCapture log;
    fbo.Resize(0, 0);
    EXPECT_TRUE(log.Contains("FAILED to init float point buffer"));
    EXPECT_EQ(GLState::Framebuffer(), caller.GetFramebuffer());
    EXPECT_EQ(GLState::CurrentViewport(), (GLState::Viewport{3, 1, 4, 1}));
    caller.Unbind();
}

TEST_F(FloatFBOTest, DestructionDeletesFramebufferAndTexture)
{
    auto& gl = OpenGL::Get();
    GLuint framebuffer = 0;
    GLuint texture = 0;
    {
        FloatFBO fbo;
        ASSERT_EQ(fbo.Init(4, 4), 0);
        framebuffer = fbo.GetFramebuffer();
        texture = fbo.GetTexture();
    }
    EXPECT_FALSE(gl.IsFramebuffer(framebuffer));
    EXPECT_FALSE(gl.IsTexture(texture));

    VeTest::GLCallCounter calls;
    {
        FloatFBO unused;
    }
    EXPECT_EQ(calls.Count(), 0);
}
