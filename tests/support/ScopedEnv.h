#pragma once
// Header-only.
#include <cstdlib>
#include <optional>
#include <string>

namespace VeTest
{
// Sets the variable to the value, or removes it when there is none.
inline void SetOrUnsetEnv(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

// Sets (or, with null, removes) an environment variable for its lifetime; the value
// before comes back at its end.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        SetOrUnsetEnv(m_name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ~ScopedEnv() { SetOrUnsetEnv(m_name, m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};
} // namespace VeTest
