#include "executiondriver/ExecutionDriver.h"
#include "support/ProjectPaths.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "executiondriver/WindowCallbacks.h"
#include "executiondriver/WindowGeometryDetail.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "inputmanager/InputCode.h"
#include "platform/ChildProcess.h"
#include "profiler/Profiler.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/ScopedEnv.h"
#include "support/gl/GLWindow.h"
#include "support/gl/LeakSuppressions.h"
#include "taskmanager/TaskManager.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>

namespace
{
// The engine started in a sandbox, its log recorded and its dialogs answered.
class DriverTest : public testing::Test
{
protected:
    void SetUp() override { VE_SKIP_WITHOUT_DISPLAY(); }

    // Initialize, keeping the GL driver loaded past the driver's end for the leak check.
    static int Start(ExecutionDriver& driver)
    {
        const int result = driver.Initialize(false);
        VeTest::KeepGLDriverLoaded();
        return result;
    }
    static int StartAsync(ExecutionDriver& driver, bool autoUpdate)
    {
        const int result = driver.RunAsync(false, autoUpdate, false);
        VeTest::KeepGLDriverLoaded();
        return result;
    }

    VeTest::SettingsRestore m_settings;
    VeTest::EngineSandbox m_sandbox{VE_DATA_ARCHIVE};
    VeTest::MessageBoxScript m_boxes;
    VeTest::LogCapture m_log;
};

// Counts the frames the application updates: a main-thread job that queues itself
// again runs once per frame.
struct FrameCounter
{
    FrameCounter() { Queue(); }
    void Queue()
    {
        std::weak_ptr<std::atomic<int>> weak = frames;
        TaskManager::GetInstance().AddMainThreadTask(
            [this, weak]
            {
                if (auto alive = weak.lock())
                {
                    ++*alive;
                    Queue();
                }
            });
    }
    int Count() const { return frames->load(); }
    std::shared_ptr<std::atomic<int>> frames = std::make_shared<std::atomic<int>>(0);
};

int CountOf(const VeTest::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& call : log.Calls())
        if (call.find(text) != std::string::npos)
            ++count;
    return count;
}
} // namespace

TEST_F(DriverTest, InitializeStartsTheEngineWithItsWindowOnTheCallingThread)
{
    ExecutionDriver driver;
    ASSERT_EQ(Start(driver), 0);
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::Manual);
    EXPECT_TRUE(m_log.Contains("Working directory: " + std::filesystem::current_path().string()));
    EXPECT_TRUE(m_log.Contains("OpenGL "));
    EXPECT_TRUE(m_log.Contains(" GLSL: "));
    EXPECT_TRUE(m_log.Contains("Compiled against GLFW 3."));
    EXPECT_TRUE(m_log.Contains("There are "));
    EXPECT_FALSE(m_log.Contains("I64d"));
    // The room's picture is among the resources.
    const std::vector<std::string> calls = m_log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "E: "), 0) << m_log.Text();
    EXPECT_EQ(m_boxes.AssertCount(), 0u);
    ASSERT_TRUE(driver.HasWindow());
    EXPECT_NE(driver.GetHWND(), nullptr);

    // The window's size follows the monitor's dots per inch (96 when it reports no size).
    int width = 0, height = 0;
    glfwGetWindowSize(driver.GetWindow(), &width, &height);
    const int monitorDpi = int(std::lround(width / 12.5));
    EXPECT_EQ(width, int(float(monitorDpi) * 12.5f));
    EXPECT_EQ(height, int(float(monitorDpi) * 8.333333f));
    EXPECT_EQ(driver.GetApp()->GetDPI().x, monitorDpi * 72 / 95);

    // Every windowed component exists.
    Core& core = driver.GetApp()->GetCore();
    EXPECT_NE(core.GetEventManager(), nullptr);
    EXPECT_NE(core.GetMonitorLaser(), nullptr);
    EXPECT_NE(core.GetInstancedMeshRenderer(), nullptr);
    EXPECT_NE(core.GetHWND(), nullptr);
    EXPECT_EQ(core.GetCamera()->GetNear(), 0.07f);
    EXPECT_EQ(core.GetCamera()->GetFar(), 100.0f);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("childWindow"));
    // Headset auto-binding is off at start, so the cloud SDK asks no metadata service.
    ASSERT_NE(std::getenv("AWS_EC2_METADATA_DISABLED"), nullptr);
    EXPECT_STREQ(std::getenv("AWS_EC2_METADATA_DISABLED"), "true");

    // Start-up wrote the settings into the sandbox.
    EXPECT_TRUE(std::filesystem::exists(m_sandbox.Home() / ".local/state/Veltrin/config.xml"));
}

