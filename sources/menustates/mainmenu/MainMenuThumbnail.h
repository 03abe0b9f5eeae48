#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <cstdint>
#include <string>
#include <vector>

// The pictures of the main menu's library items: a library entry keeps its thumbnail as
// base64 text of an image file. The text is decoded on a worker thread; the picture, as
// 8-bit RGBA with its top row first, is uploaded on the main thread. What does not decode
// leaves the item's placeholder, with the reason.
namespace MainMenuThumbnail
{
struct Image
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Pictures above this many pixels are refused before they are decoded.
constexpr int64_t kMaxPixels = int64_t(4096) * 4096;

// Standard base64 up to the first "=": a character outside the alphabet before it (white
// space included) makes the text no thumbnail.
VE_API Ve::Result<std::string> DecodeText(const std::string& text);
// The image file's bytes as RGBA (four channels forced).
VE_API Ve::Result<Image> DecodeImage(const std::string& bytes);
} // namespace MainMenuThumbnail
