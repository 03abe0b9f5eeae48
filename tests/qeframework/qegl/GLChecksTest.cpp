#include "qeframework/qegl/GLChecks.h"

#include "qeframework/qegl/OpenGL.h"
#include "support/LogCapture.h"
#include "support/gl/FakeHardwareRenderer.h"
#include "support/gl/HeadlessGLContext.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using VeTest::LogCapture;

namespace
{
std::vector<GLenum> g_pending;
int g_reads = 0;

GLenum ScriptedGetError()
{
    ++g_reads;
    if (g_pending.empty())
    {
        return GL_NO_ERROR;
    }
    const GLenum error = g_pending.front();
    g_pending.erase(g_pending.begin());
    return error;
}

GLenum LostContextGetError()
{
    ++g_reads;
    return GL_CONTEXT_LOST;
}

// Puts a stand-in for glGetError into the table for the test's lifetime.
class FakeGetError
{
public:
    explicit FakeGetError(PFNGLGETERRORPROC fake) : m_saved(OpenGL::Get().GetError)
    {
        OpenGL::Get().GetError = fake;
        g_reads = 0;
    }
    ~FakeGetError() { OpenGL::Get().GetError = m_saved; }

private:
    PFNGLGETERRORPROC m_saved;
};
} // namespace

TEST(CheckGLErrors, LogsEveryPendingErrorByNameAtTheGLLevel)
{
    struct Case
    {
        GLenum code;
        const char* name;
    };
    const Case cases[] = {
        {0x0500, "GL_INVALID_ENUM"},
        {0x0501, "GL_INVALID_VALUE"},
        {0x0502, "GL_INVALID_OPERATION"},
        {0x0503, "GL_STACK_OVERFLOW"},
        {0x0504, "GL_STACK_UNDERFLOW"},
        {0x0505, "GL_OUT_OF_MEMORY"},
        {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {0x0507, "GL_CONTEXT_LOST"},
        {0x0508, "Unknown error"},
        {0x8031, "Unknown error"},
    };
    FakeGetError fake(&ScriptedGetError);
    std::vector<std::string> expected;
    g_pending.clear();
    for (const auto& c : cases)
    {
        g_pending.push_back(c.code);
        expected.insert(expected.end(), {"GL: ", c.name, "\n"});
        EXPECT_STREQ(GLErrorName(c.code), c.name);
    }

    LogCapture log;
    EXPECT_TRUE(CheckGLErrors(true));
    EXPECT_EQ(log.Calls(), expected);
    EXPECT_EQ(g_reads, int(std::size(cases)) + 1);
    for (size_t i = 1; i < log.Formats().size(); i += 3)
    {
        EXPECT_EQ(log.Formats()[i], "%s");
    }
}

TEST(CheckGLErrors, DrainsQuietlyWithoutPrintAndAnswersFalseWhenClean)
{
    FakeGetError fake(&ScriptedGetError);
    LogCapture log;
    g_pending = {GL_INVALID_VALUE, GL_OUT_OF_MEMORY};
    EXPECT_TRUE(CheckGLErrors(false));
    EXPECT_TRUE(g_pending.empty());
    EXPECT_FALSE(CheckGLErrors(true));
    EXPECT_TRUE(log.Calls().empty());
}

TEST(CheckGLErrors, AQueueThatNeverEmptiesDoesNotHoldTheCaller)
{
    FakeGetError fake(&LostContextGetError);
    LogCapture log;
    EXPECT_TRUE(CheckGLErrors(true));
    EXPECT_GT(g_reads, 8);
    EXPECT_LE(g_reads, 64);
    EXPECT_TRUE(log.Contains("GL_CONTEXT_LOST"));
}

TEST(CheckGLErrors, DrainsTheErrorsOfARealContext)
{
    VeTest::HeadlessGLContext context;
    ASSERT_TRUE(context.Valid()) << context.Error();
    auto& gl = OpenGL::Get();
    ASSERT_FALSE(CheckGLErrors(false));

    struct Case
    {
        void (*provoke)();
        const char* name;
    };
    const Case cases[] = {
        {[] { OpenGL::Get().Enable(0xFFFF); }, "GL_INVALID_ENUM"},
        {[] { OpenGL::Get().GenTextures(-1, nullptr); }, "GL_INVALID_VALUE"},
        {[] { OpenGL::Get().BindVertexArray(12345); }, "GL_INVALID_OPERATION"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        c.provoke();
        EXPECT_TRUE(CheckGLErrors(true)) << c.name;
        EXPECT_EQ(log.Calls(), (std::vector<std::string>{"GL: ", c.name, "\n"}));
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR)) << "drained";
        EXPECT_FALSE(CheckGLErrors(true));
    }

    // Drawing into an incomplete framebuffer.
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    LogCapture log;
    gl.Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(CheckGLErrors(true));
    EXPECT_TRUE(log.Contains("GL_INVALID_FRAMEBUFFER_OPERATION"));
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
}

