#include "qeframework/qetexture/FBO.h"

#include "GLState.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/LogCapture.h"
#include "support/gl/GLCallCounter.h"
#include "support/gl/GLDraw.h"
#include "support/gl/GLWindow.h"
#include "support/gl/HeadlessGLContext.h"

#include <gtest/gtest.h>

using Qe::FBO;
using VeTest::RGBA8;

namespace
{
const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kGreen{0, 255, 0, 255};
const RGBA8 kBlue{0, 0, 255, 255};

class FBOTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_context.Valid()) << m_context.Error();
        m_drawer = std::make_unique<VeTest::SolidDrawer>();
        ASSERT_TRUE(m_drawer->Valid()) << m_drawer->Error();
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)) << "GL errors were left"; }

    // Binds the target, covers it with the viewport and clears it to blue.
    void ClearToBlue(FBO& fbo)
    {
        int width = 0;
        int height = 0;
        fbo.GetSize(width, height);
        fbo.Bind();
        auto& gl = OpenGL::Get();
        gl.Viewport(0, 0, width, height);
        gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        gl.ClearDepth(1.0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The lower-left half of the viewport, in red.
    void DrawLowerLeftTriangle(float r = 1.0f, float g = 0.0f)
    {
        const float corners[6] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
        m_drawer->DrawTriangle(corners, r, g, 0.0f, 1.0f);
    }

    VeTest::HeadlessGLContext m_context;
    std::unique_ptr<VeTest::SolidDrawer> m_drawer;
};

// The depth attachment of a framebuffer, seen through GL.
struct DepthAttachment
{
    GLint type = GL_NONE;
    GLint name = 0;
};

DepthAttachment DepthOf(GLuint framebuffer, GLenum attachment = GL_DEPTH_ATTACHMENT)
{
    auto& gl = OpenGL::Get();
    const GLuint previous = GLState::Framebuffer();
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    DepthAttachment depth;
    depth.type = GLState::Attachment(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
    if (depth.type != GL_NONE)
    {
        depth.name = GLState::Attachment(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, previous);
    return depth;
}

// Copies a multisampled target into a single-sampled one of the same size.
void Resolve(FBO& from, FBO& to)
{
    int width = 0;
    int height = 0;
    from.GetSize(width, height);
    from.BindForRead();
    to.BindForDraw();
    OpenGL::Get().BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                                  GL_NEAREST);
    to.Bind();
}
} // namespace

TEST_F(FBOTest, AnUnusedTargetHasNoNamesAndGoesWithoutAGLCall)
{
    VeTest::GLCallCounter calls;
    {
        FBO fbo;
        EXPECT_EQ(fbo.GetFramebuffer(), ~0u);
        EXPECT_EQ(fbo.GetColorTexture(), nullptr);
        EXPECT_EQ(fbo.GetDepthTexture(), nullptr);
        int width = -1;
        int height = -1;
        fbo.GetSize(width, height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
    EXPECT_EQ(calls.Count(), 0);
}

TEST_F(FBOTest, InitChoosesFormatsAndSamplingFromItsFlags)
{
    struct Case
    {
        bool withDepth, linear, withAlpha, sRGB;
        GLint colourFormat;
    };
    const Case cases[] = {
        {false, false, false, false, GL_RGB8}, {false, true, true, false, GL_RGBA8},
        {true, false, false, true, GL_SRGB8},  {true, true, true, true, GL_SRGB8_ALPHA8},
        {true, false, true, false, GL_RGBA8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.withDepth << " linear " << c.linear
                                        << " alpha " << c.withAlpha << " sRGB " << c.sRGB);
        FBO fbo;
        ASSERT_EQ(fbo.Init(24, 16, c.withDepth, c.linear, c.withAlpha, c.sRGB), 0);
        EXPECT_EQ(GLState::Framebuffer(), 0u) << "framebuffer 0 is bound after success";
        EXPECT_EQ(GLState::Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
        EXPECT_EQ(GLState::Integer(GL_TEXTURE_BINDING_2D), 0) << "the colour texture is unbound";
        EXPECT_NE(fbo.GetFramebuffer(), ~0u);
        ASSERT_NE(fbo.GetColorTexture(), nullptr);
        EXPECT_EQ(fbo.GetDepthTexture() != nullptr, c.withDepth);

        fbo.BindColorTexture(0);
        EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), c.colourFormat);
        EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 24);
        EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 16);
        const GLint filter = c.linear ? GL_LINEAR : GL_NEAREST;
        EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), filter);
        EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), filter);
        EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        fbo.GetColorTexture()->Unbind();

        const DepthAttachment depth = DepthOf(fbo.GetFramebuffer());
        if (c.withDepth)
        {
            EXPECT_EQ(depth.type, GL_TEXTURE);
            EXPECT_EQ(GLuint(depth.name), fbo.GetDepthTexture()->GetId());
            fbo.GetDepthTexture()->Bind(0);
            EXPECT_GT(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_DEPTH_SIZE), 0);
            EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_STENCIL_SIZE), 0);
            EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
            fbo.GetDepthTexture()->Unbind();
        }
        else
        {
            EXPECT_EQ(depth.type, GL_NONE);
        }
    }
}

