#pragma once
// Header-only: the standard output of a command line the test writes itself (peers such
// as ffprobe, sox or NumPy scripts), and whether it exited with 0.
#include <cstdio>
#include <string>

namespace VeTest
{
inline std::string CommandOutput(const std::string& command, bool* ok = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        if (ok)
            *ok = false;
        return out;
    }
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    const int status = pclose(pipe);
    if (ok)
        *ok = status == 0;
    return out;
}
} // namespace VeTest
