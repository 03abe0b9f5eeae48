#include "inputmanager/InputCallback.h"

#include <utility>

InputCallback::InputCallback(int32_t actionMask, std::function<void()> function, const void* owner)
    : m_actionMask(actionMask), m_owner(owner), m_function(std::move(function))
{
}

void InputCallback::Invoke()
{
    if (!m_enabled)
        return;
    if (m_member)
        m_member();
    else
        m_function(); // throws std::bad_function_call when empty
}