TEST_F(FBOTest, DepthStencilTargetsShareOneTextureForBoth)
{
    FBO fbo;
    fbo.SetDepthStencil(true);
    ASSERT_EQ(fbo.Init(16, 16, true, false, true, false), 0);
    fbo.GetDepthTexture()->Bind(0);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH24_STENCIL8);
    fbo.GetDepthTexture()->Unbind();
    const GLuint depthId = fbo.GetDepthTexture()->GetId();
    EXPECT_EQ(GLuint(DepthOf(fbo.GetFramebuffer(), GL_DEPTH_ATTACHMENT).name), depthId);
    EXPECT_EQ(GLuint(DepthOf(fbo.GetFramebuffer(), GL_STENCIL_ATTACHMENT).name), depthId);
}

TEST_F(FBOTest, WhatIsDrawnLandsInTheColourTexture)
{
    FBO fbo;
    ASSERT_EQ(fbo.Init(32, 16, false, false, true, false), 0);
    ClearToBlue(fbo);
    DrawLowerLeftTriangle();
    EXPECT_EQ(VeTest::ReadPixel(2, 2), kRed);
    EXPECT_EQ(VeTest::ReadPixel(29, 13), kBlue);

    // The colour texture holds the picture for the passes that sample it.
    fbo.Unbind();
    std::vector<RGBA8> texels(32 * 16);
    fbo.BindColorTexture(0);
    OpenGL::Get().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    fbo.GetColorTexture()->Unbind();
    EXPECT_EQ(texels[2 * 32 + 2], kRed);
    EXPECT_EQ(texels[13 * 32 + 29], kBlue);
}

TEST_F(FBOTest, OnlyATargetWithDepthKeepsTheNearerSurface)
{
    auto& gl = OpenGL::Get();
    for (bool withDepth : {true, false})
    {
        FBO fbo;
        ASSERT_EQ(fbo.Init(16, 16, withDepth, false, true, false), 0);
        ClearToBlue(fbo);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
        DrawLowerLeftTriangle(1.0f, 0.0f);
        DrawLowerLeftTriangle(0.0f, 1.0f); // same depth: fails GL_LESS where there is depth
        gl.Disable(GL_DEPTH_TEST);
        EXPECT_EQ(VeTest::ReadPixel(2, 2), withDepth ? kRed : kGreen) << "depth " << withDepth;
        fbo.Unbind();
    }
}

