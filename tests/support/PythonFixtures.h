#pragma once
#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace VeTest
{
// Fixture files written by a script run with Debian's interpreter (whose python3-*
// modules are the writers) into a fresh temporary folder, bounded in time; the script's
// output goes to "python.log" in that folder.
class PythonFixtures
{
public:
    explicit PythonFixtures(const std::string& script);

    bool Written() const { return m_written; }
    const std::filesystem::path& Path() const { return m_folder.Path(); }
    std::string File(const std::string& name) const { return (Path() / name).string(); }

private:
    TempDir m_folder;
    bool m_written = false;
};
} // namespace VeTest
