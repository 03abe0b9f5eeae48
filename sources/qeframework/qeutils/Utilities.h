#pragma once
#include <string>

// The process's current working directory; the empty string when it cannot be
// read (for instance after the folder was removed).
std::string GetCurrentDirectory();

// base to the power exponent in 32-bit arithmetic that wraps on overflow;
// ipow(b, 0) is 1 for every b. A negative exponent fails a VEASSERT; when the
// run goes on, the result is the integer part of the exact power (1 or -1 for a
// base of 1 or -1, otherwise 0).
int ipow(int base, int exp);

// The console text attribute (second << 8) | first; see platform/ConsoleColor.h.
void SetConsoleColor(int first, int second);
