#include "projectfileio/detail/BlockRecord.h"

#include "logging/Print.h"
#include "platform/PositionalFile.h"
#include "projectfileio/detail/FileFormat.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <glm/vec4.hpp>

namespace ProjectIO
{
namespace
{
void ReportMissingMarker(uint64_t position)
{
    VE_LOG_ERROR(
        "Attempt to read header from file at position %llu, but BlockStart marker not found.",
        (unsigned long long)position);
}

// The body and end marker fit between the body's start and the end of the file.
bool BodyFits(int32_t bodySize, uint64_t position, uint64_t fileSize)
{
    return bodySize >= 1 && position <= fileSize && fileSize - position >= uint64_t(bodySize) + 4;
}
} // namespace

bool BlockRecord::ReadHeader(Qe::FileHandle file)
{
    const uint64_t position = file.Tell();
    uint32_t marker = 0;
    if (!file.ReadUInt(marker) || marker != IO_BLOCK_START)
    {
        ReportMissingMarker(position);
        return false;
    }
    glm::ivec4 fields(0);
    QeSerialisation::ReadIVec4(file, fields);
    bodySize = fields.x;
    frame = fields.y;
    block = fields.z;
    kind = fields.w;
    return CheckBodySize(position);
}

bool BlockRecord::ReadHeaderAt(const Platform::PositionalFile& file, uint64_t offset)
{
    // Marker and fields are little-endian int32 on disk, as in memory here.
    uint32_t words[5] = {};
    static_assert(sizeof(words) == IO_RECORD_HEADER_SIZE);
    if (!file.ReadAt(offset, words, sizeof(words)) || words[0] != IO_BLOCK_START)
    {
        ReportMissingMarker(offset);
        return false;
    }
    bodySize = int32_t(words[1]);
    frame = int32_t(words[2]);
    block = int32_t(words[3]);
    kind = int32_t(words[4]);
    return CheckBodySize(offset);
}

bool BlockRecord::CheckBodySize(uint64_t position) const
{
    if (uint32_t(bodySize) - 1u > uint32_t(IO_MAX_BODY_SIZE - 1))
    {
        VE_LOG_ERROR(
            "Attempt to read header from file at position %llu, but bad block size %d found.",
            (unsigned long long)position, bodySize);
        return false;
    }
    return true;
}

bool BlockRecord::ReadBody(Qe::FileHandle file)
{
    const uint64_t position = file.Tell();
    if (!BodyFits(bodySize, position, file.GetSize()))
    {
        return false;
    }
    body.reset(new uint8_t[uint64_t(bodySize)]);
    uint32_t marker = 0;
    return file.Read(reinterpret_cast<char*>(body.get()), uint64_t(bodySize)) &&
           file.ReadUInt(marker) && marker == IO_BLOCK_END;
}

bool BlockRecord::ReadBodyAt(const Platform::PositionalFile& file, uint64_t offset)
{
    const uint64_t position = offset + IO_RECORD_HEADER_SIZE;
    if (offset > UINT64_MAX - IO_RECORD_HEADER_SIZE ||
        !BodyFits(bodySize, position, file.GetSize()))
    {
        return false;
    }
    // The marker's four bytes stay behind the body.
    body.reset(new uint8_t[uint64_t(bodySize) + 4]);
    return ReadBodyAt(file, offset, body.get());
}

bool BlockRecord::ReadBodyAt(const Platform::PositionalFile& file, uint64_t offset,
                             uint8_t* destination)
{
    const uint64_t position = offset + IO_RECORD_HEADER_SIZE;
    if (offset > UINT64_MAX - IO_RECORD_HEADER_SIZE ||
        !BodyFits(bodySize, position, file.GetSize()))
    {
        return false;
    }
    // Body and end marker in one read.
    uint32_t marker = 0;
    if (!file.ReadAt(position, destination, uint64_t(bodySize) + 4))
    {
        return false;
    }
    std::memcpy(&marker, destination + bodySize, sizeof(marker));
    return marker == IO_BLOCK_END;
}

namespace
{
using Parts = std::vector<std::pair<const char*, size_t>>;

// A record's start marker and fields, as every record begins.
using RecordHeader = std::array<uint32_t, 5>;
static_assert(sizeof(RecordHeader) == IO_RECORD_HEADER_SIZE);
RecordHeader HeaderOf(int32_t frame, int32_t block, int32_t kind, int32_t bodySize)
{
    return {IO_BLOCK_START, uint32_t(bodySize), uint32_t(frame), uint32_t(block), uint32_t(kind)};
}

// The parts one after another from `offset`, gathered into calls of at most
// WritePieceBytes each (a part longer than that is cut): a body joined from many
// compressed pieces takes about one call per WritePieceBytes instead of one or two per
// piece, and its header and end marker no calls of their own.
bool WriteGathered(const Platform::PositionalFile& file, uint64_t offset, const Parts& parts)
{
    constexpr uint64_t piece = BlockRecord::WritePieceBytes;
    Parts call;
    uint64_t inCall = 0;
    for (const auto& [bytes, length] : parts)
    {
        for (uint64_t at = 0; at < length;)
        {
            const uint64_t step = std::min(piece - inCall, uint64_t(length) - at);
            call.emplace_back(bytes + at, size_t(step));
            inCall += step;
            at += step;
            if (inCall == piece)
            {
                if (!file.WriteGatheredAt(offset, call.data(), call.size()))
                {
                    return false;
                }
                offset += inCall;
                call.clear();
                inCall = 0;
            }
        }
    }
    return call.empty() || file.WriteGatheredAt(offset, call.data(), call.size());
}
} // namespace

bool BlockRecord::Write(Qe::FileHandle& file, int32_t frame, int32_t block, int32_t kind,
                        const void* body, int32_t bodySize)
{
    if (bodySize < 0)
    {
        return false;
    }
    const RecordHeader header = HeaderOf(frame, block, kind, bodySize);
    const uint32_t end = IO_BLOCK_END;
    if (!file.Write(reinterpret_cast<const char*>(header.data()), sizeof(header)))
    {
        return false;
    }
    const char* bytes = static_cast<const char*>(body);
    for (uint64_t at = 0; at < uint64_t(bodySize); at += WritePieceBytes)
    {
        if (!file.Write(bytes + at,
                        size_t(std::min<uint64_t>(WritePieceBytes, uint64_t(bodySize) - at))))
        {
            return false;
        }
    }
    return file.Write(reinterpret_cast<const char*>(&end), sizeof(end));
}

bool BlockRecord::WriteAt(const Platform::PositionalFile& file, uint64_t offset, int32_t frame,
                          int32_t block, int32_t kind, const void* body, int32_t bodySize)
{
    return WriteAt(file, offset, frame, block, kind,
                   Parts{{static_cast<const char*>(body), size_t(bodySize)}}, bodySize);
}

bool BlockRecord::WriteAt(const Platform::PositionalFile& file, uint64_t offset, int32_t frame,
                          int32_t block, int32_t kind, const Parts& parts, int32_t bodySize)
{
    uint64_t total = 0;
    for (const auto& part : parts)
    {
        total += part.second;
    }
    if (total != uint64_t(bodySize))
    {
        return false;
    }
    const RecordHeader header = HeaderOf(frame, block, kind, bodySize);
    const uint32_t end = IO_BLOCK_END;
    Parts record;
    record.reserve(parts.size() + 2);
    record.emplace_back(reinterpret_cast<const char*>(header.data()), sizeof(header));
    record.insert(record.end(), parts.begin(), parts.end());
    record.emplace_back(reinterpret_cast<const char*>(&end), sizeof(end));
    return WriteGathered(file, offset, record);
}

bool BlockRecord::WriteBodyAt(const Platform::PositionalFile& file, uint64_t offset,
                              const Parts& parts)
{
    return WriteGathered(file, offset, parts);
}

bool BlockRecord::WriteFrameAt(const Platform::PositionalFile& file, uint64_t offset, int32_t frame,
                               int32_t block, int32_t kind, int32_t bodySize)
{
    const RecordHeader header = HeaderOf(frame, block, kind, bodySize);
    const uint32_t end = IO_BLOCK_END;
    return file.WriteAt(offset, header.data(), sizeof(header)) &&
           file.WriteAt(offset + sizeof(header) + uint64_t(bodySize), &end, sizeof(end));
}
} // namespace ProjectIO
