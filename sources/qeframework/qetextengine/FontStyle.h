#pragma once
#include <cstdint>
#include <string>

// A named text style: character size in points (rendered at the engine's DPI), an outline
// radius in pixels (0: none) and the room in pixels reserved around each glyph in the atlas
// for a drop shadow (0: none). id is the style's position in the engine's list.
struct FontStyle
{
    std::string name;
    int32_t id = 0;
    int32_t height = 0;
    int32_t stroke = 0;
    int32_t shadow = 0;
};

// One typeface of the font description: the font files of its four variants (regular,
// bold, italic, bold italic; empty where the variant is not given) and the face index
// inside the files.
struct TypefaceDescription
{
    std::string paths[4];
    int32_t faceIndex = 0;
};
