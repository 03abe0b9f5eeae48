#include "foundation/voxels/autoannotation/voicetotext/RunnerConsole.h"

#include "foundation/voxels/autoannotation/voicetotext/detail/Utf8.h"
#include "python/EmbeddedPython.h"

#include <mutex>

namespace
{
// The windows HideWindowsAndOpenConsole hid and the console's own windows, for the
// process (one script runs at a time).
std::mutex g_windowListMutex;
std::vector<Platform::WindowHandle> g_hiddenWindows;
std::vector<Platform::WindowHandle> g_consoleWindows;

std::vector<Platform::WindowHandle> VisibleWindows(Platform::ProcessWindows& windows)
{
    std::vector<Platform::WindowHandle> visible;
    for (Platform::WindowHandle window : windows.List())
    {
        if (windows.IsVisible(window))
        {
            visible.push_back(window);
        }
    }
    return visible;
}
} // namespace

std::vector<Platform::WindowHandle> GetProcessWindows()
{
    return Platform::GetProcessWindowsSystem()->List();
}

void HideWindowsAndOpenConsole()
{
    const std::shared_ptr<Platform::ProcessWindows> windows = Platform::GetProcessWindowsSystem();
    std::lock_guard<std::mutex> lock(g_windowListMutex);
    g_hiddenWindows = VisibleWindows(*windows);
    for (Platform::WindowHandle window : g_hiddenWindows)
    {
        windows->SetVisible(window, false);
    }
    windows->FreeConsole();
    windows->AllocateConsole();
    // The application's windows are hidden now: what is visible is the new console.
    g_consoleWindows = VisibleWindows(*windows);
}

void CloseConsoleAndShowWindows()
{
    const std::shared_ptr<Platform::ProcessWindows> windows = Platform::GetProcessWindowsSystem();
    std::lock_guard<std::mutex> lock(g_windowListMutex);
    windows->FreeConsole();
    for (Platform::WindowHandle window : g_consoleWindows)
    {
        windows->SetVisible(window, false);
    }
    for (Platform::WindowHandle window : g_hiddenWindows)
    {
        windows->SetVisible(window, true);
    }
}

std::wstring GetRunnerScriptPath(const std::string& runner, const std::string& script)
{
    return VoiceToTextDetail::Utf8ToWide((Dorvask::GetPythonHome() / runner / script).string());
}
