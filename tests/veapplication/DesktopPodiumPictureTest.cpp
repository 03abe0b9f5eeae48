// The viewer podium on the desktop, without a headset: when a learning module starts, its
// controls are in the window as the window shows them, the student's next button among
// them, where the panel's placement through the engine's camera puts them.
#include "capture/saveimage/SaveImage.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "executiondriver/ExecutionDriver.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "menustates/MenuStateMachine.h"
#include "platform/OpenVRRuntime.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qescene/Camera.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/gl/GLWindow.h"
#include "support/gl/LeakSuppressions.h"
#include "veapplication/veApplication.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
// What the window shows: the frame the engine draws into the window's back buffer, read
// before it is swapped in, as RGBA rows, the bottom row first.
std::vector<uint8_t> WindowPixels(veApplication& app, int width, int height)
{
    app.DrawAll();
    auto& gl = OpenGL::Get();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Kept as "desktop-podium-pictures/<name>.png" in the folder the test ran in, to look at.
void Keep(const std::filesystem::path& folder, const std::vector<uint8_t>& pixels, int width,
          int height, const std::string& name)
{
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
    std::memcpy(picture.GetData(), pixels.data(), pixels.size());
    // Opaque, as the window shows it.
    for (uint64_t i = 3; i < picture.GetDataSize(); i += 4)
        picture.GetData()[i] = 255;
    std::filesystem::create_directories(folder);
    WritePngFile(picture, (folder / (name + ".png")).string(), Qe::Location::WorkingDir, false);
}
} // namespace

TEST(DesktopPodiumPicture, WhenAModuleStartsTheNextButtonIsInTheWindow)
{
    VE_SKIP_WITHOUT_DISPLAY();
    const std::filesystem::path pictures =
        std::filesystem::current_path() / "desktop-podium-pictures";
    VeTest::SettingsRestore settings;
    VeTest::EngineSandbox sandbox(VE_DATA_ARCHIVE);
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    // No headset runtime at all: the desktop.
    struct RuntimeRestore
    {
        ~RuntimeRestore() { Platform::SetOpenVRRuntime(previous); }
        std::shared_ptr<Platform::OpenVRRuntime> previous = Platform::SetOpenVRRuntime(nullptr);
    } restore;

    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(false), 0);
    VeTest::KeepGLDriverLoaded();
    ConfigManager::SetIntVariable("skyboxID", -1);
    ConfigManager::SetBoolVariable("MSAA", false);
    driver.BringForeground();
    driver.GetApp()->ToggleVisibleRoom();
    for (int i = 0; i < 3; ++i)
        driver.Update();
    Core& core = driver.GetApp()->GetCore();
    ASSERT_EQ(core.GetVRSelector()->GetCurrentState(), 0);
    VirtualDisplay& display = *core.GetVirtualDisplay();
    ASSERT_FALSE(display.IsViewVisible(VirtualDisplay::kViewerPodium));
    int width = 0, height = 0;
    glfwGetFramebufferSize(driver.GetWindow(), &width, &height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    const std::vector<uint8_t> before = WindowPixels(*driver.GetApp(), width, height);

    LearningModule module("desktop");
    module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<ControllerExercise>(
        nullptr, "", "", 5,
        std::vector<ControllerExercise::ButtonEvent>{
            ControllerExercise::ButtonEvent(Qe::VR::IController::Button::Trigger)})));
    core.GetLearningModuleState()->RunPresentationLearningModule(module);
    for (int i = 0; i < 4; ++i)
        driver.Update();
    ASSERT_TRUE(core.GetLearningModuleState()->IsRunning());
    ASSERT_TRUE(display.IsViewVisible(VirtualDisplay::kViewerPodium));
    const std::vector<uint8_t> after = WindowPixels(*driver.GetApp(), width, height);
    Keep(pictures, before, width, height, "before");
    Keep(pictures, after, width, height, "module");

    // The button's corners on the podium as it is placed, through the camera of the frame
    // just drawn into framebuffer pixels (rows bottom first).
    GuiElement* next = core.GetMenuStateMachine()->GetViewerPodiumRoot()->FindChild("NextButton");
    ASSERT_NE(next, nullptr);
    const float aspect = display.GetSurface(VirtualDisplay::kViewerPodium).aspect;
    const glm::vec2 half = display.GetViewHalfExtents(VirtualDisplay::kViewerPodium);
    const glm::mat4 model = display.GetViewModelMatrix(VirtualDisplay::kViewerPodium);
    const Qe::Camera& camera = *core.GetCamera();
    const glm::mat4 projection = camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix();
    glm::vec2 low(1e9f), high(-1e9f);
    for (const glm::vec2& corner : {glm::vec2(-1.0f, -1.0f), glm::vec2(1.0f, -1.0f),
                                    glm::vec2(-1.0f, 1.0f), glm::vec2(1.0f, 1.0f)})
    {
        const glm::vec2 gui = next->GetCenter() + corner * next->GetHalfSize();
        const glm::vec2 onView(gui.x / aspect, gui.y);
        const glm::vec4 clip = projection * model * glm::vec4(onView * half, 0.0f, 1.0f);
        ASSERT_GT(clip.w, 0.0f) << "the button is in front of the camera";
        const glm::vec2 pixel =
            (glm::vec2(clip) / clip.w + 1.0f) * 0.5f * glm::vec2(float(width), float(height));
        low = glm::min(low, pixel);
        high = glm::max(high, pixel);
    }
    ASSERT_GE(low.x, 0.0f) << "left of the window";
    ASSERT_GE(low.y, 0.0f) << "below the window";
    ASSERT_LE(high.x, float(width)) << "right of the window";
    ASSERT_LE(high.y, float(height)) << "above the window";
    ASSERT_GT(high.x - low.x, 10.0f) << "a button of some size";
    ASSERT_GT(high.y - low.y, 10.0f) << "a button of some size";

    // Inside it, a little in from its edges, the window shows the button over what was there
    // before the module: nearly every pixel has changed, and to one face colour with its
    // caption on it.
    const int x0 = int(low.x) + 2, x1 = int(high.x) - 2;
    const int y0 = int(low.y) + 2, y1 = int(high.y) - 2;
    size_t changed = 0, total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
            int difference = 0;
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(after[i + c]) - int(before[i + c]));
            changed += difference > 30;
            ++total;
        }
    EXPECT_GT(double(changed), 0.9 * double(total))
        << changed << " of " << total << " pixels changed at (" << x0 << ", " << y0 << ") - (" << x1
        << ", " << y1 << ") in a window of " << width << " x " << height;
    core.GetLearningModuleState()->Stop();
    driver.Update();
}
