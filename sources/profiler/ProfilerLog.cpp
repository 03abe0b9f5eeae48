#include "profiler/ProfilerLog.h"

#include <cstdio>

ProfilerLog& ProfilerLog::Instance()
{
    static ProfilerLog* log = new ProfilerLog(); // outlives every thread that logs
    return *log;
}

void ProfilerLog::Add(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return;
    std::string piece(size_t(length) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(piece.data(), piece.size(), format, copy);
    va_end(copy);
    piece.resize(size_t(length));

    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t start = m_text.size();
    m_text += piece;
    for (size_t i = start; i < m_text.size(); ++i)
        if (m_text[i] == '\n')
            m_lineOffsets.push_back(i + 1);
    m_scrollToBottom = true;
    if (m_text.size() > kLimit)
        DropOlderHalf();
}

void ProfilerLog::DropOlderHalf()
{
    size_t cut = m_text.size() / 2;
    const size_t newline = m_text.find('\n', cut);
    cut = newline == std::string::npos ? m_text.size() : newline + 1;
    m_text.erase(0, cut);
    m_lineOffsets.assign(1, 0);
    for (size_t i = 0; i < m_text.size(); ++i)
        if (m_text[i] == '\n')
            m_lineOffsets.push_back(i + 1);
}

void ProfilerLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.clear();
    m_lineOffsets.assign(1, 0);
}

std::string ProfilerLog::GetText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}
