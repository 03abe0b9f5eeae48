#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace VeTest
{
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrin-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
    {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}
} // namespace VeTest
