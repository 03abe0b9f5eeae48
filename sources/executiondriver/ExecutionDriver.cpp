#include "executiondriver/ExecutionDriver.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "crashdump/CrashDump.h"
#include "executiondriver/WindowCallbacks.h"
#include "executiondriver/WindowGeometryDetail.h"
#include "executiondriver/X11DesktopDetail.h"
#include "foundation/memorymanagement/MemoryStatus.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "platform/DesktopWindows.h"
#include "profiler/Profiler.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeutils/Utilities.h"
#include "splashscreen/SplashScreen.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace
{
// The engine draws volumes with compute passes, image load/store and whole-texture
// read-back: OpenGL 4.5 in the compatibility profile.
constexpr int kGLMajor = 4;
constexpr int kGLMinor = 5;

// Dots per inch of the primary monitor from its video mode and physical size.
glm::ivec2 MonitorDpi()
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    glm::ivec2 physicalMm(0, 0);
    if (monitor && mode)
        glfwGetMonitorPhysicalSize(monitor, &physicalMm.x, &physicalMm.y);
    return WindowGeometry::DpiOf(mode ? glm::ivec2(mode->width, mode->height) : glm::ivec2(0),
                                 physicalMm);
}
} // namespace

ExecutionDriver::ExecutionDriver()
{
    // Until the host installs its sink, the log is kept in memory for the profiler
    // window and for crash reports.
    Profiler::InstallAsDefaultSink();
}

ExecutionDriver::~ExecutionDriver()
{
    _Terminate();
    if (m_window)
        glfwMakeContextCurrent(m_window);
    m_app.Free();
    m_crashDump.reset();
    m_splashScreen.reset();
    ReleaseWindow();
    if (m_glfwInitialized)
    {
        glfwTerminate();
        m_glfwInitialized = false;
    }
}

void ExecutionDriver::ReleaseWindow()
{
    m_globalHotKey.reset();
    if (m_desktopWindows)
    {
        Platform::SetDesktopWindows(m_previousDesktopWindows);
        m_desktopWindows.reset();
        m_previousDesktopWindows.reset();
    }
    if (!m_window)
        return;
    glfwSetWindowUserPointer(m_window, nullptr);
    glfwDestroyWindow(m_window);
    m_window = nullptr;
}

int ExecutionDriver::Initialize(bool crashDumps, bool torchMode)
{
    VEASSERT(m_mode == NotInitialized, "Execution Driver was previously initialized");
    // A second start-up would open a second window beside the first.
    if (m_mode != NotInitialized)
        return 1;
    m_mode = Manual;
    return _Initialize(true, crashDumps, torchMode);
}

int ExecutionDriver::RunAsync(bool console, bool autoUpdate, bool crashDumps, bool torchMode)
{
    VEASSERT(m_mode == NotInitialized, "Execution Driver was already initialized");
    // A second worker beside the first would share the window.
    if (m_mode != NotInitialized || m_worker.joinable())
        return 1;
    m_mode = autoUpdate ? AsyncAuto : Async;
    return _RunAsync(console, true, autoUpdate, crashDumps, torchMode);
}

void ExecutionDriver::Update()
{
    VEASSERT(m_mode == Manual, "\"Update\" should not be called if in async mode");
    if (m_mode != Manual)
        return;
    _Update();
}

void ExecutionDriver::RequestUpdate()
{
    VEASSERT(m_mode == Async || m_mode == AsyncAuto, "Execution Driver is not in async mode");
    _RequestUpdate();
}

void ExecutionDriver::Wait()
{
    VEASSERT(m_mode == Async || m_mode == AsyncAuto,
             "Execution Driver is not in async mode, nothing to wait for");
    _Wait();
}

void ExecutionDriver::Terminate()
{
    VEASSERT(m_mode == Async || m_mode == AsyncAuto,
             "Execution Driver is not in async mode, nothing to terminate");
    _Terminate();
}

void ExecutionDriver::SetWindowState(WindowState state)
{
    std::lock_guard<std::mutex> lock(m_windowStateMutex);
    m_windowState = state;
}

void ExecutionDriver::BringForeground()
{
    SetWindowState(ShowRequested);
}

void ExecutionDriver::BringBackground()
{
    SetWindowState(BackgroundRequested);
}

void ExecutionDriver::Close()
{
    SetWindowState(Exit);
}

bool ExecutionDriver::IsGoingToExit() const
{
    std::lock_guard<std::mutex> lock(m_windowStateMutex);
    return m_windowState == Exit;
}

bool ExecutionDriver::HasDrawCycle() const
{
    std::lock_guard<std::mutex> lock(m_windowStateMutex);
    return m_windowState == Shown;
}