TEST_F(FBOTest, AnIncompleteTargetIsLoggedAndStaysBoundForAnotherTry)
{
    auto& gl = OpenGL::Get();
    FBO fbo;
    VeTest::LogCapture log;
    EXPECT_EQ(fbo.Init(0, 0, true, false, true, false), -1);
    const auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "E: ");
    EXPECT_EQ(calls[1], "INCOMPLETE_ATTACHMENT");
    EXPECT_EQ(log.Formats()[3], "File:%s\nline:%d\n");
    EXPECT_NE(calls[3].find("FBO.cpp"), std::string::npos);
    EXPECT_EQ(GLState::Framebuffer(), fbo.GetFramebuffer());

    const GLuint name = fbo.GetFramebuffer();
    const GLuint colour = fbo.GetColorTexture()->GetId();
    EXPECT_EQ(fbo.Init(8, 8, true, false, true, false), 0);
    EXPECT_EQ(fbo.GetFramebuffer(), name);
    EXPECT_EQ(fbo.GetColorTexture()->GetId(), colour);
    fbo.Bind();
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    fbo.Unbind();
}

namespace
{
GLenum g_status = GL_FRAMEBUFFER_COMPLETE;
GLenum ScriptedStatus(GLenum)
{
    return g_status;
}
} // namespace

TEST_F(FBOTest, EachIncompleteStatusHasItsMessage)
{
    struct Case
    {
        GLenum status;
        const char* single;
        const char* multisampled;
    };
    const Case cases[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "INCOMPLETE_ATTACHMENT", "INCOMPLETE_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "MISSING_ATTACHMENT", "MISSING_ATTACHMENT"},
        {GL_FRAMEBUFFER_UNSUPPORTED, "UNSUPPORTED", "UNSUPPORTED"},
        {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "INCOMPLETE_MULTISAMPLE", "UKNOWN"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "UKNOWN", "UKNOWN"},
        {GL_FRAMEBUFFER_UNDEFINED, "UKNOWN", "UKNOWN"},
    };
    auto& gl = OpenGL::Get();
    const PFNGLCHECKFRAMEBUFFERSTATUSPROC real = gl.CheckFramebufferStatus;
    gl.CheckFramebufferStatus = &ScriptedStatus;
    for (const auto& c : cases)
    {
        g_status = c.status;
        FBO single;
        FBO multisampled;
        VeTest::LogCapture log;
        EXPECT_EQ(single.Init(8, 8, true, false, true, false), -1);
        EXPECT_EQ(multisampled.InitWithDepthRenderbuffer(8, 8, true, false, true, false), -1);
        const auto calls = log.Calls();
        ASSERT_EQ(calls.size(), 8u);
        EXPECT_EQ(calls[1], c.single);
        EXPECT_EQ(calls[5], c.multisampled);
        EXPECT_EQ(log.Formats()[1], c.single) << "the message is the format itself";
    }
    gl.CheckFramebufferStatus = real;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FBOTest, ResizeRespecifiesTheSameNamesAndKeepsTheCallersState)
{
    auto& gl = OpenGL::Get();
    FBO fbo;
    ASSERT_EQ(fbo.Init(16, 16, true, true, true, false), 0);
    const GLuint name = fbo.GetFramebuffer();
    const GLuint colour = fbo.GetColorTexture()->GetId();
    const GLuint depth = fbo.GetDepthTexture()->GetId();

    FBO caller;
    ASSERT_EQ(caller.Init(4, 4, false, false, true, false), 0);
    caller.Bind();
    gl.Viewport(1, 2, 3, 4);

    VeTest::GLCallCounter calls;
    fbo.Resize(40, 30);
    EXPECT_EQ(calls.Count("glFlush"), 1);
    EXPECT_EQ(calls.Count("glFinish"), 1);
    EXPECT_EQ(calls.Count("glGenFramebuffers"), 0);
    EXPECT_EQ(calls.Count("glGenTextures"), 0);

    EXPECT_EQ(GLState::Framebuffer(), caller.GetFramebuffer());
    EXPECT_EQ(GLState::CurrentViewport(), (GLState::Viewport{1, 2, 3, 4}));
    int width = 0;
    int height = 0;
    fbo.GetSize(width, height);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    EXPECT_EQ(fbo.GetFramebuffer(), name);
    EXPECT_EQ(fbo.GetColorTexture()->GetId(), colour);
    EXPECT_EQ(fbo.GetDepthTexture()->GetId(), depth);
    fbo.BindColorTexture(0);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 40);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 30);
    EXPECT_EQ(GLState::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    fbo.GetColorTexture()->Unbind();

    ClearToBlue(fbo);
    DrawLowerLeftTriangle();
    EXPECT_EQ(VeTest::ReadPixel(1, 1), kRed);
    EXPECT_EQ(VeTest::ReadPixel(39, 29), kBlue);
    fbo.Unbind();
}

