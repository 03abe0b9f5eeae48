#include "qeframework/qeutils/Utilities.h"

#include "platform/ConsoleColor.h"
#include "qeframework/qeassert/VeAssert.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

std::string GetCurrentDirectory()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    if (error)
    {
        return std::string();
    }
    return path.string();
}

int ipow(int base, int exp)
{
    VEASSERT(exp >= 0, "Exponent of ipow must be > 0");
    if (exp < 0)
    {
        if (base == 1)
        {
            return 1;
        }
        if (base == -1)
        {
            return (exp & 1) ? -1 : 1;
        }
        return 0;
    }
    // Unsigned, so that overflow wraps as defined behaviour.
    uint32_t result = 1;
    uint32_t factor = static_cast<uint32_t>(base);
    while (exp != 0)
    {
        if (exp & 1)
        {
            result *= factor;
        }
        exp >>= 1;
        factor *= factor;
    }
    return static_cast<int>(result);
}

void SetConsoleColor(int first, int second)
{
    const unsigned attribute = (static_cast<unsigned>(second) << 8) | static_cast<unsigned>(first);
    Platform::SetConsoleTextAttribute(static_cast<uint16_t>(attribute));
}
