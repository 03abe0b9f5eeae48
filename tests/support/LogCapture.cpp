#include "support/LogCapture.h"

#include "logging/Print.h"

#include <cstdio>

namespace VeTest
{
namespace
{
LogCapture* g_active = nullptr;
}

struct LogCaptureSink
{
    static void Sink(const char* format, va_list args)
    {
        LogCapture* capture = g_active;
        if (!capture)
        {
            return;
        }
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(n > 0 ? size_t(n) : 0, '\0');
        if (n > 0)
        {
            std::vsnprintf(text.data(), text.size() + 1, format, args);
        }
        std::lock_guard<std::mutex> lock(capture->m_mutex);
        capture->m_calls.push_back(text);
        capture->m_formats.push_back(format);
    }
};

LogCapture::LogCapture() : m_previous(reinterpret_cast<void*>(LoggingFunc))
{
    g_active = this;
    LoggingFunc = &LogCaptureSink::Sink;
}

LogCapture::~LogCapture()
{
    LoggingFunc = reinterpret_cast<LoggingFuncType>(m_previous);
    g_active = nullptr;
}

std::string LogCapture::Text() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string all;
    for (const auto& c : m_calls)
    {
        all += c;
    }
    return all;
}

std::vector<std::string> LogCapture::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<std::string> LogCapture::Formats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_formats;
}

bool LogCapture::Contains(const std::string& needle) const
{
    return Text().find(needle) != std::string::npos;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_formats.clear();
}
} // namespace VeTest
