#include "platform/UserName.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Platform
{
std::string GetUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!result || !result->pw_name)
        return std::string();
    return result->pw_name;
}
} // namespace Platform
