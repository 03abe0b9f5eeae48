// The window on the X desktop: a monitor of another scale, a detached window going back
// into its parent, and the profiler's hot key whichever window has the focus.
#include "executiondriver/ExecutionDriver.h"
#include "executiondriver/WindowCallbacks.h"
#include "executiondriver/X11DesktopDetail.h"
#include "platform/ChildProcess.h"
#include "profiler/Profiler.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/ProjectPaths.h"
#include "support/ScopedEnv.h"
#include "support/gl/GLWindow.h"
#include "support/gl/LeakSuppressions.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
class DesktopTest : public testing::Test
{
protected:
    void SetUp() override { VE_SKIP_WITHOUT_DISPLAY(); }

    // Initialize and show the window, keeping the GL driver loaded for the leak check.
    static int StartShown(ExecutionDriver& driver)
    {
        const int result = driver.Initialize(false);
        VeTest::KeepGLDriverLoaded();
        driver.BringForeground();
        driver.Update();
        return result;
    }

    VeTest::SettingsRestore m_settings;
    VeTest::EngineSandbox m_sandbox{VE_DATA_ARCHIVE};
    VeTest::MessageBoxScript m_boxes;
    VeTest::LogCapture m_log;
};

// A connection of the test's own to the display the engine uses.
struct TestDisplay
{
    TestDisplay() : display(XOpenDisplay(nullptr)) {}
    ~TestDisplay()
    {
        if (display)
            XCloseDisplay(display);
    }
    // A mapped top-level window of the given size.
    Window MakeWindow(int width, int height) const
    {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10,
                                                  unsigned(width), unsigned(height), 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }
    Display* display;
};

TEST_F(DesktopTest, AMonitorOfAnotherScaleResizesTheWindowInProportion)
{
    ExecutionDriver driver;
    ASSERT_EQ(StartShown(driver), 0);
    GLFWwindow* window = driver.GetWindow();
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    float scaleX = 0.0f, scaleY = 0.0f;
    glfwGetWindowContentScale(window, &scaleX, &scaleY);
    ASSERT_GT(scaleX, 0.0f);

    // To a monitor of twice the dots per inch and back, as the window library reports it.
    WindowCallbacks::ContentScale(window, 2.0f * scaleX, 2.0f * scaleY);
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 2 * width);
    EXPECT_EQ(h, 2 * height);
    WindowCallbacks::ContentScale(window, 1.5f * scaleX, 1.5f * scaleY);
    glfwGetWindowSize(window, &w, &h);
    EXPECT_EQ(w, int(std::lround(1.5 * width)));
    WindowCallbacks::ContentScale(window, scaleX, scaleY);
    glfwGetWindowSize(window, &w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // Nonsense from the window system changes nothing.
    WindowCallbacks::ContentScale(window, 0.0f, scaleY);
    glfwGetWindowSize(window, &w, &h);
    EXPECT_EQ(w, width);
}

TEST_F(DesktopTest, ClosingADetachedWindowPutsItBackIntoItsParent)
{
    ExecutionDriver driver;
    ASSERT_EQ(StartShown(driver), 0);
    GLFWwindow* window = driver.GetWindow();
    const Window self = glfwGetX11Window(window);
    TestDisplay test;
    ASSERT_NE(test.display, nullptr);
    driver.SetCloseToBackground(false);

    // Nothing recorded: the window stays, and the log says why.
    WindowCallbacks::CloseToParent(window);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    EXPECT_TRUE(m_log.Contains("The window stays where it is: no parent window was recorded"))
        << m_log.Text();

    const Window parent = test.MakeWindow(640, 400);
    ASSERT_TRUE(X11Desktop::StoreDockingParent(window, parent));
    WindowCallbacks::CloseToParent(window);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    Window root = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(test.display, self, &root, &found, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(found, parent);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(test.display, self, &attributes));
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 400);

    // The window leaves the parent before the parent goes, which would take it along.
    XReparentWindow(test.display, self, DefaultRootWindow(test.display), 0, 0);
    XDestroyWindow(test.display, parent);
    XSync(test.display, False);
    WindowCallbacks::CloseToParent(window);
    EXPECT_TRUE(m_log.Contains("its parent window no longer exists")) << m_log.Text();
    EXPECT_FALSE(glfwWindowShouldClose(window));
}

