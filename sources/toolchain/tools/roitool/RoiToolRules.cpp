#include "toolchain/tools/roitool/RoiToolRules.h"

#include "sharedconstants/LabelPalette.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace RoiToolRules
{
std::pair<glm::vec3, glm::vec3> OctreeCellBox(const glm::vec3& tip, glm::vec3 min, glm::vec3 max,
                                              int height)
{
    const glm::vec3 clamped = glm::clamp(tip, min, max);
    if (clamped != tip)
    {
        const glm::vec3 size = (max - min) * std::pow(0.5f, float(height));
        return {-0.5f * size, 0.5f * size};
    }
    for (int level = 0; level < height; ++level)
    {
        const glm::vec3 middle = (min + max) * 0.5f;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (tip[axis] <= middle[axis])
                max[axis] = middle[axis];
            else
                min[axis] = middle[axis];
        }
    }
    return {min, max};
}

glm::ivec4 HandleMarkerColor(float distance)
{
    if (distance < kHandleGrab)
        return {25, 235, 15, 255};
    const float t = (distance - kHandleGrab) * 5.882353f;
    const glm::vec4 a(255.0f, 15.0f, 15.0f, 235.0f);
    const glm::vec4 b(15.0f, 15.0f, 255.0f, 235.0f);
    const glm::vec4 c = a + (b - a) * t;
    return {int(c.r), int(c.g), int(c.b), int(c.a)};
}

uint32_t StrokeFlags(uint16_t maskID, const StrokeSwitches& s)
{
    uint32_t flags = maskID;
    flags |= s.eraseCurrent ? MaskStroke::k_editCurrent : 0u;
    flags |= s.erasing ? MaskStroke::k_erase : 0u;
    flags |= s.blank ? MaskStroke::k_paintHidden : 0u;
    flags |= s.cutPlanes ? MaskStroke::k_considerPlanes : 0u;
    flags |= s.paintedOnly ? MaskStroke::k_editPainted : 0u;
    flags |= s.flat ? MaskStroke::k_flat : 0u;
    return flags;
}

MaskStroke PaintStroke(const glm::vec3& position, float radius, uint32_t flags,
                       const glm::mat4& orientation, int brushType)
{
    MaskStroke stroke;
    stroke.position = position;
    stroke.radius = radius;
    stroke.flags = flags;
    stroke.cubeRotation = orientation;
    stroke.cubeRotation[3][3] = float(brushType);
    return stroke;
}

MaskStroke ClearStroke(uint16_t maskID)
{
    MaskStroke stroke;
    stroke.flags = MaskStroke::k_clear | maskID;
    return stroke;
}

std::string StrokeBytes(const MaskStroke& stroke)
{
    std::string bytes(84, '\0');
    char* out = bytes.data();
    std::memcpy(out, &stroke.position[0], 12);
    std::memcpy(out + 12, &stroke.radius, 4);
    std::memcpy(out + 16, &stroke.flags, 4);
    std::memcpy(out + 20, &stroke.cubeRotation[0][0], 64);
    return bytes;
}

bool IsFiniteStroke(const MaskStroke& stroke)
{
    if (!std::isfinite(stroke.radius))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(stroke.position[i]))
            return false;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(stroke.cubeRotation[c][r]))
                return false;
    return true;
}

glm::ivec4 MaskColor(uint32_t word, int id)
{
    if (word == 0)
        return GetLabelColorIntRGBA(id == 0 ? 0 : ((id - 1) % 24) + 1);
    return {int(word & 0xffu), int((word >> 8) & 0xffu), int((word >> 16) & 0xffu), 255};
}

std::string HexColor(const glm::ivec4& c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", c.r & 0xff, c.g & 0xff, c.b & 0xff,
                  c.a & 0xff);
    return text;
}

std::optional<int> ParseInt(const std::string& text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<uint16_t> ParseMaskID(const std::string& text)
{
    const std::optional<int> value = ParseInt(text);
    if (!value || *value < 0 || *value > 65535)
        return std::nullopt;
    return uint16_t(*value);
}

std::string RoiRowName(int id)
{
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    return id >= 1 ? "#" + std::to_string(id) : "OV#" + std::to_string(-int64_t(id));
#pragma GCC diagnostic pop
}

std::string SessionTimeText(double seconds)
{
    const long long t = seconds > 0.0 ? std::llround(seconds) : 0;
    const long long s = t % 60;
    const long long m = (t % 3600) / 60;
    const long long h = t / 3600;
    if (m == 0 && h == 0)
        return std::to_string(s) + "s";
    std::string text = std::to_string(m) + ":" + std::to_string(s);
    return h != 0 ? std::to_string(h) + ":" + text : text;
}

std::string StripFileNameCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!std::strchr("\\/:*\"<>|.", c) || c == '\0')
            out.push_back(c);
    return out;
}

float Smoothness(float value)
{
    return std::round(glm::clamp(value, 0.0f, 12.0f));
}

float Depth(float value)
{
    return glm::clamp(value, 0.0f, 2.0f);
}

int DepthLevels(int height, float depth)
{
    return int(std::round(float(height) * depth * 0.5f + 1.0f));
}

int SurfaceDepth(int height, float depth)
{
    return int(std::round(float(height) * depth * 0.5f));
}

Raster SupervoxelCandidates(const Raster& image, int channels, double lower, double upper,
                            size_t& count)
{
    count = 0;
    const glm::ivec3 size = image.GetSize();
    Raster marks = Raster::ConstructEmpty(Raster::R8, size);
    if (!image.Valid() || channels < 1)
        return marks;
    const uint64_t bytes = image.GetBytesPerVoxel() / uint64_t(channels);
    if (bytes != 1 && bytes != 2 && bytes != 4)
        return marks;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
        {
            const uint8_t* row = image.GetScanLinePtr(y, z, true);
            uint8_t* out = marks.GetScanLinePtr(y, z, true);
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    const uint8_t* at = row + (size_t(x) * size_t(channels) + size_t(c)) * bytes;
                    uint32_t v = 0;
                    if (bytes == 1)
                        v = *at;
                    else if (bytes == 2)
                    {
                        uint16_t w = 0;
                        std::memcpy(&w, at, 2);
                        v = w;
                    }
                    else
                        std::memcpy(&v, at, 4);
                    if (lower < double(v) && double(v) < upper)
                    {
                        out[x] = 1;
                        ++count;
                        break;
                    }
                }
        }
    return marks;
}
} // namespace RoiToolRules
