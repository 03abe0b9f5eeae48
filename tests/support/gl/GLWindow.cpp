#include "support/gl/GLWindow.h"

#include "qeframework/qegl/OpenGL.h"
#include "support/gl/LeakSuppressions.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <cstdlib>
#include <mutex>

namespace VeTest
{
namespace
{
// GLFW is initialised with the first window and stays so until the process ends:
// terminating it unloads the GL driver, and the leak checker could then no longer tell
// the driver's own allocations from the test's.
std::mutex g_mutex;
bool g_initialised = false;
std::string g_lastError;

void OnGlfwError(int code, const char* description)
{
    g_lastError = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
}
} // namespace

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

GLWindow::GLWindow(int width, int height, const char* title)
{
    Detail::UseDriverLeakSuppressions();
    Detail::UseGLTableCheck();
    std::lock_guard<std::mutex> lock(g_mutex);
    glfwSetErrorCallback(&OnGlfwError);
    g_lastError.clear();
    if (!g_initialised && !glfwInit())
    {
        m_error = "glfwInit failed. " + g_lastError;
        return;
    }
    g_initialised = true;

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    m_window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    m_core = m_window != nullptr;
    if (!m_window)
    {
        glfwDefaultWindowHints();
        m_window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    }
    if (!m_window)
    {
        m_error = "glfwCreateWindow failed. " + g_lastError;
        return;
    }
    glfwMakeContextCurrent(m_window);
    if (!OpenGL::Get().Load())
    {
        m_error = "the OpenGL table lacks entry points of OpenGL 3.3";
    }
}

GLWindow::~GLWindow()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!m_window)
    {
        return;
    }
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(m_window);
}

void GLWindow::GetFramebufferSize(int& width, int& height) const
{
    glfwGetFramebufferSize(m_window, &width, &height);
}

void GLWindow::SwapBuffers()
{
    glfwSwapBuffers(m_window);
}
} // namespace VeTest
