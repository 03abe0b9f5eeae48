#include "executiondriver/X11DesktopDetail.h"

#include "platform/DesktopWindows.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace X11Desktop
{
namespace
{
constexpr const char* kDockParentProperty = "_VELTRIN_DOCK_PARENT";

// Xlib reports a failed request to one process-wide handler, whose default ends the
// process: requests that may fail run with this one installed, and their errors are
// collected by a round trip before it goes.
int g_lastError = 0;
int RecordError(Display*, XErrorEvent* event)
{
    g_lastError = event->error_code;
    return 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display) : m_display(display)
    {
        XSync(m_display, False);
        g_lastError = 0;
        m_previous = XSetErrorHandler(&RecordError);
    }
    // The first error of the requests made since the trap was set, or 0.
    int Collect()
    {
        XSync(m_display, False);
        return g_lastError;
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*) = nullptr;
};

// Alt with any state of the lock keys (Caps Lock, Num Lock), which are modifiers too.
constexpr unsigned kGrabModifiers[] = {Mod1Mask, Mod1Mask | LockMask, Mod1Mask | Mod2Mask,
                                       Mod1Mask | LockMask | Mod2Mask};
} // namespace

struct GlobalHotKey::Connection
{
    Display* display = nullptr;
    Window root = 0;
    KeyCode code = 0;

    ~Connection()
    {
        if (!display)
            return;
        for (unsigned modifiers : kGrabModifiers)
            XUngrabKey(display, code, modifiers, root);
        XCloseDisplay(display);
    }
};

std::unique_ptr<GlobalHotKey> GlobalHotKey::Register(unsigned long keySym, std::string& reason)
{
    Display* windowDisplay = glfwGetX11Display();
    if (!windowDisplay)
    {
        reason = "the window is not on an X display (Wayland has no system-wide keys for "
                 "clients)";
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(DisplayString(windowDisplay));
    if (!connection->display)
    {
        reason = "a second connection to the X display could not be opened";
        return nullptr;
    }
    Display* display = connection->display;
    connection->root = DefaultRootWindow(display);
    connection->code = XKeysymToKeycode(display, KeySym(keySym));
    if (connection->code == 0)
    {
        reason = "the keyboard has no such key";
        return nullptr;
    }
    // Held keys then repeat as presses alone, which TakePresses folds into one.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    ErrorTrap trap(display);
    for (unsigned modifiers : kGrabModifiers)
        XGrabKey(display, connection->code, modifiers, connection->root, False, GrabModeAsync,
                 GrabModeAsync);
    if (trap.Collect() != 0)
    {
        reason = "another program holds the key";
        return nullptr;
    }
    return std::unique_ptr<GlobalHotKey>(new GlobalHotKey(std::move(connection)));
}

GlobalHotKey::GlobalHotKey(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
}

GlobalHotKey::~GlobalHotKey() = default;

int GlobalHotKey::TakePresses()
{
    Display* display = m_connection->display;
    int presses = 0;
    while (XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress && !m_down)
        {
            m_down = true;
            ++presses;
        }
        else if (event.type == KeyRelease)
        {
            m_down = false;
        }
    }
    return presses;
}

bool StoreDockingParent(GLFWwindow* window, uint64_t parent)
{
    Display* display = glfwGetX11Display();
    const Window self = window ? glfwGetX11Window(window) : 0;
    if (!display || !self)
        return false;
    const Atom property = XInternAtom(display, kDockParentProperty, False);
    const unsigned long value = static_cast<unsigned long>(parent);
    ErrorTrap trap(display);
    XChangeProperty(display, self, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    return trap.Collect() == 0;
}

bool Redock(GLFWwindow* window, std::string& reason)
{
    Display* display = glfwGetX11Display();
    const Window self = window ? glfwGetX11Window(window) : 0;
    if (!display || !self)
    {
        reason = "the window is not an X window";
        return false;
    }
    const Atom property = XInternAtom(display, kDockParentProperty, True);
    Window parent = 0;
    if (property != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, self, property, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data)
        {
            if (type == XA_WINDOW && format == 32 && count == 1)
                parent = Window(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
    }
    if (parent == 0)
    {
        reason = "no parent window was recorded for it";
        return false;
    }
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, parent, &attributes) || trap.Collect() != 0)
    {
        reason = "its parent window no longer exists";
        return false;
    }
    XReparentWindow(display, self, parent, 0, 0);
    XMoveResizeWindow(display, self, 0, 0, unsigned(attributes.width), unsigned(attributes.height));
    if (trap.Collect() != 0)
    {
        reason = "the X server refused to move it into its parent";
        return false;
    }
    return true;
}
} // namespace X11Desktop

namespace X11Desktop
{
namespace
{
// The window manager's hints of the Motif toolkit: flags (2: decorations given),
// functions, decorations (0 none), input mode, status.
constexpr const char* kMotifHints = "_MOTIF_WM_HINTS";
constexpr unsigned long kMotifDecorationsFlag = 2;

class X11DesktopWindows final : public Platform::DesktopWindows
{
public:
    explicit X11DesktopWindows(Display* display) : m_display(display) {}
    ~X11DesktopWindows() override { XCloseDisplay(m_display); }
    X11DesktopWindows(const X11DesktopWindows&) = delete;
    X11DesktopWindows& operator=(const X11DesktopWindows&) = delete;

