// The window on the X desktop: a monitor of another scale, a detached window going back
// into its parent, and the profiler's hot key whichever window has the focus; the start
// screen's fullscreen and return into a host window as another X client sees them, a real
// pointer click on it, a Ctrl release and a real click on the main panel without a headset
// runtime, and the simulated headset's controllers turning the watch wrist.
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "executiondriver/ExecutionDriver.h"
#include "executiondriver/WindowCallbacks.h"
#include "executiondriver/X11DesktopDetail.h"
#include "interactiveobject/InteractiveObject.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "platform/ChildProcess.h"
#include "profiler/Profiler.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/desktopvr/NullVR.h"
#include "support/CommandOutput.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/ProjectPaths.h"
#include "support/ScopedEnv.h"
#include "support/SimulatedOpenVR.h"
#include "support/gl/GLWindow.h"
#include "support/gl/LeakSuppressions.h"
#include "viewmanipulators/MonitorLaser.h"
#include "virtualdisplay/FlipMenu.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/vrselector/VRSelector.h"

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
#include <glm/gtc/matrix_transform.hpp>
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

class VRSelectorTestAccess
{
public:
    static GuiElement* Element(VRSelector* selector, const std::string& name)
    {
        return selector->m_root ? selector->m_root->FindChild(name) : nullptr;
    }
};

namespace
{
// Width and height of a window as xwininfo reports them.
glm::ivec2 WindowInfoSize(unsigned long window)
{
    const std::string info = VeTest::CommandOutput("xwininfo -id " + std::to_string(window));
    const auto number = [&info](const std::string& label)
    {
        const size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
    };
    return glm::ivec2(number("Width: "), number("Height: "));
}

} // namespace

TEST_F(DesktopTest, TheStartScreensFullscreenCoversTheScreenAndReturnsIntoTheHostWindow)
{
    ExecutionDriver driver;
    ASSERT_EQ(StartShown(driver), 0);
    GLFWwindow* window = driver.GetWindow();
    const unsigned long self = glfwGetX11Window(window);
    VRSelector* selector = driver.GetApp()->GetCore().GetVRSelector();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const glm::ivec2 screen(DisplayWidth(display, DefaultScreen(display)),
                            DisplayHeight(display, DefaultScreen(display)));

    // A window of its own: frameless over the whole screen, and framed over it again.
    ConfigManager::SetBoolVariable("childWindow", false);
    EXPECT_FALSE(selector->GetFullscreen());
    EXPECT_NE(selector->SetFullscreen(true), 0);
    EXPECT_TRUE(selector->GetFullscreen());
    EXPECT_EQ(WindowInfoSize(self), screen);
    EXPECT_NE(selector->SetFullscreen(false), 0);
    EXPECT_FALSE(selector->GetFullscreen());
    EXPECT_EQ(WindowInfoSize(self), screen);

    // Inside a host window: lifted out onto the desktop and put back at the host's size.
    ConfigManager::SetBoolVariable("childWindow", true);
    const Window host =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 400, 0, 0, 0);
    XMapWindow(display, host);
    XReparentWindow(display, Window(self), host, 0, 0);
    XSync(display, False);
    EXPECT_FALSE(selector->GetFullscreen());
    EXPECT_NE(selector->SetFullscreen(true), 0);
    EXPECT_TRUE(selector->GetFullscreen());
    EXPECT_EQ(WindowInfoSize(self), screen);
    EXPECT_NE(selector->SetFullscreen(false), 0);
    EXPECT_FALSE(selector->GetFullscreen());
    EXPECT_EQ(WindowInfoSize(self), glm::ivec2(640, 400));

    // Out of the host before it goes.
    XReparentWindow(display, Window(self), DefaultRootWindow(display), 0, 0);
    XDestroyWindow(display, host);
    XCloseDisplay(display);
    ConfigManager::SetBoolVariable("childWindow", false);
}