namespace
{
// The extension list is read and logged once per process, by whichever call comes first, and
// other cases ask for extensions too (HasBufferStorage below a version): the first read is
// made here, before any case runs in whatever order they are shuffled, and kept for the case
// that checks it.
struct FirstExtensionRead
{
    bool made = false;
    GLint count = 0;
    std::string first;
    bool found = true;
    std::vector<std::string> calls;
    std::vector<std::string> formats;
};
FirstExtensionRead g_firstRead;

class FirstExtensionReadEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        VeTest::HeadlessGLContext context;
        if (!context.Valid())
            return;
        auto& gl = OpenGL::Get();
        gl.GetIntegerv(GL_NUM_EXTENSIONS, &g_firstRead.count);
        if (g_firstRead.count > 0)
            g_firstRead.first = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, 0));
        LogCapture log;
        g_firstRead.found = CheckExtension("GL_VE_no_such_extension");
        g_firstRead.calls = log.Calls();
        g_firstRead.formats = log.Formats();
        g_firstRead.made = true;
    }
};

[[maybe_unused]] const testing::Environment* const g_firstReadEnvironment =
    testing::AddGlobalTestEnvironment(new FirstExtensionReadEnvironment);
} // namespace

TEST(CheckExtension, ReadsAndLogsTheListOnceThenLooksNamesUp)
{
    VeTest::HeadlessGLContext context;
    ASSERT_TRUE(context.Valid()) << context.Error();
    ASSERT_TRUE(g_firstRead.made);
    auto& gl = OpenGL::Get();
    const GLint count = g_firstRead.count;
    ASSERT_GT(count, 0);
    const std::string first = g_firstRead.first;

    {
        EXPECT_FALSE(g_firstRead.found) << "the first call misses";
        const std::vector<std::string>& calls = g_firstRead.calls;
        ASSERT_EQ(calls.size(), size_t(3 * (count + 1)));
        EXPECT_EQ(calls[0], "I: ");
        EXPECT_EQ(calls[1], "Available OpenGL extensions:");
        EXPECT_EQ(calls[4], "\t- " + first);
        EXPECT_EQ(g_firstRead.formats[4], "\t- %s");
    }
    {
        LogCapture log;
        EXPECT_TRUE(CheckExtension(first));
        std::string lower = first;
        for (auto& ch : lower)
        {
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_FALSE(CheckExtension(lower));
        EXPECT_FALSE(CheckExtension(first.substr(0, first.size() - 1)));
        EXPECT_FALSE(CheckExtension(""));

        EXPECT_EQ(HasGeometryShaders(), CheckExtension("GL_ARB_geometry_shader4"));
        EXPECT_EQ(HasShader4(), CheckExtension("GL_EXT_gpu_shader4"));
        EXPECT_EQ(HasSPIRV(),
                  CheckExtension("GL_ARB_gl_spirv") && CheckExtension("GL_ARB_spirv_extensions"));
        EXPECT_TRUE(log.Calls().empty()) << "the list is logged once only";
    }
    // Every name the driver lists is found.
    for (GLint i = 0; i < count; ++i)
    {
        EXPECT_TRUE(CheckExtension(reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, i))));
    }
}

