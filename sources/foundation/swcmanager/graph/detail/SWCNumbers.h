#pragma once
#include <cstdint>

// Number fields of SWC text, read as the C locale reads them whatever the process
// locale, without crossing `end`. Each skips blanks, tabs, vertical tabs and form feeds
// in front of the number (never a line break) and, on success, moves `position` past it.
namespace SWCP::Numbers
{
// Decimal, with an optional sign; false without digits or beyond 64 bits.
bool ReadInteger(const char*& position, const char* end, int64_t& value);
// What strtod accepts in the C locale: decimal and hexadecimal forms, inf and nan.
bool ReadReal(const char*& position, const char* end, double& value);
} // namespace SWCP::Numbers
