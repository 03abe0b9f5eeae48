#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <functional>

// A small bound command: it fires for the actions in its mask (InputAction bits) and
// then calls a member of its target or, without one, its function. Owned by the
// input manager once bound. While disabled it does nothing.
class VE_API InputCallback
{
public:
    // A command that calls a function object.
    InputCallback(int32_t actionMask, std::function<void()> function, const void* owner = nullptr);
    virtual ~InputCallback() = default;

    // A command that calls target->member(); the target counts as its owner.
    template <typename T>
    static InputCallback* Member(int32_t actionMask, T* target, void (T::*member)())
    {
        auto* callback = new InputCallback(actionMask, nullptr, target);
        callback->m_member = [target, member] { (target->*member)(); };
        return callback;
    }

    // Calls the member when one is set, else the function; with neither it throws
    // std::bad_function_call. Nothing while disabled.
    virtual void Invoke();

    int32_t m_actionMask;
    bool m_enabled = true;
    // Whose binding this is; the input manager removes an owner's bindings together.
    const void* m_owner;

private:
    std::function<void()> m_member;
    std::function<void()> m_function;
};
