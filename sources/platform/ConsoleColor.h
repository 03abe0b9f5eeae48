#pragma once
#include <cstdint>
#include <string>

// The text colour of the process's console, given as a classic 16-bit console
// attribute: bits 0-3 the foreground (1 blue, 2 green, 4 red, 8 bright), bits
// 4-7 the background likewise, 0x4000 reverse video, 0x8000 underscore; the
// other bits have no counterpart on a terminal and are ignored.
namespace Platform
{
// Applies the attribute to standard output when it is a terminal; output that
// goes to a file or a pipe is left free of escape sequences.
void SetConsoleTextAttribute(uint16_t attribute);

// The terminal escape sequence for an attribute. 0x07, the console's default
// (light grey on black), resets the terminal to its own default colours.
std::string ConsoleAttributeEscape(uint16_t attribute);
} // namespace Platform
