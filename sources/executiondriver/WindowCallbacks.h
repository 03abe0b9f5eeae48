#pragma once
#include <optional>

struct GLFWwindow;

// The thin layer between the window library and the application object: the
// callbacks the driver installs turn window input into the event records of the
// event manager and hand them to the driver's veApplication (the window's user
// pointer is the ExecutionDriver). Each returns at once for a null window.
namespace WindowCallbacks
{
// The application key code of a window-library key; none for keys the engine
// ignores (right Shift, the digit row, keypad 0, Enter, Tab, ...).
std::optional<int> TranslateKey(int glfwKey);
// Release 2, press 1, repeat 4, anything else 0.
int TranslateKeyAction(int glfwAction);
// Buttons 0, 1, 2 stay; any other is -1.
int TranslateMouseButton(int glfwButton);
// Release 2, press 1, anything else -1.
int TranslateMouseAction(int glfwAction);

// The system hot key Alt+P and its id; the window library has no hot keys of its
// own, so the key callback turns Alt+P into a key -1 carrying the id as scan code
// once the driver has registered it.
inline constexpr int kHotKeyId = 100;

void Error(int code, const char* description);
void Character(GLFWwindow* window, unsigned int codePoint);
void Iconify(GLFWwindow* window, int iconified);
void MouseButton(GLFWwindow* window, int button, int action, int mods);
void CursorPosition(GLFWwindow* window, double x, double y);
void Scroll(GLFWwindow* window, double xOffset, double yOffset);
void Key(GLFWwindow* window, int key, int scanCode, int action, int mods);
void Drop(GLFWwindow* window, int count, const char** paths);
// Close handlers: the background handler closes the open project and hides the
// window; the docking handler puts the window back into the parent it was detached
// from (X11Desktop::Redock), or says why it cannot.
void CloseToBackground(GLFWwindow* window);
void CloseToParent(GLFWwindow* window);
// The monitor's content scale changed (the window moved to a monitor of another DPI).
void ContentScale(GLFWwindow* window, float xScale, float yScale);

// Installs the input callbacks on the window (mouse button, cursor, scroll, key,
// character, iconify, and a drop callback that ignores drops).
void InstallInput(GLFWwindow* window);
} // namespace WindowCallbacks