// Presses Alt+P on the display as a keyboard does, `pressesOfP` key-downs of P (the later
// ones as auto-repeat sends them) before its release.
void PressAltP(Display* display, int pressesOfP)
{
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode p = XKeysymToKeycode(display, XK_p);
    XTestFakeKeyEvent(display, alt, True, 0);
    for (int i = 0; i < pressesOfP; ++i)
        XTestFakeKeyEvent(display, p, True, 0);
    XTestFakeKeyEvent(display, p, False, 0);
    XTestFakeKeyEvent(display, alt, False, 0);
    XSync(display, False);
}

// Runs on a display of its own (the grab is the whole display's), as the child of the
// test below.
TEST(DesktopHotKeyChild, TheHotKeyArrivesOutsideTheFocus)
{
    if (!std::getenv("VE_HOTKEY_CHILD"))
        GTEST_SKIP() << "run only as the child of the hot key test, on a display of its own";
    VeTest::SettingsRestore settings;
    VeTest::EngineSandbox sandbox{VE_DATA_ARCHIVE};
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    TestDisplay test;
    ASSERT_NE(test.display, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(test.display, &event, &error, &major, &minor));

    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(false), 0);
    VeTest::KeepGLDriverLoaded();
    driver.BringForeground();
    driver.Update();
    ASSERT_TRUE(driver.IsHotKeySystemWide()) << log.Text();
    {
        // One client at a time holds a key.
        std::string reason;
        EXPECT_EQ(X11Desktop::GlobalHotKey::Register(XK_p, reason), nullptr);
        EXPECT_EQ(reason, "another program holds the key");
    }

    // Another window has the focus.
    const Window other = test.MakeWindow(200, 100);
    XSetInputFocus(test.display, other, RevertToParent, CurrentTime);
    XSync(test.display, False);
    PressAltP(test.display, 3); // held: auto-repeat is one press
    for (int i = 0; i < 500 && !Profiler::Instance().IsWindowOpen(); ++i)
    {
        driver.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Profiler::Instance().IsWindowOpen());
    Profiler::Instance().Close();
    driver.Close();
    XDestroyWindow(test.display, other);
    XSync(test.display, False);
}

TEST(DesktopHotKeyChild, HeldKeysArriveOncePerPress)
{
    if (!std::getenv("VE_HOTKEY_CHILD"))
        GTEST_SKIP() << "run only as the child of the hot key test, on a display of its own";
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    TestDisplay test;
    std::string reason;
    std::unique_ptr<X11Desktop::GlobalHotKey> key =
        X11Desktop::GlobalHotKey::Register(XK_p, reason);
    ASSERT_NE(key, nullptr) << reason;
    PressAltP(test.display, 4);
    PressAltP(test.display, 1);
    int presses = 0;
    for (int i = 0; i < 200 && presses < 2; ++i)
    {
        presses += key->TakePresses();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    presses += key->TakePresses();
    EXPECT_EQ(presses, 2);
    key.reset();
    glfwTerminate();
}

TEST(DesktopHotKey, TheProfilersKeyWorksWhicheverWindowHasTheFocus)
{
    VE_SKIP_WITHOUT_DISPLAY();
    // A display of its own: on the shared one, another test's window may hold the key. The
    // program's own path: xvfb-run is a script, whose /proc/self/exe is the shell.
    VeTest::ScopedEnv child("VE_HOTKEY_CHILD", "1");
    Platform::ProgramRun run;
    run.timeout = std::chrono::seconds(240);
    const Platform::ProgramEnd end = Platform::RunProgram(
        "xvfb-run",
        {"-a", "-s", "-screen 0 640x480x24", std::filesystem::read_symlink("/proc/self/exe"),
         "--gtest_filter=DesktopHotKeyChild.*"},
        run);
    EXPECT_TRUE(end.Succeeded()) << end.message << " exit code " << end.exitCode;
}
} // namespace

#include "executiondriver/X11UndefDetail.h"
