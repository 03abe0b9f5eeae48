#pragma once
// The input of the session fuzz targets: parts of a source byte, a 2-byte length and that
// many bytes of datagram (the last part is cut short to what is left).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Fuzz
{
struct DatagramPart
{
    uint8_t source = 0;
    const uint8_t* bytes = nullptr;
    uint16_t length = 0;
};

inline std::vector<DatagramPart> CutDatagrams(const uint8_t* data, size_t size)
{
    std::vector<DatagramPart> parts;
    size_t offset = 0;
    while (offset + 3 <= size)
    {
        DatagramPart part;
        part.source = data[offset];
        std::memcpy(&part.length, data + offset + 1, sizeof part.length);
        offset += 3;
        part.length = uint16_t(std::min<size_t>(part.length, size - offset));
        part.bytes = data + offset;
        offset += part.length;
        parts.push_back(part);
    }
    return parts;
}
} // namespace Fuzz
