#pragma once
#include "common/Result.h"

#include <string>

// Where both ends of the command channel meet: the socket "Veltrin" in the user's runtime
// folder ($XDG_RUNTIME_DIR when it is a folder of the user's own that no one else may write
// to, else /tmp/veltrin-<uid>, made for the user alone), as an nng address "ipc://<path>".
namespace IPCAddress
{
Ve::Result<std::string> SocketPath();
Ve::Result<std::string> Url();
} // namespace IPCAddress
