#pragma once
#include <string>

// Stand-in: the check for a newer version. Checks nothing.
class VersionChecker
{
public:
    VersionChecker(const std::string& /*buildNumber*/, const std::string& /*accountId*/) {}
};
