#include "foundation/swcmanager/graph/detail/SWCNumbers.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace SWCP::Numbers
{
namespace
{
void SkipSpace(const char*& position, const char* end)
{
    while (position < end &&
           (*position == ' ' || *position == '\t' || *position == '\v' || *position == '\f'))
        ++position;
}

// The C library's own conversion in the C locale, for the forms the fast path leaves
// out (hexadecimal, and values beyond the double range, which it turns into infinity or
// zero as strtod does).
bool ReadRealByLibrary(const char*& position, const char* end, double& value)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char token[256];
    size_t length = 0;
    while (position + length < end && length + 1 < sizeof token)
    {
        const char c = position[length];
        if (c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            break;
        token[length++] = c;
    }
    token[length] = '\0';
    char* stop = nullptr;
    const double read = strtod_l(token, &stop, cLocale);
    if (stop == token)
        return false;
    value = read;
    position += stop - token;
    return true;
}
} // namespace

bool ReadInteger(const char*& position, const char* end, int64_t& value)
{
    SkipSpace(position, end);
    const char* p = position;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p < '0' || *p > '9')
        return false;
    // Accumulated as a negative number, which reaches the lowest int64 too.
    int64_t accumulated = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = *p - '0';
        if (accumulated < (lowest + digit) / 10)
            return false;
        accumulated = accumulated * 10 - digit;
    }
    if (!negative)
    {
        if (accumulated == lowest)
            return false;
        accumulated = -accumulated;
    }
    value = accumulated;
    position = p;
    return true;
}

bool ReadReal(const char*& position, const char* end, double& value)
{
    SkipSpace(position, end);
    const char* p = position;
    if (p < end && *p == '+')
    {
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            return false;
    }
    double read = 0.0;
    const std::from_chars_result result = std::from_chars(p, end, read);
    if (result.ec == std::errc::invalid_argument)
        return false;
    const bool hexadecimal = result.ec == std::errc() && result.ptr < end &&
                             (*result.ptr == 'x' || *result.ptr == 'X') && result.ptr[-1] == '0' &&
                             result.ptr - p <= 2;
    if (result.ec == std::errc::result_out_of_range || hexadecimal)
        return ReadRealByLibrary(position, end, value);
    value = read;
    position = result.ptr;
    return true;
}
} // namespace SWCP::Numbers