TEST_F(FBOTest, ResizingToTheCurrentSizeIssuesNoGLCall)
{
    FBO single;
    ASSERT_EQ(single.Init(20, 10, true, false, true, false), 0);
    FBO multisampled;
    ASSERT_EQ(multisampled.InitWithDepthRenderbuffer(20, 10, true, false, true, false), 0);
    VeTest::GLCallCounter calls;
    single.Resize(20, 10);
    single.ResizeWithDepthRenderbuffer(20, 10);
    multisampled.ResizeWithDepthRenderbuffer(20, 10);
    multisampled.Resize(20, 10);
    EXPECT_EQ(calls.Count(), 0) << testing::PrintToString(calls.Names());
}

TEST_F(FBOTest, MultisampledTargetsAntialiasAndResolve)
{
    auto& gl = OpenGL::Get();
    FBO multisampled;
    ASSERT_EQ(multisampled.InitWithDepthRenderbuffer(32, 32, true, false, true, false), 0);
    EXPECT_EQ(GLState::Framebuffer(), 0u);
    EXPECT_EQ(GLState::Integer(GL_TEXTURE_BINDING_2D_MULTISAMPLE), 0);

    const GLint expectedSamples = std::min({16, GLState::Integer(GL_MAX_COLOR_TEXTURE_SAMPLES),
                                            GLState::Integer(GL_MAX_DEPTH_TEXTURE_SAMPLES)});
    multisampled.GetColorTexture()->BindMultisample(0);
    const GLint samples = GLState::TexLevel(GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_SAMPLES);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    multisampled.GetColorTexture()->UnbindMultisample();
    EXPECT_GE(samples, expectedSamples);
    EXPECT_GT(samples, 1);
    const DepthAttachment depth = DepthOf(multisampled.GetFramebuffer());
    EXPECT_EQ(depth.type, GL_TEXTURE);
    EXPECT_EQ(GLuint(depth.name), multisampled.GetDepthTexture()->GetId());

    ClearToBlue(multisampled);
    DrawLowerLeftTriangle();
    FBO resolved;
    ASSERT_EQ(resolved.Init(32, 32, false, false, true, false), 0);
    Resolve(multisampled, resolved);
    EXPECT_EQ(VeTest::ReadPixel(2, 2), kRed);
    EXPECT_EQ(VeTest::ReadPixel(29, 29), kBlue);
    // Pixels the diagonal edge cuts are blends of the two colours.
    int blended = 0;
    for (int i = 0; i < 32; ++i)
    {
        const RGBA8 p = VeTest::ReadPixel(i, 31 - i);
        blended += (p.r > 0 && p.r < 255 && p.b > 0 && p.b < 255) ? 1 : 0;
    }
    EXPECT_GT(blended, 16);
    resolved.Unbind();
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FBOTest, MultisampledTargetWithoutDepthTextureGetsItsOwnDepthStencilBuffer)
{
    auto& gl = OpenGL::Get();
    // Another target is bound while this one is made, and must come out untouched.
    FBO other;
    ASSERT_EQ(other.Init(32, 32, true, false, true, false), 0);
    other.Bind();
    const DepthAttachment otherDepth = DepthOf(other.GetFramebuffer());

    FBO fbo;
    ASSERT_EQ(fbo.InitWithDepthRenderbuffer(32, 32, false, false, false, false), 0);
    EXPECT_EQ(fbo.GetDepthTexture(), nullptr);
    const DepthAttachment after = DepthOf(other.GetFramebuffer());
    EXPECT_EQ(after.type, otherDepth.type);
    EXPECT_EQ(after.name, otherDepth.name);

    const DepthAttachment own = DepthOf(fbo.GetFramebuffer(), GL_DEPTH_ATTACHMENT);
    EXPECT_EQ(own.type, GL_RENDERBUFFER);
    EXPECT_EQ(DepthOf(fbo.GetFramebuffer(), GL_STENCIL_ATTACHMENT).type, GL_RENDERBUFFER);

    ClearToBlue(fbo);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    DrawLowerLeftTriangle(1.0f, 0.0f);
    DrawLowerLeftTriangle(0.0f, 1.0f);
    gl.Disable(GL_DEPTH_TEST);
    FBO resolved;
    ASSERT_EQ(resolved.Init(32, 32, false, false, true, false), 0);
    Resolve(fbo, resolved);
    EXPECT_EQ(VeTest::ReadPixel(2, 2), kRed);
    resolved.Unbind();

    // Resizing the multisampled way always brings a depth texture instead.
    fbo.ResizeWithDepthRenderbuffer(48, 40);
    ASSERT_NE(fbo.GetDepthTexture(), nullptr);
    const DepthAttachment resized = DepthOf(fbo.GetFramebuffer());
    EXPECT_EQ(resized.type, GL_TEXTURE);
    EXPECT_EQ(GLuint(resized.name), fbo.GetDepthTexture()->GetId());
    fbo.Bind();
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    fbo.Unbind();
}

