#include "platform/detail/UniqueFile.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace Platform
{
std::filesystem::path CreateUniqueFile(const std::filesystem::path& folder,
                                       const std::string& prefix, const std::string& suffix)
{
    const std::string pattern = (folder / (prefix + "XXXXXX" + suffix)).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps creates the file with O_EXCL and mode 0600, so no other process
    // can slip a file or a link in under the chosen name.
    const int fd = mkstemps(name.data(), int(suffix.size()));
    if (fd < 0)
    {
        return {};
    }
    close(fd);
    return std::filesystem::path(name.data());
}
} // namespace Platform
