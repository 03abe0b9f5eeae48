#include "executiondriver/WindowCallbacks.h"

#include "executiondriver/ExecutionDriver.h"
#include "executiondriver/X11DesktopDetail.h"
#include "inputmanager/InputCode.h"
#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace WindowCallbacks
{
namespace
{
veApplication* AppOf(GLFWwindow* window)
{
    auto* driver = static_cast<ExecutionDriver*>(glfwGetWindowUserPointer(window));
    return driver ? driver->GetApp() : nullptr;
}
} // namespace

std::optional<int> TranslateKey(int key)
{
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
        return InputCode_F1 + (key - GLFW_KEY_F1);
    if (key >= GLFW_KEY_KP_1 && key <= GLFW_KEY_KP_9)
        return InputCode_Keypad1 + (key - GLFW_KEY_KP_1);
    switch (key)
    {
    case GLFW_KEY_W:
        return InputCode_W;
    case GLFW_KEY_A:
        return InputCode_A;
    case GLFW_KEY_S:
        return InputCode_S;
    case GLFW_KEY_D:
        return InputCode_D;
    case GLFW_KEY_Q:
        return InputCode_Q;
    case GLFW_KEY_E:
        return InputCode_E;
    case GLFW_KEY_R:
        return InputCode_R;
    case GLFW_KEY_T:
        return InputCode_T;
    case GLFW_KEY_Y:
        return InputCode_Y;
    case GLFW_KEY_U:
        return InputCode_U;
    case GLFW_KEY_I:
        return InputCode_I;
    case GLFW_KEY_O:
        return InputCode_O;
    case GLFW_KEY_P:
        return InputCode_P;
    case GLFW_KEY_F:
        return InputCode_F;
    case GLFW_KEY_G:
        return InputCode_G;
    case GLFW_KEY_H:
        return InputCode_H;
    case GLFW_KEY_J:
        return InputCode_J;
    case GLFW_KEY_K:
        return InputCode_K;
    case GLFW_KEY_L:
        return InputCode_L;
    case GLFW_KEY_Z:
        return InputCode_Z;
    case GLFW_KEY_X:
        return InputCode_X;
    case GLFW_KEY_C:
        return InputCode_C;
    case GLFW_KEY_V:
        return InputCode_V;
    case GLFW_KEY_B:
        return InputCode_B;
    case GLFW_KEY_N:
        return InputCode_N;
    case GLFW_KEY_M:
        return InputCode_M;
    case GLFW_KEY_BACKSPACE:
        return InputCode_Backspace;
    case GLFW_KEY_LEFT_SHIFT:
        return InputCode_LeftShift;
    case GLFW_KEY_SPACE:
        return InputCode_Space;
    case GLFW_KEY_LEFT:
        return InputCode_Left;
    case GLFW_KEY_RIGHT:
        return InputCode_Right;
    case GLFW_KEY_UP:
        return InputCode_Up;
    case GLFW_KEY_DOWN:
        return InputCode_Down;
    case GLFW_KEY_LEFT_CONTROL:
        return InputCode_LeftCtrl;
    case GLFW_KEY_RIGHT_CONTROL:
        return InputCode_RightCtrl;
    case GLFW_KEY_ESCAPE:
        return InputCode_Escape;
    case GLFW_KEY_COMMA:
        return InputCode_Comma;
    case GLFW_KEY_PERIOD:
        return InputCode_Period;
    case GLFW_KEY_GRAVE_ACCENT:
        return InputCode_GraveAccent;
    case GLFW_KEY_PAGE_UP:
        return InputCode_PageUp;
    case GLFW_KEY_PAGE_DOWN:
        return InputCode_PageDown;
    default:
        return std::nullopt;
    }
}

int TranslateKeyAction(int action)
{
    switch (action)
    {
    case GLFW_RELEASE:
        return InputAction_Release;
    case GLFW_PRESS:
        return InputAction_Press;
    case GLFW_REPEAT:
        return InputAction_Repeat;
    default:
        return 0;
    }
}

int TranslateMouseButton(int button)
{
    return button >= 0 && button <= 2 ? button : -1;
}

int TranslateMouseAction(int action)
{
    switch (action)
    {
    case GLFW_RELEASE:
        return InputAction_Release;
    case GLFW_PRESS:
        return InputAction_Press;
    default:
        return -1;
    }
}

void Error(int code, const char* description)
{
    VE_LOG_ERROR("GLFW Error: %d, %s", code, description ? description : "");
    if (code == GLFW_API_UNAVAILABLE)
        NotificationMessage("%s%s",
                            "Veltrin rendering is not supported by your graphics drivers. Make "
                            "sure your drivers are up-to-date and that you are using a compatible "
                            "GPU.",
                            "\n\nYou may still create and manage projects, but rendering and VR "
                            "will be disabled.");
}

void Character(GLFWwindow* window, unsigned int codePoint)
{
    if (!window)
        return;
    if (veApplication* app = AppOf(window))
        app->OnCharEvent(Qe::BasicEvents::OnCharEvent{codePoint});
}

void Iconify(GLFWwindow* window, int iconified)
{
    if (!window)
        return;
    if (veApplication* app = AppOf(window))
        app->OnIconifyEvent(iconified == 1);
}

void MouseButton(GLFWwindow* window, int button, int action, int /*mods*/)
{
    if (!window)
        return;
    if (veApplication* app = AppOf(window))
        app->OnMousePressed(Qe::BasicEvents::OnMouseButtonEvent{TranslateMouseButton(button),
                                                                TranslateMouseAction(action)});
}

void CursorPosition(GLFWwindow* window, double x, double y)
{
    if (!window)
        return;
    veApplication* app = AppOf(window);
    if (!app)
        return;
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    app->OnMouseMove(Qe::BasicEvents::OnMouseMoveEvent{float(x), float(y), width, height});
}

void Scroll(GLFWwindow* window, double /*xOffset*/, double yOffset)
{
    if (!window)
        return;
    if (veApplication* app = AppOf(window))
        app->OnScrollEvent(Qe::BasicEvents::OnScrollEvent{float(yOffset), true, 0});
}

void Key(GLFWwindow* window, int key, int scanCode, int action, int mods)
{
    if (!window)
        return;
    auto* driver = static_cast<ExecutionDriver*>(glfwGetWindowUserPointer(window));
    if (!driver)
        return;
    veApplication* app = driver->GetApp();
    // The registered system hot key swallows its key stroke and arrives once per
    // press, without auto-repeat.
    if (driver->IsHotKeyRegistered() && key == GLFW_KEY_P && (mods & GLFW_MOD_ALT) != 0)
    {
        if (action == GLFW_PRESS)
            Key(window, -1, kHotKeyId, GLFW_PRESS, mods);
        return;
    }
    const int appAction = TranslateKeyAction(action);
    if (key == -1)
    {
        app->OnHotKey(scanCode);
        return;
    }
    const std::optional<int> code = TranslateKey(key);
    if (!code)
        return;
    Qe::BasicEvents::OnKeyEvent event;
    event.code = *code;
    event.key = key;
    event.action = appAction;
    app->OnKeyPressed(event);
}

void Drop(GLFWwindow*, int, const char**) {}

void CloseToBackground(GLFWwindow* window)
{
    if (!window)
        return;
    auto* driver = static_cast<ExecutionDriver*>(glfwGetWindowUserPointer(window));
    if (driver)
    {
        driver->GetApp()->CloseOpenedProject();
        driver->BringBackground();
    }
    glfwSetWindowShouldClose(window, GLFW_FALSE);
}

void CloseToParent(GLFWwindow* window)
{
    if (!window)
        return;
    std::string reason;
    if (!X11Desktop::Redock(window, reason))
        Print(LogLevel::Info, "The window stays where it is: %s.", reason.c_str());
    glfwSetWindowShouldClose(window, GLFW_FALSE);
}

void ContentScale(GLFWwindow* window, float xScale, float yScale)
{
    if (!window)
        return;
    if (auto* driver = static_cast<ExecutionDriver*>(glfwGetWindowUserPointer(window)))
        driver->OnContentScaleChanged(xScale, yScale);
}

void InstallInput(GLFWwindow* window)
{
    glfwSetMouseButtonCallback(window, &MouseButton);
    glfwSetCursorPosCallback(window, &CursorPosition);
    glfwSetScrollCallback(window, &Scroll);
    glfwSetKeyCallback(window, &Key);
    glfwSetCharCallback(window, &Character);
    glfwSetWindowIconifyCallback(window, &Iconify);
    glfwSetDropCallback(window, &Drop);
}
} // namespace WindowCallbacks
