#pragma once
#include <cstdint>

// One laid-out glyph: its metrics at the size and resolution it was rasterised for, its
// rectangle in the glyph atlas and the colour the layout gave it. Code point 10 is a line
// break (all other fields zero). Also the value the glyph cache keeps per glyph.
struct GlyphInfo
{
    int32_t codePoint = 0;
    float advance = 0.0f;
    float verticalAdvance = 0.0f;
    float lineHeight = 0.0f;
    float ascender = 0.0f;
    float descender = 0.0f; // negative below the baseline
    uint16_t atlasX = 0;
    uint16_t atlasY = 0;
    int8_t left = 0; // bitmap offset from the pen: right
    int8_t top = 0;  // and up from the baseline
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t outlineWidth = 0;
    uint8_t outlineHeight = 0;
    uint8_t color[4] = {0, 0, 0, 0};
};
