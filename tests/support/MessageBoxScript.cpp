#include "support/MessageBoxScript.h"

namespace VeTest
{
MessageBoxScript::MessageBoxScript(int answer) : m_answer(answer)
{
    m_previous = Platform::SetMessageBoxHandler(
        [this](const Platform::MessageBoxRequest& r)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shown.push_back(r);
            if (!r.checkBoxText.empty())
                r.checkBoxTicked = m_tickCheckBox;
            return m_answer;
        });
}

MessageBoxScript::~MessageBoxScript()
{
    Platform::SetMessageBoxHandler(m_previous);
}

void MessageBoxScript::SetAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
}

void MessageBoxScript::SetCheckBoxTicked(bool ticked)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tickCheckBox = ticked;
}

std::vector<Platform::MessageBoxRequest> MessageBoxScript::Shown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

size_t MessageBoxScript::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown.size();
}

size_t MessageBoxScript::AssertCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& r : m_shown)
    {
        n += r.caption.rfind("VEASSERT failed at:", 0) == 0 ? 1 : 0;
    }
    return n;
}
} // namespace VeTest
