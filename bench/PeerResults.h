#pragma once
// Running a peer script and reading its "name: value unit" result lines.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// The value of an environment variable, or the fallback when it is unset or empty.
inline std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The numeric result lines of a command's standard output, by name; `ok` is whether it
// ran and exited with 0.
inline std::map<std::string, double> RunPeer(const std::string& command, bool& ok)
{
    std::map<std::string, double> values;
    FILE* pipe = popen(command.c_str(), "r");
    ok = pipe != nullptr;
    if (!pipe)
    {
        return values;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe))
    {
        const std::string text(line);
        const size_t colon = text.find(": ");
        if (colon != std::string::npos)
        {
            values[text.substr(0, colon)] = std::atof(text.c_str() + colon + 2);
        }
    }
    ok = pclose(pipe) == 0;
    return values;
}

// `script` written as `dir`/`name` and run by Debian's python3 with `arguments`, each one
// word; RunPeer's result lines and `ok`.
inline std::map<std::string, double> RunPythonPeer(const std::filesystem::path& dir,
                                                   const std::string& name, const char* script,
                                                   const std::vector<std::string>& arguments,
                                                   bool& ok)
{
    std::ofstream(dir / name) << script;
    std::string command = "/usr/bin/python3 '" + (dir / name).string() + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    return RunPeer(command, ok);
}