// Every setting a first start reads, with its window shown and frames drawn, has its
// default already: none is missing from the defaults or read before they are loaded.
TEST_F(DriverTest, AFirstStartReadsNoSettingWithoutItsDefault)
{
    ASSERT_FALSE(std::filesystem::exists(m_sandbox.Home() / ".local/state/Veltrin/config.xml"));
    ExecutionDriver driver;
    ASSERT_EQ(Start(driver), 0);
    driver.BringForeground();
    for (int frame = 0; frame < 3; ++frame)
        driver.Update();
    for (const char* text : {"Trying to get a variable", "Reset of settings didn't help"})
        EXPECT_EQ(CountOf(m_log, text), 0) << m_log.Text();
}

TEST_F(DriverTest, BrokenPreconditionsAreReportedWithTheirTexts)
{
    {
        ExecutionDriver idle;
        idle.Update();
        idle.Wait();
        idle.RequestUpdate();
        idle.Terminate();
        EXPECT_EQ(idle.GetMode(), ExecutionDriver::NotInitialized);
    }
    {
        ExecutionDriver manual;
        ASSERT_EQ(Start(manual), 0);
        EXPECT_EQ(manual.Initialize(false), 1);
        EXPECT_EQ(manual.RunAsync(false, false, false), 1);
        manual.Terminate(); // still returns the driver to the uninitialised mode
        EXPECT_EQ(manual.GetMode(), ExecutionDriver::NotInitialized);
    }
    {
        ExecutionDriver async;
        ASSERT_EQ(StartAsync(async, false), 0);
        async.Update();
        async.Terminate();
    }
    for (const char* text :
         {"Execution Driver was previously initialized", "Execution Driver was already initialized",
          "\"Update\" should not be called if in async mode",
          "Execution Driver is not in async mode, nothing to wait for",
          "Execution Driver is not in async mode\n",
          "Execution Driver is not in async mode, nothing to terminate"})
        EXPECT_TRUE(m_log.Contains(text)) << text;
    EXPECT_EQ(m_boxes.AssertCount(), 8u);
}

TEST_F(DriverTest, EachRequestRunsOneFrameOnTheWorker)
{
    ExecutionDriver driver;
    ASSERT_EQ(StartAsync(driver, false), 0);
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::Async);
    FrameCounter frames;
    driver.Wait();
    EXPECT_EQ(frames.Count(), 0);
    for (int i = 1; i <= 3; ++i)
    {
        driver.RequestUpdate();
        driver.Wait();
        EXPECT_EQ(frames.Count(), i);
    }
    driver.BringForeground();
    driver.RequestUpdate();
    driver.Wait();
    EXPECT_TRUE(driver.IsRunningForeground());
    driver.Terminate();
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
    const int after = frames.Count();
    EXPECT_EQ(after, 4);
}

TEST_F(DriverTest, AutomaticFramesRunUntilTheWindowExits)
{
    ExecutionDriver driver;
    ASSERT_EQ(StartAsync(driver, true), 0);
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::AsyncAuto);
    FrameCounter frames;
    driver.RequestUpdate();
    while (frames.Count() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    driver.Close();
    driver.Wait(); // returns once the worker has ended and the driver terminated
    EXPECT_EQ(driver.GetMode(), ExecutionDriver::NotInitialized);
    // The worker freed the application on its way out.
    EXPECT_EQ(driver.GetApp()->GetCorePtr(), nullptr);
}