TEST_F(DesktopTest, ARealClickOnTheStartScreensSwitchOffersTheDevices)
{
    ExecutionDriver driver;
    ASSERT_EQ(StartShown(driver), 0);
    GLFWwindow* window = driver.GetWindow();
    VRSelector* selector = driver.GetApp()->GetCore().GetVRSelector();
    ASSERT_EQ(selector->GetCurrentState(), VRSelector::Off);
    driver.Update();
    GuiElement* button = VRSelectorTestAccess::Element(selector, "vr_enable");
    ASSERT_NE(button, nullptr);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    const glm::vec4 rect = button->GetRect();
    const float h = float(height);
    const int x = int(((rect.x + rect.z) * 0.5f * h + float(width)) * 0.5f);
    const int y = int((1.0f - (rect.y + rect.w) * 0.5f) * h * 0.5f);
    const std::string id = std::to_string(glfwGetX11Window(window));
    // On a busy machine the server may take a while to deliver the click, or drop one sent
    // before the window took the pointer: wait for the state, clicking again a few times. The
    // window is raised first: other programs' windows may share the display.
    for (int attempt = 0; attempt < 3 && selector->GetCurrentState() == VRSelector::Off; ++attempt)
    {
        bool ok = false;
        VeTest::CommandOutput("xdotool windowraise " + id + " mousemove --window " + id + " " +
                                  std::to_string(x) + " " + std::to_string(y) + " click 1",
                              &ok);
        ASSERT_TRUE(ok);
        for (int i = 0; i < 600 && selector->GetCurrentState() == VRSelector::Off; ++i)
        {
            driver.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Selecting) << m_log.Text();
    EXPECT_EQ(selector->GetMessage(), "Select VR device:");
}

namespace
{
// The GUI actions raised on any channel.
struct ActionLog : EventReceiver<Qe::BasicEvents::GUIAction>
{
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override
    {
        actions.push_back(event.action);
    }
    std::vector<std::string> actions;
};

// Runs the engine's frames until the condition holds or about three seconds have passed.
template <typename Condition> bool UpdateUntil(ExecutionDriver& driver, Condition condition)
{
    for (int i = 0; i < 600 && !condition(); ++i)
    {
        driver.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}
} // namespace

TEST_F(DesktopTest, WithoutARuntimeACtrlReleaseOpensTheMenuAndARealClickPressesAMainPanelButton)
{
    // No headset runtime at all, whatever was installed before.
    struct RuntimeRestore
    {
        ~RuntimeRestore() { Platform::SetOpenVRRuntime(previous); }
        std::shared_ptr<Platform::OpenVRRuntime> previous = Platform::SetOpenVRRuntime(nullptr);
    } restore;
    {
        ExecutionDriver driver;
        ASSERT_EQ(StartShown(driver), 0);
        GLFWwindow* window = driver.GetWindow();
        Core& core = driver.GetApp()->GetCore();
        VRSelector* selector = core.GetVRSelector();
        EXPECT_EQ(selector->GetCurrentState(), 0);
        EXPECT_NE(dynamic_cast<Qe::VR::NullVR*>(selector->GetVR().get()), nullptr);
        MenuStateMachine& menus = *core.GetMenuStateMachine();
        VirtualDisplay& display = *core.GetVirtualDisplay();
        ASSERT_FALSE(menus.IsMenuOpen());
        const std::string id = std::to_string(glfwGetX11Window(window));
        int width = 0, height = 0, framebufferWidth = 0, framebufferHeight = 0;
        glfwGetWindowSize(window, &width, &height);
        glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
        ASSERT_GT(height, 0);

        // A real Ctrl press and release, on the window that has the keyboard (again, should
        // the server have dropped it).
        bool ok = false;
        for (int attempt = 0; attempt < 3 && !menus.IsMenuOpen(); ++attempt)
        {
            VeTest::CommandOutput("xdotool windowraise " + id + " mousemove --window " + id + " " +
                                      std::to_string(width / 2) + " " + std::to_string(height / 2) +
                                      " windowfocus --sync " + id + " key Control_L",
                                  &ok);
            ASSERT_TRUE(ok);
            UpdateUntil(driver, [&] { return menus.IsMenuOpen(); });
        }
        ASSERT_TRUE(menus.IsMenuOpen()) << m_log.Text();
        auto* mainMenu = dynamic_cast<MainMenuState*>(menus.GetFrontState());
        ASSERT_NE(mainMenu, nullptr);
        ASSERT_TRUE(display.IsViewVisible(VirtualDisplay::kMainView));
        GuiElement* help = mainMenu->GetRoot()->FindChild("HelpButton");
        ASSERT_NE(help, nullptr);
        for (int i = 0; i < 3; ++i)
            driver.Update();

        // The button's centre on the panel as it is placed, and that point through the
        // engine's camera into window pixels.
        const float aspect = display.GetSurface(VirtualDisplay::kMainView).aspect;
        const glm::vec2 half = display.GetViewHalfExtents(VirtualDisplay::kMainView);
        const glm::vec2 onView(help->GetCenter().x / aspect, help->GetCenter().y);
        const glm::vec4 world = display.GetViewModelMatrix(VirtualDisplay::kMainView) *
                                glm::vec4(onView * half, 0.0f, 1.0f);
        const Qe::Camera& camera = *core.GetCamera();
        const glm::vec4 clip =
            camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix() * world;
        ASSERT_GT(clip.w, 0.0f) << "the button is in front of the camera";
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        ASSERT_LT(glm::abs(ndc.x), 1.0f);
        ASSERT_LT(glm::abs(ndc.y), 1.0f);
        const int x = int(std::lround((ndc.x * float(framebufferWidth) + float(width)) * 0.5f));
        const int y =
            int(std::lround((float(height) - 1.0f - ndc.y * float(framebufferHeight)) * 0.5f));

        // The engine's own pointer ray through that pixel meets the button, well inside it.
        const Qe::ScreenBufferSizes sizes{framebufferWidth, framebufferHeight, width, height};
        MonitorLaser& laser = *core.GetMonitorLaser();
        laser.OnMouseMove(glm::vec2((2.0f * float(x) - float(width)) / float(height),
                                    1.0f - 2.0f * float(y) / float(height)),
                          sizes);
        const MenuViewIntersection hit =
            display.GetIntersection(laser.GetOrigin(), laser.GetDirection(), 0, true, false);
        ASSERT_EQ(hit.view, VirtualDisplay::kMainView);
        const glm::vec2 inside =
            0.5f * glm::vec2(help->GetHalfSize().x / aspect, help->GetHalfSize().y);
        EXPECT_LT(glm::abs(hit.normalizedPosition.x - onView.x), inside.x);
        EXPECT_LT(glm::abs(hit.normalizedPosition.y - onView.y), inside.y);

        // A real click there raises the button's action: the help menu comes to the front.
        ActionLog log;
        core.GetEventManager()->AddListener<Qe::BasicEvents::GUIAction>(&log, Qe::AllChannels);
        const auto helpShown = [&]
        { return menus.GetFrontState() && menus.GetFrontState()->GetMenuID() == IState::Help; };
        // On a busy machine the server may drop a click sent before the window took the
        // pointer: click again a few times while nothing happened.
        for (int attempt = 0; attempt < 3 && log.actions.empty(); ++attempt)
        {
            VeTest::CommandOutput("xdotool windowraise " + id + " mousemove --window " + id + " " +
                                      std::to_string(x) + " " + std::to_string(y) + " click 1",
                                  &ok);
            ASSERT_TRUE(ok);
            UpdateUntil(driver, [&] { return !log.actions.empty(); });
        }
        EXPECT_EQ(log.actions, std::vector<std::string>{"mm_help"}) << m_log.Text();
        EXPECT_TRUE(UpdateUntil(driver, helpShown));
        EXPECT_TRUE(menus.IsMenuOpen());
        core.GetEventManager()->RemoveListener<Qe::BasicEvents::GUIAction>(&log);
    }
}

TEST_F(DesktopTest, TurningTheSimulatedWatchWristOpensTheFlipMenu)
{
    auto runtime = std::make_shared<VeTest::SimulatedOpenVR>();
    const auto previous = Platform::SetOpenVRRuntime(runtime);
    runtime->Connect(0, Platform::OpenVRDeviceClass::Headset, "hmd", "Vive MV");
    runtime->devices[0].manufacturer = "HTC";
    runtime->Connect(3, Platform::OpenVRDeviceClass::Controller, "ctrl_left",
                     "Vive. Controller MV");
    runtime->Connect(4, Platform::OpenVRDeviceClass::Controller, "ctrl_right",
                     "Vive. Controller MV");
    runtime->leftHand = 3;
    runtime->rightHand = 4;
    runtime->devices[0].pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.6f, 0.0f));
    {
        ExecutionDriver driver;
        ASSERT_EQ(StartShown(driver), 0);
        Core& core = driver.GetApp()->GetCore();
        ASSERT_TRUE(core.GetVRSelector()->TrySetState(VRSelector::Vive));
        runtime->Send(Platform::kOpenVREventDeviceUpdated, 0);
        driver.Update();
        // The watch is on the primary (right) hand unless "isPrimaryWristHand" moves it.
        const uint32_t wrist = ConfigManager::GetBoolVariable("isPrimaryWristHand") ? 3 : 4;
        int open = 0, closed = 0;
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b)
            {
                glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.2f, -0.3f));
                pose = glm::rotate(pose, 1.0471976f * float(a), glm::vec3(1.0f, 0.0f, 0.0f));
                pose = glm::rotate(pose, 1.0471976f * float(b), glm::vec3(0.0f, 0.0f, 1.0f));
                runtime->devices[wrist].pose = pose;
                driver.Update();
                driver.Update();
                FlipMenu* menu = core.GetFlipMenu();
                EXPECT_EQ(menu->GetTransform(), core.GetWristwatch()->GetTransform());
                if (menu->GetIsOpen())
                {
                    ++open;
                    // Open for a frame: its buttons take grabs.
                    EXPECT_TRUE(menu->GetItem("Podium")->GetSphere()->GetEnabled());
                }
                else
                    ++closed;
            }
        EXPECT_GT(open, 0);
        EXPECT_GT(closed, 0);
        core.GetVRSelector()->TrySetState(VRSelector::Off);
    }
    Platform::SetOpenVRRuntime(previous);
}

#include "executiondriver/X11UndefDetail.h"
