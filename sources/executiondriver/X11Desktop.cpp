#include "executiondriver/X11DesktopDetail.h"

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

#include "executiondriver/X11UndefDetail.h"
