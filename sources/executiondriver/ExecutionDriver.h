#pragma once
#include "common/VeApi.h"
#include "veapplication/veApplication.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct GLFWwindow;
class CrashDump;
class SplashScreen;
namespace Platform
{
class DesktopWindows;
}
namespace X11Desktop
{
class GlobalHotKey;
}

// The object a host constructs first and the only owner of the application object.
// It opens the desktop window with its OpenGL context (4.5, compatibility profile),
// runs the engine's start-up and drives the frame loop in one of two ways, chosen
// once:
//   - Manual: Initialize runs the start-up on the calling thread; the host then
//     calls Update once per frame on that thread.
//   - Asynchronous: RunAsync starts one worker thread that owns the window, the GL
//     context and every component; the host requests frames, waits, asks for the
//     foreground or background and queries the window state.
// It also keeps the window state machine (shown, hidden, exiting) that links the
// host's requests, the window's close button and the frame loop.
//
//   ExecutionDriver driver;
//   if (driver.Initialize(false) == 0)
//   {
//       driver.BringForeground();
//       while (!driver.IsGoingToExit())
//           driver.Update();
//   }
class VE_API ExecutionDriver
{
public:
    enum Mode : int
    {
        NotInitialized = 0,
        Manual = 1,
        Async = 2,
        AsyncAuto = 3,
    };

    enum WindowState : int
    {
        None = 0,
        Hidden = 1,
        ShowRequested = 2,
        BackgroundRequested = 3,
        Shown = 4,
        Exit = 5,
    };

    ExecutionDriver();
    ~ExecutionDriver();
    ExecutionDriver(const ExecutionDriver&) = delete;
    ExecutionDriver& operator=(const ExecutionDriver&) = delete;

    // Start-up on the calling thread: 0 on success, 1 on failure.
    int Initialize(bool crashDumps = true, bool torchMode = false);
    // Starts the worker and returns when its start-up is over, with its result (1
    // when the driver was told to exit first).
    int RunAsync(bool console, bool autoUpdate, bool crashDumps = true, bool torchMode = false);
    // One frame on the calling thread (Manual mode only).
    void Update();
    // Asynchronous modes: ask the worker for a frame; wait until no frame is pending
    // or running; stop and join the worker.
    void RequestUpdate();
    void Wait();
    void Terminate();

    void BringForeground();
    void BringBackground();
    void Close();
    bool IsGoingToEnterForeground() const { return m_windowState == ShowRequested; }
    bool IsGoingToEnterBackground() const { return m_windowState == BackgroundRequested; }
    bool IsRunningBringBackground() const { return m_windowState == Hidden; }
    bool IsRunningForeground() const { return m_windowState == Shown; }
    bool IsGoingToExit() const;
    int GetWindowState() const { return m_windowState; }
    int GetMode() const { return m_mode; }

    // The next window is created with a title bar and border.
    void SetDecorated(bool decorated = true) { m_decorated = decorated; }
    // True: closing the window closes the project and hides the window; false: the
    // window goes back into the parent it was detached from (on X, the window recorded
    // in its "_VELTRIN_DOCK_PARENT" property), filling it.
    void SetCloseToBackground(bool toBackground);
    // Child windows hide on close instead of ending; stores the setting "childWindow".
    void SetIsChildWindow(bool child);

    veApplication* GetApp() { return &m_app; }
    // The native (X11) window, null when there is none.
    void* GetHWND() const;
    bool HasWindow() const { return m_hasWindow && m_window != nullptr; }
    GLFWwindow* GetWindow() const { return m_window; }
    // The hot key Alt+P is registered (from the first time the window shows). On X it is
    // grabbed for the whole display, so it works whichever window has the focus, unless
    // another program holds it (the log says so); then, as on Wayland, it works while the
    // window has the focus.
    bool IsHotKeyRegistered() const { return m_hotKeyRegistered; }
    bool IsHotKeySystemWide() const { return m_globalHotKey != nullptr; }
    // Resizes the window for a new content scale of its monitor (dots per inch / 96),
    // keeping its size on screen in proportion; the window library's content-scale
    // callback calls it. On X the scale is one for the whole display, so only window
    // systems that scale monitors apart (Wayland) report a change.
    void OnContentScaleChanged(float xScale, float yScale);

    static void DoUpdateFinalize() {}
    // The crash handler, when start-up installed one.
    CrashDump* GetCrashDump() const { return m_crashDump.get(); }
    SplashScreen* GetSplashScreen() const { return m_splashScreen.get(); }

private:
    int _Initialize(bool showSplash, bool crashDumps, bool torchMode);
    int _RunAsync(bool console, bool showSplash, bool autoUpdate, bool crashDumps, bool torchMode);
    void _Update();
    void _RequestUpdate();
    void _Wait();
    void _Terminate();
    void Worker();
    void CreateConsole();
    bool HasDrawCycle() const;
    void LogMemoryStatus();
    void SetWindowState(WindowState state);
    void ReleaseWindow();

    std::atomic<bool> m_exit{false};
    std::atomic<bool> m_updateRequested{false};
    std::atomic<bool> m_isUpdating{false};
    std::mutex m_updateMutex;
    std::condition_variable m_updateRequestedCondition;
    std::condition_variable m_idleCondition;
    std::atomic<bool> m_initialized{false};
    std::condition_variable m_initializedCondition;
    std::mutex m_initMutex;
    std::thread m_worker;
    std::function<void()> m_frameFunction;
    veApplication m_app;
    std::unique_ptr<SplashScreen> m_splashScreen;
    GLFWwindow* m_window = nullptr;
    double m_lastTime = 0.0;
    std::atomic<int> m_windowState{None};
    mutable std::mutex m_windowStateMutex;
    std::unique_ptr<CrashDump> m_crashDump;
    bool m_decorated = false;
    bool m_hasWindow = true;
    std::atomic<int> m_mode{NotInitialized};
    // The start-up step's result in the asynchronous modes; -1 until it is known.
    int m_asyncResult = -1;
    bool m_glfwInitialized = false;
    bool m_hotKeyRegistered = false;
    std::unique_ptr<X11Desktop::GlobalHotKey> m_globalHotKey;
    // The window placement seam installed with the window, and the one it replaced.
    std::shared_ptr<Platform::DesktopWindows> m_desktopWindows;
    std::shared_ptr<Platform::DesktopWindows> m_previousDesktopWindows;
    // The window's content scale when it was created or last changed.
    float m_contentScaleX = 1.0f;
    float m_contentScaleY = 1.0f;
};
