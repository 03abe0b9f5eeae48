#pragma once
#include <memory>
#include <mutex>
#include <utility>

namespace Platform
{
// The one replaceable implementation of an interface to an outside library: a
// default (what this platform has, often nothing) until a binding or a test installs
// another. Callers take a shared holder per use, so what they opened through one
// implementation can still be closed through it after another is installed.
// Safe to use from any thread.
template <class Interface> class InstallableSeam
{
public:
    explicit InstallableSeam(std::shared_ptr<Interface> fallback) : m_default(std::move(fallback))
    {
    }

    // The installed implementation, never null.
    std::shared_ptr<Interface> Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_installed ? m_installed : m_default;
    }

    // Installs `implementation` for every later Get (null: the default again) and
    // returns the one installed before.
    std::shared_ptr<Interface> Install(std::shared_ptr<Interface> implementation)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<Interface> previous = m_installed ? m_installed : m_default;
        m_installed = std::move(implementation);
        return previous;
    }

private:
    mutable std::mutex m_mutex;
    const std::shared_ptr<Interface> m_default;
    std::shared_ptr<Interface> m_installed;
};
} // namespace Platform