void ExecutionDriver::SetCloseToBackground(bool toBackground)
{
    if (!m_window)
        return;
    glfwSetWindowCloseCallback(m_window, toBackground ? &WindowCallbacks::CloseToBackground
                                                      : &WindowCallbacks::CloseToParent);
}

void ExecutionDriver::SetIsChildWindow(bool child)
{
    if (m_window)
        glfwSetWindowCloseCallback(m_window, child ? nullptr : &WindowCallbacks::CloseToParent);
    ConfigManager::SetBoolVariable("childWindow", child);
}

void ExecutionDriver::OnContentScaleChanged(float xScale, float yScale)
{
    if (!m_window || xScale <= 0.0f || yScale <= 0.0f)
        return;
    int width = 0, height = 0;
    glfwGetWindowSize(m_window, &width, &height);
    const int newWidth = std::max(1, int(std::lround(width * xScale / m_contentScaleX)));
    const int newHeight = std::max(1, int(std::lround(height * yScale / m_contentScaleY)));
    m_contentScaleX = xScale;
    m_contentScaleY = yScale;
    if (newWidth != width || newHeight != height)
        glfwSetWindowSize(m_window, newWidth, newHeight);
}

void* ExecutionDriver::GetHWND() const
{
    if (!m_window)
        return nullptr;
    return reinterpret_cast<void*>(uintptr_t(glfwGetX11Window(m_window)));
}

void ExecutionDriver::LogMemoryStatus()
{
    const MemoryStatus status = GetMemoryStatus();
    Print(LogLevel::Info, "-------------------------- RAM USAGE --------------------------");
    Print(LogLevel::Info, "There is\t%" PRId64 " percent of memory in use.",
          int64_t(status.memoryLoad));
    const std::pair<const char*, uint64_t> amounts[] = {
        {"total of physical memory", status.totalPhysical},
        {"free of physical memory", status.availablePhysical},
        {"total of paging file", status.totalPageFile},
        {"free of paging file", status.availablePageFile},
        {"total of virtual memory", status.totalVirtual},
        {"free of virtual memory", status.availableVirtual},
        {"free of extended memory", status.availableExtendedVirtual},
    };
    for (const auto& [what, amount] : amounts)
        Print(LogLevel::Info, "There are %" PRId64 " %s.", int64_t(amount), what);
    Print(LogLevel::Info, "----------------8<--------------------------8<-----------------");
}

