#pragma once
#include "common/VeApi.h"

#include <functional>
#include <string>
#include <vector>

// The runner of outside Python scripts: a script of a runner folder under the
// installation's python folder, started with an argument vector (never a shell
// command line). No runner ships for this platform, so a script is never run and
// the answer is false; a test installs one of its own to see what would be run.
namespace PythonRunner
{
// (runner folder name, script file name, arguments) -> whether the script ran and
// produced its result.
using ScriptRunner = std::function<bool(const std::string& runner, const std::string& script,
                                        const std::vector<std::wstring>& arguments)>;

VE_API bool RunScript(const std::string& runner, const std::string& script,
                      const std::vector<std::wstring>& arguments);

// Installs `runner` for every later RunScript (empty: none again) and returns the
// one installed before.
VE_API ScriptRunner SetScriptRunner(ScriptRunner runner);
} // namespace PythonRunner
