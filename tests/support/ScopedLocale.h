#pragma once
// Header-only.
#include <clocale>
#include <string>

namespace VeTest
{
// Sets the process's C locale for one test and restores the one before (the local
// multibyte encoding is Latin-1 in "C" and UTF-8 in "C.UTF-8").
class ScopedLocale
{
public:
    explicit ScopedLocale(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};
} // namespace VeTest
