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

// Plain decimals ("-12.375") as most SWC files write every field, without the general
// conversion: a mantissa below 2^53 with at most 22 digits after the point divides by an
// exact power of ten in one correctly rounded step, which gives the correctly rounded
// value the library would (Clinger's fast path). False, with nothing consumed, for any
// other form, which the general conversion then reads.
bool ReadPlainDecimal(const char*& position, const char* end, double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t kExact = uint64_t(1) << 53;
    const char* p = position;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
        mantissa = mantissa * 10 + uint64_t(*p - '0');
    if (p < end && *p == '.')
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++fraction)
            mantissa = mantissa * 10 + uint64_t(*p - '0');
    // Exponents, hexadecimal, inf and nan, and too many digits are the library's.
    if (digits == 0 || digits > 19 || fraction > 22 || mantissa > kExact)
        return false;
    if (p < end &&
        (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X' || *p == '.' || *p == 'p' || *p == 'P'))
        return false;
    const double magnitude = double(mantissa) / kPowers[fraction];
    value = negative ? -magnitude : magnitude;
    position = p;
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
    if (ReadPlainDecimal(position, end, value))
        return true;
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
