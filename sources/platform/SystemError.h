#pragma once
#include "common/Result.h"

#include <cerrno>
#include <cstring>

namespace Platform
{
// A failure of a system call: the system's text for `code`, with the number kept.
inline Ve::Status SystemError(int code)
{
    return Ve::Status::Error(std::strerror(code), code);
}

// The failure the last system call of this thread left in errno.
inline Ve::Status LastSystemError()
{
    return SystemError(errno);
}
} // namespace Platform
