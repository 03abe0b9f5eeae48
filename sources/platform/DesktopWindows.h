#pragma once
#include <cstdint>
#include <memory>

// The desktop window's placement as the VR device selector changes it: fullscreen or
// framed on the primary screen, and lifted out of a host window (the window becomes
// top-level) and put back. The default implementation has no window system and fails
// every change; the application installs the one of its window system (X11 here), tests
// a simulation. Called on the thread that owns the window.
namespace Platform
{
using DesktopWindowHandle = std::uintptr_t;

struct DesktopRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class DesktopWindows
{
public:
    virtual ~DesktopWindows() = default;
    // The primary screen; zero size when unknown.
    virtual DesktopRect GetScreenRect() = 0;
    // Whether the window's parent is the desktop (it is top-level).
    virtual bool IsTopLevel(DesktopWindowHandle window) = 0;
    // Whether the window has no frame (title bar, borders).
    virtual bool IsFrameless(DesktopWindowHandle window) = 0;
    // Each returns 0 on failure, like the calls it stands for, and non-zero on success.
    virtual int32_t SetFrameless(DesktopWindowHandle window, bool frameless) = 0;
    // Position relative to the parent, and size.
    virtual int32_t SetGeometry(DesktopWindowHandle window, const DesktopRect& rect) = 0;
    // The window's size and position relative to its parent; zero size when unknown.
    virtual DesktopRect GetGeometry(DesktopWindowHandle window) = 0;
    // The parent, 0 for the desktop.
    virtual DesktopWindowHandle GetParent(DesktopWindowHandle window) = 0;
    // Re-parents the window; 0 makes it top-level.
    virtual int32_t SetParent(DesktopWindowHandle window, DesktopWindowHandle parent) = 0;
    // The host window a detached window returns to, kept on the window itself.
    virtual int32_t StoreHostWindow(DesktopWindowHandle window, DesktopWindowHandle host) = 0;
    // 0 when none was stored.
    virtual DesktopWindowHandle GetStoredHostWindow(DesktopWindowHandle window) = 0;
    // Gives the window the input focus again after it changed parents.
    virtual int32_t Refocus(DesktopWindowHandle window) = 0;
};

// The installed implementation, never null.
std::shared_ptr<DesktopWindows> GetDesktopWindows();

// Installs `windows` for every later call (null: the default again) and returns the one
// installed before. Safe to call from any thread.
std::shared_ptr<DesktopWindows> SetDesktopWindows(std::shared_ptr<DesktopWindows> windows);
} // namespace Platform
