#pragma once
#include <optional>
#include <string>

namespace WebUtils
{
// The parts of an absolute URL that decide where it goes, as libcurl's parser reads
// them: the scheme in lower case, the host (an IPv6 address without brackets) and
// the port, the scheme's default when none is written.
struct UrlParts
{
    std::string scheme;
    std::string host;
    long port = 0;
};

// Nothing for a text that is not an absolute URL.
std::optional<UrlParts> ParseUrlParts(const std::string& url);

// "localhost", 127.0.0.0/8 and ::1: hosts whose traffic never leaves the machine.
bool IsLoopbackHost(const std::string& host);
} // namespace WebUtils
