#pragma once
#include <cstdint>

// One entry of the parsers' element table: the symbol (upper case, left-justified, a
// one-letter symbol followed by a blank), the drawing colour and radius.
struct PDBElement
{
    char element[2] = {' ', ' '};
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    float radius = 0.0f;
};
