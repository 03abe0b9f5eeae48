#pragma once
#include "common/VeApi.h"

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

// The profiler's in-memory log: the text of every line appended, the offsets of the
// line starts, and whether the window should scroll to the end. Appends come from any
// thread; everything holds the log's lock.
class VE_API ProfilerLog
{
public:
    static ProfilerLog& Instance();

    void Add(const char* format, va_list args);
    void Clear();
    std::string GetText() const;
    // The text and the line offsets, under the lock, for the window's drawing.
    template <typename Visit> void Read(Visit visit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        visit(m_text, m_lineOffsets, m_scrollToBottom);
    }

    // Beyond this the older half of the text is dropped.
    static constexpr size_t kLimit = 16u << 20;

private:
    void DropOlderHalf();

    mutable std::mutex m_mutex;
    std::string m_text;
    std::vector<size_t> m_lineOffsets{0};
    bool m_scrollToBottom = false;
};
