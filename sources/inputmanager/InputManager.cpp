#include "inputmanager/InputManager.h"

#include <algorithm>
#include <utility>

InputManager::~InputManager()
{
    for (auto& binding : m_bindings)
        for (InputCallback* callback : binding.second)
            delete callback;
    for (InputCallback* callback : m_retired)
        delete callback;
    m_bindings.clear();
}

void InputManager::BindKey(int32_t code, int32_t /*action*/, InputCallback* callback)
{
    if (callback)
        m_bindings[code].push_back(callback);
}

void InputManager::RemoveBindings(const void* owner)
{
    for (auto& binding : m_bindings)
    {
        std::vector<InputCallback*>& callbacks = binding.second;
        auto kept =
            std::stable_partition(callbacks.begin(), callbacks.end(),
                                  [owner](InputCallback* c) { return c->m_owner != owner; });
        for (auto it = kept; it != callbacks.end(); ++it)
        {
            (*it)->m_enabled = false;
            if (m_dispatching > 0)
                m_retired.push_back(*it);
            else
                delete *it;
        }
        callbacks.erase(kept, callbacks.end());
    }
}

void InputManager::SetBindingsEnabled(const void* owner, bool enabled)
{
    for (auto& binding : m_bindings)
        for (InputCallback* callback : binding.second)
            if (callback->m_owner == owner)
                callback->m_enabled = enabled;
}

void BindKeyFunction(InputManager* manager, int32_t code, int32_t actionMask, const void* owner,
                     std::function<void()> function)
{
    if (manager)
        manager->BindKey(code, actionMask,
                         new InputCallback(actionMask, std::move(function), owner));
}

void InputManager::OnEvent(const Qe::BasicEvents::OnKeyEvent& event)
{
    Dispatch(event.code, event.action);
}

void InputManager::OnEvent(const Qe::BasicEvents::OnMouseButtonEvent& event)
{
    Dispatch(event.button, event.action);
}

void InputManager::OnEvent(const Qe::BasicEvents::OnScrollEvent& event)
{
    // A step past a notch fires once and drops the excess.
    m_wheelAccumulator += event.delta;
    auto fire = [this](int32_t direction)
    {
        auto found = m_bindings.find(InputCode_Wheel);
        if (found == m_bindings.end())
            return;
        for (InputCallback* callback : found->second)
            if (callback->m_actionMask == direction)
                m_toCall.push_back(callback);
        InvokeCollected();
    };
    if (m_wheelAccumulator >= 1.0f)
    {
        m_wheelAccumulator = 0.0f;
        fire(InputAction_WheelUp);
    }
    if (m_wheelAccumulator <= -1.0f)
    {
        m_wheelAccumulator = 0.0f;
        fire(InputAction_WheelDown);
    }
}

void InputManager::Dispatch(int32_t code, int32_t action)
{
    auto found = m_bindings.find(code);
    if (found == m_bindings.end())
        return;
    for (InputCallback* callback : found->second)
    {
        const int32_t mask = callback->m_actionMask;
        if ((mask & action & 7) != 0 ||
            (mask == InputAction_WheelUp && action == InputAction_WheelUp) ||
            (mask == InputAction_WheelDown && action == InputAction_WheelDown))
            m_toCall.push_back(callback);
    }
    InvokeCollected();
}

void InputManager::InvokeCollected()
{
    // Collected first: a command bound during the dispatch fires only later. A
    // nested dispatch (a command that sends input) keeps the outer list intact.
    std::vector<InputCallback*> calls;
    calls.swap(m_toCall);
    ++m_dispatching;
    struct Leave
    {
        InputManager& self;
        ~Leave()
        {
            if (--self.m_dispatching == 0)
            {
                for (InputCallback* callback : self.m_retired)
                    delete callback;
                self.m_retired.clear();
            }
        }
    } leave{*this};
    for (InputCallback* callback : calls)
        callback->Invoke();
}

size_t InputManager::GetBindingCount(int32_t code) const
{
    auto found = m_bindings.find(code);
    return found == m_bindings.end() ? 0 : found->second.size();
}
