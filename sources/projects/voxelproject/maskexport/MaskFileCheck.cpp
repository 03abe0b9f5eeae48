#include "projects/voxelproject/maskexport/detail/MaskFileCheck.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

namespace MaskExport
{
namespace
{
// docs/project-storage.md: the 36-byte header and the 12-byte trailer of a mask file.
constexpr uint32_t kMaskMagic = 0x5EDA8A6D;
constexpr uint32_t kIndexDone = 0x58444E49; // "INDX"
constexpr uint64_t kHeaderSize = 36;
constexpr uint64_t kSmallestIndex = 24; // three counts, offset and tag

template <typename T> T At(std::string_view bytes, uint64_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

std::string HeaderAndTrailerDamage(std::string_view header, std::string_view trailer, uint64_t size)
{
    if (size < kHeaderSize + kSmallestIndex || header.size() < kHeaderSize || trailer.size() < 12)
        return "it is too short to be a mask file";
    if (At<uint32_t>(header, 0) != kMaskMagic)
        return "it is not a mask file";
    if ((At<uint32_t>(header, 4) & 0xFFFF) > 2 || (At<uint32_t>(header, 4) >> 16) != 0)
        return "its version is unknown";
    const uint64_t indexOffset = At<uint64_t>(trailer, 0);
    if (At<uint32_t>(trailer, 8) != kIndexDone || indexOffset < kHeaderSize ||
        indexOffset > size - kSmallestIndex)
        return "its index is missing or damaged";
    return {};
}
} // namespace

std::string MaskFileDamage(std::string_view bytes)
{
    if (bytes.size() < kHeaderSize + kSmallestIndex)
        return "it is too short to be a mask file";
    return HeaderAndTrailerDamage(bytes.substr(0, kHeaderSize), bytes.substr(bytes.size() - 12),
                                  bytes.size());
}

std::string MaskFileMismatch(const std::filesystem::path& path, const glm::ivec3& blockSize,
                             int frameCount, int pyramidHeight)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    std::ifstream in(path, std::ios::binary);
    const uint64_t size = std::filesystem::file_size(path, error);
    std::string header(kHeaderSize, '\0'), trailer(12, '\0');
    if (error || !in.read(header.data(), std::streamsize(header.size())))
        return "it cannot be read";
    if (size >= 12)
    {
        in.seekg(std::streamoff(size - 12));
        in.read(trailer.data(), 12);
    }
    if (std::string damage = HeaderAndTrailerDamage(header, trailer, size); !damage.empty())
        return damage;
    // The mask editor pads every axis of a mask block to a multiple of 4.
    const glm::ivec3 maskBlock = (blockSize + 3) & ~3;
    const glm::ivec3 stored(At<int32_t>(header, 8), At<int32_t>(header, 12),
                            At<int32_t>(header, 16));
    if (stored != maskBlock || At<int32_t>(header, 20) != frameCount ||
        At<int32_t>(header, 24) != pyramidHeight)
        return "it was written for a project of other geometry";
    return {};
}
} // namespace MaskExport
