#pragma once
#include "logging/Print.h"

#include <exception>

namespace TaskManagerDetail
{
// Runs one task, completion or job. Nothing may escape a worker thread (that would end the
// process), and a throwing main-thread job must not take the rest of the pass with it, so
// the exception is logged and the caller is told that the call failed.
template <typename F> bool RunCaught(const char* what, F&& call)
{
    try
    {
        call();
        return true;
    }
    catch (const std::exception& e)
    {
        VE_LOG_ERROR("%s threw an exception: %s", what, e.what());
    }
    catch (...)
    {
        VE_LOG_ERROR("%s threw an exception.", what);
    }
    return false;
}
} // namespace TaskManagerDetail
