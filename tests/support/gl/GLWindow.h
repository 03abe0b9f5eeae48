#pragma once
#include <string>

struct GLFWwindow;

namespace VeTest
{
// Whether an X display is set (xvfb-run gives one under `make test`).
bool HasDisplay();

// Skips the current test when there is no X display to open a window on.
#define VE_SKIP_WITHOUT_DISPLAY()                                                                  \
    do                                                                                             \
    {                                                                                              \
        if (!::VeTest::HasDisplay())                                                               \
        {                                                                                          \
            GTEST_SKIP() << "no X display (DISPLAY is not set)";                                   \
        }                                                                                          \
    } while (0)

// A GLFW window whose OpenGL context (3.3 core, else compatibility) is current on this
// thread, with the engine's OpenGL table loaded. Its default framebuffer is the window's
// back buffer: draw, read it back with glReadPixels, or SwapBuffers.
class GLWindow
{
public:
    GLWindow(int width, int height, const char* title = "test");
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    bool Valid() const { return m_window != nullptr && m_error.empty(); }
    const std::string& Error() const { return m_error; }
    bool IsCoreProfile() const { return m_core; }
    GLFWwindow* Handle() const { return m_window; }
    // The size of the default framebuffer in pixels.
    void GetFramebufferSize(int& width, int& height) const;
    void SwapBuffers();

private:
    GLFWwindow* m_window = nullptr;
    bool m_core = false;
    std::string m_error;
};
} // namespace VeTest
