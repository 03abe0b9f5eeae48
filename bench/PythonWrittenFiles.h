#pragma once
// A folder of input files that a Python script writes once per benchmark run (with
// the Debian modules the peers use), removed again at exit.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

struct PythonWrittenFiles
{
    std::filesystem::path folder;
    bool ok = false;

    // `script` gets the folder as its first argument, then `arguments` (numbers, words).
    PythonWrittenFiles(const std::string& name, const char* script,
                       const std::vector<std::string>& arguments = {})
    {
        folder = std::filesystem::temp_directory_path() /
                 ("veltrin-" + name + "-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "write.py") << script;
        std::string command = "timeout 300 /usr/bin/python3 '" + (folder / "write.py").string() +
                              "' '" + folder.string() + "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        ok = std::system(command.c_str()) == 0;
    }
    ~PythonWrittenFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    PythonWrittenFiles(const PythonWrittenFiles&) = delete;
    PythonWrittenFiles& operator=(const PythonWrittenFiles&) = delete;
};
