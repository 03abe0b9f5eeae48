#include "support/PythonFixtures.h"

#include <cstdlib>
#include <sys/wait.h>

namespace VeTest
{
PythonFixtures::PythonFixtures(const std::string& script)
{
    const std::string command = "timeout 300 /usr/bin/python3 '" + script + "' '" +
                                Path().string() + "' > '" + (Path() / "python.log").string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    m_written = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace VeTest
