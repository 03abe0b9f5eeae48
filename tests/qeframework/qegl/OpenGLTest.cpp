#include "qeframework/qegl/OpenGL.h"

#include "platform/GLProcAddress.h"
#include "support/gl/GLDraw.h"
#include "support/gl/GLWindow.h"
#include "support/gl/HeadlessGLContext.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{
std::set<std::string>* g_asked = nullptr;
const char* g_missing = nullptr;

void Dummy() {}

// Knows every name except g_missing, and notes what it was asked.
OpenGL::Proc FakeLoader(const char* name)
{
    if (g_asked)
    {
        g_asked->insert(name);
    }
    if (g_missing && std::strcmp(name, g_missing) == 0)
    {
        return nullptr;
    }
    return &Dummy;
}

OpenGL::Proc NothingLoader(const char*)
{
    return nullptr;
}

std::string VersionOf(const OpenGL& gl)
{
    const auto* text = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    return text ? text : "";
}
} // namespace

TEST(OpenGL, LoadsFromTheSystemLibraryForAHeadlessContext)
{
    VeTest::HeadlessGLContext context;
    ASSERT_TRUE(context.Valid()) << context.Error();
    const OpenGL& gl = OpenGL::Get();
    EXPECT_TRUE(gl.IsLoaded());
    EXPECT_NE(gl.GenFramebuffers, nullptr);
    EXPECT_NE(gl.TexImage2DMultisample, nullptr);
    EXPECT_GE(context.MajorVersion() * 10 + context.MinorVersion(), 33);
    EXPECT_FALSE(VersionOf(gl).empty());
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    // The platform lookup answers for the context current on this thread.
    auto getString =
        reinterpret_cast<PFNGLGETSTRINGPROC>(Platform::GetGLProcAddress("glGetString"));
    ASSERT_NE(getString, nullptr);
    EXPECT_EQ(reinterpret_cast<const char*>(getString(GL_VERSION)), VersionOf(gl));
}

TEST(OpenGL, OnlyEntryPointsUpToVersion33AreRequired)
{
    std::set<std::string> asked;
    g_asked = &asked;

    OpenGL table;
    EXPECT_FALSE(table.IsLoaded());
    g_missing = nullptr;
    EXPECT_TRUE(table.Load(&FakeLoader));
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_EQ(asked.size(), 657u);
    EXPECT_EQ(asked.count("glGenFramebuffers"), 1u);
    EXPECT_EQ(asked.count("glSpecializeShader"), 1u);
    EXPECT_EQ(asked.count("glCullFace"), 1u);

    g_missing = "glSpecializeShader"; // 4.6
    EXPECT_TRUE(table.Load(&FakeLoader));
    EXPECT_EQ(table.SpecializeShader, nullptr);

    g_missing = "glVertexAttribP4uiv"; // the last of 3.3
    EXPECT_FALSE(table.Load(&FakeLoader));
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_EQ(table.VertexAttribP4uiv, nullptr);
    EXPECT_NE(table.GenFramebuffers, nullptr);

    EXPECT_FALSE(table.Load(&NothingLoader));
    EXPECT_EQ(table.GetString, nullptr);
    g_asked = nullptr;
    g_missing = nullptr;
}

TEST(OpenGL, DrawsThroughTheTableInAWindow)
{
    VE_SKIP_WITHOUT_DISPLAY();
    VeTest::GLWindow window(64, 48);
    ASSERT_TRUE(window.Valid()) << window.Error();
    auto& gl = OpenGL::Get();
    EXPECT_TRUE(gl.IsLoaded());
    int width = 0;
    int height = 0;
    window.GetFramebufferSize(width, height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);

    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, width, height);
    gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    VeTest::SolidDrawer drawer;
    ASSERT_TRUE(drawer.Valid()) << drawer.Error();
    const float triangle[6] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f}; // lower-left half
    drawer.DrawTriangle(triangle, 1.0f, 0.0f, 0.0f, 1.0f);
    gl.Finish();

    EXPECT_EQ(VeTest::ReadPixel(4, 4), (VeTest::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(VeTest::ReadPixel(60, 44), (VeTest::RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    window.SwapBuffers();
}
