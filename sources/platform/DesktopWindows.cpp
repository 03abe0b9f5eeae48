#include "platform/DesktopWindows.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
// Without a window system nothing can be placed: every change fails.
class NoDesktopWindows : public DesktopWindows
{
public:
    DesktopRect GetScreenRect() override { return {}; }
    bool IsTopLevel(DesktopWindowHandle) override { return true; }
    bool IsFrameless(DesktopWindowHandle) override { return false; }
    int32_t SetFrameless(DesktopWindowHandle, bool) override { return 0; }
    int32_t SetGeometry(DesktopWindowHandle, const DesktopRect&) override { return 0; }
    DesktopRect GetGeometry(DesktopWindowHandle) override { return {}; }
    DesktopWindowHandle GetParent(DesktopWindowHandle) override { return 0; }
    int32_t SetParent(DesktopWindowHandle, DesktopWindowHandle) override { return 0; }
    int32_t StoreHostWindow(DesktopWindowHandle, DesktopWindowHandle) override { return 0; }
    DesktopWindowHandle GetStoredHostWindow(DesktopWindowHandle) override { return 0; }
    int32_t Refocus(DesktopWindowHandle) override { return 0; }
};

InstallableSeam<DesktopWindows>& DesktopWindowsSeam()
{
    static InstallableSeam<DesktopWindows> seam(std::make_shared<NoDesktopWindows>());
    return seam;
}
} // namespace

std::shared_ptr<DesktopWindows> GetDesktopWindows()
{
    return DesktopWindowsSeam().Get();
}

std::shared_ptr<DesktopWindows> SetDesktopWindows(std::shared_ptr<DesktopWindows> windows)
{
    return DesktopWindowsSeam().Install(std::move(windows));
}
} // namespace Platform