TEST_F(FBOTest, RebuildMakesNewNamesAndDropsTheOldOnes)
{
    auto& gl = OpenGL::Get();
    FBO fbo;
    ASSERT_EQ(fbo.Init(24, 24, true, true, true, true), 0);
    const GLuint oldName = fbo.GetFramebuffer();
    const Qe::TexturePtr oldColour = fbo.GetColorTexture(); // still held here
    fbo.Bind();                                             // the caller is drawing into it
    gl.Viewport(0, 0, 5, 6);

    fbo.Rebuild(true);
    EXPECT_NE(fbo.GetFramebuffer(), oldName);
    EXPECT_FALSE(gl.IsFramebuffer(oldName));
    EXPECT_NE(fbo.GetColorTexture(), oldColour);
    EXPECT_TRUE(gl.IsTexture(oldColour->GetId()));
    EXPECT_EQ(GLState::Framebuffer(), fbo.GetFramebuffer()) << "the caller has the new target";
    EXPECT_EQ(GLState::CurrentViewport(), (GLState::Viewport{0, 0, 5, 6}));
    fbo.GetColorTexture()->BindMultisample(0);
    EXPECT_GT(GLState::TexLevel(GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_SAMPLES), 1);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_INTERNAL_FORMAT),
              GL_SRGB8_ALPHA8);
    fbo.GetColorTexture()->UnbindMultisample();
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    const GLuint multisampledName = fbo.GetFramebuffer();
    fbo.Unbind();
    fbo.Rebuild(false);
    EXPECT_FALSE(gl.IsFramebuffer(multisampledName));
    EXPECT_EQ(GLState::Framebuffer(), 0u);
    fbo.BindColorTexture(0);
    EXPECT_EQ(GLState::TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 24);
    fbo.GetColorTexture()->Unbind();
    ClearToBlue(fbo);
    EXPECT_EQ(VeTest::ReadPixel(23, 23), kBlue);
    fbo.Unbind();
}

TEST_F(FBOTest, AColourTextureFromOutsideReceivesTheDrawing)
{
    auto& gl = OpenGL::Get();
    FBO fbo;
    ASSERT_EQ(fbo.Init(16, 16, false, false, true, false), 0);
    const Qe::TexturePtr label = Qe::Texture::Create();
    label->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    label->Unbind();

    fbo.Bind();
    fbo.SetColorTexture(label);
    EXPECT_EQ(GLState::Framebuffer(), 0u);
    EXPECT_EQ(fbo.GetColorTexture(), label);
    ClearToBlue(fbo);
    DrawLowerLeftTriangle();
    fbo.Unbind();

    std::vector<RGBA8> texels(16 * 16);
    label->Bind(0);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    label->Unbind();
    EXPECT_EQ(texels[1 * 16 + 1], kRed);
    EXPECT_EQ(texels[14 * 16 + 14], kBlue);
}

