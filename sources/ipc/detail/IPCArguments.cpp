#include "ipc/detail/IPCArguments.h"

#include <thread>

namespace IPCArguments
{
std::string Text(const char* data, size_t length)
{
    if (!data || length == 0)
    {
        return {};
    }
    return std::string(data, length - 1);
}

void TerminateRequest(std::vector<char>& request)
{
    if (request.size() > 4 && request.back() != '\0')
        request.push_back('\0');
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t begin = 0;
    while (true)
    {
        const size_t end = text.find(separator, begin);
        if (end == std::string::npos)
        {
            fields.push_back(text.substr(begin));
            return fields;
        }
        fields.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
}

bool ReadDigits(const std::string& text, uint64_t limit, uint64_t& value)
{
    if (text.empty())
    {
        return false;
    }
    value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
        if (value < limit)
        {
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
    }
    if (value > limit)
    {
        value = limit;
    }
    return true;
}

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds step,
               std::chrono::milliseconds limit, const std::function<bool()>& stop)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready())
    {
        if (std::chrono::steady_clock::now() >= deadline || (stop && stop()))
        {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}
} // namespace IPCArguments
