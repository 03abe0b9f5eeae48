#pragma once
#include <string>

// Stand-in: the usage log. Records nothing.
class UsageReporter
{
public:
    UsageReporter(const std::string& /*buildNumber*/, const std::string& /*accountId*/) {}
    void Update(float /*dt*/) {}
    // Adds the seconds to the time logged under the key (the hands' tools).
    void UpdateLogTime(const std::string& /*key*/, float /*seconds*/) {}
};
