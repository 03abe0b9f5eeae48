#pragma once
#include "platform/ProcessWindows.h"

#include <string>
#include <vector>

// What the outside Python runners do with the application's windows while a script
// works: its output gets a console of its own and the windows step aside, then come
// back. (Through platform/ProcessWindows.h; nothing happens where the platform has
// no such windows.)

// The top-level windows of this process, in the system's order.
std::vector<Platform::WindowHandle> GetProcessWindows();

// Hides the process's visible windows and opens a fresh console for standard output.
void HideWindowsAndOpenConsole();

// Closes that console and shows the windows it hid again.
void CloseConsoleAndShowWindows();

// The script `script` of the runner folder `runner` in the installation's python folder.
std::wstring GetRunnerScriptPath(const std::string& runner, const std::string& script);