TEST_F(DriverTest, TheWindowStateFollowsRequestsAndTheCloseButton)
{
    ExecutionDriver driver;
    ASSERT_EQ(Start(driver), 0);
    driver.Update();
    EXPECT_EQ(driver.GetWindowState(), ExecutionDriver::None);

    driver.BringForeground();
    EXPECT_TRUE(driver.IsGoingToEnterForeground());
    driver.Update();
    EXPECT_TRUE(driver.IsRunningForeground());
    EXPECT_TRUE(driver.IsHotKeyRegistered());
    EXPECT_TRUE(glfwGetWindowAttrib(driver.GetWindow(), GLFW_VISIBLE));

    driver.BringBackground();
    EXPECT_TRUE(driver.IsGoingToEnterBackground());
    driver.Update();
    EXPECT_TRUE(driver.IsRunningBringBackground());
    EXPECT_FALSE(glfwGetWindowAttrib(driver.GetWindow(), GLFW_VISIBLE));

    // The close button of a child window hides it; of any other window it exits.
    driver.SetIsChildWindow(true);
    driver.BringForeground();
    driver.Update();
    glfwSetWindowShouldClose(driver.GetWindow(), GLFW_TRUE);
    driver.Update();
    EXPECT_TRUE(driver.IsRunningBringBackground());
    driver.SetIsChildWindow(false);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("childWindow"));
    glfwSetWindowShouldClose(driver.GetWindow(), GLFW_TRUE);
    driver.Update();
    EXPECT_TRUE(driver.IsGoingToExit());

    // The background handler closes the project and hides the window instead.
    driver.BringForeground();
    driver.Update();
    driver.SetCloseToBackground(true);
    WindowCallbacks::CloseToBackground(driver.GetWindow());
    EXPECT_FALSE(glfwWindowShouldClose(driver.GetWindow()));
    driver.Update();
    EXPECT_TRUE(driver.IsRunningBringBackground());

    driver.Close();
    EXPECT_TRUE(driver.IsGoingToExit());
}

