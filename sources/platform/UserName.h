#pragma once
#include <string>

namespace Platform
{
// The login name of the user running this process; empty when the system cannot
// tell it.
std::string GetUserName();
} // namespace Platform
