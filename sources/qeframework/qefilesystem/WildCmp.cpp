#include "qeframework/qefilesystem/detail/WildCmp.h"

#include <cstring>
#include <vector>

namespace
{
// Recursive matching in the order the stars are tried, remembering the
// (name, pattern) positions that failed so that no state is explored twice: the
// work stays proportional to name length times pattern length.
class Matcher
{
public:
    Matcher(const char* name, const char* pattern, bool digitsOnly, int index, const char** first,
            const char** last)
        : m_name(name), m_pattern(pattern), m_nameLength(std::strlen(name)),
          m_patternLength(std::strlen(pattern)), m_digitsOnly(digitsOnly), m_index(index),
          m_first(first), m_last(last), m_failed((m_nameLength + 1) * (m_patternLength + 1), false)
    {
    }

    bool Run() { return Match(0, 0, 0); }

private:
    // star: how many '*' of the pattern lie before p.
    bool Match(size_t n, size_t p, int star)
    {
        const size_t state = n * (m_patternLength + 1) + p;
        if (m_failed[state])
        {
            return false;
        }
        while (p < m_patternLength)
        {
            const char c = m_pattern[p];
            if (c == '*')
            {
                if (star == m_index && m_first)
                {
                    if (!*m_first)
                    {
                        *m_first = m_name + n;
                    }
                    *m_last = m_name + n;
                }
                if (Match(n, p + 1, star + 1))
                {
                    return true;
                }
                const bool canConsume =
                    n < m_nameLength && (!m_digitsOnly || (m_name[n] >= '0' && m_name[n] <= '9'));
                const bool matched = canConsume && Match(n + 1, p, star);
                if (!matched)
                {
                    m_failed[state] = true;
                }
                return matched;
            }
            if (n >= m_nameLength || (!(c == '?' && !m_digitsOnly) && c != m_name[n]))
            {
                m_failed[state] = true;
                return false;
            }
            ++n;
            ++p;
        }
        if (n != m_nameLength)
        {
            m_failed[state] = true;
            return false;
        }
        return true;
    }

    const char* m_name;
    const char* m_pattern;
    size_t m_nameLength;
    size_t m_patternLength;
    bool m_digitsOnly;
    int m_index;
    const char** m_first;
    const char** m_last;
    std::vector<bool> m_failed;
};
} // namespace

bool WildCmp(const char* name, const char* pattern)
{
    return Matcher(name, pattern, false, -1, nullptr, nullptr).Run();
}

bool WildCmp(const char* name, const char* pattern, int index, const char*& first,
             const char*& last)
{
    return Matcher(name, pattern, false, index, &first, &last).Run();
}

bool WildDigit(const char* name, const char* pattern)
{
    return Matcher(name, pattern, true, -1, nullptr, nullptr).Run();
}

bool WildDigit(const char* name, const char* pattern, int index, const char*& first,
               const char*& last)
{
    return Matcher(name, pattern, true, index, &first, &last).Run();
}
