// The desktop start screen in the engine's own window on the X display: fullscreen and the
// return into a host window as another X client sees them, and a real pointer click; and
// the simulated headset's controllers driving the watch and the flip menu through the engine.
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "executiondriver/ExecutionDriver.h"
#include "interactiveobject/InteractiveObject.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qevr/vivevr/SimulatedOpenVR.h"
#include "support/CommandOutput.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/ProjectPaths.h"
#include "support/gl/GLWindow.h"
#include "support/gl/LeakSuppressions.h"
#include "virtualdisplay/FlipMenu.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <string>
#include <thread>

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

class StartScreenWindowTest : public testing::Test
{
protected:
    void SetUp() override { VE_SKIP_WITHOUT_DISPLAY(); }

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
} // namespace

TEST_F(StartScreenWindowTest, FullscreenCoversTheScreenAndReturnsIntoTheHostWindow)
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

TEST_F(StartScreenWindowTest, ARealClickOnTheSwitchOffersTheDevices)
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
    bool ok = false;
    VeTest::CommandOutput("xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
                              std::to_string(y) + " click 1",
                          &ok);
    ASSERT_TRUE(ok);
    for (int i = 0; i < 200 && selector->GetCurrentState() == VRSelector::Off; ++i)
    {
        driver.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::Selecting) << m_log.Text();
    EXPECT_EQ(selector->GetMessage(), "Select VR device:");
}

TEST_F(StartScreenWindowTest, TurningTheWatchWristOpensTheFlipMenu)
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
