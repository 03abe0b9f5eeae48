#include "projectfileio/BlockRecord.h"

#include "logging/Print.h"
#include "projectfileio/FileFormat.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <glm/vec4.hpp>

namespace ProjectIO
{
bool BlockRecord::ReadHeader(Qe::FileHandle file)
{
    const uint64_t position = file.Tell();
    uint32_t marker = 0;
    if (!file.ReadUInt(marker) || marker != IO_BLOCK_START)
    {
        Print(2,
              "Attempt to read header from file at position %llu, but BlockStart marker not "
              "found.",
              (unsigned long long)position);
        VE_PRINT_LOCATION();
        return false;
    }
    glm::ivec4 fields(0);
    QeSerialisation::ReadIVec4(file, fields);
    bodySize = fields.x;
    frame = fields.y;
    block = fields.z;
    kind = fields.w;
    if (uint32_t(bodySize) - 1u > uint32_t(IO_MAX_BODY_SIZE - 1))
    {
        Print(2, "Attempt to read header from file at position %llu, but bad block size %d found.",
              (unsigned long long)position, bodySize);
        VE_PRINT_LOCATION();
        return false;
    }
    return true;
}

bool BlockRecord::ReadBody(Qe::FileHandle file)
{
    const uint64_t position = file.Tell();
    const uint64_t size = file.GetSize();
    if (bodySize < 1 || position > size || size - position < uint64_t(bodySize) + 4)
    {
        return false;
    }
    body.reset(new uint8_t[uint64_t(bodySize)]);
    uint32_t marker = 0;
    return file.Read(reinterpret_cast<char*>(body.get()), uint64_t(bodySize)) &&
           file.ReadUInt(marker) && marker == IO_BLOCK_END;
}

bool BlockRecord::Write(Qe::FileHandle& file, int32_t frame, int32_t block, int32_t kind,
                        const void* body, int32_t bodySize)
{
    // One write for the header keeps the record's pieces to three calls.
    const uint32_t header[5] = {IO_BLOCK_START, uint32_t(bodySize), uint32_t(frame),
                                uint32_t(block), uint32_t(kind)};
    const uint32_t end = IO_BLOCK_END;
    return file.Write(reinterpret_cast<const char*>(header), sizeof(header)) &&
           file.Write(static_cast<const char*>(body), uint64_t(bodySize)) &&
           file.Write(reinterpret_cast<const char*>(&end), sizeof(end));
}
} // namespace ProjectIO