    Platform::DesktopRect GetScreenRect() override
    {
        const int screen = DefaultScreen(m_display);
        return {0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
    }

    bool IsTopLevel(Platform::DesktopWindowHandle window) override { return ParentOf(window) == 0; }

    bool IsFrameless(Platform::DesktopWindowHandle window) override
    {
        const Atom property = XInternAtom(m_display, kMotifHints, True);
        if (property == None)
            return false;
        ErrorTrap trap(m_display);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool frameless = false;
        if (XGetWindowProperty(m_display, Window(window), property, 0, 5, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            data)
        {
            const auto* hints = reinterpret_cast<const unsigned long*>(data);
            frameless =
                format == 32 && count >= 3 && (hints[0] & kMotifDecorationsFlag) && hints[2] == 0;
            XFree(data);
        }
        return trap.Collect() == 0 && frameless;
    }

    int32_t SetFrameless(Platform::DesktopWindowHandle window, bool frameless) override
    {
        const Atom property = XInternAtom(m_display, kMotifHints, False);
        const unsigned long hints[5] = {kMotifDecorationsFlag, 0, frameless ? 0ul : 1ul, 0, 0};
        ErrorTrap trap(m_display);
        XChangeProperty(m_display, Window(window), property, property, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(hints), 5);
        return trap.Collect() == 0 ? 1 : 0;
    }

    int32_t SetGeometry(Platform::DesktopWindowHandle window,
                        const Platform::DesktopRect& rect) override
    {
        if (rect.width <= 0 || rect.height <= 0)
            return 0;
        ErrorTrap trap(m_display);
        XMoveResizeWindow(m_display, Window(window), rect.x, rect.y, unsigned(rect.width),
                          unsigned(rect.height));
        return trap.Collect() == 0 ? 1 : 0;
    }

    Platform::DesktopRect GetGeometry(Platform::DesktopWindowHandle window) override
    {
        ErrorTrap trap(m_display);
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        const Status found = XGetGeometry(m_display, Window(window), &root, &x, &y, &width, &height,
                                          &border, &depth);
        if (trap.Collect() != 0 || !found)
            return {};
        return {x, y, int32_t(width), int32_t(height)};
    }

    Platform::DesktopWindowHandle GetParent(Platform::DesktopWindowHandle window) override
    {
        return ParentOf(window);
    }

    int32_t SetParent(Platform::DesktopWindowHandle window,
                      Platform::DesktopWindowHandle parent) override
    {
        ErrorTrap trap(m_display);
        XReparentWindow(m_display, Window(window),
                        parent ? Window(parent) : DefaultRootWindow(m_display), 0, 0);
        return trap.Collect() == 0 ? 1 : 0;
    }

    int32_t StoreHostWindow(Platform::DesktopWindowHandle window,
                            Platform::DesktopWindowHandle host) override
    {
        const Atom property = XInternAtom(m_display, kDockParentProperty, False);
        const unsigned long value = static_cast<unsigned long>(host);
        ErrorTrap trap(m_display);
        XChangeProperty(m_display, Window(window), property, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        return trap.Collect() == 0 ? 1 : 0;
    }

    Platform::DesktopWindowHandle GetStoredHostWindow(Platform::DesktopWindowHandle window) override
    {
        const Atom property = XInternAtom(m_display, kDockParentProperty, True);
        if (property == None)
            return 0;
        ErrorTrap trap(m_display);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Platform::DesktopWindowHandle host = 0;
        if (XGetWindowProperty(m_display, Window(window), property, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data)
        {
            if (type == XA_WINDOW && format == 32 && count == 1)
                host = Platform::DesktopWindowHandle(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return trap.Collect() == 0 ? host : 0;
    }

    int32_t Refocus(Platform::DesktopWindowHandle window) override
    {
        ErrorTrap trap(m_display);
        XRaiseWindow(m_display, Window(window));
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(m_display, Window(window), &attributes) &&
            attributes.map_state == IsViewable)
            XSetInputFocus(m_display, Window(window), RevertToParent, CurrentTime);
        return trap.Collect() == 0 ? 1 : 0;
    }

private:
    // 0 for the root window (the desktop) and on failure.
    Platform::DesktopWindowHandle ParentOf(Platform::DesktopWindowHandle window)
    {
        ErrorTrap trap(m_display);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        const Status found =
            XQueryTree(m_display, Window(window), &root, &parent, &children, &count);
        if (children)
            XFree(children);
        if (trap.Collect() != 0 || !found || parent == root)
            return 0;
        return Platform::DesktopWindowHandle(parent);
    }

    Display* m_display;
};
} // namespace

std::shared_ptr<Platform::DesktopWindows> MakeDesktopWindows()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::make_shared<X11DesktopWindows>(display);
}
} // namespace X11Desktop

#include "executiondriver/X11UndefDetail.h"
