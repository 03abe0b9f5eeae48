#pragma once
#include "platform/MessageBox.h"

#include <mutex>
#include <vector>

namespace VeTest
{
// Answers every message box (and so every VEASSERT dialog) with a fixed answer
// for its lifetime and records the boxes shown. The default answer is Cancel,
// which an assertion takes as Continue.
class MessageBoxScript
{
public:
    explicit MessageBoxScript(int answer = Platform::IDCANCEL);
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    void SetAnswer(int answer);
    // Whether the user ticks a box's check box, where it has one (not by default).
    void SetCheckBoxTicked(bool ticked);
    std::vector<Platform::MessageBoxRequest> Shown() const;
    size_t Count() const;
    // Boxes whose caption starts with "VEASSERT failed at:".
    size_t AssertCount() const;

private:
    mutable std::mutex m_mutex;
    int m_answer;
    bool m_tickCheckBox = false;
    std::vector<Platform::MessageBoxRequest> m_shown;
    Platform::MessageBoxHandler m_previous;
};
} // namespace VeTest
