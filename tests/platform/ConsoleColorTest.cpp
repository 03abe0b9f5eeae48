#include "platform/ConsoleColor.h"

#include <gtest/gtest.h>

TEST(ConsoleColor, AttributesBecomeTerminalColours)
{
    const std::pair<uint16_t, std::string> cases[] = {
        {0x07, "\x1b[0m"},           // the console default resets
        {0x0C, "\x1b[0;91;40m"},     // bright red on black
        {0x04, "\x1b[0;31;40m"},     // red
        {0x02, "\x1b[0;32;40m"},     // green
        {0x01, "\x1b[0;34;40m"},     // blue
        {0x0E, "\x1b[0;93;40m"},     // bright yellow (red + green)
        {0x0F, "\x1b[0;97;40m"},     // bright white
        {0x1F, "\x1b[0;97;44m"},     // bright white on blue
        {0xC0, "\x1b[0;30;101m"},    // black on bright red
        {0x4007, "\x1b[0;7;37;40m"}, // reverse video
        {0x800A, "\x1b[0;4;92;40m"}, // underscore
        {0x0307, "\x1b[0;37;40m"},   // bits without a terminal counterpart are dropped
    };
    for (const auto& [attribute, escape] : cases)
    {
        EXPECT_EQ(Platform::ConsoleAttributeEscape(attribute), escape) << std::hex << attribute;
    }
}
