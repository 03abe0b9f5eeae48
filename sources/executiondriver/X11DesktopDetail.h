#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Platform
{
class DesktopWindows;
}

struct GLFWwindow;

// What the X window system offers the engine's window beyond the window library: a
// system-wide hot key and the parent window a detached window goes back into. Wayland
// offers neither to a client; there (and without an X display) these report failure.
namespace X11Desktop
{
// Alt+<key> grabbed on the root window through a connection of its own, so that its
// presses arrive whichever window has the focus. One client at a time can hold a key:
// Register fails, with the reason, when another one does.
class GlobalHotKey
{
public:
    // `keySym` is an X key symbol (XK_p). Null when the grab is not to be had; `reason`
    // says why.
    static std::unique_ptr<GlobalHotKey> Register(unsigned long keySym, std::string& reason);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // The presses that arrived since the last call, without auto-repeat: a key held
    // down counts once.
    int TakePresses();

private:
    struct Connection;
    explicit GlobalHotKey(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_connection;
    bool m_down = false;
};

// The window's former parent, kept on the window itself (the property
// "_VELTRIN_DOCK_PARENT") by whoever detaches it, as the window's user data keeps it
// elsewhere. False when the window is not an X window.
bool StoreDockingParent(GLFWwindow* window, uint64_t parent);
// Makes the window a child of its stored parent again, at (0, 0) with the parent's size.
// False, with the reason, when there is no stored parent or it is gone.
bool Redock(GLFWwindow* window, std::string& reason);

// The window placement of the VR device selector over a connection of its own to the X
// display (frames through the window manager's Motif hints, the host window in the same
// property as above). Null without an X display.
std::shared_ptr<Platform::DesktopWindows> MakeDesktopWindows();
} // namespace X11Desktop
