#pragma once
#include <string>

namespace VeTest
{
// A current OpenGL context with no window and no display: Mesa's surfaceless EGL
// platform. Asks for OpenGL 3.3 core (falling back to a compatibility context), or for the
// engine's own context, OpenGL 4.5 in the compatibility profile; loads the engine's
// OpenGL table once current. There is no default framebuffer: draw into
// framebuffer objects. One per thread at a time.
//
//   VeTest::HeadlessGLContext gl;
//   ASSERT_TRUE(gl.Valid()) << gl.Error();
class HeadlessGLContext
{
public:
    enum class Profile
    {
        Core33,
        Compatibility45, // what the engine asks of the driver
    };
    explicit HeadlessGLContext(Profile profile = Profile::Core33);
    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    bool Valid() const { return m_context != nullptr; }
    // Why the context could not be made.
    const std::string& Error() const { return m_error; }
    bool IsCoreProfile() const { return m_core; }
    int MajorVersion() const { return m_major; }
    int MinorVersion() const { return m_minor; }

private:
    void Create(Profile profile);
    void* m_display = nullptr;
    void* m_context = nullptr;
    bool m_core = false;
    int m_major = 0;
    int m_minor = 0;
    std::string m_error;
};
} // namespace VeTest
