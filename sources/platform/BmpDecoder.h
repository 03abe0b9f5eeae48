#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Windows bitmap (BMP) decoding: uncompressed 1-, 4- and 8-bit palette files and
// 16-, 24- and 32-bit files (bit fields included), bottom-up or top-down.
// Files are checked against their headers before decoding, so truncated or
// inconsistent files fail with a reason instead of decoding to made-up pixels.
namespace Platform
{
class BmpImage
{
public:
    BmpImage() = default;

    // The whole picture of the file at `path` (UTF-8). Fails with the reason, which
    // begins with the path.
    static Ve::Result<BmpImage> Decode(const std::string& path);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Resolution as the info header gives it; 0 when the file gives none.
    int32_t HorizontalPixelsPerMetre() const { return m_xPixelsPerMetre; }
    int32_t VerticalPixelsPerMetre() const { return m_yPixelsPerMetre; }

    // The pixel at column x, row y; row 0 is the top row as displayed.
    // Requires 0 <= x < Width() and 0 <= y < Height().
    uint8_t Red(int x, int y) const { return m_rgb.get()[Index(x, y)]; }
    uint8_t Green(int x, int y) const { return m_rgb.get()[Index(x, y) + 1]; }
    uint8_t Blue(int x, int y) const { return m_rgb.get()[Index(x, y) + 2]; }

private:
    // Decode's work; throws at the first fault it finds.
    static BmpImage DecodeChecked(const std::string& path);
    size_t Index(int x, int y) const { return (size_t(y) * size_t(m_width) + size_t(x)) * 3; }

    int m_width = 0;
    int m_height = 0;
    int32_t m_xPixelsPerMetre = 0;
    int32_t m_yPixelsPerMetre = 0;
    // Red, green, blue per pixel, rows top first; copies of an image share it.
    std::shared_ptr<const uint8_t> m_rgb;
};
} // namespace Platform
