#include "support/LogCapture.h"

#include "logging/Print.h"

#include <cstdio>
#include <mutex>

namespace VeTest
{
namespace
{
// Held while a line is taken and while a capture ends: a line logged on another thread as
// the capture goes either lands before it ends or finds none.
std::mutex g_activeMutex;
LogCapture* g_active = nullptr;
} // namespace

struct LogCaptureSink
{
    static void Sink(const char* format, va_list args)
    {
        std::lock_guard<std::mutex> active(g_activeMutex);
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
    std::lock_guard<std::mutex> active(g_activeMutex);
    g_active = this;
    LoggingFunc = &LogCaptureSink::Sink;
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> active(g_activeMutex);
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