TEST_F(FBOTest, BindsGoToTheirTargets)
{
    FBO a;
    FBO b;
    ASSERT_EQ(a.Init(4, 4, false, false, true, false), 0);
    ASSERT_EQ(b.Init(4, 4, false, false, true, false), 0);
    a.Bind();
    EXPECT_EQ(GLuint(GLState::Integer(GL_READ_FRAMEBUFFER_BINDING)), a.GetFramebuffer());
    EXPECT_EQ(GLuint(GLState::Integer(GL_DRAW_FRAMEBUFFER_BINDING)), a.GetFramebuffer());
    b.BindForRead();
    EXPECT_EQ(GLuint(GLState::Integer(GL_READ_FRAMEBUFFER_BINDING)), b.GetFramebuffer());
    EXPECT_EQ(GLuint(GLState::Integer(GL_DRAW_FRAMEBUFFER_BINDING)), a.GetFramebuffer());
    b.BindForDraw();
    EXPECT_EQ(GLuint(GLState::Integer(GL_DRAW_FRAMEBUFFER_BINDING)), b.GetFramebuffer());
    a.Unbind();
    EXPECT_EQ(GLState::Integer(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GLState::Integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);

    a.BindColorTexture(5);
    EXPECT_EQ(a.GetColorTexture()->GetUnit(), 5);
    EXPECT_EQ(GLState::Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE5);
    EXPECT_EQ(GLuint(GLState::Integer(GL_TEXTURE_BINDING_2D)), a.GetColorTexture()->GetId());
    a.GetColorTexture()->Unbind();
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
}

TEST_F(FBOTest, DestructionDeletesTheFramebufferAndDropsItsTextures)
{
    auto& gl = OpenGL::Get();
    GLuint name = 0;
    GLuint depth = 0;
    Qe::TexturePtr colour;
    {
        FBO fbo;
        ASSERT_EQ(fbo.Init(8, 8, true, false, true, false), 0);
        name = fbo.GetFramebuffer();
        depth = fbo.GetDepthTexture()->GetId();
        colour = fbo.GetColorTexture();
    }
    EXPECT_FALSE(gl.IsFramebuffer(name));
    EXPECT_FALSE(gl.IsTexture(depth));
    EXPECT_TRUE(gl.IsTexture(colour->GetId())) << "a texture shared elsewhere lives on";

    GLuint renderbuffer = 0;
    {
        FBO fbo;
        ASSERT_EQ(fbo.InitWithDepthRenderbuffer(8, 8, false, false, true, false), 0);
        renderbuffer = GLuint(DepthOf(fbo.GetFramebuffer()).name);
        EXPECT_TRUE(gl.IsRenderbuffer(renderbuffer));
    }
    EXPECT_FALSE(gl.IsRenderbuffer(renderbuffer));
}

TEST(FBOInWindow, ResizeGivesTheWindowItsFramebufferBackAndTheTargetBlitsIntoIt)
{
    VE_SKIP_WITHOUT_DISPLAY();
    VeTest::GLWindow window(64, 48);
    ASSERT_TRUE(window.Valid()) << window.Error();
    auto& gl = OpenGL::Get();
    VeTest::SolidDrawer drawer;
    ASSERT_TRUE(drawer.Valid()) << drawer.Error();

    FBO fbo;
    ASSERT_EQ(fbo.Init(32, 32, true, false, true, false), 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, 64, 48);
    fbo.Resize(64, 48);
    EXPECT_EQ(GLState::Framebuffer(), 0u);
    EXPECT_EQ(GLState::CurrentViewport(), (GLState::Viewport{0, 0, 64, 48}));

    fbo.Bind();
    gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawer.DrawRectangle(-1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f); // lower-left quarter
    fbo.BindForRead();
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.BlitFramebuffer(0, 0, 64, 48, 0, 0, 64, 48, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Finish();

    EXPECT_EQ(VeTest::ReadPixel(5, 5), kRed);
    EXPECT_EQ(VeTest::ReadPixel(50, 40), kGreen);
    EXPECT_FALSE(CheckGLErrors(true));
    window.SwapBuffers();
}
