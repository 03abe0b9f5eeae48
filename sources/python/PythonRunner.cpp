#include "python/PythonRunner.h"

#include "logging/Print.h"

#include <mutex>

namespace PythonRunner
{
namespace
{
std::mutex g_runnerMutex;
ScriptRunner g_runner;
} // namespace

bool RunScript(const std::string& runner, const std::string& script,
               const std::vector<std::wstring>& arguments)
{
    ScriptRunner installed;
    {
        std::lock_guard<std::mutex> lock(g_runnerMutex);
        installed = g_runner;
    }
    if (!installed)
    {
        Print(LogLevel::Warning, "Outside scripts are not run here: %s/%s was not started.",
              runner.c_str(), script.c_str());
        return false;
    }
    return installed(runner, script, arguments);
}

ScriptRunner SetScriptRunner(ScriptRunner runner)
{
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    std::swap(runner, g_runner);
    return runner;
}
} // namespace PythonRunner
