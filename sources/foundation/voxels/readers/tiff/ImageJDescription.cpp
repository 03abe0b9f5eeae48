#include "foundation/voxels/readers/tiff/detail/ImageJDescription.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace TIFFDetail
{
namespace
{
int ParseCount(const std::string& value)
{
    int n = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), n);
    if (result.ec != std::errc() || n <= 0)
    {
        return 0;
    }
    return n;
}

double ParseLength(const std::string& value)
{
    double d = 0.0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), d);
    if (result.ec != std::errc() || !std::isfinite(d) || d <= 0.0)
    {
        return 0.0;
    }
    return d;
}

void AppendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out.push_back(char(codePoint));
    }
    else if (codePoint < 0x800)
    {
        out.push_back(char(0xC0 | (codePoint >> 6)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
    else
    {
        out.push_back(char(0xE0 | (codePoint >> 12)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

// ImageJ keeps its description ASCII by writing other characters as \uXXXX.
std::string DecodeEscapes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 6 <= text.size() && text[i + 1] == 'u')
        {
            uint32_t codePoint = 0;
            const char* first = text.data() + i + 2;
            const auto result = std::from_chars(first, first + 4, codePoint, 16);
            if (result.ec == std::errc() && result.ptr == first + 4)
            {
                AppendUtf8(out, codePoint);
                i += 5;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
    {
        return std::string();
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string LowerAscii(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return s;
}
} // namespace

ImageJDescription ParseImageJDescription(const std::string& text)
{
    ImageJDescription d;
    if (text.compare(0, 7, "ImageJ=") != 0)
    {
        return d;
    }
    d.present = true;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
        {
            continue;
        }
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "images")
        {
            d.images = ParseCount(value);
        }
        else if (key == "channels")
        {
            d.channels = ParseCount(value);
        }
        else if (key == "slices")
        {
            d.slices = ParseCount(value);
        }
        else if (key == "frames")
        {
            d.frames = ParseCount(value);
        }
        else if (key == "unit")
        {
            d.unit = DecodeEscapes(value);
        }
        else if (key == "spacing")
        {
            d.spacing = ParseLength(value);
        }
    }
    return d;
}

LengthUnit NormalizeLengthUnit(const std::string& unit)
{
    static const std::string kMicro = "\xCE\xBCm";
    const std::string u = LowerAscii(Trim(unit));
    if (u.empty() || u == "pixel" || u == "pixels")
    {
        return {"", 1.0};
    }
    if (u == "micron" || u == "microns" || u == "um" || u == "micrometer" || u == "micrometers" ||
        u == "micrometre" || u == "micrometres" || u == "\xC2\xB5m" /* micro sign, UTF-8 */ ||
        u == "\xB5m" /* micro sign, Latin-1 */ || u == kMicro)
    {
        return {kMicro, 1.0};
    }
    if (u == "nm" || u == "nanometer" || u == "nanometers" || u == "nanometre" || u == "nanometres")
    {
        return {"nm", 1.0};
    }
    if (u == "mm" || u == "millimeter" || u == "millimeters" || u == "millimetre" ||
        u == "millimetres")
    {
        return {"mm", 1.0};
    }
    if (u == "cm" || u == "centimeter" || u == "centimeters" || u == "centimetre" ||
        u == "centimetres")
    {
        return {"cm", 1.0};
    }
    if (u == "m" || u == "meter" || u == "meters" || u == "metre" || u == "metres")
    {
        return {"m", 1.0};
    }
    if (u == "inch" || u == "inches" || u == "in")
    {
        return {"mm", 25.4};
    }
    return {Trim(unit), 1.0};
}
} // namespace TIFFDetail