TEST(RequireGLVersion, AcceptsTheEnginesContextAndNamesBothVersionsBelowIt)
{
    VeTest::HeadlessGLContext context(VeTest::HeadlessGLContext::Profile::Compatibility45);
    ASSERT_TRUE(context.Valid()) << context.Error();
    EXPECT_GE(context.MajorVersion() * 10 + context.MinorVersion(), 45);
    EXPECT_TRUE(RequireGLVersion(4, 5));
    EXPECT_TRUE(RequireGLVersion(3, 3));
    VeTest::LogCapture log;
    const Ve::Status tooOld = RequireGLVersion(9, 9);
    ASSERT_FALSE(tooOld);
    EXPECT_NE(tooOld.Reason().find("OpenGL 9.9 is required; the context offers 4."),
              std::string::npos)
        << tooOld.Reason();
    EXPECT_TRUE(log.Contains("E: OpenGL 9.9 is required")) << log.Text();
}

namespace
{
GLint g_fakeMajor = 0;
GLint g_fakeMinor = 0;
PFNGLGETINTEGERVPROC g_realGetIntegerv = nullptr;

void FakeVersionGetIntegerv(GLenum name, GLint* value)
{
    if (name == GL_MAJOR_VERSION)
        *value = g_fakeMajor;
    else if (name == GL_MINOR_VERSION)
        *value = g_fakeMinor;
    else
        g_realGetIntegerv(name, value);
}
} // namespace

// Buffer storage from OpenGL 4.4 on, below it only where the extension is listed, and
// never without the entry points.
TEST(HasBufferStorage, FollowsTheVersionTheExtensionAndTheEntryPoints)
{
    VeTest::HeadlessGLContext context(VeTest::HeadlessGLContext::Profile::Compatibility45);
    ASSERT_TRUE(context.Valid()) << context.Error();
    auto& gl = OpenGL::Get();
    EXPECT_TRUE(HasBufferStorage());
    const bool listed = CheckExtension("GL_ARB_buffer_storage");
    g_realGetIntegerv = gl.GetIntegerv;
    gl.GetIntegerv = FakeVersionGetIntegerv;
    struct Case
    {
        GLint major, minor;
        bool expected;
    };
    for (const Case& c :
         {Case{4, 4, true}, Case{5, 0, true}, Case{4, 3, listed}, Case{3, 3, listed}})
    {
        g_fakeMajor = c.major;
        g_fakeMinor = c.minor;
        EXPECT_EQ(HasBufferStorage(), c.expected) << c.major << "." << c.minor;
    }
    gl.GetIntegerv = g_realGetIntegerv;
    const auto without = [&gl](auto entry, const char* name)
    {
        const auto saved = gl.*entry;
        gl.*entry = nullptr;
        EXPECT_FALSE(HasBufferStorage()) << name;
        gl.*entry = saved;
    };
    without(&OpenGL::BufferStorage, "BufferStorage");
    without(&OpenGL::MapBufferRange, "MapBufferRange");
    without(&OpenGL::UnmapBuffer, "UnmapBuffer");
    EXPECT_TRUE(HasBufferStorage());
}

// The heap is set for the software renderer only: a hardware renderer, or no context at all,
// leaves the allocator's own settings (the software case is the platform tests' and the
// drawing benchmark's).
TEST(RetainHeapForSoftwareRenderer, OtherRenderersLeaveTheHeapAsItIs)
{
    EXPECT_FALSE(RetainHeapForSoftwareRenderer());
    VeTest::HeadlessGLContext context(VeTest::HeadlessGLContext::Profile::Compatibility45);
    ASSERT_TRUE(context.Valid()) << context.Error();
    ASSERT_TRUE(IsSoftwareRenderer());
    VeTest::FakeHardwareRenderer hardware;
    EXPECT_FALSE(IsSoftwareRenderer());
    EXPECT_FALSE(RetainHeapForSoftwareRenderer());
}
