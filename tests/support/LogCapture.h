#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace VeTest
{
// Installs a log sink for its lifetime and keeps every sink call, formatted.
// Only one may be alive at a time; the previous sink comes back on destruction.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything the sink received, concatenated.
    std::string Text() const;
    // Each sink call, formatted.
    std::vector<std::string> Calls() const;
    // The raw format strings the sink was handed.
    std::vector<std::string> Formats() const;
    bool Contains(const std::string& needle) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_formats;
    void* m_previous;
    friend struct LogCaptureSink;
};
} // namespace VeTest
