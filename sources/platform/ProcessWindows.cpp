#include "platform/ProcessWindows.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
// The engine's windows here are GLFW's, which hosts show and hide themselves, and a
// process has no console to open: nothing to list, nothing to do.
class NoProcessWindows : public ProcessWindows
{
public:
    std::vector<WindowHandle> List() override { return {}; }
    bool IsVisible(WindowHandle) override { return false; }
    void SetVisible(WindowHandle, bool) override {}
    bool AllocateConsole() override { return false; }
    void FreeConsole() override {}
    void HideConsoleWindow() override {}
};

InstallableSeam<ProcessWindows>& ProcessWindowsSeam()
{
    static InstallableSeam<ProcessWindows> seam(std::make_shared<NoProcessWindows>());
    return seam;
}
} // namespace

std::shared_ptr<ProcessWindows> GetProcessWindowsSystem()
{
    return ProcessWindowsSeam().Get();
}

std::shared_ptr<ProcessWindows> SetProcessWindowsSystem(std::shared_ptr<ProcessWindows> windows)
{
    return ProcessWindowsSeam().Install(std::move(windows));
}
} // namespace Platform