int ExecutionDriver::_Initialize(bool showSplash, bool crashDumps, bool torchMode)
{
    Print(LogLevel::Info, "Working directory: %s", GetCurrentDirectory().c_str());
    m_app.SetupFileSystem();
    m_app.SetTorchMode(torchMode);

    const std::filesystem::path crashFolder =
        Qe::FileSystem::GetAbsolutePath("CrashDumps", Qe::Location::Documents);
    if (crashDumps && !m_crashDump)
    {
        m_crashDump = std::make_unique<CrashDump>();
        m_crashDump->SetPathForSavingCrashDumps(crashFolder.string());
        m_crashDump->SetBuildNumber(m_app.GetBuildNumber(), m_app.GetGitDescribe());
        m_crashDump->AddPostMortem(
            [this]
            {
                m_app.CloseOpenedProject();
                m_app.Free();
                glfwTerminate();
                std::_Exit(-1);
            });
    }

    LogMemoryStatus();

    if (showSplash)
    {
        m_splashScreen = std::make_unique<SplashScreen>();
        m_splashScreen->Show();
    }

    glfwSetErrorCallback(&WindowCallbacks::Error);
    int major = 0, minor = 0, revision = 0;
    glfwGetVersion(&major, &minor, &revision);
    Print(LogLevel::Info, "Compiled against GLFW %d.%d.%d", GLFW_VERSION_MAJOR, GLFW_VERSION_MINOR,
          GLFW_VERSION_REVISION);
    Print(LogLevel::Info, "Running against GLFW %d.%d.%d", major, minor, revision);

    if (!glfwInit())
    {
        VE_LOG_ERROR("Failed to initialize GLFW");
        return 1;
    }
    m_glfwInitialized = true;

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_SRGB_CAPABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, m_decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, kGLMajor);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, kGLMinor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_COMPAT_PROFILE);

    const glm::ivec2 dpi = MonitorDpi();
    const glm::ivec2 applicationDpi = WindowGeometry::ApplicationDpi(dpi);
    m_app.SetDPI(applicationDpi.x, applicationDpi.y);

    const glm::ivec2 size = WindowGeometry::WindowSize(dpi.x);
    m_window = glfwCreateWindow(size.x, size.y, "Veltrin", nullptr, nullptr);
    if (!m_window)
    {
        VE_LOG_ERROR("Failed to create window");
        m_hasWindow = false;
    }
    else
    {
        glfwSetWindowUserPointer(m_window, this);
        glfwMakeContextCurrent(m_window);
        // The selector's fullscreen and re-docking place this window through it.
        m_desktopWindows = X11Desktop::MakeDesktopWindows();
        if (m_desktopWindows)
            m_previousDesktopWindows = Platform::SetDesktopWindows(m_desktopWindows);
    }

    if (m_hasWindow)
    {
        auto& gl = OpenGL::Get();
        if (!gl.Load(reinterpret_cast<OpenGL::ProcLoader>(&glfwGetProcAddress)))
            VE_LOG_ERROR("failed to initialize OpenGL");
        if (!RequireGLVersion(kGLMajor, kGLMinor))
        {
            // Below the engine's version the window is of no use: go on without it.
            ReleaseWindow();
            m_hasWindow = false;
        }
        else
            RetainHeapForSoftwareRenderer();
    }

    if (m_hasWindow)
    {
        auto& gl = OpenGL::Get();
        const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
        const char* glsl = reinterpret_cast<const char*>(gl.GetString(GL_SHADING_LANGUAGE_VERSION));
        Print(LogLevel::Info, "OpenGL %s GLSL: %s", version ? version : "", glsl ? glsl : "");
        GLint dedicated = 0, total = 0, available = 0;
        if (CheckExtension("GL_NVX_gpu_memory_info"))
        {
            gl.GetIntegerv(0x9047, &dedicated);
            gl.GetIntegerv(0x9048, &total);
            gl.GetIntegerv(0x9049, &available);
        }
        Print(LogLevel::Info, "-------------------------- VRAM USAGE --------------------------");
        Print(LogLevel::Info, "TGPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX\t %d kb.", dedicated);
        Print(LogLevel::Info, "GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX %d Kb", total);
        Print(LogLevel::Info, "GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX %d Kb", available);
        Print(LogLevel::Info, "----------------8<--------------------------8<-----------------");
        gl.Enable(GL_FRAMEBUFFER_SRGB);

        WindowCallbacks::InstallInput(m_window);
        glfwGetWindowContentScale(m_window, &m_contentScaleX, &m_contentScaleY);
        glfwSetWindowContentScaleCallback(m_window, &WindowCallbacks::ContentScale);
        glfwSwapInterval(0);
    }

    m_app.SetHasGlfw(m_hasWindow);
    if (m_app.Init() != 0)
        return 1;
    if (m_hasWindow)
        m_app.InjectHWND(GetHWND());
    ConfigManager::SetBoolVariable("childWindow", false);
    return 0;
}

