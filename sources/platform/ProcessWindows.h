#pragma once
#include <cstdint>
#include <memory>
#include <vector>

// The top-level windows of this process and its console window, as the automatic
// annotation's outside scripts use them: the application's windows are hidden and a
// console shows the script's output while it runs. This platform offers neither (the
// default lists no window and has no console); tests install a simulation.
namespace Platform
{
using WindowHandle = std::uintptr_t;

class ProcessWindows
{
public:
    virtual ~ProcessWindows() = default;
    // The top-level windows whose owner is this process, in the system's order;
    // empty when they cannot be listed.
    virtual std::vector<WindowHandle> List() = 0;
    virtual bool IsVisible(WindowHandle window) = 0;
    virtual void SetVisible(WindowHandle window, bool visible) = 0;
    // Gives the process a console of its own, with standard output on it; false when
    // the process had one already (it is kept).
    virtual bool AllocateConsole() = 0;
    // Detaches the process from its console.
    virtual void FreeConsole() = 0;
    // Hides the console window of the process, if it has one.
    virtual void HideConsoleWindow() = 0;
};

// The installed implementation, never null.
std::shared_ptr<ProcessWindows> GetProcessWindowsSystem();

// Installs `windows` for every later call (null: the default again) and returns the
// one installed before. Safe to call from any thread.
std::shared_ptr<ProcessWindows> SetProcessWindowsSystem(std::shared_ptr<ProcessWindows> windows);
} // namespace Platform
