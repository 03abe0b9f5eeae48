#pragma once
#include <functional>
#include <memory>
#include <mutex>

// The one slot for the host's "a setting changed" callback. The host and the
// cloud storage handler replace it from their threads while sets on other
// threads call it, so the slot is guarded; the callback itself runs outside the
// guard and may set the slot or use the configuration store again.
class VariableChangedCallback
{
public:
    VariableChangedCallback() = default;
    VariableChangedCallback(const VariableChangedCallback&) = delete;
    VariableChangedCallback& operator=(const VariableChangedCallback&) = delete;

    // Stores a copy; an empty function empties the slot.
    VariableChangedCallback& operator=(std::function<void()> callback)
    {
        auto stored =
            callback ? std::make_shared<const std::function<void()>>(std::move(callback)) : nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = std::move(stored);
        return *this;
    }

    explicit operator bool() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_callback != nullptr;
    }

    // Calls the callback when one is set.
    void operator()() const
    {
        std::shared_ptr<const std::function<void()>> callback;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            callback = m_callback;
        }
        if (callback)
        {
            (*callback)();
        }
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const std::function<void()>> m_callback;
};