TEST(WindowCallbacks, KeysMapToTheApplicationsCodes)
{
    struct Case
    {
        int key;
        int code;
    };
    const Case cases[] = {
        {GLFW_KEY_W, 3},
        {GLFW_KEY_A, 4},
        {GLFW_KEY_S, 5},
        {GLFW_KEY_D, 6},
        {GLFW_KEY_Q, 7},
        {GLFW_KEY_E, 8},
        {GLFW_KEY_R, 9},
        {GLFW_KEY_T, 10},
        {GLFW_KEY_Y, 11},
        {GLFW_KEY_U, 12},
        {GLFW_KEY_I, 13},
        {GLFW_KEY_O, 14},
        {GLFW_KEY_P, 15},
        {GLFW_KEY_F, 16},
        {GLFW_KEY_G, 17},
        {GLFW_KEY_H, 18},
        {GLFW_KEY_J, 19},
        {GLFW_KEY_K, 20},
        {GLFW_KEY_L, 21},
        {GLFW_KEY_Z, 22},
        {GLFW_KEY_X, 23},
        {GLFW_KEY_C, 24},
        {GLFW_KEY_V, 25},
        {GLFW_KEY_B, 26},
        {GLFW_KEY_N, 27},
        {GLFW_KEY_M, 28},
        {GLFW_KEY_BACKSPACE, 29},
        {GLFW_KEY_LEFT_SHIFT, 30},
        {GLFW_KEY_SPACE, 31},
        {GLFW_KEY_LEFT, 32},
        {GLFW_KEY_RIGHT, 33},
        {GLFW_KEY_UP, 34},
        {GLFW_KEY_DOWN, 35},
        {GLFW_KEY_LEFT_CONTROL, 36},
        {GLFW_KEY_RIGHT_CONTROL, 37},
        {GLFW_KEY_ESCAPE, 38},
        {GLFW_KEY_COMMA, 39},
        {GLFW_KEY_PERIOD, 40},
        {GLFW_KEY_GRAVE_ACCENT, 41},
        {GLFW_KEY_PAGE_UP, 42},
        {GLFW_KEY_PAGE_DOWN, 43},
        {GLFW_KEY_F1, 44},
        {GLFW_KEY_F6, 49},
        {GLFW_KEY_F12, 55},
        {GLFW_KEY_KP_1, 56},
        {GLFW_KEY_KP_9, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowCallbacks::TranslateKey(c.key), std::optional<int>(c.code)) << c.key;
    for (int dropped : {GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_0, GLFW_KEY_9, GLFW_KEY_KP_0, GLFW_KEY_ENTER,
                        GLFW_KEY_TAB, GLFW_KEY_F13, GLFW_KEY_UNKNOWN})
        EXPECT_FALSE(WindowCallbacks::TranslateKey(dropped)) << dropped;

    EXPECT_EQ(WindowCallbacks::TranslateKeyAction(GLFW_RELEASE), 2);
    EXPECT_EQ(WindowCallbacks::TranslateKeyAction(GLFW_PRESS), 1);
    EXPECT_EQ(WindowCallbacks::TranslateKeyAction(GLFW_REPEAT), 4);
    EXPECT_EQ(WindowCallbacks::TranslateKeyAction(9), 0);
    EXPECT_EQ(WindowCallbacks::TranslateMouseButton(GLFW_MOUSE_BUTTON_LEFT), 0);
    EXPECT_EQ(WindowCallbacks::TranslateMouseButton(GLFW_MOUSE_BUTTON_MIDDLE), 2);
    EXPECT_EQ(WindowCallbacks::TranslateMouseButton(GLFW_MOUSE_BUTTON_4), -1);
    EXPECT_EQ(WindowCallbacks::TranslateMouseAction(GLFW_RELEASE), 2);
    EXPECT_EQ(WindowCallbacks::TranslateMouseAction(GLFW_PRESS), 1);
    EXPECT_EQ(WindowCallbacks::TranslateMouseAction(GLFW_REPEAT), -1);
}

namespace
{
// Remembers every key event that reaches the event manager's receivers.
struct KeyJournal : EventReceiver<Qe::BasicEvents::OnKeyEvent>
{
    void OnEvent(const Qe::BasicEvents::OnKeyEvent& event) override { events.push_back(event); }
    std::vector<Qe::BasicEvents::OnKeyEvent> events;
};
} // namespace

TEST_F(DriverTest, WindowInputReachesTheApplicationAndItsReceivers)
{
    ExecutionDriver driver;
    ASSERT_EQ(Start(driver), 0);
    GLFWwindow* window = driver.GetWindow();
    Core& core = driver.GetApp()->GetCore();
    KeyJournal journal;
    core.GetEventManager()->AddListener<Qe::BasicEvents::OnKeyEvent>(&journal, Qe::AllChannels);

    // "O" released toggles the demo mode; twice leaves it off.
    const bool before = ConfigManager::GetBoolVariable("demoMode");
    WindowCallbacks::Key(window, GLFW_KEY_O, 0, GLFW_PRESS, 0);
    WindowCallbacks::Key(window, GLFW_KEY_O, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(ConfigManager::GetBoolVariable("demoMode"), !before);
    WindowCallbacks::Key(window, GLFW_KEY_O, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(ConfigManager::GetBoolVariable("demoMode"), before);
    // Press and both releases reach the receivers, with the application's code.
    ASSERT_EQ(journal.events.size(), 3u);
    EXPECT_EQ(journal.events[0].code, InputCode_O);
    EXPECT_EQ(journal.events[0].key, GLFW_KEY_O);
    EXPECT_EQ(journal.events[1].action, 2);

    // Releasing R starts a capture and is not passed on; keys without a code are dropped.
    journal.events.clear();
    WindowCallbacks::Key(window, GLFW_KEY_R, 0, GLFW_RELEASE, 0);
    WindowCallbacks::Key(window, GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
    WindowCallbacks::Key(window, -1, 7, GLFW_PRESS, 0); // a hot key of another id
    EXPECT_TRUE(journal.events.empty());

    // The mouse: a cursor at the top-left of a 1600 x 900 window, and at its centre.
    driver.GetApp()->SetScreenViewportSize(Qe::ScreenBufferSizes{1600, 900, 1600, 900});
    driver.GetApp()->OnMouseMove(Qe::BasicEvents::OnMouseMoveEvent{0.0f, 0.0f, 1600, 900});
    EXPECT_NEAR(driver.GetApp()->GetCursorPosition().x, -1.7778f, 1e-4f);
    EXPECT_EQ(driver.GetApp()->GetCursorPosition().y, 1.0f);
    driver.GetApp()->OnMouseMove(Qe::BasicEvents::OnMouseMoveEvent{800.0f, 450.0f, 1600, 900});
    EXPECT_EQ(driver.GetApp()->GetCursorPosition(), glm::vec2(0.0f));
    WindowCallbacks::MouseButton(window, GLFW_MOUSE_BUTTON_5, GLFW_PRESS, 0);
    WindowCallbacks::Scroll(window, 0.0, -1.0);
    WindowCallbacks::Character(window, 0xE9);
    WindowCallbacks::Iconify(window, 1);
    EXPECT_TRUE(driver.GetApp()->GetIsIconified());
    WindowCallbacks::Iconify(window, 0);
    core.GetEventManager()->RemoveListener<Qe::BasicEvents::OnKeyEvent>(&journal);
}

TEST_F(DriverTest, TheHotKeyOpensTheProfilerOnceShown)
{
    ExecutionDriver driver;
    ASSERT_EQ(Start(driver), 0);
    GLFWwindow* window = driver.GetWindow();
    // Before the window is shown, Alt+P is an ordinary P.
    WindowCallbacks::Key(window, GLFW_KEY_P, 0, GLFW_PRESS, GLFW_MOD_ALT);
    EXPECT_FALSE(Profiler::Instance().IsWindowOpen());
    driver.BringForeground();
    driver.Update();
    WindowCallbacks::Key(window, GLFW_KEY_P, 0, GLFW_PRESS, GLFW_MOD_ALT);
    for (int i = 0; i < 1000 && !Profiler::Instance().IsWindowOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Profiler::Instance().IsWindowOpen());
    Profiler::Instance().Close();
    EXPECT_FALSE(Profiler::Instance().IsWindowOpen());
}

TEST_F(DriverTest, AFreedApplicationLeavesNoGLObjectsBehind)
{
    ExecutionDriver driver;
    ASSERT_EQ(Start(driver), 0);
    driver.BringForeground();
    for (int i = 0; i < 3; ++i)
        driver.Update();
    driver.GetApp()->Free();
    // The render catalogue keeps its renders (and their variant programs) past Free by
    // design; they go with the context. Everything else must be released.
    std::set<GLuint> catalogue;
    for (const RenderSchemes::Render& render : RenderSchemes::GetRenders())
        for (const RenderSchemes::Render::Variant& variant : render.GetVariants())
            if (variant.shader && variant.shader->GetProgramId() > 0)
                catalogue.insert(GLuint(variant.shader->GetProgramId()));
    EXPECT_FALSE(catalogue.empty());
    auto& gl = OpenGL::Get();
    std::vector<std::string> left;
    for (GLuint name = 1; name < 4096; ++name)
    {
        if (catalogue.count(name))
            continue;
        if (gl.IsTexture(name))
            left.push_back("texture " + std::to_string(name));
        if (gl.IsBuffer(name))
            left.push_back("buffer " + std::to_string(name));
        if (gl.IsFramebuffer(name))
            left.push_back("framebuffer " + std::to_string(name));
        if (gl.IsRenderbuffer(name))
            left.push_back("renderbuffer " + std::to_string(name));
        if (gl.IsVertexArray(name))
            left.push_back("vertex array " + std::to_string(name));
        if (gl.IsProgram(name))
            left.push_back("program " + std::to_string(name));
        if (gl.IsShader(name))
            left.push_back("shader " + std::to_string(name));
    }
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

TEST_F(DriverTest, WithoutADisplayTheStartUpFailsWithItsReason)
{
    VeTest::ScopedEnv noX("DISPLAY", nullptr);
    VeTest::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    ExecutionDriver driver;
    EXPECT_EQ(driver.Initialize(false), 1);
    EXPECT_TRUE(m_log.Contains("Failed to initialize GLFW"));
    EXPECT_TRUE(m_log.Contains("Working directory: "));
    EXPECT_FALSE(driver.HasWindow());
}

// Runs as the child of the test below, in a process where no GL driver was loaded before.
TEST_F(DriverTest, WindowLessChildOfADriverOfOpenGL33)
{
    if (!std::getenv("VE_GL33_CHILD"))
        GTEST_SKIP() << "run only as the child of the test of a driver without OpenGL 4.5";
    ExecutionDriver driver;
    EXPECT_EQ(Start(driver), 0);
    EXPECT_TRUE(m_log.Contains("Failed to create window"));
    EXPECT_FALSE(driver.HasWindow());
    EXPECT_EQ(driver.GetHWND(), nullptr);
    Core& core = driver.GetApp()->GetCore();
    EXPECT_NE(core.GetVolumeLibrary(), nullptr);
    EXPECT_NE(core.GetExerciseLibrary(), nullptr);
    EXPECT_EQ(core.GetEventManager(), nullptr);
    EXPECT_EQ(core.GetCamera(), nullptr);
    EXPECT_EQ(driver.GetApp()->GetCameraController(), nullptr);
    driver.BringForeground();
    driver.Update(); // frames do nothing
    EXPECT_TRUE(driver.IsGoingToEnterForeground());
}

TEST_F(DriverTest, WhenTheWindowCannotBeMadeOnlyTheWindowLessPartRuns)
{
    // A driver that offers OpenGL 3.3 at most cannot make the engine's 4.5 context. Mesa
    // reads the override once, as it loads, so the case runs in a process of its own: the
    // program again, with the child case alone.
    VeTest::ScopedEnv child("VE_GL33_CHILD", "1");
    VeTest::ScopedEnv oldGL("MESA_GL_VERSION_OVERRIDE", "3.3");
    Platform::ProgramRun run;
    run.outputFile = m_sandbox.Home() / "child.txt";
    run.timeout = std::chrono::seconds(240);
    const Platform::ProgramEnd end =
        Platform::RunProgram(std::filesystem::read_symlink("/proc/self/exe"),
                             {"--gtest_filter=DriverTest.WindowLessChildOfADriverOfOpenGL33"}, run);
    const std::string output = VeTest::ReadText(run.outputFile);
    EXPECT_TRUE(end.Succeeded()) << end.message << " exit code " << end.exitCode << "\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(ExecutionDriver, ADriverThatNeverStartedFreesNothing)
{
    VeTest::LogCapture log;
    {
        ExecutionDriver driver;
    }
    EXPECT_EQ(
        CountOf(log, "veApplication::Free() was called, but veApplication has already been freed!"),
        2);
}

TEST(WindowGeometry, TheWindowAndTheApplicationsResolutionFollowTheMonitor)
{
    // A monitor 527 mm wide at 1920 pixels: 92.54 dpi, rounded.
    const glm::ivec2 dpi = WindowGeometry::DpiOf({1920, 1080}, {527, 296});
    EXPECT_EQ(dpi, glm::ivec2(93, 93));
    EXPECT_EQ(WindowGeometry::WindowSize(dpi.x), glm::ivec2(1162, 775));
    EXPECT_EQ(WindowGeometry::ApplicationDpi(dpi).x, 70);
    // Virtual displays report no physical size: 96 dpi on that axis.
    EXPECT_EQ(WindowGeometry::DpiOf({1280, 1024}, {0, 0}), glm::ivec2(96, 96));
    EXPECT_EQ(WindowGeometry::DpiOf({1920, 1080}, {527, 0}), glm::ivec2(93, 96));
}
