#include "platform/ConsoleColor.h"

#include <cstdio>
#include <unistd.h>

namespace Platform
{
namespace
{
// Console colour bits are blue 1, green 2, red 4; terminal colour numbers are
// red 1, green 2, blue 4.
int TerminalColor(unsigned bits)
{
    return ((bits & 4) ? 1 : 0) | (bits & 2) | ((bits & 1) ? 4 : 0);
}
} // namespace

std::string ConsoleAttributeEscape(uint16_t attribute)
{
    if (attribute == 0x07)
    {
        return "\x1b[0m";
    }
    const unsigned foreground = attribute & 0x0F;
    const unsigned background = (attribute >> 4) & 0x0F;
    std::string escape = "\x1b[0";
    if (attribute & 0x8000)
    {
        escape += ";4";
    }
    if (attribute & 0x4000)
    {
        escape += ";7";
    }
    escape += ';';
    escape += std::to_string(((foreground & 8) ? 90 : 30) + TerminalColor(foreground));
    escape += ';';
    escape += std::to_string(((background & 8) ? 100 : 40) + TerminalColor(background));
    return escape + "m";
}

void SetConsoleTextAttribute(uint16_t attribute)
{
    if (!isatty(fileno(stdout)))
    {
        return;
    }
    // Through stdout itself, so the change lands between the texts printed
    // before and after it.
    std::fputs(ConsoleAttributeEscape(attribute).c_str(), stdout);
    std::fflush(stdout);
}
} // namespace Platform