void ExecutionDriver::_Update()
{
    if (m_splashScreen)
    {
        m_splashScreen->Hide();
        m_splashScreen.reset();
    }
    if (!m_hasWindow || !m_window)
        return;

    const double now = glfwGetTime();
    const float dt = float(now - m_lastTime);
    m_lastTime = now;
    glfwPollEvents();
    if (m_globalHotKey)
        for (int presses = m_globalHotKey->TakePresses(); presses > 0; --presses)
            WindowCallbacks::Key(m_window, -1, WindowCallbacks::kHotKeyId, GLFW_PRESS,
                                 GLFW_MOD_ALT);
    m_app.Update(dt);

    if (m_windowState == ShowRequested)
    {
        if (Core* core = m_app.GetCorePtr())
        {
            MenuStateMachine* menus = core->GetMenuStateMachine();
            // Bounded: a stack whose states keep a menu open cannot hold the frame.
            for (int i = 0; menus && menus->IsMenuOpen() && i < 256; ++i)
                menus->PopState();
        }
        m_app.OnShow();
    }

    {
        std::lock_guard<std::mutex> lock(m_windowStateMutex);
        if (m_windowState == ShowRequested)
        {
            m_windowState = Shown;
            glfwShowWindow(m_window);
            glfwFocusWindow(m_window);
            // The window library knows no system hot keys: Alt+P is grabbed on the
            // display where it can be, and the key callback turns it into the hot key
            // while the window has the focus otherwise.
            if (!m_hotKeyRegistered)
            {
                std::string reason;
                m_globalHotKey = X11Desktop::GlobalHotKey::Register(XK_p, reason);
                if (!m_globalHotKey)
                    Print(LogLevel::Info,
                          "Alt+P opens the profiler while the window has the focus only: %s.",
                          reason.c_str());
            }
            m_hotKeyRegistered = true;
        }
        if (glfwWindowShouldClose(m_window) || m_windowState == BackgroundRequested)
        {
            const bool background = m_windowState == BackgroundRequested;
            glfwSetWindowShouldClose(m_window, GLFW_FALSE);
            glfwHideWindow(m_window);
            m_windowState =
                (ConfigManager::GetBoolVariable("childWindow") || background) ? Hidden : Exit;
        }
    }

    if (HasDrawCycle())
    {
        Qe::ScreenBufferSizes sizes;
        glfwGetWindowSize(m_window, &sizes.m_windowWidth, &sizes.m_windowHeight);
        glfwGetFramebufferSize(m_window, &sizes.m_framebufferWidth, &sizes.m_framebufferHeight);
        m_app.SetScreenViewportSize(sizes);
        m_app.DrawAll();
        glfwSwapBuffers(m_window);
    }
    else
    {
        // Nothing drawn: a picture asked for is taken off screen all the same, and what
        // the frame added for one frame goes, or it would pile up for as long as the
        // window stays hidden.
        m_app.RenderPendingCaptures();
        m_app.ClearFrameGeometry();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_app.EndFrame();
}

void ExecutionDriver::CreateConsole()
{
    // The process's standard streams are the console on this platform already.
}

int ExecutionDriver::_RunAsync(bool console, bool showSplash, bool autoUpdate, bool crashDumps,
                               bool torchMode)
{
    if (console)
        CreateConsole();
    m_exit = false;
    {
        std::lock_guard<std::mutex> lock(m_initMutex);
        m_asyncResult = -1;
    }
    m_worker = std::thread(&ExecutionDriver::Worker, this);
    m_initialized = false;
    m_frameFunction = [this, showSplash, autoUpdate, crashDumps, torchMode]
    {
        if (!m_initialized)
        {
            const int result = _Initialize(showSplash, crashDumps, torchMode);
            std::lock_guard<std::mutex> lock(m_initMutex);
            m_asyncResult = result;
            m_initialized = true;
            m_initializedCondition.notify_all();
        }
        else
        {
            _Update();
            if (autoUpdate)
                _RequestUpdate();
        }
        bool exit = false;
        {
            std::lock_guard<std::mutex> lock(m_windowStateMutex);
            exit = m_windowState == Exit;
        }
        if (exit)
        {
            m_exit = true;
            m_initialized = true;
            m_idleCondition.notify_all();
            m_initializedCondition.notify_all();
            m_updateRequestedCondition.notify_all();
            // The application is freed here, on the thread that owns its GL context,
            // and starts again from its constructed state.
            m_app.Free();
            m_app.ResetAfterFree();
        }
    };
    _RequestUpdate();

    std::unique_lock<std::mutex> lock(m_initMutex);
    m_initializedCondition.wait(lock, [this] { return m_asyncResult >= 0 || m_exit; });
    if (m_asyncResult >= 0)
        return m_asyncResult;
    lock.unlock();
    m_idleCondition.notify_all();
    return 1;
}

void ExecutionDriver::Worker()
{
    while (!m_exit)
    {
        {
            std::unique_lock<std::mutex> lock(m_updateMutex);
            while (!m_updateRequested)
            {
                if (m_exit)
                {
                    m_idleCondition.notify_all();
                    lock.unlock();
                    if (m_window)
                        glfwMakeContextCurrent(nullptr);
                    return;
                }
                m_idleCondition.notify_all();
                m_updateRequestedCondition.wait(lock);
            }
            m_isUpdating = true;
            m_updateRequested = false;
        }
        if (m_exit)
        {
            m_isUpdating = false;
            m_idleCondition.notify_all();
            break;
        }
        m_frameFunction();
        {
            std::lock_guard<std::mutex> lock(m_updateMutex);
            m_isUpdating = false;
        }
        m_idleCondition.notify_all();
    }
    // The host thread takes the context over to free the application and the window.
    if (m_window)
        glfwMakeContextCurrent(nullptr);
}

void ExecutionDriver::_RequestUpdate()
{
    std::lock_guard<std::mutex> lock(m_updateMutex);
    m_updateRequested = true;
    m_updateRequestedCondition.notify_all();
}

void ExecutionDriver::_Wait()
{
    std::unique_lock<std::mutex> lock(m_updateMutex);
    while (m_updateRequested || m_isUpdating)
    {
        if (m_exit)
        {
            lock.unlock();
            _Terminate();
            return;
        }
        m_idleCondition.wait(lock);
    }
    if (m_exit)
    {
        lock.unlock();
        _Terminate();
    }
}

void ExecutionDriver::_Terminate()
{
    m_exit = true;
    m_initialized = true;
    {
        std::lock_guard<std::mutex> lock(m_updateMutex);
        m_idleCondition.notify_all();
        m_updateRequestedCondition.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_initMutex);
        m_initializedCondition.notify_all();
    }
    if (m_worker.joinable())
    {
        if (m_worker.get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        m_worker.join();
    }
    m_exit = false;
    m_initialized = false;
    m_updateRequested = false;
    m_mode = NotInitialized;
}
