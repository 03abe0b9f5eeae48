#include "ipc/detail/IPCAddress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace IPCAddress
{
namespace
{
// A folder (not a link) of this user that no other user may write to.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st
    {
    };
    if (lstat(path.c_str(), &st) != 0)
    {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

Ve::Result<std::string> SocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
    {
        folder = runtime;
    }
    else
    {
        folder = "/tmp/veltrin-" + std::to_string(geteuid());
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            return Ve::Result<std::string>::Error("cannot make " + folder + ": " +
                                                  std::strerror(errno));
        }
        struct stat st
        {
        };
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
            (st.st_mode & 077) != 0)
        {
            return Ve::Result<std::string>::Error(folder + " is not a folder of this user alone");
        }
    }
    while (folder.size() > 1 && folder.back() == '/')
    {
        folder.pop_back();
    }
    return folder + "/Veltrin";
}

Ve::Result<std::string> Url()
{
    Ve::Result<std::string> path = SocketPath();
    if (!path)
    {
        return path;
    }
    return "ipc://" + *path;
}
} // namespace IPCAddress
